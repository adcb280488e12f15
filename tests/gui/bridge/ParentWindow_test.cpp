/*
 * Checks how a pointer-sized window handle is narrowed to the signed 32-bit value passed on.
 * Static assertions stop the build if the result type or the no-throw promise changes, and a
 * parameterised test compares the value for each listed handle.
 */
#include "bridge/ParentWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <type_traits>

namespace {

// The component takes a signed 32-bit handle, and passing one on cannot throw.
static_assert(std::is_same_v<decltype(Orvix::Bridge::ParentWindowValue(nullptr)), std::int32_t>);
static_assert(noexcept(Orvix::Bridge::ParentWindowValue(nullptr)));

struct ParentCase {
    std::uintptr_t handle;
    std::int32_t expected;
    friend void PrintTo(const ParentCase& c, std::ostream* os) {
        *os << std::hex << "0x" << c.handle;
    }
};

class ParentWindow : public testing::TestWithParam<ParentCase> {};

TEST_P(ParentWindow, ReachesTheComponentAsItsLowSigned32Bits) {
    EXPECT_EQ(Orvix::Bridge::ParentWindowValue(reinterpret_cast<void*>(GetParam().handle)),
              GetParam().expected);
}

// Bit 31 becomes the sign, so 0xFFFFFFFF gives -1, and higher bits are dropped, so 0x100000005
// gives 5.
INSTANTIATE_TEST_SUITE_P(Handles, ParentWindow,
                         testing::Values(ParentCase{0, 0}, ParentCase{0x1234, 0x1234},
                                         ParentCase{0x7FFFFFFF, 0x7FFFFFFF},
                                         ParentCase{0x80000000u, INT32_MIN},
                                         ParentCase{0xFFFFFFFFu, -1}, ParentCase{0x100000005ull, 5},
                                         ParentCase{0xDEADBEEF00000010ull, 0x10}));

}  // namespace
