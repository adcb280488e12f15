// The handler's display-name handling: only a request whose simple name is exactly a reference
// reaches the loader, and then the answer is that name's file in the library's directory; the
// UTF-16 steps in front of it agree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ModuleLoader.h"
#include "resolver/ResolveName.h"

namespace {
constexpr std::array<std::string_view, 3> kReferences = {"mscorlib", "OrvixCameraControld_v110",
                                                         "OrvixManagedd_v110"};
constexpr std::string_view kOwnPath = "/opt/OrvixGUId_v110.dll/lib/OrvixGUId_v110.dll";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    const std::string_view simple = Orvix::Resolver::SimpleName(request);
    if (simple.size() > request.size() || request.substr(0, simple.size()) != simple ||
        simple.find(',') != std::string_view::npos ||
        (simple.size() < request.size() && request[simple.size()] != ',')) {
        std::abort();
    }
    bool referenced = false;
    for (const auto reference : kReferences) {
        referenced = referenced || reference == simple;
    }
    if (Orvix::Resolver::IsReferenced(simple, kReferences) != referenced) {
        std::abort();
    }

    int loaderCalls = 0;
    const auto answer = Orvix::Resolver::CandidatePath(request, kReferences, [&] {
        ++loaderCalls;
        return Orvix::Platform::AbsoluteDirectoryOf(std::string(kOwnPath));
    });
    if (loaderCalls != (referenced ? 1 : 0) || answer.has_value() != referenced) {
        std::abort();
    }
    if (answer && *answer != "/opt/OrvixGUId_v110.dll/lib/" + std::string(simple) + ".dll") {
        std::abort();
    }

    // The same request as the runtime hands it to the handler: each byte one code unit. Only a
    // 7-bit request gets past the handler's first step, and then it names what the narrow one did.
    std::u16string units;
    bool sevenBit = true;
    for (std::size_t i = 0; i < size; ++i) {
        units += static_cast<char16_t>(data[i]);
        sevenBit = sevenBit && data[i] < 0x80;
    }
    if (Orvix::Resolver::IsSevenBit(units) != sevenBit) {
        std::abort();
    }
    const auto matched =
        Orvix::Resolver::MatchingReference(Orvix::Resolver::SimpleName(units), kReferences);
    if (matched.has_value() != referenced || (matched && *matched != simple)) {
        std::abort();
    }
    // Byte pairs as units reach beyond 7 bits: a match is still exactly a reference, unit for byte.
    std::u16string pairs;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        pairs += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    const std::u16string_view pairedSimple = Orvix::Resolver::SimpleName(pairs);
    if (const auto paired = Orvix::Resolver::MatchingReference(pairedSimple, kReferences)) {
        if (paired->size() != pairedSimple.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < paired->size(); ++i) {
            if (static_cast<unsigned char>((*paired)[i]) != pairedSimple[i]) {
                std::abort();
            }
        }
    }
    return 0;
}
