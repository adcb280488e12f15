// GigE Vision 1.x block ids are 16 bits and skip 0 (1..65535, then 1 again); a host that checks
// frame ids for gaps would read each wrap as a loss. The ids of one stream are extended here to a
// 64-bit count that goes on past the wrap: 65535 is followed by 65536. Ids outside 1..65535
// (GigE Vision 2.x extended ids, USB3 Vision) are 64 bits already: they pass through unchanged,
// and so do all later ids of the stream.
#pragma once

#include <cstdint>
#include <optional>

namespace Orvix::Detail {

class BlockIdExtender {
  public:
    static constexpr std::uint64_t kCycle = 65535;  // ids per cycle, 0 not among them

    std::uint64_t Extend(std::uint64_t raw) {
        if (m_wide || raw == 0 || raw > kCycle) {
            m_wide = true;
            return raw;
        }
        if (!m_last || raw > *m_last) {
            m_last = raw;
        } else if (*m_last - raw > kCycle / 2) {
            // A step back of more than half the cycle is a wrap (frames may be missing across
            // it); a short one is a late frame, not a new cycle.
            ++m_cycles;
            m_last = raw;
        }
        return raw + m_cycles * kCycle;
    }

  private:
    std::optional<std::uint64_t> m_last;
    std::uint64_t m_cycles = 0;
    bool m_wide = false;
};

}  // namespace Orvix::Detail
