// How a group's frames are matched into sets, apart from the cameras that give them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvix::Detail {

// Each camera's frame by one key (a device timestamp, or the frame's count since the group's
// first set): the cameras whose frame is older than the newest by more than `tolerance`, which
// belong to an earlier trigger and must give their next frame.
inline std::vector<std::size_t> OlderThanSet(const std::vector<std::uint64_t>& keys,
                                             std::uint64_t tolerance) {
    std::vector<std::size_t> older;
    if (keys.empty()) {
        return older;
    }
    const std::uint64_t newest = *std::max_element(keys.begin(), keys.end());
    const std::uint64_t oldestKept = newest - std::min(newest, tolerance);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] < oldestKept) {
            older.push_back(i);
        }
    }
    return older;
}

// A camera's frames counted from the group's first set: its first frame counts as the set the
// group is at, so that a camera that joins late is not taken for one that lags.
struct FrameCount {
    bool started = false;
    std::uint64_t firstId = 0;

    std::uint64_t Of(std::uint64_t frameId, std::uint64_t sets) {
        if (!started) {
            started = true;
            // Modulo 2^64: the count is right even where the id is below the set.
            firstId = frameId - sets;
        }
        return frameId - firstId;
    }
};

}  // namespace Orvix::Detail
