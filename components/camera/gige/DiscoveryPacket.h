// GigE Vision discovery packets, built and read without a socket so that the reader can be fed
// whatever the network brings (and fuzzed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Orvix::Detail::Gvcp {

constexpr std::uint16_t kPort = 3956;
constexpr std::uint16_t kDiscoveryCommand = 0x0002;
constexpr std::uint16_t kDiscoveryAck = 0x0003;
constexpr std::size_t kDiscoveryAckPayload = 248;

// What a device says of itself in its discovery acknowledgement. Addresses are in host order.
struct DiscoveryAck {
    std::uint16_t ackId = 0;
    std::array<std::uint8_t, 6> mac{};
    std::uint32_t address = 0, mask = 0, gateway = 0;
    std::string vendor, model, version, manufacturerInfo, serial, userName;
};

// The DISCOVERY_CMD of request `id`, acknowledgement required.
std::array<std::uint8_t, 8> DiscoveryCommand(std::uint16_t id);

// The acknowledgement in `size` bytes at `data`; nothing when they are not a whole, successful
// DISCOVERY_ACK.
std::optional<DiscoveryAck> ParseDiscoveryAck(const std::uint8_t* data, std::size_t size);

constexpr std::uint16_t kForceIpCommand = 0x0004;
constexpr std::uint16_t kForceIpAck = 0x0005;
constexpr std::size_t kForceIpPayload = 56;

// The FORCEIP_CMD of request `id` for the device of `mac`, acknowledgement required; addresses
// in host order.
std::array<std::uint8_t, 8 + kForceIpPayload> ForceIpCommand(std::uint16_t id,
                                                             const std::array<std::uint8_t, 6>& mac,
                                                             std::uint32_t address,
                                                             std::uint32_t mask,
                                                             std::uint32_t gateway);

// Whether the bytes are a successful acknowledgement `answer` of request `id`.
bool IsAcknowledgement(const std::uint8_t* data, std::size_t size, std::uint16_t answer,
                       std::uint16_t id);

// Six hexadecimal pairs joined by ':' or '-'; nothing for any other text.
std::optional<std::array<std::uint8_t, 6>> ParseMac(const std::string& text);

// Whether a device and an interface can reach each other directly: each one's address lies in
// the other's subnet.
constexpr bool SameSubnet(std::uint32_t device, std::uint32_t deviceMask, std::uint32_t local,
                          std::uint32_t localMask) {
    return (device & localMask) == (local & localMask) &&
           (local & deviceMask) == (device & deviceMask);
}

// Dotted text of a host-order IPv4 address.
std::string DottedAddress(std::uint32_t address);

}  // namespace Orvix::Detail::Gvcp
