// The image files of a recording's frames: a baseline TIFF writer, and readers of the TIFF and
// PNG files the library writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Orvix::Detail {

// Pixels as a file holds them: Mono8, Mono16, RGB8 or RGB16, 16-bit values little-endian.
struct ImagePixels {
    std::uint32_t width = 0, height = 0;
    std::string pixelFormat;
    std::vector<std::uint8_t> bytes;
};

// A baseline TIFF file (little-endian, one uncompressed strip) of a frame: 8-bit grey or RGB for
// 8-bit formats, 16-bit for deeper ones with the values as the device sent them. False, the
// reason in `why`, for a format the pixel conversion cannot read.
bool EncodeTiff(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                std::uint32_t height, std::string_view pixelFormat, std::vector<std::uint8_t>& tiff,
                std::string* why);

// A baseline TIFF file of 8- or 16-bit grey or RGB, uncompressed, in strips, either byte order.
// False, the reason in `why`, for anything else.
bool DecodeTiff(std::string_view file, ImagePixels& pixels, std::string* why);

// A PNG file as EncodeFramePng writes it: 8- or 16-bit grey or RGB, unfiltered rows, stored
// deflate blocks. False, the reason in `why`, for anything else.
bool DecodePng(std::string_view file, ImagePixels& pixels, std::string* why);

}  // namespace Orvix::Detail
