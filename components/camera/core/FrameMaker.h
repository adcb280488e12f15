// What the library's own code beside the camera classes needs of them: a Frame made of a buffer
// and a camera's device, which the public classes keep private.
#pragma once

#include <memory>
#include <utility>

#include "OrvixCamera.h"
#include "core/Backend.h"

namespace Orvix::Detail {

class CameraDevice;

struct FrameMaker {
    static Frame Make(std::shared_ptr<const FrameBuffer> buffer) {
        return Frame(std::move(buffer));
    }
    // Null for an empty frame.
    static const FrameBuffer* Buffer(const Frame& frame) { return frame.m_buffer.get(); }
};

struct CameraAccess {
    static std::shared_ptr<CameraDevice> Device(const Camera& camera) { return camera.m_device; }
};

}  // namespace Orvix::Detail
