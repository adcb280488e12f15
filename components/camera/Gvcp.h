// The few GigE Vision control protocol (GVCP) exchanges the camera library makes itself, beside
// Aravis: asking who controls a device before Aravis tries to take control, which it does with
// the control channel's full retries, and a discovery of its own for what Aravis's leaves out
// (the device's subnet mask, the interface that found it).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DiscoveryPacket.h"

namespace OrvixCamera::Gvcp {

// GigE Vision bootstrap registers.
constexpr std::uint32_t kControlChannelPrivilege = 0x0A00;

// Reads one bootstrap register of the device at `address` (dotted IPv4) on the GVCP port, with
// `tries` requests of `wait` each; nothing when the device gave no well-formed answer.
std::optional<std::uint32_t> ReadRegister(const std::string& address, std::uint32_t reg,
                                          std::chrono::milliseconds wait, int tries);

// Whether the privilege register says an application holds exclusive or control access.
constexpr bool Controlled(std::uint32_t privilege) { return (privilege & 0x3u) != 0; }

// One device's acknowledgement and the local interface it came in on (addresses in host order).
struct Discovered {
    DiscoveryAck ack;
    std::string interfaceName;
    std::uint32_t interfaceAddress = 0, interfaceMask = 0;
};

// Broadcasts a discovery request from every IPv4 interface that is up and gathers the answers
// that come within `wait`, one per device: the first from an interface on the device's subnet,
// else the first at all. Malformed answers are passed over; `malformed`, when given, gets the
// addresses they came from.
std::vector<Discovered> Discover(std::chrono::milliseconds wait,
                                 std::vector<std::uint32_t>* malformed = nullptr);

// Sends FORCEIP_CMD for the device of `mac` from the local interface address `local` (host
// order) only, broadcast, since the device may not be on that interface's subnet yet, and waits
// up to `wait` for its acknowledgement, with `tries` requests; whether it acknowledged.
bool ForceAddress(std::uint32_t local, const std::array<std::uint8_t, 6>& mac,
                  std::uint32_t address, std::uint32_t mask, std::uint32_t gateway,
                  std::chrono::milliseconds wait, int tries);

}  // namespace OrvixCamera::Gvcp
