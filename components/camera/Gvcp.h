// The few GigE Vision control protocol (GVCP) exchanges the camera library makes itself, beside
// Aravis: asking who controls a device before Aravis tries to take control, which it does with
// the control channel's full retries.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace OrvixCamera::Gvcp {

// GigE Vision bootstrap registers.
constexpr std::uint32_t kControlChannelPrivilege = 0x0A00;

// Reads one bootstrap register of the device at `address` (dotted IPv4) on the GVCP port, with
// `tries` requests of `wait` each; nothing when the device gave no well-formed answer.
std::optional<std::uint32_t> ReadRegister(const std::string& address, std::uint32_t reg,
                                          std::chrono::milliseconds wait, int tries);

// Whether the privilege register says an application holds exclusive or control access.
constexpr bool Controlled(std::uint32_t privilege) { return (privilege & 0x3u) != 0; }

}  // namespace OrvixCamera::Gvcp
