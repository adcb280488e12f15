// GigE Vision action command packets, built and read without a socket so that the reader can be
// fed whatever the network brings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Orvix::Detail::Gvcp {

constexpr std::uint16_t kActionCommand = 0x0100;
constexpr std::uint16_t kActionAck = 0x0101;
constexpr std::uint16_t kPendingAck = 0x0089;
// Command header flags: the device answers; the payload carries an action time.
constexpr std::uint8_t kAcknowledgeFlag = 0x01;
constexpr std::uint8_t kScheduledFlag = 0x80;

// The ACTION_CMD of request `id`, acknowledgement required; scheduled when `time` is given.
std::vector<std::uint8_t> ActionCommandPacket(std::uint16_t id, std::uint32_t deviceKey,
                                              std::uint32_t groupKey, std::uint32_t groupMask,
                                              std::optional<std::uint64_t> time);

// An answer to an action command: its final ACTION_ACK, or a PENDING_ACK saying it needs
// `completion` milliseconds more.
struct ActionAnswer {
    std::uint16_t status = 0;
    bool pending = false;
    std::uint16_t completion = 0;
};

// The answer in `size` bytes at `data` to request `id`; nothing for anything else, or for a
// header whose length claims more bytes than were received: only those are read.
std::optional<ActionAnswer> ParseActionAnswer(const std::uint8_t* data, std::size_t size,
                                              std::uint16_t id);

// The protocol's name of a status code ("GEV_STATUS_SUCCESS"), or "unknown status 0x...".
std::string StatusName(std::uint16_t status);

}  // namespace Orvix::Detail::Gvcp
