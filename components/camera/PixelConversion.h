// Conversion of a frame's bytes (a GenICam pixel format) to 32-bit BGRA screen pixels, scaled to
// a target size in the same pass by nearest neighbour: only the source pixels the target samples
// are decoded. Each format's bit depth is scaled to 8 bits, and alpha is 255.
//
// Formats: Mono8, Mono10, Mono12, Mono14, Mono16 (little-endian 16-bit containers, the value in
// the low bits); Mono10p, Mono12p (PFNC packing, LSB first, lines following one another with no
// padding); Mono12Packed (GigE Vision: two pixels in three bytes); BayerRG/GR/GB/BG in 8, 10, 12
// and 16 bits (unpacked), demosaiced bilinearly with mirrored edges; RGB8, BGR8, RGBa8, BGRa8
// (alpha dropped); YUV422_8 (YUYV) and YUV422_8_UYVY, as BT.601 full range (Y, U and V in 0..255,
// U and V centred at 128), the width even.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "OrvixExport.h"

namespace Orvix {

// Writes targetWidth * targetHeight pixels to `bgra`, row after row; each is 0xAARRGGBB, that is
// the bytes B, G, R, A in memory. Refuses (false, the reason in `why` when given) an unknown
// format ("not supported: <name>"), zero sizes, null buffers and a frame shorter than the format
// needs for its size.
ORVIX_API bool ConvertToBgra(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                             std::uint32_t height, std::string_view pixelFormat,
                             std::uint32_t targetWidth, std::uint32_t targetHeight,
                             std::uint32_t* bgra, std::string* why);

// Whether ConvertToBgra knows the format.
ORVIX_API bool CanConvertToBgra(std::string_view pixelFormat);

}  // namespace Orvix
