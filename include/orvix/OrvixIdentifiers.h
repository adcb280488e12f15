// Orvix camera library: device identifiers (ZetGuid), their text form and hash. Part of
// OrvixCamera.h, which includes every part; each part stands alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "OrvixExport.h"

namespace Orvix {

// Plain 128-bit device identifier; kept standard-layout so it can be copied
// byte-for-byte across language boundaries.
struct ZetGuid {
    std::uint32_t value[4];
};

static_assert(sizeof(ZetGuid) == 16, "ZetGuid must be exactly 128 bits");
static_assert(std::is_standard_layout_v<ZetGuid>, "ZetGuid must be standard layout");

inline bool operator==(const ZetGuid& a, const ZetGuid& b) {
    return a.value[0] == b.value[0] && a.value[1] == b.value[1] && a.value[2] == b.value[2] &&
           a.value[3] == b.value[3];
}
inline bool operator!=(const ZetGuid& a, const ZetGuid& b) { return !(a == b); }

// "01234567-89ab-cdef-0011-223344556677" for {0x01234567, 0x89abcdef, 0x00112233, 0x44556677}:
// the words in order, lower-case hex, most significant digit first.
ORVIX_CAMERA_API std::string ToString(const ZetGuid& guid);
// Reads that form, in either case; anything else leaves `guid` alone and returns false.
ORVIX_CAMERA_API bool FromString(std::string_view text, ZetGuid& guid);

}  // namespace Orvix

// Identifiers as keys of unordered containers: FNV-1a over the four words.
template <>
struct std::hash<Orvix::ZetGuid> {
    std::size_t operator()(const Orvix::ZetGuid& guid) const noexcept {
        constexpr std::uint64_t kOffsetBasis = 1469598103934665603ull;
        constexpr std::uint64_t kPrime = 1099511628211ull;
        std::uint64_t h = kOffsetBasis;
        for (std::uint32_t word : guid.value) {
            h = (h ^ word) * kPrime;
        }
        return static_cast<std::size_t>(h);
    }
};
