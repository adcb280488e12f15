// Orvix camera library: a device's feature tree as Camera::ListFeatures lists it. Part of
// OrvixCamera.h, which includes every part; each part stands alone.
#pragma once

#include <string>
#include <vector>

namespace Orvix {

// One node of a device's feature tree, as it stands when listed: what a generic feature panel
// needs to draw and check it. Names are the device's own (GenICam), e.g. "ExposureTimeAbs" on a
// device that has no "ExposureTime".
enum class FeatureKind {
    Integer,
    Float,
    Boolean,
    Enumeration,
    String,
    Command,
    Register,
    Category
};
// Whether the feature can be read or written now: a locked feature, or one of a camera opened
// read-only, reads Read; one that is not available now, None.
enum class FeatureAccess { None, Read, Write, ReadWrite };
enum class FeatureVisibility { Beginner, Expert, Guru, Invisible };

struct FeatureEntry {
    std::string name;
    std::string displayName;
    bool available = true;
};

struct FeatureInfo {
    std::string name;
    std::string displayName;
    std::string description;
    // The categories above it from the root, e.g. "Root/ImageFormatControl".
    std::string category;
    FeatureKind type = FeatureKind::Integer;
    FeatureAccess access = FeatureAccess::None;
    bool available = true;
    bool locked = false;
    // Why it is locked, where known (e.g. "locked while acquiring"); empty otherwise.
    std::string lockReason;
    FeatureVisibility visibility = FeatureVisibility::Beginner;
    std::string unit;
    // How a number is best shown: "Linear", "Logarithmic", "PureNumber", "HexNumber",
    // "IPV4Address", "MACAddress", "Boolean"; empty where the device does not say.
    std::string representation;
    // Integers and floats only; 0 otherwise.
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
    // Enumerations only: every entry the device declares, available now or not.
    std::vector<FeatureEntry> entries;
};

}  // namespace Orvix
