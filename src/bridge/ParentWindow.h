// How a parent window handle reaches the components, which take a 32-bit integer.
#pragma once

#include <cstdint>

namespace Orvix::Bridge {

// Window handles are 32-bit significant: the component receives the low 32 bits, as a signed
// 32-bit integer.
inline std::int32_t ParentWindowValue(void* parentWindow) noexcept {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(parentWindow)));
}

}  // namespace Orvix::Bridge
