#include "ResolveName.h"

#include <algorithm>

namespace Orvix::Resolver {

std::string_view SimpleName(std::string_view displayName) noexcept {
    return displayName.substr(0, displayName.find(','));
}

bool IsReferenced(std::string_view requested,
                  std::span<const std::string_view> references) noexcept {
    return std::find(references.begin(), references.end(), requested) != references.end();
}

std::u16string_view SimpleName(std::u16string_view displayName) noexcept {
    return displayName.substr(0, displayName.find(u','));
}

bool IsSevenBit(std::u16string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

std::optional<std::string_view> MatchingReference(
    std::u16string_view requested, std::span<const std::string_view> references) noexcept {
    for (const std::string_view reference : references) {
        // With both ends given, std::equal compares the lengths too: "Foo" does not match
        // u"FooBar".
        if (std::equal(reference.begin(), reference.end(), requested.begin(), requested.end(),
                       [](char byte, char16_t unit) {
                           return static_cast<unsigned char>(byte) == unit;
                       })) {
            return reference;
        }
    }
    return std::nullopt;
}

std::optional<std::string> CandidatePath(
    std::string_view requestedDisplayName, std::span<const std::string_view> references,
    const std::function<std::optional<std::string>()>& ownDirectory) {
    const std::string_view requested = SimpleName(requestedDisplayName);
    if (!IsReferenced(requested, references)) {
        return std::nullopt;
    }
    std::optional<std::string> path = ownDirectory();
    if (!path) {
        return std::nullopt;
    }
    // The directory already ends in '/': "/opt/lib/" and "Foo, Version=1" give "/opt/lib/Foo.dll".
    path->append(requested);
    path->append(".dll");
    return path;
}

}  // namespace Orvix::Resolver
