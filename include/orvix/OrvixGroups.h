// Orvix camera library: cameras in step, triggered together by one action command. Part of
// OrvixCamera.h, which includes every part; each part stands alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvixActions.h"
#include "OrvixExport.h"
#include "OrvixFrames.h"

namespace Orvix {

class Camera;

// What Arm found of each camera's clock, in the group's order.
struct GroupMember {
    // The camera's serial number, as the group's errors name it.
    std::string camera;
    // Whether the device has PTP (IEEE 1588) and the group turned it on.
    bool ptp = false;
    // The device's PTP state as it reads it ("Master", "Slave", "Listening", ...) once turned on;
    // otherwise why there is none ("the device has no PTP").
    std::string ptpStatus;
};

// Several cameras that take their frames on one trigger: a GigE Vision action command, which
// every member's device answers at once (simulated cameras take it in-process). The group neither
// owns nor opens its cameras: they must be open with control and outlive the group. Not
// thread-safe: one thread uses a group; its cameras stay usable from others meanwhile.
class ORVIX_CAMERA_API CameraGroup {
  public:
    // The keys each member is armed with and every Trigger sends; a device that shares the
    // camera network but is armed with other keys takes no notice. The defaults suit a host with
    // one group on its network.
    static constexpr std::uint32_t kDefaultDeviceKey = 0x4f525658u;
    static constexpr std::uint32_t kDefaultGroupKey = 1;
    static constexpr std::uint32_t kDefaultGroupMask = 1;

    // Throws std::invalid_argument for no cameras, a null one, the same camera twice or a group
    // mask of 0, which no device would answer.
    explicit CameraGroup(std::vector<Camera*> cameras, std::uint32_t deviceKey = kDefaultDeviceKey,
                         std::uint32_t groupKey = kDefaultGroupKey,
                         std::uint32_t groupMask = kDefaultGroupMask);
    ~CameraGroup();
    CameraGroup(const CameraGroup&) = delete;
    CameraGroup& operator=(const CameraGroup&) = delete;
    CameraGroup(CameraGroup&&) noexcept;
    CameraGroup& operator=(CameraGroup&&) noexcept;

    // Sets each camera to take a frame on the group's action: ActionDeviceKey, ActionGroupKey and
    // ActionGroupMask (ActionSelector 1), TriggerSelector FrameStart, TriggerSource Action1,
    // TriggerMode On; and PTP on where the device has it (PtpEnable, or GevIEEE1588 on older
    // devices), its state read back. Every camera is checked before any is written: a camera not
    // open with control throws std::logic_error, one without action commands FeatureMissing, each
    // naming the camera, and nothing is changed. Write refusals (a camera acquiring, which locks
    // its trigger selector) throw as the camera's own members do, naming the camera.
    std::vector<GroupMember> Arm();
    // Fires one action for every member: one action command on the camera network for the GigE
    // Vision ones, which acknowledge within `ackTimeout` (SendActionCommand), and the simulated
    // ones in-process; a group of simulated cameras alone sends nothing on the network and
    // returns at once. The report lists who acknowledged, a simulated camera by its serial number
    // on the interface "in-process". Throws std::logic_error before Arm.
    ActionReport Trigger(std::chrono::milliseconds ackTimeout = std::chrono::milliseconds(100));
    // The same, scheduled: each device acts when its clock reaches `actionTime` (in its
    // timestamp's ticks; meaningful across devices whose clocks PTP keeps together). A device
    // whose clock is past it answers GEV_STATUS_ACTION_LATE and takes no frame.
    ActionReport TriggerAt(std::uint64_t actionTime,
                           std::chrono::milliseconds ackTimeout = std::chrono::milliseconds(100));
    // One frame a camera, in the group's order, all of one trigger: matched by the devices'
    // timestamps where every member runs PTP (within kTimestampTolerance of the newest), else by
    // each camera's frame ids counted from the group's first set. A frame older than the set's is
    // passed over, so a camera that missed a trigger never pairs a late frame with the others'
    // next. Each camera's acquisition must be running (AcquisitionStart). Throws GrabTimeout
    // naming the cameras that gave none within `timeout`; their frames of this trigger may still
    // come and are then passed over by the next call.
    static constexpr std::chrono::microseconds kTimestampTolerance{1000};
    std::vector<Frame> GrabSet(std::chrono::milliseconds timeout);

    const std::vector<Camera*>& Cameras() const;
    ActionCommand Command() const;

  private:
    ActionReport Fire(const ActionCommand& command, std::chrono::milliseconds ackTimeout);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Orvix
