// Camera's and GigECamera's constructors and the members that are not in their tables, the
// library's exceptions, and the identifier's text form.
#include <cstdio>

#include "CameraDevice.h"
#include "OrvixCamera.h"
#include "SimulatedDevice.h"

namespace Orvix {

FeatureMissing::FeatureMissing(const std::string& feature)
    : std::logic_error("the camera has no feature " + feature), m_feature(feature) {}
FeatureMissing::~FeatureMissing() = default;

DeviceLost::DeviceLost(const std::string& what) : std::runtime_error(what) {}
DeviceLost::~DeviceLost() = default;

// The buffer is 36 characters plus the terminating null. The two middle words are split into
// 16-bit halves to give the dashed shape: value[1] of 0x12345678 prints as "1234-5678".
std::string ToString(const ZetGuid& guid) {
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", guid.value[0],
                  guid.value[1] >> 16, guid.value[1] & 0xffffu, guid.value[2] >> 16,
                  guid.value[2] & 0xffffu, guid.value[3]);
    return text;
}

bool FromString(std::string_view text, ZetGuid& guid) {
    // Besides fixing the length at 36, the pattern marks the four places where a dash must stand.
    // The other 32 must be hex digits of either case.
    constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != kShape.size()) {
        return false;
    }
    ZetGuid parsed{};
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (kShape[i] == '-') {
            if (c != '-') {
                return false;
            }
            continue;
        }
        unsigned nibble = 0;
        if (c >= '0' && c <= '9') {
            nibble = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            nibble = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            nibble = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // Only hex digits advance the count, so digits 0 to 7 fill value[0] and 24 to 31 fill
        // value[3]. Shifting left puts the first digit highest: "0000001f" becomes 0x1f.
        std::uint32_t& word = parsed.value[digits / 8];
        word = (word << 4) | nibble;
        ++digits;
    }
    // Assigned only once the whole text has parsed, so a refused text leaves the caller's
    // identifier untouched.
    guid = parsed;
    return true;
}

Camera::Camera() : Camera(0u) {}
Camera::Camera(std::uint32_t deviceIndex)
    : Camera(OrvixCamera::NewSimulatedDevice(OrvixCamera::SimulatedModel::Standard, deviceIndex)
                 .release()) {}
Camera::Camera(Detail::CameraDevice* device) : m_device(device) { m_deviceIndex = device->Index(); }

std::uint64_t Camera::GetFrameCount() const {
    const std::lock_guard<std::mutex> turn(Device().Mutex());
    return Device().FrameCount();
}
std::uint64_t Camera::GetIncompleteFrameCount() const {
    const std::lock_guard<std::mutex> turn(Device().Mutex());
    return Device().IncompleteFrameCount();
}
std::uint64_t Camera::GetSoftwareTriggerCount() const {
    const std::lock_guard<std::mutex> turn(Device().Mutex());
    return Device().SoftwareTriggerCount();
}
std::chrono::milliseconds Camera::GetFrameTimeout() const {
    const std::lock_guard<std::mutex> turn(Device().Mutex());
    double rate = 0;
    if (Device().IsOpen() && Device().HasFeature("AcquisitionFrameRate")) {
        rate = Device().GetAcquisitionFrameRate();
    }
    return std::chrono::milliseconds(1000 + (rate > 0 ? static_cast<long>(2000.0 / rate) : 0));
}
bool Camera::HasFeature(std::string_view feature) const {
    const std::lock_guard<std::mutex> turn(Device().Mutex());
    return Device().HasFeature(feature);
}
std::vector<std::string> Camera::GetFeatures() const {
    const std::lock_guard<std::mutex> turn(Device().Mutex());
    return Device().Features();
}

GigECamera::GigECamera() : GigECamera(0u) {}
GigECamera::GigECamera(std::uint32_t deviceIndex)
    : GigECamera(OrvixCamera::NewSimulatedDevice(OrvixCamera::SimulatedModel::GigE, deviceIndex)
                     .release()) {}
GigECamera::GigECamera(Detail::CameraDevice* device) : Camera(device) {}

}  // namespace Orvix
