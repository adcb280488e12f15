// What the resolver's handler decides, free of the runtime and the loader so that it can be
// tested and fuzzed on its own.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Orvix::Resolver {

// The simple name of an assembly display name: the text before the first comma, or the whole
// text when it has none.
std::string_view SimpleName(std::string_view displayName) noexcept;

// Whether `requested` (a simple name) is exactly, ordinally, one of `references`.
bool IsReferenced(std::string_view requested,
                  std::span<const std::string_view> references) noexcept;

// The same for a display name as the runtime hands it over, in UTF-16. None of these allocates,
// so that refusing a request costs no more than reading it.
std::u16string_view SimpleName(std::u16string_view displayName) noexcept;
// Whether every code unit is below 0x80. The references are 7-bit text: a request that is not
// cannot name one, and is refused whole.
bool IsSevenBit(std::u16string_view text) noexcept;
// The reference that `requested` (a simple name) is exactly, each code unit equal to the byte
// at its place; nothing when there is none.
std::optional<std::string_view> MatchingReference(
    std::u16string_view requested, std::span<const std::string_view> references) noexcept;

// The file to load for a failed lookup of `requestedDisplayName`: the requested simple name plus
// ".dll" in the directory of this library's own module, or nothing.
//
// `ownDirectory` is asked only when the request names one of `references`; it yields the
// library's absolute directory, ending in '/', or nothing when that cannot be had. Without it
// there is no answer: a bare name would load from the process's current directory.
std::optional<std::string> CandidatePath(
    std::string_view requestedDisplayName, std::span<const std::string_view> references,
    const std::function<std::optional<std::string>()>& ownDirectory);

}  // namespace Orvix::Resolver
