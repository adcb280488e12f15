// The acquisition and trigger members (frame counts, trigger selector, activation and delay, the
// automatic controls) on a simulated camera and on Aravis's fake GigE Vision camera, in this
// process on a loopback address of the private namespace: read back, by name alike, within the
// device's bounds, missing where the device lacks them, refused entries and values, locked while
// the host acquires, and kept by a settings file.
#include <arv.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"
#include "Outcome.h"

namespace {

using OrvixTest::Attempt;
using OrvixTest::Contains;
using OrvixTest::Outcome;

struct Kind {
    const char* name;
    bool fake;
    // The members' features it lacks.
    std::vector<std::string> lacks;
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// A member as text both ways, so that one table holds counts, entries and the delay.
struct Member {
    const char* feature;
    std::function<std::string(const Orvix::Camera&)> get;
    std::function<void(Orvix::Camera&, const std::string&)> set;
    // Values that work wherever the device offers them (an entry it lacks is passed over), in
    // the order written; the last is what a settings file keeps.
    std::vector<std::string> works;
    // What the device refuses, and how.
    std::string refused;
    Outcome refusal;
    bool lockedWhileAcquiring;
    bool number;
};

const std::vector<Member>& Members() {
    static const std::vector<Member> members = {
        {"AcquisitionFrameCount",
         [](const auto& c) { return std::to_string(c.GetAcquisitionFrameCount()); },
         [](auto& c, const std::string& v) { c.SetAcquisitionFrameCount(std::stoll(v)); },
         {"5", "12"},
         "0",
         Outcome::OutOfRange,
         true,
         true},
        {"AcquisitionBurstFrameCount",
         [](const auto& c) { return std::to_string(c.GetAcquisitionBurstFrameCount()); },
         [](auto& c, const std::string& v) { c.SetAcquisitionBurstFrameCount(std::stoll(v)); },
         {"3", "4"},
         "0",
         Outcome::OutOfRange,
         true,
         true},
        {"TriggerSelector",
         [](const auto& c) { return c.GetTriggerSelector(); },
         [](auto& c, const std::string& v) { c.SetTriggerSelector(v); },
         {"AcquisitionStart", "FrameBurstStart", "FrameStart"},
         "Sideways",
         Outcome::InvalidArgument,
         true,
         false},
        {"TriggerActivation",
         [](const auto& c) { return c.GetTriggerActivation(); },
         [](auto& c, const std::string& v) { c.SetTriggerActivation(v); },
         {"FallingEdge", "AnyEdge", "RisingEdge"},
         "Sideways",
         Outcome::InvalidArgument,
         true,
         false},
        {"TriggerDelay",
         [](const auto& c) { return std::to_string(c.GetTriggerDelay()); },
         [](auto& c, const std::string& v) { c.SetTriggerDelay(std::stod(v)); },
         {"250.000000", "1500.000000"},
         "-1",
         Outcome::OutOfRange,
         false,
         true},
        {"ExposureAuto",
         [](const auto& c) { return c.GetExposureAuto(); },
         [](auto& c, const std::string& v) { c.SetExposureAuto(v); },
         {"Once", "Continuous"},
         "Sometimes",
         Outcome::InvalidArgument,
         false,
         false},
        {"GainAuto",
         [](const auto& c) { return c.GetGainAuto(); },
         [](auto& c, const std::string& v) { c.SetGainAuto(v); },
         {"Once", "Continuous"},
         "Sometimes",
         Outcome::InvalidArgument,
         false,
         false},
        {"BalanceWhiteAuto",
         [](const auto& c) { return c.GetBalanceWhiteAuto(); },
         [](auto& c, const std::string& v) { c.SetBalanceWhiteAuto(v); },
         {"Once", "Continuous"},
         "Sometimes",
         Outcome::InvalidArgument,
         false,
         false},
    };
    return members;
}

class AcquisitionMembers : public testing::TestWithParam<Kind> {
  protected:
    void SetUp() override {
        if (!GetParam().fake) {
            m_camera = std::make_unique<Orvix::Camera>(7);
        } else {
            ORVIX_REQUIRE_PRIVATE_NETWORK();
            m_fake = arv_gv_fake_camera_new("127.0.0.21", "ORVX-ACQ");
            ASSERT_NE(m_fake, nullptr);
            m_camera = OrvixTest::FakeBySerial("ORVX-ACQ");
            ASSERT_NE(m_camera, nullptr);
        }
        m_camera->Open();
    }
    void TearDown() override {
        m_camera.reset();
        if (m_fake != nullptr) {
            g_object_unref(m_fake);
        }
    }

