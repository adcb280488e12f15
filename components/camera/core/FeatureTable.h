// The C++ view of Features.def: an id per feature and what the table says of it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Orvix::Detail {

enum class FeatureType { Integer, Float, Boolean, Enumeration, String, Command };

// What the interface does with a value written.
enum class WritePolicy { Clamped, Checked, Locked, ReadOnly, Command };

enum class Feature : std::size_t {
#define ORVIX_FEATURE(name, fallback1, fallback2, type, unit, group, policy, low, high) name,
#include "core/Features.def"
#undef ORVIX_FEATURE
};

struct FeatureRow {
    const char* standard;
    // Tried in order after the standard name; "" for none.
    std::array<const char*, 2> fallbacks;
    FeatureType type;
    const char* unit;
    const char* group;
    WritePolicy policy;
    // The interface's own limits, beyond the device's; both 0 for none.
    double low;
    double high;

    bool Limited() const { return low != 0 || high != 0; }
};

inline constexpr FeatureRow kFeatures[] = {
#define ORVIX_FEATURE(name, fallback1, fallback2, type, unit, group, policy, low, high)        \
    {#name, {fallback1, fallback2}, FeatureType::type, unit, #group, WritePolicy::policy, low, \
     high},
#include "core/Features.def"
#undef ORVIX_FEATURE
};

inline constexpr std::size_t kFeatureCount = std::size(kFeatures);

constexpr const FeatureRow& Row(Feature feature) {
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

}  // namespace Orvix::Detail
