// The handler's display-name handling: only a request whose simple name is exactly a reference
// reaches the loader, and then the answer is that name's file in the library's directory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "resolver/ResolveName.h"

namespace {
constexpr std::array<std::string_view, 3> kReferences = {"mscorlib", "OrvixCameraControld_v110",
                                                         "OrvixManagedd_v110"};
constexpr std::string_view kOwnPath = "/opt/OrvixGUId_v110.dll/lib/OrvixGUId_v110.dll";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view request(reinterpret_cast<const char*>(data), size);
    const std::string_view simple = AssemblyResolver::SimpleName(request);
    if (simple.size() > request.size() || request.substr(0, simple.size()) != simple ||
        simple.find(',') != std::string_view::npos ||
        (simple.size() < request.size() && request[simple.size()] != ',')) {
        std::abort();
    }
    bool referenced = false;
    for (const auto reference : kReferences) {
        referenced = referenced || reference == simple;
    }
    if (AssemblyResolver::IsReferenced(simple, kReferences) != referenced) {
        std::abort();
    }

    int loaderCalls = 0;
    const auto answer = AssemblyResolver::CandidatePath(request, kReferences, [&] {
        ++loaderCalls;
        return std::optional<std::string>(kOwnPath);
    });
    if (loaderCalls != (referenced ? 1 : 0) || answer.has_value() != referenced) {
        std::abort();
    }
    if (answer && *answer != "/opt/OrvixGUId_v110.dll/lib/" + std::string(simple) + ".dll") {
        std::abort();
    }
    return 0;
}
