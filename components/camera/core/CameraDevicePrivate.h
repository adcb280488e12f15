// What CameraDevice's sources share and no one else sees: its write rules and the templates that
// run a body under the camera's turn.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/CameraDevice.h"
#include "files/SettingsText.h"

namespace Orvix::Detail {

namespace DeviceRules {

inline void RequireNumber(double value, const char* feature) {
    if (std::isnan(value)) {
        throw std::invalid_argument(std::string(feature) + " must be a number");
    }
}

// The commands that start and stop a device's stream.
inline bool StartsOrStops(std::string_view name) {
    return name == "AcquisitionStart" || name == "AcquisitionStop" || name == "AcquisitionAbort";
}

// What holds a running stream in place: the transport's lock, and where the stream goes and
// comes from.
inline bool HoldsTheStream(std::string_view name) {
    return name == "TLParamsLocked" || name == "GevSCDA" || name == "GevSCPHostPort" ||
           name == "GevSCSP" || name == "GevSCPInterfaceIndex";
}

inline constexpr const char* kLockedWhileAcquiring = "locked while acquiring";

// What the panel's acquisition commands do instead while the host does not acquire.
[[noreturn]] inline void PanelViewOnly(std::string_view name) {
    throw std::logic_error(std::string(name) +
                           ": the panel's view streams only through the live image's Start and "
                           "Stop, never the device's acquisition commands");
}

inline std::string FloatText(double value) { return NumberText(value); }

// A frame is late after a second plus two frame times.
inline std::chrono::milliseconds FrameTimeoutAt(double framesPerSecond) {
    const double periods = framesPerSecond > 0 ? 2000.0 / framesPerSecond : 0.0;
    return std::chrono::milliseconds(1000 + static_cast<std::int64_t>(std::min(periods, 1e9)));
}

}  // namespace DeviceRules

template <typename Body>
decltype(auto) CameraDevice::Locked(std::string_view what, Body&& body) const {
    const Lock turn(m_turn);
    Require(Need::Reachable, what);
    try {
        return body();
    } catch (const DeviceLost&) {
        MarkLost();
        RequireLive();
        throw;
    }
}

template <typename Body>
void CameraDevice::Paused(Orvix::Detail::Feature feature, Body&& body) {
    PausedIf(Orvix::Detail::Row(feature).policy == Orvix::Detail::WritePolicy::Locked, body);
}

template <typename Body>
void CameraDevice::PausedIf(bool locked, Body&& body) {
    const bool pause = locked && !m_hostAcquiring && !ReadOnly() && m_delivery.Running();
    if (!pause) {
        body();
        return;
    }
    StopStream(true);
    try {
        body();
    } catch (...) {
        StartStream();
        throw;
    }
    StartStream();
}

}  // namespace Orvix::Detail
