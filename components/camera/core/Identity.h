// Identifiers derived from what names a device, so that the same device has the same identifier
// in every call, process and run.
#pragma once

#include <string_view>

#include "OrvixCamera.h"

namespace Orvix::Detail {

// A name-based identifier (SHA-1 over a fixed namespace and the names, as UUID version 5 does).
Orvix::ZetGuid NameGuid(Orvix::Transport transport, std::string_view vendor, std::string_view model,
                        std::string_view serial);

}  // namespace Orvix::Detail
