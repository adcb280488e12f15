// A real device's whole feature tree, its features outside the interface's table by name, and
// its settings in a file. An Aravis fake GigE Vision camera in this process, on a loopback address
// of the private namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "InProcessFake.h"
#include "OrvixCamera.h"
#include "Outcome.h"

namespace {

using OrvixTest::Contains;
using OrvixTest::FakeBySerial;

using Orvix::FeatureAccess;
using Orvix::FeatureKind;

// Matches on the feature's name alone, whatever the issue says about it; an empty list gives
// false.
bool Lists(const std::vector<Orvix::SettingsIssue>& issues, const std::string& feature) {
    return std::any_of(issues.begin(), issues.end(),
                       [&](const Orvix::SettingsIssue& i) { return i.feature == feature; });
}

using OrvixTest::Outcome;

using FakeFeatures = OrvixTest::InProcessFake;

// One expected row of the tree. The bounds are compared only for Integer and Float features, so
// rows of other kinds carry 0 and 0 as filler.
struct Node {
    const char* name;
    const char* category;
    FeatureKind type;
    FeatureAccess access;
    double minimum;
    double maximum;
};

// Takes the tree in one call and checks it against expected rows, so each lookup below sees the
// same snapshot.
TEST_F(FakeFeatures, TheTreeHasTheDescriptionsCategoriesAndFeatures) {
    Orvix::Camera& camera = Open("127.0.0.5", "ORVX-TREE");
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    // A feature's category is the path of its parents: these sit directly below the root and
    // report "Root", while a feature inside one reports a path such as "Root/DeviceControl".
    for (const char* category : {"DeviceControl", "ImageFormatControl", "AcquisitionControl",
                                 "TransportLayerControl", "Debug"}) {
        const Orvix::FeatureInfo* info = OrvixTest::FindFeature(tree, category);
        ASSERT_NE(info, nullptr) << category;
        EXPECT_EQ(info->type, FeatureKind::Category);
        EXPECT_EQ(info->category, "Root");
    }
    // Bounds are doubles, which hold 4294967295 exactly but not the 64-bit limits: both
    // PayloadSize literals round to 2^63 in magnitude, as the integer limits do when converted.
    constexpr Node kNodes[] = {
        {"DeviceVendorName", "Root/DeviceControl", FeatureKind::String, FeatureAccess::Read, 0, 0},
        {"Width", "Root/ImageFormatControl", FeatureKind::Integer, FeatureAccess::ReadWrite, 1,
         2048},
        {"BinningHorizontal", "Root/ImageFormatControl", FeatureKind::Integer,
         FeatureAccess::ReadWrite, 1, 16},
        {"SensorWidth", "Root/ImageFormatControl", FeatureKind::Integer, FeatureAccess::Read, 0,
         4294967295.0},
        {"PixelFormat", "Root/ImageFormatControl", FeatureKind::Enumeration,
         FeatureAccess::ReadWrite, 0, 0},
        {"AcquisitionStart", "Root/AcquisitionControl", FeatureKind::Command, FeatureAccess::Write,
         0, 0},
        {"TriggerSelector", "Root/AcquisitionControl", FeatureKind::Enumeration,
         FeatureAccess::ReadWrite, 0, 0},
        {"ExposureTimeAbs", "Root/AcquisitionControl", FeatureKind::Float, FeatureAccess::ReadWrite,
         10, 10000000},
        {"PayloadSize", "Root/TransportLayerControl", FeatureKind::Integer, FeatureAccess::Read,
         -9223372036854775807.0, 9223372036854775807.0},
        {"TestRegister", "Root/Debug", FeatureKind::Integer, FeatureAccess::ReadWrite, 0,
         4294967295.0},
    };
    for (const Node& node : kNodes) {
        SCOPED_TRACE(node.name);
        const Orvix::FeatureInfo* info = OrvixTest::FindFeature(tree, node.name);
        // A missing feature ends the whole test here, before the pointer is used.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->category, node.category);
        EXPECT_EQ(info->type, node.type);
        EXPECT_EQ(info->access, node.access);
        EXPECT_TRUE(info->available);
        EXPECT_FALSE(info->displayName.empty());
        if (node.type == FeatureKind::Integer || node.type == FeatureKind::Float) {
            EXPECT_DOUBLE_EQ(info->minimum, node.minimum);
            EXPECT_DOUBLE_EQ(info->maximum, node.maximum);
        }
    }
    // Needs no null check of its own: TriggerSelector is a row of the table above, whose loop has
    // already asserted that it is found.
    const Orvix::FeatureInfo* selector = OrvixTest::FindFeature(tree, "TriggerSelector");
    std::vector<std::string> entries;
    for (const Orvix::FeatureEntry& entry : selector->entries) {
        entries.push_back(entry.name);
    }
    EXPECT_TRUE(Contains(entries, "FrameStart"));
    EXPECT_TRUE(Contains(entries, "AcquisitionStart"));

    // What a write changes, from the description: a selector's selected features, a payload
    // computed from the region.
    EXPECT_TRUE(Contains(camera.InvalidatedBy("TriggerSelector"), "TriggerMode"));
    EXPECT_TRUE(Contains(camera.InvalidatedBy("Width"), "PayloadSize"));
}

// Features the interface's table does not have, by the device's names, checked as it describes
// them; the values are on the device, as a second camera object of it reads them.
TEST_F(FakeFeatures, FeaturesOutsideTheTableAreReadAndWrittenByName) {
    Orvix::Camera& camera = Open("127.0.0.6", "ORVX-NAMES");
    // The rows build on each other in order. BinningHorizontal takes 2, then 17 is refused as
    // above the maximum of 16, and the two malformed texts are refused too, so the reads below
    // still expect 2. TriggerMode is written while the selector stands on AcquisitionStart, and
    // the last row moves the selector to FrameStart.
    OrvixTest::ExpectWrites(camera, {
                                        {"BinningHorizontal", "2", Outcome::Works},
                                        {"BinningHorizontal", "17", Outcome::OutOfRange},
                                        {"BinningHorizontal", "two", Outcome::InvalidArgument},
                                        {"BinningHorizontal", "1.5", Outcome::InvalidArgument},
                                        {"TriggerActivation", "RisingEdge", Outcome::Works},
                                        {"TriggerActivation", "Sideways", Outcome::InvalidArgument},
                                        {"DeviceVendorName", "Someone", Outcome::LogicError},
                                        {"SensorHeight", "100", Outcome::LogicError},
                                        {"TestRegister", "305419897", Outcome::Works},
                                        {"NoSuchNode", "1", Outcome::FeatureMissing},
                                        {"TriggerSelector", "AcquisitionStart", Outcome::Works},
                                        {"TriggerMode", "On", Outcome::Works},
                                        {"TriggerSelector", "FrameStart", Outcome::Works},
                                    });
    EXPECT_EQ(camera.GetFeatureText("BinningHorizontal"), "2");
    EXPECT_DOUBLE_EQ(camera.GetFeatureNumber("BinningHorizontal"), 2.0);
    EXPECT_EQ(camera.GetFeatureBounds("BinningHorizontal"), (std::pair<double, double>{1, 16}));
    // The numeric setter keeps the same range as the text one: 0 lies below the minimum of 1, and
    // the 2 written earlier must survive it.
    EXPECT_THROW(camera.SetFeatureNumber("BinningHorizontal", 0), std::out_of_range);
    // Written as a number here and read back as the text "4" through the second camera below.
    camera.SetFeatureNumber("BinningVertical", 4);
    EXPECT_EQ(camera.GetFeatureText("DeviceVendorName"), "Aravis");
    // The feature exists and is readable, but its text is no number, so the error differs from the
    // one for an unknown name.
    EXPECT_THROW((void)camera.GetFeatureNumber("DeviceVendorName"), std::invalid_argument);
    EXPECT_THROW((void)camera.GetFeatureText("NoSuchNode"), Orvix::FeatureMissing);
    // A command has no value to read. std::invalid_argument and std::out_of_range derive from
    // std::logic_error, so this check would accept those as well.
    EXPECT_THROW((void)camera.GetFeatureText("AcquisitionStop"), std::logic_error);

    // The first camera stays open meanwhile, so the second object opens the same device read-only
    // beside it. Values it reads match only if the writes reached the device.
    std::unique_ptr<Orvix::Camera> second = FakeBySerial("ORVX-NAMES");
    ASSERT_NE(second, nullptr);
    second->Open(Orvix::AccessMode::ReadOnly);
    EXPECT_EQ(second->GetFeatureText("BinningHorizontal"), "2");
    EXPECT_EQ(second->GetFeatureText("BinningVertical"), "4");
    EXPECT_EQ(second->GetFeatureText("TestRegister"), "305419897");
    EXPECT_EQ(second->GetFeatureText("TriggerActivation"), "RisingEdge");
    // 3 is within the range of 1 to 16, so the refusal comes from the read-only access and not
    // from the value.
    EXPECT_THROW(second->SetFeatureText("BinningHorizontal", "3"), std::logic_error);
}

// Saves a known state, changes it, loads it back, then loads the same file again with two bad
// lines added.
TEST_F(FakeFeatures, SettingsSurviveAChangeAndReportWhatTheyCannotSet) {
    Orvix::Camera& camera = Open("127.0.0.4", "ORVX-SETTINGS");
    camera.SetFeatureText("BinningHorizontal", "2");
    camera.SetWidth(256);
    camera.SetOffsetX(64);
    camera.SetExposureTime(2000.0);
    const std::string path = testing::TempDir() + "orvix-fake-settings.txt";
    const Orvix::SettingsReport saved = camera.SaveSettings(path);
    EXPECT_TRUE(saved.Ok());
    EXPECT_TRUE(Contains(saved.written, "BinningHorizontal"));
    EXPECT_TRUE(Contains(saved.written, "ExposureTimeAbs"));

    // Each value now differs from the saved one (8 for 2, 0 for 64, 1024 for 256, 500 for 2000),
    // so the checks after the load can pass only if the file restored them.
    camera.SetFeatureText("BinningHorizontal", "8");
    camera.SetOffsetX(0);
    camera.SetWidth(1024);
    camera.SetExposureTime(500.0);
    Orvix::SettingsReport loaded = camera.LoadSettings(path);
    EXPECT_TRUE(loaded.Ok());
    EXPECT_EQ(camera.GetFeatureText("BinningHorizontal"), "2");
    EXPECT_EQ(camera.GetWidth(), 256);
    EXPECT_EQ(camera.GetOffsetX(), 64);
    EXPECT_DOUBLE_EQ(camera.GetExposureTime(), 2000.0);

    // The table's clamped features are clamped; a value out of a feature's range is refused.
    {
        // Appending keeps the saved lines, so ExposureTimeAbs now stands in the file twice and the
        // later line decides. The inner scope closes the stream, which flushes the new lines
        // before the file is loaded.
        std::ofstream edited(path, std::ios::app);
        edited << "ExposureTimeAbs = 1\nBinningVertical = 99\n";
    }
    loaded = camera.LoadSettings(path);
    // Ok() turns false although the load returns normally: problems with single lines are reported
    // in the lists, not thrown.
    EXPECT_FALSE(loaded.Ok());
    EXPECT_TRUE(Lists(loaded.clamped, "ExposureTimeAbs"));
    EXPECT_TRUE(Lists(loaded.refused, "BinningVertical"));
    // Both added names exist on the device, so a bad value must not be reported as a missing
    // feature.
    EXPECT_TRUE(loaded.missing.empty());
    // The requested 1 is raised to the feature's minimum of 10, replacing the 2000 from the saved
    // line.
    EXPECT_DOUBLE_EQ(camera.GetExposureTime(), 10.0);
    // A refused value is not moved to the nearest bound: 99 leaves the feature at 1 rather than at
    // its maximum.
    EXPECT_EQ(camera.GetFeatureText("BinningVertical"), "1");
}

}  // namespace
