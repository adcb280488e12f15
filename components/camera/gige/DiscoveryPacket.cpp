/*
 * Encodes discovery and address-setting requests and decodes their acknowledgements, with plain
 * helpers for MAC and IPv4 text. Commands are assembled in fixed arrays, header first, then
 * payload fields at fixed offsets; answers are checked against the received size before their
 * fields are read. Multi-byte numbers are big-endian on the wire and are converted here byte by
 * byte, whatever the host's own order. Nothing is remembered between calls, so the caller keeps
 * the id of each request.
 */
#include "gige/DiscoveryPacket.h"

namespace Orvix::Detail::Gvcp {
namespace {

constexpr std::uint8_t kKey = 0x42;
constexpr std::uint8_t kAcknowledgeRequired = 0x01;
constexpr std::size_t kHeader = 8;

std::uint16_t Get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}
std::uint32_t Get32(const std::uint8_t* at) {
    return (static_cast<std::uint32_t>(Get16(at)) << 16) | Get16(at + 2);
}
void Put16(std::uint8_t* at, std::size_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value >> 16);
    Put16(at + 2, value & 0xffffu);
}

// A fixed-size text field: up to its first NUL, never past its end.
std::string Field(const std::uint8_t* at, std::size_t size) {
    std::size_t length = 0;
    while (length < size && at[length] != 0) {
        ++length;
    }
    // An explicit length, as a field filled to its end has no terminator.
    return {reinterpret_cast<const char*>(at), length};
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

// The minimum of 8 + 248 = 256 bytes keeps the later `size - kHeader` from wrapping and puts the
// last field, bytes 232 to 247 of the payload, inside the buffer. The id is returned unchecked,
// for the caller to compare.
std::optional<DiscoveryAck> ParseDiscoveryAck(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < kHeader + kDiscoveryAckPayload) {
        return std::nullopt;
    }
    // status, answer, payload length, ack id
    if (Get16(data) != 0 || Get16(data + 2) != kDiscoveryAck) {
        return std::nullopt;
    }
    const std::size_t length = Get16(data + 4);
    // The device's own length must cover every field read below, yet not claim more than arrived:
    // with 256 bytes received, only 248 passes.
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
    ack.manufacturerInfo = Field(payload + 168, 48);
    ack.serial = Field(payload + 216, 16);
    ack.userName = Field(payload + 232, 16);
    return ack;
}

std::array<std::uint8_t, 8 + kForceIpPayload> ForceIpCommand(std::uint16_t id,
                                                             const std::array<std::uint8_t, 6>& mac,
                                                             std::uint32_t address,
                                                             std::uint32_t mask,
                                                             std::uint32_t gateway) {
    // Zeroed, so the gaps between the fields below go out as zeros.
    std::array<std::uint8_t, 8 + kForceIpPayload> packet{};
    packet[0] = kKey;
    packet[1] = kAcknowledgeRequired;
    Put16(&packet[2], kForceIpCommand);
    Put16(&packet[4], kForceIpPayload);
    Put16(&packet[6], id);
    std::uint8_t* payload = packet.data() + kHeader;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        payload[2 + i] = mac[i];
    }
    Put32(payload + 20, address);
    Put32(payload + 36, mask);
    // The last field ends at 52 + 4 = 56, exactly kForceIpPayload.
    Put32(payload + 52, gateway);
    return packet;
}

bool IsAcknowledgement(const std::uint8_t* data, std::size_t size, std::uint16_t answer,
                       std::uint16_t id) {
    // The order matters: the size test shields the header reads and the subtraction.
    return data != nullptr && size >= kHeader && Get16(data) == 0 && Get16(data + 2) == answer &&
           Get16(data + 6) == id && Get16(data + 4) <= size - kHeader;
}

std::optional<std::array<std::uint8_t, 6>> ParseMac(const std::string& text) {
    // "01:23:45:67:89:ab": six pairs and five separators.
    if (text.size() != 17) {
        return std::nullopt;
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::array<std::uint8_t, 6> mac{};
    // Pair i starts at index 3i, its separator at 3i + 2. The last pair has none: index 17 is the
    // string's terminator, and testing it would refuse every text. ':' and '-' may be mixed, and
    // so may upper and lower case.
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const int high = digit(text[i * 3]);
        const int low = digit(text[i * 3 + 1]);
        if (high < 0 || low < 0 ||
            (i + 1 < mac.size() && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-')) {
            return std::nullopt;
        }
        mac[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return mac;
}

std::string DottedAddress(std::uint32_t address) {
    std::string text;
    // Highest byte first: 0x01020304 gives 1, 2, 3 and 4, joined by dots.
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!text.empty()) {
            text += '.';
        }
        text += std::to_string((address >> shift) & 0xffu);
    }
    return text;
}

}  // namespace Orvix::Detail::Gvcp
