// What stands behind a Camera: the camera library's device, simulated or real. Camera's own
// members (and with them its table and type information) live in OrvixGUI beside CameraBase's,
// so that the bridge's checked casts need nothing of the camera library; they take the device's
// lock and call it here.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixCamera.h"

namespace Orvix::Detail {

class CameraDevice : public CameraBase, public GevInterface {
  public:
    CameraDevice() = default;
    ~CameraDevice() override = default;
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;
    CameraDevice(CameraDevice&&) = delete;
    CameraDevice& operator=(CameraDevice&&) = delete;

    virtual const char* Vendor() const = 0;
    virtual const char* ManufacturerInfo() const = 0;
    virtual const char* Version() const = 0;
    virtual bool HasFeature(std::string_view feature) const = 0;
    virtual std::vector<std::string> Features() const = 0;
    virtual std::uint64_t FrameCount() const = 0;
    virtual std::uint64_t IncompleteFrameCount() const = 0;
    virtual std::uint64_t SoftwareTriggerCount() const = 0;

    std::uint32_t Index() const { return m_deviceIndex; }

    // Calls on one camera take turns: the control dialog drives it from its own thread.
    std::mutex& Mutex() const { return m_mutex; }

  private:
    mutable std::mutex m_mutex;
};

}  // namespace Orvix::Detail
