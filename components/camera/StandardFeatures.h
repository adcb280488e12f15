// The interface's features by their standard names (GenICam SFNC), and the other names devices
// give them.
#pragma once

#include <array>
#include <string_view>

namespace OrvixCamera {

struct FeatureNames {
    const char* standard;
    // Tried in order after the standard name; null ends the list.
    std::array<const char*, 2> fallbacks;
};

// Gain in decibels and gain in the device's raw steps are listed apart: a device that has only
// the latter reports "GainRaw" and not "Gain".
inline constexpr std::array<FeatureNames, 29> kStandardFeatures{{
    {"DeviceModelName", {}},
    {"DeviceSerialNumber", {"DeviceID"}},
    {"DeviceUserID", {}},
    {"DeviceTemperature", {}},
    {"ExposureTime", {"ExposureTimeAbs"}},
    {"Gain", {"GainAbs"}},
    {"GainRaw", {}},
    {"PixelFormat", {}},
    {"Width", {}},
    {"Height", {}},
    {"OffsetX", {}},
    {"OffsetY", {}},
    {"WidthMax", {"SensorWidth"}},
    {"HeightMax", {"SensorHeight"}},
    {"AcquisitionMode", {}},
    {"AcquisitionStart", {}},
    {"AcquisitionStop", {}},
    {"AcquisitionFrameRate", {"AcquisitionFrameRateAbs"}},
    {"TriggerMode", {}},
    {"TriggerSource", {}},
    {"TriggerSoftware", {}},
    {"PayloadSize", {}},
    {"BlackLevel", {"BlackLevelAbs"}},
    {"Gamma", {}},
    {"ReverseX", {}},
    {"ReverseY", {}},
    {"GevCurrentIPAddress", {}},
    {"GevDeviceMACAddress", {"GevMACAddress"}},
    {"GevSCPSPacketSize", {}},
}};

inline bool IsStandardFeature(std::string_view feature) {
    for (const FeatureNames& names : kStandardFeatures) {
        if (feature == names.standard) {
            return true;
        }
    }
    return false;
}

}  // namespace OrvixCamera
