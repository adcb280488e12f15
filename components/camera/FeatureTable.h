// The C++ view of Features.def: an id per feature and what the table says of it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace OrvixCamera {

enum class FeatureType { Integer, Float, Boolean, Enumeration, String, Command };

enum class Feature : std::size_t {
#define ORVIX_FEATURE(name, fallback1, fallback2, type, unit, group) name,
#include "Features.def"
#undef ORVIX_FEATURE
};

struct FeatureSpec {
    const char* standard;
    // Tried in order after the standard name; "" for none.
    std::array<const char*, 2> fallbacks;
    FeatureType type;
    const char* unit;
    const char* group;
};

inline constexpr FeatureSpec kFeatures[] = {
#define ORVIX_FEATURE(name, fallback1, fallback2, type, unit, group) \
    {#name, {fallback1, fallback2}, FeatureType::type, unit, #group},
#include "Features.def"
#undef ORVIX_FEATURE
};

inline constexpr std::size_t kFeatureCount = std::size(kFeatures);

constexpr const FeatureSpec& Spec(Feature feature) {
    return kFeatures[static_cast<std::size_t>(feature)];
}

// The id of a standard name, or kFeatureCount for a name the table does not have.
constexpr std::size_t FindFeature(std::string_view standard) {
    for (std::size_t i = 0; i < kFeatureCount; ++i) {
        if (standard == kFeatures[i].standard) {
            return i;
        }
    }
    return kFeatureCount;
}

}  // namespace OrvixCamera
