// The few GigE Vision control protocol (GVCP) exchanges the camera library makes itself, beside
// Aravis: asking who controls a device before Aravis tries to take control, which it does with
// the control channel's full retries, and a discovery of its own for what Aravis's leaves out
// (the device's subnet mask, the interface that found it).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gige/ActionPacket.h"
#include "gige/DiscoveryPacket.h"

namespace Orvix::Detail::Gvcp {

// GigE Vision bootstrap registers.
constexpr std::uint32_t kControlChannelPrivilege = 0x0A00;

// Reads one bootstrap register of the device at `address` (dotted IPv4) on the GVCP port, with
// `tries` requests of `wait` each; nothing when the device gave no well-formed answer.
std::optional<std::uint32_t> ReadRegister(const std::string& address, std::uint32_t reg,
                                          std::chrono::milliseconds wait, int tries);

// Whether the privilege register says an application holds exclusive or control access.
constexpr bool Controlled(std::uint32_t privilege) { return (privilege & 0x3u) != 0; }

// A round keeps at most this many devices, and at most kMaxPerSource of them from one source
// address: a device has one address, and whoever answers for many is not to be believed for
// more than a few. One passed over for its source is still kept if it answers a discovery sent
// to the address it claims, from that address. What comes past these is counted, not kept.
constexpr std::size_t kMaxDevices = 256;
constexpr std::size_t kMaxPerSource = 4;

// One device's acknowledgement and the local interface it came in on (addresses in host order).
struct Discovered {
    DiscoveryAck ack;
    std::string interfaceName;
    std::uint32_t interfaceAddress = 0, interfaceMask = 0;
    // The address the acknowledgement came from.
    std::uint32_t source = 0;
    // The control channel privilege register, read for a device on its interface's subnet;
    // nothing where it was not read or the device did not answer the read.
    std::optional<std::uint32_t> privilege;
    // Where other identities claim the same address: whether this one answered a discovery
    // request sent to that address alone.
    bool confirmed = false;
};

struct Round {
    std::vector<Discovered> devices;
    // Well-formed answers of devices past the round's limits.
    std::size_t passedOver = 0;
};

// Broadcasts a discovery request from every IPv4 interface that is up and gathers the answers to
// it that come within `listen`, one per device: the first from an interface on the device's
// subnet, else the first at all. Each device on its interface's subnet has its privilege
// register read as soon as it is heard, all reads at once, and an address that two identities
// claim is asked alone which of them it is; the round waits at most `grace`
// past `listen` for reads still unanswered, so that it ends by then whatever arrives.
Round Discover(std::chrono::milliseconds listen, std::chrono::milliseconds grace);

// Whether the device of `mac` answers a discovery request sent to `address` from that address,
// saying it has that address; asked every `wait` until `limit`.
bool AnswersAt(std::uint32_t address, const std::array<std::uint8_t, 6>& mac,
               std::chrono::milliseconds wait, std::chrono::milliseconds limit);

// Sends FORCEIP_CMD for the device of `mac` from the local interface address `local` (host
// order) only, broadcast, since the device may not be on that interface's subnet yet, and waits
// up to `wait` for its acknowledgement, with `tries` requests; whether it acknowledged.
bool ForceAddress(std::uint32_t local, const std::array<std::uint8_t, 6>& mac,
                  std::uint32_t address, std::uint32_t mask, std::uint32_t gateway,
                  std::chrono::milliseconds wait, int tries);

// A local IPv4 address of an interface that is up (host order).
struct LocalAddress {
    std::string interfaceName;
    std::uint32_t address = 0, mask = 0;
    // The subnet's broadcast: the interface's own where it has one, else from the mask.
    std::uint32_t broadcast = 0;
};
std::vector<LocalAddress> LocalAddresses();

// What an action command asks, as the packet carries it.
struct Action {
    std::uint32_t deviceKey = 0, groupKey = 0, groupMask = 0;
    std::optional<std::uint64_t> time;
};

// One answer kept: from `source` (host order), in on the target `target` indexes.
struct ActionHeard {
    std::size_t target = 0;
    std::uint32_t source = 0;
    ActionAnswer answer;
    std::chrono::microseconds latency{0};
};

struct ActionRound {
    // For each target, the errno of its send; 0 where it was sent.
    std::vector<int> sendErrors;
    std::vector<ActionHeard> heard;
    std::size_t ignored = 0;
};

// Sends the action command from each target's address to its subnet broadcast and gathers the
// answers to it until `wait` has passed: one per source address, a final answer replacing a
// pending one, at most kMaxDevices; whatever else arrives is counted in `ignored`.
ActionRound SendAction(const std::vector<LocalAddress>& targets, const Action& action,
                       std::chrono::milliseconds wait);

}  // namespace Orvix::Detail::Gvcp
