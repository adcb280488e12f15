/*
 * Builds the GVCP discovery request and decodes a device's answer to it, working on bytes alone
 * and leaving the sending to its callers. The id put into the request comes back as ackId in the
 * parsed answer, so a caller can pair the two. Numbers on the wire are big-endian.
 */
#include "DiscoveryPacket.h"

namespace OrvixCamera::Gvcp {
namespace {

constexpr std::uint8_t kKey = 0x42;
constexpr std::uint8_t kAcknowledgeRequired = 0x01;
constexpr std::size_t kHeader = 8;

std::uint16_t Get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}
std::uint32_t Get32(const std::uint8_t* at) {
    // Widened before the shift: a 16-bit value promoted to int would reach the sign bit.
    return (static_cast<std::uint32_t>(Get16(at)) << 16) | Get16(at + 2);
}

// A fixed-size text field: up to its first NUL, never past its end.
std::string Field(const std::uint8_t* at, std::size_t size) {
    std::size_t length = 0;
    while (length < size && at[length] != 0) {
        ++length;
    }
    return std::string(reinterpret_cast<const char*>(at), length);
}

}  // namespace

std::array<std::uint8_t, 8> DiscoveryCommand(std::uint16_t id) {
    return {kKey,
            kAcknowledgeRequired,
            static_cast<std::uint8_t>(kDiscoveryCommand >> 8),
            static_cast<std::uint8_t>(kDiscoveryCommand),
            0,
            0,
            static_cast<std::uint8_t>(id >> 8),
            static_cast<std::uint8_t>(id)};
}

std::optional<DiscoveryAck> ParseDiscoveryAck(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kHeader + kDiscoveryAckPayload) {
        return std::nullopt;
    }
    // status, answer, payload length, ack id
    if (Get16(data) != 0 || Get16(data + 2) != kDiscoveryAck) {
        return std::nullopt;
    }
    const std::size_t length = Get16(data + 4);
    // The first size check keeps this subtraction from wrapping.
    if (length < kDiscoveryAckPayload || length > size - kHeader) {
        return std::nullopt;
    }
    const std::uint8_t* payload = data + kHeader;
    DiscoveryAck ack;
    ack.ackId = Get16(data + 6);
    for (std::size_t i = 0; i < ack.mac.size(); ++i) {
        ack.mac[i] = payload[10 + i];
    }
    ack.address = Get32(payload + 36);
    ack.mask = Get32(payload + 52);
    ack.gateway = Get32(payload + 68);
    ack.vendor = Field(payload + 72, 32);
    ack.model = Field(payload + 104, 32);
    ack.version = Field(payload + 136, 32);
    ack.serial = Field(payload + 216, 16);
    // The last field ends at payload byte 232 + 16 = 248, so kDiscoveryAckPayload must not be
    // smaller.
    ack.userName = Field(payload + 232, 16);
    return ack;
}

std::string DottedAddress(std::uint32_t address) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty()) {
            text += '.';
        }
        text += std::to_string((address >> shift) & 0xffu);
    }
    return text;
}

}  // namespace OrvixCamera::Gvcp
