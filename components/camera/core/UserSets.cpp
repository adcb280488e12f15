// The device's user sets: settings it stores itself, chosen with UserSetSelector and loaded or
// saved by command. Everything goes through the camera's own feature members, so that the
// checks, locks and the replay snapshot are the same as for any other write.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixCamera.h"
#include "core/CameraDevice.h"

namespace Orvix {
namespace {

constexpr std::string_view kSelector = "UserSetSelector";
constexpr std::string_view kFactorySet = "Default";

// The description of a feature the user sets need; FeatureMissing when the device lacks it.
FeatureInfo Required(const Detail::CameraDevice& device, std::string_view name) {
    return device.DescribeFeature(name);
}

std::vector<std::string> Offered(const FeatureInfo& info) {
    std::vector<std::string> names;
    for (const FeatureEntry& entry : info.entries) {
        if (entry.available) {
            names.push_back(entry.name);
        }
    }
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

// The set's name, checked against what `feature` (the selector or the default's) offers.
void RequireOffered(const FeatureInfo& info, std::string_view name) {
    const std::vector<std::string> names = Offered(info);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        throw std::invalid_argument("the camera has no user set \"" + std::string(name) +
                                    "\"; it has " + Joined(names));
    }
}

// Newer devices name the start-up set UserSetDefault, older ones UserSetDefaultSelector.
std::string DefaultFeature(const Detail::CameraDevice& device) {
    try {
        return Required(device, "UserSetDefault").name;
    } catch (const FeatureMissing&) {
        return Required(device, "UserSetDefaultSelector").name;
    }
}

}  // namespace

std::vector<std::string> Camera::ListUserSets() const {
    return Offered(Required(Device(), kSelector));
}

void Camera::LoadUserSet(std::string_view name) {
    RequireOffered(Required(Device(), kSelector), name);
    Required(Device(), "UserSetLoad");
    if (IsAcquiring()) {
        throw std::logic_error("user set " + std::string(name) +
                               " not loaded: it may set what is locked while acquiring; stop the "
                               "acquisition to load it");
    }
    SetFeatureText(kSelector, name);
    SetFeatureText("UserSetLoad", "");
    // Every value may have changed: what a replay after a loss would write back is read again.
    SettingsReport unused;
    Device().KeepSnapshot(Detail::SavedSettings(*this, Device(), unused));
}

void Camera::SaveUserSet(std::string_view name) {
    RequireOffered(Required(Device(), kSelector), name);
    Required(Device(), "UserSetSave");
    if (name == kFactorySet) {
        throw std::logic_error("user set Default holds the factory's settings and cannot be saved");
    }
    SetFeatureText(kSelector, name);
    SetFeatureText("UserSetSave", "");
}

std::string Camera::GetDefaultUserSet() const { return GetFeatureText(DefaultFeature(Device())); }

void Camera::SetDefaultUserSet(std::string_view name) {
    const std::string feature = DefaultFeature(Device());
    RequireOffered(Required(Device(), feature), name);
    SetFeatureText(feature, name);
}

}  // namespace Orvix
