// What the last discovery round listed, for what needs to know where devices were found without
// a round of its own.
#pragma once

#include <vector>

#include "OrvixCamera.h"

namespace Orvix::Detail {

// The GigE Vision devices the last discovery listed, as it found them; empty before any.
std::vector<Orvix::CameraInfo> LastDiscoveredGigE();

}  // namespace Orvix::Detail
