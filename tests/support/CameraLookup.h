// Camera tests' helpers: a fake camera by its serial, a feature in a tree by its name, and a
// table of writes by name with how each must end (Outcome.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OrvixCamera.h"
#include "Outcome.h"

namespace OrvixTest {

// The camera of the device discovery lists with that serial, not yet open; null (and a failure)
// when none answers.
inline std::unique_ptr<Orvix::Camera> FakeBySerial(const std::string& serial) {
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.serial == serial) {
            return Orvix::CreateCamera(info.guid);
        }
    }
    ADD_FAILURE() << "no fake " << serial;
    return nullptr;
}

inline const Orvix::FeatureInfo* FindFeature(const std::vector<Orvix::FeatureInfo>& tree,
                                             const std::string& name) {
    const auto found = std::find_if(tree.begin(), tree.end(),
                                    [&](const Orvix::FeatureInfo& f) { return f.name == name; });
    return found == tree.end() ? nullptr : &*found;
}

inline bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A settings report's issue for a feature; null for none.
inline const Orvix::SettingsIssue* Issue(const std::vector<Orvix::SettingsIssue>& issues,
                                         const std::string& feature) {
    const auto found = std::find_if(issues.begin(), issues.end(),
                                    [&](const auto& issue) { return issue.feature == feature; });
    return found == issues.end() ? nullptr : &*found;
}

// A feature written by name as text, and how the write must end.
struct TextWrite {
    const char* feature;
    const char* text;
    Outcome outcome;
};

// Each write in turn, each expected to end as its row says.
inline void ExpectWrites(Orvix::Camera& camera, const std::vector<TextWrite>& writes) {
    for (const TextWrite& write : writes) {
        SCOPED_TRACE(std::string(write.feature) + " = " + write.text);
        EXPECT_EQ(OutcomeOf([&] { camera.SetFeatureText(write.feature, write.text); }),
                  write.outcome);
    }
}

}  // namespace OrvixTest