    Orvix::Camera& Cam() { return *m_camera; }
    bool Lacks(const Member& member) const { return Contains(GetParam().lacks, member.feature); }

    // The values of the row this device takes: all of a number's, the entries of an
    // enumeration's that it offers.
    std::vector<std::string> Offered(const Member& member) {
        if (member.number) {
            return member.works;
        }
        const std::vector<Orvix::FeatureInfo> tree = Cam().ListFeatures();
        const Orvix::FeatureInfo* info = OrvixTest::FindFeature(tree, member.feature);
        // Outside the description's categories (Aravis's fake's GainAuto) the row's values are
        // the device's.
        if (info == nullptr) {
            return member.works;
        }
        std::vector<std::string> offered;
        for (const std::string& value : member.works) {
            for (const Orvix::FeatureEntry& entry : info->entries) {
                if (entry.name == value && entry.available) {
                    offered.push_back(value);
                }
            }
        }
        return offered;
    }

  private:
    ArvGvFakeCamera* m_fake = nullptr;
    std::unique_ptr<Orvix::Camera> m_camera;
};

TEST_P(AcquisitionMembers, ReadBackCheckAndRefuseAsTheDeviceDescribesThem) {
    for (const Member& member : Members()) {
        SCOPED_TRACE(member.feature);
        if (Lacks(member)) {
            EXPECT_FALSE(Cam().HasFeature(member.feature));
            const OrvixTest::Result read = Attempt([&] { member.get(Cam()); });
            EXPECT_EQ(read.outcome, Outcome::FeatureMissing) << read.what;
            EXPECT_EQ(read.feature, member.feature);
            const OrvixTest::Result write = Attempt([&] { member.set(Cam(), member.works[0]); });
            EXPECT_EQ(write.outcome, Outcome::FeatureMissing) << write.what;
            EXPECT_EQ(write.feature, member.feature);
            EXPECT_EQ(Attempt([&] { Cam().GetFeatureText(member.feature); }).outcome,
                      Outcome::FeatureMissing);
            continue;
        }
        EXPECT_TRUE(Cam().HasFeature(member.feature));
        const std::vector<std::string> offered = Offered(member);
        ASSERT_FALSE(offered.empty());
        for (const std::string& value : offered) {
            SCOPED_TRACE(value);
            const OrvixTest::Result written = Attempt([&] { member.set(Cam(), value); });
            ASSERT_EQ(written.outcome, Outcome::Works) << written.what;
            EXPECT_EQ(member.get(Cam()), value);
            if (member.number) {
                EXPECT_DOUBLE_EQ(Cam().GetFeatureNumber(member.feature), std::stod(value));
                const auto [low, high] = Cam().GetFeatureBounds(member.feature);
                EXPECT_LE(low, std::stod(value));
                EXPECT_GE(high, std::stod(value));
            } else {
                EXPECT_EQ(Cam().GetFeatureText(member.feature), value);
            }
        }
        // A refusal leaves the value as it was; an entry refused names those the device offers.
        const std::string before = member.get(Cam());
        const OrvixTest::Result refused = Attempt([&] { member.set(Cam(), member.refused); });
        EXPECT_EQ(refused.outcome, member.refusal) << refused.what;
        EXPECT_EQ(member.get(Cam()), before);
        if (!member.number) {
            EXPECT_NE(refused.what.find(before), std::string::npos) << refused.what;
            EXPECT_EQ(
                Attempt([&] { Cam().SetFeatureText(member.feature, member.refused); }).outcome,
                Outcome::InvalidArgument);
        } else {
            const auto [low, high] = Cam().GetFeatureBounds(member.feature);
            EXPECT_EQ(Attempt([&] { Cam().SetFeatureNumber(member.feature, high + 1); }).outcome,
                      Outcome::OutOfRange);
            EXPECT_LT(low, high);
        }
    }
}

TEST_P(AcquisitionMembers, WhatShapesTheAcquisitionIsLockedWhileTheHostAcquires) {
    Cam().SetWidth(64);
    Cam().SetHeight(48);
    // Writes of the value each has, so that only the lock can refuse them.
    std::vector<std::pair<const Member*, std::string>> present;
    for (const Member& member : Members()) {
        if (!Lacks(member)) {
            present.emplace_back(&member, member.get(Cam()));
        }
    }
    Cam().AcquisitionStart();
    const std::vector<Orvix::FeatureInfo> tree = Cam().ListFeatures();
    for (const auto& [member, value] : present) {
        SCOPED_TRACE(member->feature);
        const OrvixTest::Result result = Attempt([&] { member->set(Cam(), value); });
        EXPECT_EQ(result.outcome,
                  member->lockedWhileAcquiring ? Outcome::LogicError : Outcome::Works)
            << result.what;
        if (const Orvix::FeatureInfo* info = OrvixTest::FindFeature(tree, member->feature)) {
            EXPECT_EQ(info->locked, member->lockedWhileAcquiring);
        }
    }
    EXPECT_TRUE(Cam().IsAcquiring());
    Cam().AcquisitionStop();
    for (const auto& [member, value] : present) {
        SCOPED_TRACE(std::string(member->feature) + " after AcquisitionStop");
        EXPECT_EQ(Attempt([&] { member->set(Cam(), value); }).outcome, Outcome::Works);
    }
}

// Each member's last value comes back from a settings file written before the values changed.
TEST_P(AcquisitionMembers, SettingsFilesKeepThem) {
    std::vector<std::pair<const Member*, std::string>> kept;
    for (const Member& member : Members()) {
        if (Lacks(member)) {
            continue;
        }
        const std::vector<std::string> offered = Offered(member);
        ASSERT_FALSE(offered.empty()) << member.feature;
        member.set(Cam(), offered.back());
        kept.emplace_back(&member, offered.back());
    }
    const std::string path = testing::TempDir() + "orvix-acquisition-" + GetParam().name + ".txt";
    const Orvix::SettingsReport saved = Cam().SaveSettings(path);
    EXPECT_TRUE(saved.Ok());
    // Changed the other way round, so that the selected trigger's own settings change before
    // the selector does.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        const Member& member = *it->first;
        SCOPED_TRACE(member.feature);
        EXPECT_TRUE(Contains(saved.written, member.feature));
        member.set(Cam(), Offered(member).front());
    }
    const Orvix::SettingsReport loaded = Cam().LoadSettings(path);
    EXPECT_TRUE(loaded.Ok());
    for (const Orvix::SettingsIssue& issue : loaded.refused) {
        ADD_FAILURE() << issue.feature << ": " << issue.reason;
    }
    for (const auto& [member, value] : kept) {
        EXPECT_EQ(member->get(Cam()), value) << member->feature;
    }
}

// Aravis's fake has a trigger selector, activation (RisingEdge alone) and GainAuto, and none of
// the rest.
INSTANTIATE_TEST_SUITE_P(
    Cameras, AcquisitionMembers,
    testing::Values(Kind{"Simulated", false, {}},
                    Kind{"AravisFake",
                         true,
                         {"AcquisitionFrameCount", "AcquisitionBurstFrameCount", "TriggerDelay",
                          "ExposureAuto", "BalanceWhiteAuto"}}),
    [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
