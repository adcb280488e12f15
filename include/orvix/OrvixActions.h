// Orvix camera library: GigE Vision action commands, which trigger several devices at once (or
// at one time of their clocks) with one broadcast. Part of OrvixCamera.h, which includes every
// part; each part stands alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixExport.h"
#include "OrvixIdentifiers.h"

namespace Orvix {

// What an action command asks. A device acts when `deviceKey` equals its action device key,
// `groupKey` equals the group key of one of its actions, and `groupMask` shares a bit with that
// action's group mask; the device's keys and masks are its own features (ActionDeviceKey,
// ActionSelector, ActionGroupKey, ActionGroupMask). With `actionTime` the command is scheduled:
// each device acts when its timestamp reaches that value (in its ticks, for devices whose
// clocks are synchronised), else at once.
struct ActionCommand {
    std::uint32_t deviceKey, groupKey, groupMask;
    std::optional<std::uint64_t> actionTime;
};

// One device's answer to an action command.
struct ActionAcknowledgement {
    // The dotted IPv4 address the answer came from.
    std::string deviceAddress;
    // The identifier and serial number of the GigE Vision device the last discovery listed at
    // that address; nothing and empty when discovery has listed none there.
    std::optional<ZetGuid> guid;
    std::string serial;
    // The answer's GVCP status code (0 for success) and its name in the protocol
    // ("GEV_STATUS_SUCCESS", "GEV_STATUS_ACCESS_DENIED", "GEV_STATUS_ACTION_LATE", ...; a code
    // the protocol does not name reads "unknown status 0x8abc").
    std::uint16_t status = 0;
    std::string statusName;
    // Whether the device only said it needs longer (a PENDING_ACK) and its final answer did not
    // come before the timeout; `status` is then the pending answer's.
    bool pending = false;
    // The name of the local interface it came in on (as ActionInterface::name).
    std::string interfaceName;
    // From the command's send on that interface to this answer (the final one where it came).
    std::chrono::microseconds latency{0};
    bool Succeeded() const { return status == 0 && !pending; }
};

// One local interface the command was sent on.
struct ActionInterface {
    // The interface's name ("eth1") and the local address (dotted IPv4) the command left from.
    std::string name, localAddress;
    // Where it went: that address's subnet broadcast ("192.168.1.255"), port 3956.
    std::string broadcastAddress;
    // Empty when the command was sent; otherwise why it was not: the system's words, or that
    // the interface a discovery found devices on is no longer up with that address.
    std::string error;
};

// What SendActionCommand did: where the command went and who answered. Devices that the keys do
// not address stay silent, so an empty `acknowledgements` is no error by itself.
struct ActionReport {
    // The interfaces it was sent on, one per subnet, in the order they were sent; then those
    // where the last discovery found devices that are no longer up, with `error` saying so.
    std::vector<ActionInterface> interfaces;
    // One per device that answered, in the order the answers came; at most 256.
    std::vector<ActionAcknowledgement> acknowledgements;
    // Answers passed over: to another request, malformed, a device's second answer, or past the
    // 256 kept.
    std::size_t ignored = 0;
    std::size_t Answered() const { return acknowledgements.size(); }
};

// Broadcasts the action command, with the acknowledgement asked for, and gathers the answers
// that come within `ackTimeout`; it returns when that has passed (devices not addressed never
// answer, so it cannot tell earlier that all have), or at once when it could send nowhere. It goes
// to the subnet broadcast of each local IPv4 interface on which the last discovery
// (EnumerateCameras, a camera watch's round) found a GigE Vision device, once per subnet; before
// any discovery has listed one, to that of every IPv4 interface that is up, as discovery itself
// broadcasts. Only answers to this command (its request id, from the GVCP port) count, one per
// device address. Throws std::invalid_argument for a zero `groupMask` (its AND with every device's
// mask is zero: no device could act) and for a timeout that is not positive or longer than 10 s. An
// interface that cannot send is reported in its ActionInterface, not thrown. Any thread may call
// it, also several at once: each call has its own sockets and request id.
ORVIX_CAMERA_API ActionReport SendActionCommand(const ActionCommand& command,
                                                std::chrono::milliseconds ackTimeout);

// The same on one local interface only: `localInterface` is either an interface's name ("eth1",
// as CameraInfo::interfaceName) or one of its IPv4 addresses in dotted form ("192.168.1.5", as
// CameraInfo::interfaceAddress). A name sends on the subnet of each of its IPv4 addresses, an
// address on its own subnet alone. Throws std::invalid_argument, besides the above, for a name
// or address of no IPv4 interface that is up.
ORVIX_CAMERA_API ActionReport SendActionCommand(const ActionCommand& command,
                                                std::chrono::milliseconds ackTimeout,
                                                std::string_view localInterface);

}  // namespace Orvix
