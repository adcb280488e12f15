// Action commands for devices that live in the process (the simulated ones): they take an action
// as a GigE Vision device on the camera network does, from the same send, and answer for
// themselves in its report.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OrvixCamera.h"

namespace Orvix::Detail {

// A device that answers actions in-process. Registered while it lives; Unregister returns once no
// call to it is under way, and none comes after.
class ActionReceiver {
  public:
    virtual ~ActionReceiver() = default;
    // Whether the keys address this device (device key equal, group key equal and the masks
    // sharing a bit); if so it takes the action (a frame where it is armed for one) and gives the
    // status its acknowledgement would carry. `arrived` is when the command reached the devices.
    virtual std::optional<std::uint16_t> TakeAction(
        std::uint32_t deviceKey, std::uint32_t groupKey, std::uint32_t groupMask,
        std::optional<std::uint64_t> actionTime, std::chrono::steady_clock::time_point arrived) = 0;
    // How the report names the device.
    virtual std::string ActionName() const = 0;
};

void RegisterActionReceiver(ActionReceiver& receiver);
void UnregisterActionReceiver(ActionReceiver& receiver);

struct InProcessAck {
    std::string device;
    std::uint16_t status = 0;
};
// Every registered device the keys address takes the action, in the order they registered. All
// of them take it as arrived at one moment, as one command on the network reaches every device
// at about once: taken in turn, a device late in the list would see an immediate action later.
std::vector<InProcessAck> DeliverInProcessAction(std::uint32_t deviceKey, std::uint32_t groupKey,
                                                 std::uint32_t groupMask,
                                                 std::optional<std::uint64_t> actionTime);

// The interface name of the acknowledgements of devices in the process.
inline constexpr const char* kInProcess = "in-process";

// The devices in the process take the action, and answer as a device on the network would.
std::vector<Orvix::ActionAcknowledgement> InProcessAcknowledgements(
    const Orvix::ActionCommand& command);

}  // namespace Orvix::Detail
