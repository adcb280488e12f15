// What the viewer comparison's fake camera tells the bench of each frame it makes, through a file
// both map: when frame k was filled (CLOCK_MONOTONIC, shared by every process of the machine),
// and the mark it carries in its top-left corner (which a window that crops the frame still
// shows), so that the bench can tell from one row of screen pixels which frame a window shows.
#pragma once

#include <atomic>
#include <cstdint>

namespace OrvixBench {

struct FrameMarks {
    static constexpr int kSlots = 256;
    // A mark is two blocks of kBlock x kBlock pixels side by side at the image's top-left, each
    // one of 16 grey levels: the high and low nibble of the frame number's low byte.
    static constexpr int kBlock = 128;
    static constexpr int kLevelBase = 20;
    static constexpr int kLevelStep = 14;

    struct Slot {
        std::atomic<std::uint64_t> frame{0};
        std::atomic<std::int64_t> madeNs{0};
    };
    std::atomic<std::uint64_t> made{0};
    Slot slots[kSlots];

    static int Level(int nibble) { return kLevelBase + kLevelStep * nibble; }
    // The nibble of a grey level read back from the screen; -1 for none.
    static int Nibble(int level) {
        const int nibble = (level - kLevelBase + kLevelStep / 2) / kLevelStep;
        return level < kLevelBase - kLevelStep / 2 || nibble > 15 ? -1 : nibble;
    }
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the marks are shared memory");

}  // namespace OrvixBench
