// A GigE Vision or USB3 Vision device, driven through Aravis.
#pragma once

#include <memory>
#include <string>

#include "core/CameraDevice.h"

namespace Orvix::Detail {

// `connection` is what Aravis opens the device by (its address or device identifier).
std::shared_ptr<Orvix::Detail::CameraDevice> NewAravisDevice(const Orvix::CameraInfo& info,
                                                             std::string connection,
                                                             std::string manufacturerInfo);

}  // namespace Orvix::Detail
