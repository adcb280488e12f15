// A simulated camera's feature tree: its categories, and each feature's type, access and range.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "OrvixCamera.h"

namespace {

using Orvix::FeatureAccess;
using Orvix::FeatureKind;

// One expected row of a simulated GigE camera's feature tree. The name is the key used for the
// lookup, and the other fields are compared one by one with what the camera lists, so a new
// feature is covered by adding a row to the table below and no new test code.
struct Node {
    const char* name;
    const char* category;
    FeatureKind type;
    FeatureAccess access;
    // Limits are doubles for integer and float features alike. Kinds without a numeric range carry
    // 0 and 0 in the table. OffsetX also has 0 to 0, but there it is a real range: at a width of
    // 1280 on a sensor 1280 wide, no shift is left.
    double minimum;
    double maximum;
    const char* unit;
};

// Google Test finds this by argument-dependent lookup, so it must stay in the same namespace as
// Node. A failing row is then reported by its feature name.
void PrintTo(const Node& node, std::ostream* out) { *out << node.name; }

class SimulatedTree : public testing::TestWithParam<Node> {};

// Runs once per table row, each time on a fresh camera. It has to be the GigE camera, because the
// table includes GevSCPSPacketSize, which a standard camera does not list.
TEST_P(SimulatedTree, ListsTheFeatureWithItsCategoryTypeAccessAndRange) {
    const Node& node = GetParam();
    Orvix::GigECamera camera(3);
    camera.Open();
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    const Orvix::FeatureInfo* info = OrvixTest::FindFeature(tree, node.name);
    // Fatal on purpose: the checks below dereference info, so a feature absent from the tree must
    // end the test here.
    ASSERT_NE(info, nullptr) << node.name;
    EXPECT_EQ(info->category, node.category);
    EXPECT_EQ(info->type, node.type);
    EXPECT_EQ(info->access, node.access);
    EXPECT_DOUBLE_EQ(info->minimum, node.minimum);
    EXPECT_DOUBLE_EQ(info->maximum, node.maximum);
    EXPECT_EQ(info->unit, node.unit);
    EXPECT_TRUE(info->available);
    // The camera is open with control and not acquiring, so nothing has a reason to be locked. The
    // locked state has a test of its own below.
    EXPECT_FALSE(info->locked);
    EXPECT_FALSE(info->displayName.empty());
    EXPECT_FALSE(info->description.empty());
}

// The instances run under the suite name Features/SimulatedTree, while the plain TEST cases below
// run under SimulatedTree. A filter on only one of the two names leaves the other group out.
INSTANTIATE_TEST_SUITE_P(
    Features, SimulatedTree,
    testing::Values(Node{"Width", "Root/ImageFormatControl", FeatureKind::Integer,
                         FeatureAccess::ReadWrite, 1, 1280, "px"},
                    Node{"OffsetX", "Root/ImageFormatControl", FeatureKind::Integer,
                         FeatureAccess::ReadWrite, 0, 0, "px"},
                    Node{"WidthMax", "Root/ImageFormatControl", FeatureKind::Integer,
                         FeatureAccess::Read, 1280, 1280, "px"},
                    Node{"PixelFormat", "Root/ImageFormatControl", FeatureKind::Enumeration,
                         FeatureAccess::ReadWrite, 0, 0, ""},
                    Node{"ExposureTime", "Root/ExposureControl", FeatureKind::Float,
                         FeatureAccess::ReadWrite, 10, 1000000, "us"},
                    Node{"DeviceModelName", "Root/DeviceControl", FeatureKind::String,
                         FeatureAccess::Read, 0, 0, ""},
                    Node{"DeviceUserID", "Root/DeviceControl", FeatureKind::String,
                         FeatureAccess::ReadWrite, 0, 0, ""},
                    Node{"AcquisitionStart", "Root/AcquisitionControl", FeatureKind::Command,
                         FeatureAccess::Write, 0, 0, ""},
                    Node{"AcquisitionFrameCount", "Root/AcquisitionControl", FeatureKind::Integer,
                         FeatureAccess::ReadWrite, 1, 65535, ""},
                    Node{"AcquisitionBurstFrameCount", "Root/AcquisitionControl",
                         FeatureKind::Integer, FeatureAccess::ReadWrite, 1, 255, ""},
                    Node{"TriggerSelector", "Root/AcquisitionControl", FeatureKind::Enumeration,
                         FeatureAccess::ReadWrite, 0, 0, ""},
                    Node{"TriggerActivation", "Root/AcquisitionControl", FeatureKind::Enumeration,
                         FeatureAccess::ReadWrite, 0, 0, ""},
                    Node{"TriggerDelay", "Root/AcquisitionControl", FeatureKind::Float,
                         FeatureAccess::ReadWrite, 0, 1000000, "us"},
                    Node{"ExposureAuto", "Root/ExposureControl", FeatureKind::Enumeration,
                         FeatureAccess::ReadWrite, 0, 0, ""},
                    Node{"GainAuto", "Root/ExposureControl", FeatureKind::Enumeration,
                         FeatureAccess::ReadWrite, 0, 0, ""},
                    Node{"BalanceWhiteAuto", "Root/AnalogControl", FeatureKind::Enumeration,
                         FeatureAccess::ReadWrite, 0, 0, ""},
                    Node{"ReverseX", "Root/AnalogControl", FeatureKind::Boolean,
                         FeatureAccess::ReadWrite, 0, 0, ""},
                    Node{"PayloadSize", "Root/TransportLayerControl", FeatureKind::Integer,
                         FeatureAccess::Read, 0, 0, "B"},
                    Node{"GevSCPSPacketSize", "Root/TransportLayerControl", FeatureKind::Integer,
                         FeatureAccess::ReadWrite, 576, 9000, "B"}));

// Uses a standard camera, so the same tree code is also checked for leaving out the GigE features.
TEST(SimulatedTree, HasItsCategoriesAndEveryFeatureOnce) {
    Orvix::Camera camera(1);
    camera.Open();
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    for (const char* category : {"DeviceControl", "ExposureControl", "ImageFormatControl",
                                 "AcquisitionControl", "TransportLayerControl", "AnalogControl"}) {
        const Orvix::FeatureInfo* info = OrvixTest::FindFeature(tree, category);
        ASSERT_NE(info, nullptr) << category;
        EXPECT_EQ(info->type, FeatureKind::Category);
        EXPECT_EQ(info->category, "Root");
    }
    // insert returns false in its second member when the name is already in the set, which is how
    // a feature listed under two categories would show up.
    std::set<std::string> names;
    for (const Orvix::FeatureInfo& info : tree) {
        EXPECT_TRUE(names.insert(info.name).second) << info.name << " listed twice";
    }
    // Checks one direction only: what GetFeatures names must be in the tree. The tree may hold
    // more names, since it also lists the category nodes.
    for (const std::string& feature : camera.GetFeatures()) {
        EXPECT_EQ(names.count(feature), 1u) << feature;
    }
    EXPECT_EQ(names.count("GevSCPSPacketSize"), 0u) << "a standard camera has no GigE features";
}

// The camera is left closed on purpose: a simulated device lists its features without being
// opened.
TEST(SimulatedTree, EnumerationsListTheirEntries) {
    Orvix::Camera camera(1);
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    const Orvix::FeatureInfo* format = OrvixTest::FindFeature(tree, "PixelFormat");
    ASSERT_NE(format, nullptr);
    std::vector<std::string> entries;
    for (const Orvix::FeatureEntry& entry : format->entries) {
        EXPECT_TRUE(entry.available);
        entries.push_back(entry.name);
    }
    // Comparing vectors checks the order as well as the names, so adding or moving an entry in the
    // device's list needs the same change here.
    EXPECT_EQ(entries,
              (std::vector<std::string>{"Mono8", "Mono16", "RGB8", "BayerRG8", "Mono12p"}));
}

// Bounds are read when listed: they follow the features they depend on.
TEST(SimulatedTree, RangesFollowTheirDependencies) {
    Orvix::Camera camera(1);
    camera.Open();
    camera.SetWidth(640);
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    // The limit is what the width leaves free on the sensor: 1280 - 640 = 640. At full width the
    // same limit is 0, as in the table above.
    EXPECT_DOUBLE_EQ(OrvixTest::FindFeature(tree, "OffsetX")->maximum, 640);
    const std::vector<std::string> invalidated = camera.InvalidatedBy("Width");
    EXPECT_NE(std::find(invalidated.begin(), invalidated.end(), "OffsetX"), invalidated.end());
    EXPECT_NE(std::find(invalidated.begin(), invalidated.end(), "PayloadSize"), invalidated.end());
    // Gamma is a known feature that nothing else depends on, so the list is empty. An unknown name
    // throws instead, which keeps the two cases apart for a caller.
    EXPECT_TRUE(camera.InvalidatedBy("Gamma").empty());
    EXPECT_THROW((void)camera.InvalidatedBy("NoSuchFeature"), Orvix::FeatureMissing);
}

// A lock shows in three places at once: the flag, the reason text and the access, which drops from
// ReadWrite to Read. OffsetX stays free, since moving the region does not change the size of a
// frame.
TEST(SimulatedTree, WhatAcquisitionLocksShowsLocked) {
    Orvix::Camera camera(1);
    camera.Open();
    camera.AcquisitionStart();
    std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    const Orvix::FeatureInfo* width = OrvixTest::FindFeature(tree, "Width");
    EXPECT_TRUE(width->locked);
    EXPECT_EQ(width->lockReason, "locked while acquiring");
    EXPECT_EQ(width->access, FeatureAccess::Read);
    EXPECT_FALSE(OrvixTest::FindFeature(tree, "OffsetX")->locked);
    camera.AcquisitionStop();
    // The tree is a snapshot, so it has to be listed again to see the lock gone. Width is also
    // looked up again, as the earlier pointer belongs to the old list.
    tree = camera.ListFeatures();
    EXPECT_FALSE(OrvixTest::FindFeature(tree, "Width")->locked);
    EXPECT_EQ(OrvixTest::FindFeature(tree, "Width")->access, FeatureAccess::ReadWrite);
}

// Covers the whole tree rather than chosen features. None is accepted next to Read because a
// write-only command such as AcquisitionStart has no readable side left.
TEST(SimulatedTree, AReadOnlyCameraListsNothingWritable) {
    Orvix::Camera camera(1);
    camera.Open(Orvix::AccessMode::ReadOnly);
    for (const Orvix::FeatureInfo& info : camera.ListFeatures()) {
        EXPECT_TRUE(info.access == FeatureAccess::Read || info.access == FeatureAccess::None)
            << info.name;
    }
}

// Names the simulated device does not have stay missing, table or not.
TEST(SimulatedTree, AFeatureTheDeviceLacksIsMissing) {
    Orvix::Camera camera(1);
    camera.Open();
    // Reading, writing and asking for bounds each have to report the missing feature themselves,
    // so all three are tried.
    EXPECT_THROW((void)camera.GetFeatureText("BinningHorizontal"), Orvix::FeatureMissing);
    EXPECT_THROW(camera.SetFeatureText("BinningHorizontal", "2"), Orvix::FeatureMissing);
    EXPECT_THROW((void)camera.GetFeatureBounds("BinningHorizontal"), Orvix::FeatureMissing);
}

}  // namespace
