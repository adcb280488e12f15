// Orvix camera library: the exceptions of its own that cameras throw; the others are the
// standard library's (OrvixCameraBase.h lists which). Part of OrvixCamera.h, which includes every
// part; each part stands alone.
#pragma once

#include <stdexcept>
#include <string>

#include "OrvixExport.h"

namespace Orvix {

// A feature the device does not have, under its standard name or any usual fallback.
class ORVIX_CAMERA_API FeatureMissing : public std::logic_error {
  public:
    explicit FeatureMissing(const std::string& feature);
    ~FeatureMissing() override;
    FeatureMissing(const FeatureMissing&) = default;
    FeatureMissing& operator=(const FeatureMissing&) = default;
    const std::string& Feature() const { return m_feature; }

  private:
    std::string m_feature;
};

// The device stopped answering (unplugged, powered off, its process gone). Once a camera has
// thrown this, every later call on it throws it again at once.
class ORVIX_CAMERA_API DeviceLost : public std::runtime_error {
  public:
    explicit DeviceLost(const std::string& what);
    ~DeviceLost() override;
    DeviceLost(const DeviceLost&) = default;
    DeviceLost& operator=(const DeviceLost&) = default;
};

// A frame wait that ran out of time: GrabFrame's timeout, or Grab's frame timeout. The camera is
// still there; frames may simply be slow (a long exposure, a trigger that has not come).
class ORVIX_CAMERA_API GrabTimeout : public std::runtime_error {
  public:
    explicit GrabTimeout(const std::string& what);
    ~GrabTimeout() override;
    GrabTimeout(const GrabTimeout&) = default;
    GrabTimeout& operator=(const GrabTimeout&) = default;
};

// Open() of a device that another application controls (a GigE Vision camera whose control
// channel is held elsewhere). Open it with AccessMode::ReadOnly to watch it without control.
class ORVIX_CAMERA_API DeviceBusy : public std::runtime_error {
  public:
    explicit DeviceBusy(const std::string& what);
    ~DeviceBusy() override;
    DeviceBusy(const DeviceBusy&) = default;
    DeviceBusy& operator=(const DeviceBusy&) = default;
};

}  // namespace Orvix
