// When a recording's next frame is due while it plays: pure, so that the rule is tested on its
// own and the window only keeps the time.
#pragma once

#include <cstdint>

namespace Orvix::Detail::Entry {

// Frames whose timestamps tell nothing play at this rate.
inline constexpr std::int32_t kFallbackFrameMilliseconds = 40;
// A recording paused for minutes still plays on; its gap is cut to this.
inline constexpr std::int32_t kLongestFrameMilliseconds = 10000;

// The milliseconds from one frame to the next: the host's timestamps apart, else the device's
// (both in ns), else the fallback rate. A pair that is missing (0) or does not increase tells
// nothing: a host clock read after the frame came, or a device that restarted its count.
// Never less than 1 ms, so that a timer always waits.
constexpr std::int32_t NextFrameMilliseconds(std::uint64_t hostFrom, std::uint64_t hostTo,
                                             std::uint64_t deviceFrom, std::uint64_t deviceTo) {
    std::uint64_t ns = 0;
    if (hostFrom != 0 && hostTo > hostFrom) {
        ns = hostTo - hostFrom;
    } else if (deviceFrom != 0 && deviceTo > deviceFrom) {
        ns = deviceTo - deviceFrom;
    } else {
        return kFallbackFrameMilliseconds;
    }
    const std::uint64_t ms = (ns + 500000) / 1000000;
    if (ms < 1) {
        return 1;
    }
    return ms > static_cast<std::uint64_t>(kLongestFrameMilliseconds)
               ? kLongestFrameMilliseconds
               : static_cast<std::int32_t>(ms);
}

}  // namespace Orvix::Detail::Entry
