// GigE Vision block ids extended past their 16-bit wrap, on made-up id sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/FrameIds.h"

namespace {

struct Case {
    const char* label;
    std::vector<std::uint64_t> raw;
    std::vector<std::uint64_t> extended;
};

TEST(FrameIds, BlockIdsCountOnPastTheWrap) {
    // A wrap counts 65535 steps, not 65536, because 0 is skipped: after 65535, raw 1 becomes 1 +
    // 65535 = 65536, and after a second wrap 1 + 2 * 65535 = 131071. Once a raw 0 or an id above
    // 65535 has come, ids are returned as given.
    const Case cases[] = {
        {"first frame", {7}, {7}},
        {"first frame at the top", {65535}, {65535}},
        {"no wrap", {1, 2, 3, 40000}, {1, 2, 3, 40000}},
        {"wrap, 0 skipped", {65534, 65535, 1, 2}, {65534, 65535, 65536, 65537}},
        {"ids missing across the wrap", {65533, 2, 3}, {65533, 65537, 65538}},
        {"two wraps", {65535, 1, 40000, 65535, 1}, {65535, 65536, 105535, 131070, 131071}},
        {"a late frame is no wrap", {100, 98, 101}, {100, 98, 101}},
        {"a late frame after the wrap", {65535, 2, 1, 3}, {65535, 65537, 65536, 65538}},
        {"extended ids pass through", {65535, 65536, 65537}, {65535, 65536, 65537}},
        {"a 0 id means wide ids", {0, 1, 65535, 1}, {0, 1, 65535, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh extender for each case, since it carries what it saw from one id to the next.
        Orvix::Detail::BlockIdExtender ids;
        std::vector<std::uint64_t> got;
        for (const std::uint64_t raw : c.raw) {
            got.push_back(ids.Extend(raw));
        }
        EXPECT_EQ(got, c.extended);
    }
}

}  // namespace
