// The library's managed half, compiled at build time and linked in as bytes.
#pragma once

#include <cstddef>

namespace Orvix::Platform {

const unsigned char* EmbeddedAssemblyData() noexcept;
std::size_t EmbeddedAssemblySize() noexcept;

}  // namespace Orvix::Platform
