// What a simulated device says of itself, and so what DeviceInfo answers for a class that
// overrides none of its members: the library's own words, kept out of the public headers.
#pragma once

#include "OrvixVersion.h"

namespace Orvix::Detail {

// As SimulatedInfo names the vendor.
inline constexpr char kSimulatedVendor[] = "Orvix";
inline constexpr char kSimulatedManufacturerInfo[] = "Orvix simulated device";
// A simulated device's firmware is the library itself.
inline constexpr char kSimulatedVersion[] = ORVIXGUI_VERSION_STRING;

}  // namespace Orvix::Detail
