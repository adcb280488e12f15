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
//
// Every function here only reads the frame and writes its results: any thread, at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixExport.h"

namespace Orvix {

// Writes targetWidth * targetHeight pixels to `bgra`, row after row; each is 0xAARRGGBB, that is
// the bytes B, G, R, A in memory. Refuses (false, the reason in `why` when given) an unknown
// format ("not supported: <name>"), zero sizes, null buffers and a frame shorter than the format
// needs for its size.
ORVIX_CAMERA_API bool ConvertToBgra(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                                    std::uint32_t height, std::string_view pixelFormat,
                                    std::uint32_t targetWidth, std::uint32_t targetHeight,
                                    std::uint32_t* bgra, std::string* why);

// Whether ConvertToBgra knows the format.
ORVIX_CAMERA_API bool CanConvertToBgra(std::string_view pixelFormat);

// The part of a frame a display shows, in frame pixels.
struct SourceRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// How ConvertRegionToBgra turns what it shows: mirrored left to right, flipped top to bottom,
// then turned a quarter clockwise (all three for a quarter anticlockwise). MarkClipped paints the
// pixels whose raw value is at the format's top in red and those at 0 in blue.
enum ConvertFlags : std::uint32_t {
    ConvertMirror = 1,
    ConvertFlip = 2,
    ConvertRotate90 = 4,
    ConvertMarkClipped = 8,
};

// ConvertToBgra of the source rectangle only, turned by `flags` (ConvertFlags); the target size
// is the size after turning. Refuses like ConvertToBgra, and also a rectangle that is empty or
// reaches outside the frame.
ORVIX_CAMERA_API bool ConvertRegionToBgra(const std::uint8_t* data, std::size_t size,
                                          std::uint32_t width, std::uint32_t height,
                                          std::string_view pixelFormat, const SourceRect& source,
                                          std::uint32_t targetWidth, std::uint32_t targetHeight,
                                          std::uint32_t flags, std::uint32_t* bgra,
                                          std::string* why);

// One pixel as the sensor gave it: `count` values in the format's own units (0 to 2^bits - 1),
// named by `channels` ("L" for mono; "R", "G" or "B" for the one colour of a Bayer site; "RGB";
// "YUV", the pair's U and V with the pixel's own Y).
struct PixelValue {
    std::uint32_t count = 0;
    std::uint32_t bits = 0;
    std::uint32_t values[3] = {0, 0, 0};
    char channels[4] = {0, 0, 0, 0};
};

// Refuses (false, the reason in `why`) what ConvertToBgra refuses, and a pixel outside the frame.
ORVIX_CAMERA_API bool ReadPixel(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                                std::uint32_t height, std::string_view pixelFormat, std::uint32_t x,
                                std::uint32_t y, PixelValue* value, std::string* why);

// Per channel, 256 bins over the format's range (a value's top 8 bits), and the pixels at 0
// (under-exposed) and at the format's top (over-exposed). Mono and YUV (its luma) have one
// channel, "L"; Bayer (each site's own colour) and RGB formats have three, "RGB".
struct Histogram {
    std::uint32_t count = 0;
    std::uint32_t bits = 0;
    char channels[4] = {0, 0, 0, 0};
    std::uint64_t bins[3][256] = {};
    std::uint64_t under[3] = {0, 0, 0};
    std::uint64_t over[3] = {0, 0, 0};
};

ORVIX_CAMERA_API bool ComputeHistogram(const std::uint8_t* data, std::size_t size,
                                       std::uint32_t width, std::uint32_t height,
                                       std::string_view pixelFormat, Histogram* histogram,
                                       std::string* why);

// The whole frame at its own depth, row after row: one value a pixel for mono, three (R, G, B)
// for colour, Bayer demosaiced bilinearly like ConvertToBgra and YUV as its RGB. `bits` is the
// format's depth (8 for RGB and YUV formats).
struct DecodedFrame {
    std::uint32_t width = 0, height = 0, channels = 0, bits = 0;
    std::vector<std::uint16_t> values;
};

ORVIX_CAMERA_API bool DecodeFrame(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                                  std::uint32_t height, std::string_view pixelFormat,
                                  DecodedFrame* decoded, std::string* why);

}  // namespace Orvix
