// What the library's own managed half records in its metadata.
#pragma once

#include <string_view>
#include <vector>

namespace Orvix::Runtime {

// Simple names of the modules the managed half references, in recorded order. The views point
// into its image, which lives as long as the runtime. Starts the runtime if it is not running.
std::vector<std::string_view> OwnModuleReferences();

}  // namespace Orvix::Runtime
