// A frame written to a file as it was taken: as PNG (8 bits a channel for 8-bit formats, 16 for
// deeper ones, the values scaled to the full 16 bits and the true depth in an sBIT chunk; grey
// for mono, RGB for colour, Bayer demosaiced), or as its raw bytes after a short text header:
//
//   ORVIX RAW FRAME
//   width <pixels>
//   height <pixels>
//   format <GenICam pixel format>
//   bytes <count>
//   <empty line>
//
// Each line ends with "\n"; the frame's bytes follow the empty line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixExport.h"

namespace Orvix {

// Both refuse (false, the reason in `why` when given) what DecodeFrame refuses (PNG only: the
// raw file takes any format), a path that holds anything but a regular file (a FIFO, a device,
// a directory: at once) and a file that cannot be written. The frame goes to a new file beside
// the path, flushed and renamed over it once whole, keeping the replaced file's mode: a failed
// write leaves what the path held as it was, and no new file.
ORVIX_CAMERA_API bool SaveFramePng(const std::string& path, const std::uint8_t* data,
                                   std::size_t size, std::uint32_t width, std::uint32_t height,
                                   std::string_view pixelFormat, std::string* why);
ORVIX_CAMERA_API bool SaveFrameRaw(const std::string& path, const std::uint8_t* data,
                                   std::size_t size, std::uint32_t width, std::uint32_t height,
                                   std::string_view pixelFormat, std::string* why);

// The PNG file SaveFramePng writes, in `png`; false (the reason in `why`) for what it refuses
// but the path.
ORVIX_CAMERA_API bool EncodeFramePng(const std::uint8_t* data, std::size_t size,
                                     std::uint32_t width, std::uint32_t height,
                                     std::string_view pixelFormat, std::vector<std::uint8_t>& png,
                                     std::string* why);

}  // namespace Orvix
