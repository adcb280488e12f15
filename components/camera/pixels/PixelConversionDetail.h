// The conversion through its per-pixel sampling loop alone, whatever the scale and flags: what
// the faster row routines ConvertRegionToBgra uses are held to in the tests.
#pragma once

#include "pixels/PixelConversion.h"

namespace Orvix::Detail {

ORVIX_CAMERA_API bool ConvertRegionToBgraPerPixel(
    const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
    std::string_view pixelFormat, const SourceRect& source, std::uint32_t targetWidth,
    std::uint32_t targetHeight, std::uint32_t flags, std::uint32_t* bgra, std::string* why);

}  // namespace Orvix::Detail
