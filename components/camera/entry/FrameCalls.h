// What the entry's calls on one frame share, whether the frame is a view's or a recording's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "OrvixCamera.h"
#include "entry/EntryCalls.h"
#include "entry/OrvixCameraEntry.h"
#include "pixels/PixelConversion.h"

namespace Orvix::Detail::Entry {

// The frame's region into `bgra`, `pixels` of them, as the live image paints it.
inline void ConvertFrame(const Orvix::Frame& frame, const OrvixViewRegion* region,
                         std::uint32_t* bgra, std::int64_t pixels) {
    if (region == nullptr || bgra == nullptr) {
        throw Refused("null region or target");
    }
    if (pixels < 0 || static_cast<std::uint64_t>(pixels) <
                          std::uint64_t{region->targetWidth} * region->targetHeight) {
        throw Refused("the target buffer is too small");
    }
    std::string why;
    if (!Orvix::ConvertRegionToBgra(
            frame.Data(), frame.Size(), frame.Width(), frame.Height(), frame.PixelFormat(),
            {region->x, region->y, region->width, region->height}, region->targetWidth,
            region->targetHeight, region->flags, bgra, &why)) {
        throw Refused(why);
    }
}

// The frame's pixel at (x, y) into `value`.
inline void ReadFramePixel(const Orvix::Frame& frame, std::uint32_t x, std::uint32_t y,
                           OrvixPixelValue* value) {
    if (value == nullptr) {
        throw Refused("null result");
    }
    Orvix::PixelValue read;
    std::string why;
    if (!Orvix::ReadPixel(frame.Data(), frame.Size(), frame.Width(), frame.Height(),
                          frame.PixelFormat(), x, y, &read, &why)) {
        throw Refused(why);
    }
    value->count = read.count;
    value->bits = read.bits;
    std::copy(std::begin(read.values), std::end(read.values), value->values);
    std::copy(std::begin(read.channels), std::end(read.channels), value->channels);
}

}  // namespace Orvix::Detail::Entry
