/*
 * Builds the request that triggers an action on GigE Vision devices and turns the bytes that come
 * back into a typed answer or nothing. Both directions use big-endian fields behind an 8-byte
 * header, and the request id written into the command is the one the parser demands of an answer.
 * No state is kept between calls, so the caller holds on to the id and pairs a pending answer with
 * its final one.
 */
#include "gige/ActionPacket.h"

#include <array>
#include <cstdio>
#include <utility>

namespace Orvix::Detail::Gvcp {
namespace {

// Writes the low `bytes` bytes of `value`, most significant first: 0x0100 in two bytes becomes 01
// 00. Higher bits are dropped silently.
void Put(std::vector<std::uint8_t>& packet, std::uint64_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        packet.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint16_t Get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

}  // namespace

std::vector<std::uint8_t> ActionCommandPacket(std::uint16_t id, std::uint32_t deviceKey,
                                              std::uint32_t groupKey, std::uint32_t groupMask,
                                              std::optional<std::uint64_t> time) {
    std::vector<std::uint8_t> packet;
    packet.reserve(28);
    packet.push_back(0x42);
    packet.push_back(static_cast<std::uint8_t>(kAcknowledgeFlag | (time ? kScheduledFlag : 0)));
    Put(packet, kActionCommand, 2);
    // Payload length without the 8-byte header: three 4-byte fields make 12, the 8-byte time makes
    // 20. It has to change together with the fields below and with kScheduledFlag.
    Put(packet, time ? 20 : 12, 2);
    Put(packet, id, 2);
    Put(packet, deviceKey, 4);
    Put(packet, groupKey, 4);
    Put(packet, groupMask, 4);
    if (time) {
        Put(packet, *time, 8);
    }
    return packet;
}

// The size test comes first, so that the header reads stay inside the buffer. A status other than
// success is still an answer and is passed on for the caller to judge.
std::optional<ActionAnswer> ParseActionAnswer(const std::uint8_t* data, std::size_t size,
                                              std::uint16_t id) {
    // status, answer, length, ack id; a length beyond the bytes received is a malformed answer
    if (data == nullptr || size < 8 || Get16(data + 6) != id || 8u + Get16(data + 4) > size) {
        return std::nullopt;
    }
    const std::uint16_t answer = Get16(data + 2);
    if (answer == kActionAck) {
        return ActionAnswer{Get16(data), false, 0};
    }
    // then two reserved bytes and the time to completion
    if (answer == kPendingAck && Get16(data + 4) >= 4) {
        // The length test above guarantees bytes 8 to 11, so the time at offset 10 was received.
        return ActionAnswer{Get16(data), true, Get16(data + 10)};
    }
    return std::nullopt;
}

std::string StatusName(std::uint16_t status) {
    static constexpr std::pair<std::uint16_t, const char*> kNames[] = {
        {0x0000, "GEV_STATUS_SUCCESS"},
        {0x0100, "GEV_STATUS_PACKET_RESEND"},
        {0x8001, "GEV_STATUS_NOT_IMPLEMENTED"},
        {0x8002, "GEV_STATUS_INVALID_PARAMETER"},
        {0x8003, "GEV_STATUS_INVALID_ADDRESS"},
        {0x8004, "GEV_STATUS_WRITE_PROTECT"},
        {0x8005, "GEV_STATUS_BAD_ALIGNMENT"},
        {0x8006, "GEV_STATUS_ACCESS_DENIED"},
        {0x8007, "GEV_STATUS_BUSY"},
        {0x8008, "GEV_STATUS_LOCAL_PROBLEM"},
        {0x8009, "GEV_STATUS_MSG_MISMATCH"},
        {0x800A, "GEV_STATUS_INVALID_PROTOCOL"},
        {0x800B, "GEV_STATUS_NO_MSG"},
        {0x800C, "GEV_STATUS_PACKET_UNAVAILABLE"},
        {0x800D, "GEV_STATUS_DATA_OVERRUN"},
        {0x800E, "GEV_STATUS_INVALID_HEADER"},
        {0x800F, "GEV_STATUS_WRONG_CONFIG"},
        {0x8010, "GEV_STATUS_PACKET_NOT_YET_AVAILABLE"},
        {0x8011, "GEV_STATUS_PACKET_AND_PREV_REMOVED_FROM_MEMORY"},
        {0x8012, "GEV_STATUS_PACKET_REMOVED_FROM_MEMORY"},
        {0x8013, "GEV_STATUS_NO_REF_TIME"},
        {0x8014, "GEV_STATUS_PACKET_TEMPORARILY_UNAVAILABLE"},
        {0x8015, "GEV_STATUS_OVERFLOW"},
        {0x8016, "GEV_STATUS_ACTION_LATE"},
        {0x8017, "GEV_STATUS_LEADER_TRAILER_OVERFLOW"},
        {0x8FFF, "GEV_STATUS_ERROR"},
    };
    for (const auto& [code, name] : kNames) {
        if (code == status) {
            return name;
        }
    }
    // The longest text, such as "unknown status 0x9abc", takes 21 characters and the terminator,
    // within the 32.
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "unknown status 0x%04x", status);
    return text.data();
}

}  // namespace Orvix::Detail::Gvcp
