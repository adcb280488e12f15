// A device that exists only in memory: what Camera() and GigECamera() make, and what discovery
// lists when the host asks for simulated cameras. Its features sit in a table of its own with
// bounds and entries, as a real device's description gives them.
#pragma once

#include <cstdint>
#include <memory>

#include "core/CameraDevice.h"

namespace Orvix::Detail {

// The two simulated models: a standard camera and a GigE one.
enum class SimulatedModel { Standard, GigE };

std::shared_ptr<Orvix::Detail::CameraDevice> NewSimulatedDevice(SimulatedModel model,
                                                                std::uint32_t deviceIndex);

// What the device of that index calls itself, as discovery lists it.
Orvix::CameraInfo SimulatedInfo(SimulatedModel model, std::uint32_t deviceIndex);

}  // namespace Orvix::Detail
