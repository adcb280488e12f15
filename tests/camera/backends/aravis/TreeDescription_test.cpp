// The feature tree, locks, availability, invalidation, settings and user sets of a device with the
// tests' own GenICam description (support/data/TreeCamera.xml), served by an Aravis fake GigE
// Vision camera in this process, on a loopback address of the private namespace. What reached the
// device is read from the fake's memory, or through a second camera object of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "InProcessFake.h"
#include "OrvixCamera.h"
#include "Outcome.h"

namespace {

using Orvix::FeatureAccess;
using Orvix::FeatureKind;
using Orvix::FeatureVisibility;
using OrvixTest::Contains;
using OrvixTest::FakeBySerial;
using OrvixTest::FindFeature;
using OrvixTest::Issue;
using OrvixTest::Outcome;
using OrvixTest::OutcomeOf;

// Runs a device described by the tests' own feature description through the Orvix::Camera calls a
// host would make. Each test opens its own fake under a separate loopback address and serial,
// changes features or starts a stream, and then compares three views of the result: what the
// camera reports, what outcome or message a refused call gives, and what Register finds on the
// device. Locks depend on order: a value has to be written before the stream starts or after it
// stops, and the lock tests check both sides of that boundary.
class TreeDescription : public OrvixTest::InProcessFake {
  protected:
    // Hides the base class's Open to supply the tree description by default. An explicit nullptr
    // is passed on unchanged, which the last test uses to get a device without user sets.
    Orvix::Camera& Open(const char* address, const char* serial,
                        const char* description = ORVIX_TREE_DESCRIPTION) {
        return InProcessFake::Open(address, serial, description);
    }
};

// The description's registers for what the tests check on the device.
constexpr std::uint32_t kTransportLocked = 0x1000;
// Start of an array with one 4-byte register for each channel: Channel0's level is at 0x1010 and
// Channel1's at 0x1010 + 4 = 0x1014.
constexpr std::uint32_t kChannelLevel = 0x1010;
// Holds the number of the selected set: 1 for UserSet1 and 2 for UserSet2. The load and save
// commands act on whichever set is selected here.
constexpr std::uint32_t kUserSetSelector = 0x1050;
constexpr std::uint32_t kUserSetLoad = 0x1054;
constexpr std::uint32_t kUserSetSave = 0x1058;
constexpr std::uint32_t kUserSetDefault = 0x105c;

// One expected row of the feature tree, with only the properties that are compared for every
// listed node. Ranges, units and entries are checked separately, on the nodes that have them.
struct Node {
    const char* name;
    const char* category;
    FeatureKind type;
    FeatureAccess access;
    FeatureVisibility visibility;
};

TEST_F(TreeDescription, TheTreeHasEveryNodeWithItsTypeAccessAndVisibility) {
    Orvix::Camera& camera = Open("127.0.0.20", "DESC-TREE");
    // Kept in a named variable because the FeatureInfo pointers found below point into it.
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    // The access values are those of an idle device: TestDepth is ReadWrite here but becomes Read
    // during an acquisition. A category has no access of its own, and commands can only be
    // written. Features of the tree that have no row here do not fail the test.
    constexpr Node kNodes[] = {
        {"TestControl", "Root", FeatureKind::Category, FeatureAccess::None,
         FeatureVisibility::Beginner},
        {"TestMode", "Root/TestControl", FeatureKind::Enumeration, FeatureAccess::ReadWrite,
         FeatureVisibility::Beginner},
        {"TestLimit", "Root/TestControl", FeatureKind::Integer, FeatureAccess::Read,
         FeatureVisibility::Beginner},
        {"TestDepth", "Root/TestControl", FeatureKind::Integer, FeatureAccess::ReadWrite,
         FeatureVisibility::Beginner},
        {"TestLabel", "Root/TestControl", FeatureKind::String, FeatureAccess::ReadWrite,
         FeatureVisibility::Beginner},
        {"TestChannelSelector", "Root/TestControl", FeatureKind::Enumeration,
         FeatureAccess::ReadWrite, FeatureVisibility::Expert},
        {"TestChannelLevel", "Root/TestControl", FeatureKind::Integer, FeatureAccess::ReadWrite,
         FeatureVisibility::Expert},
        {"TestEnable", "Root/TestControl", FeatureKind::Boolean, FeatureAccess::ReadWrite,
         FeatureVisibility::Expert},
        {"TestRatio", "Root/TestControl", FeatureKind::Float, FeatureAccess::ReadWrite,
         FeatureVisibility::Guru},
        {"TestReset", "Root/TestControl", FeatureKind::Command, FeatureAccess::Write,
         FeatureVisibility::Guru},
        {"TestHidden", "Root/TestControl", FeatureKind::Integer, FeatureAccess::ReadWrite,
         FeatureVisibility::Invisible},
        {"UserSetSelector", "Root/UserSetControl", FeatureKind::Enumeration,
         FeatureAccess::ReadWrite, FeatureVisibility::Beginner},
        {"UserSetSave", "Root/UserSetControl", FeatureKind::Command, FeatureAccess::Write,
         FeatureVisibility::Beginner},
    };
    for (const Node& node : kNodes) {
        SCOPED_TRACE(node.name);
        const Orvix::FeatureInfo* info = FindFeature(tree, node.name);
        // Has to be an ASSERT: the lines below dereference the pointer, and a missing node ends
        // the test here.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->category, node.category);
        EXPECT_EQ(info->type, node.type);
        EXPECT_EQ(info->access, node.access);
        EXPECT_EQ(info->visibility, node.visibility);
        EXPECT_TRUE(info->available);
        EXPECT_FALSE(info->locked);
    }
    // Needs no null check, since the loop has already asserted that this node exists. The same
    // holds for TestRatio and TestMode below.
    const Orvix::FeatureInfo* depth = FindFeature(tree, "TestDepth");
    EXPECT_EQ(depth->displayName, "Test Depth");
    EXPECT_EQ(depth->description, "Locked while acquiring.");
    // The maximum of 64 and the step of 4 are what make 68 and 6 fail in the write test that
    // follows.
    EXPECT_DOUBLE_EQ(depth->maximum, 64);
    EXPECT_DOUBLE_EQ(depth->increment, 4);
    EXPECT_EQ(FindFeature(tree, "TestRatio")->unit, "x");

    // The entry the description makes unavailable is listed, as unavailable.
    const Orvix::FeatureInfo* mode = FindFeature(tree, "TestMode");
    ASSERT_EQ(mode->entries.size(), 3u);
    for (const Orvix::FeatureEntry& entry : mode->entries) {
        // Covers both directions at once: Experimental must be unavailable, and the other two
        // entries must be available.
        EXPECT_EQ(entry.available, entry.name != "Experimental") << entry.name;
    }
}

TEST_F(TreeDescription, WritesAreCheckedAsTheDescriptionSays) {
    Orvix::Camera& camera = Open("127.0.0.21", "DESC-WRITE");
    // Most features get a good value first and a bad one after it, so the read-back below also
    // shows that a refused write left the accepted value alone. For TestDepth, 8 is accepted, 6
    // falls between the steps 4 and 8, and 68 is a multiple of 4 but above the maximum of 64.
    // Writing the read-only TestLimit is a LogicError, whatever the value.
    OrvixTest::ExpectWrites(camera, {
                                        {"TestMode", "Fast", Outcome::Works},
                                        {"TestMode", "Experimental", Outcome::InvalidArgument},
                                        {"TestDepth", "8", Outcome::Works},
                                        {"TestDepth", "6", Outcome::OutOfRange},
                                        {"TestDepth", "68", Outcome::OutOfRange},
                                        {"TestLimit", "1", Outcome::LogicError},
                                        {"TestLabel", "left", Outcome::Works},
                                        {"TestEnable", "true", Outcome::Works},
                                        {"TestEnable", "yes", Outcome::InvalidArgument},
                                        {"TestRatio", "1.5", Outcome::Works},
                                        {"TestRatio", "5", Outcome::OutOfRange},
                                        {"TestReset", "", Outcome::Works},
                                    });
    // A separate camera object has none of the first one's state, so what it returns was read from
    // the device. It opens read-only because the first camera is still open.
    std::unique_ptr<Orvix::Camera> second = FakeBySerial("DESC-WRITE");
    ASSERT_NE(second, nullptr);
    second->Open(Orvix::AccessMode::ReadOnly);
    EXPECT_EQ(second->GetFeatureText("TestMode"), "Fast");
    EXPECT_EQ(second->GetFeatureText("TestDepth"), "8");
    EXPECT_EQ(second->GetFeatureText("TestLabel"), "left");
    EXPECT_EQ(second->GetFeatureText("TestEnable"), "true");
    EXPECT_DOUBLE_EQ(second->GetFeatureNumber("TestRatio"), 1.5);
    EXPECT_EQ(Register(0x100c), 1u);
}

TEST_F(TreeDescription, ASelectorChoosesWhatItsFeaturesWrite) {
    Orvix::Camera& camera = Open("127.0.0.22", "DESC-SELECT");
    camera.SetFeatureText("TestChannelSelector", "Channel1");
    camera.SetFeatureText("TestChannelLevel", "70");
    camera.SetFeatureText("TestChannelSelector", "Channel0");
    camera.SetFeatureText("TestChannelLevel", "30");
    // Both levels are checked after both writes: had the selector been ignored, the 30 would have
    // replaced the 70 in a single register.
    EXPECT_EQ(Register(kChannelLevel), 30u);
    EXPECT_EQ(Register(kChannelLevel + 4), 70u);
    camera.SetFeatureText("TestChannelSelector", "Channel1");
    // The level last written through this camera was 30, so getting 70 shows that changing the
    // selector made the camera drop that value and read Channel1's.
    EXPECT_EQ(camera.GetFeatureText("TestChannelLevel"), "70");

    EXPECT_TRUE(Contains(camera.InvalidatedBy("TestChannelSelector"), "TestChannelLevel"));
    // TestLimit's register names TestMode's as its invalidator.
    EXPECT_TRUE(Contains(camera.InvalidatedBy("TestMode"), "TestLimit"));
    EXPECT_FALSE(Contains(camera.InvalidatedBy("TestLabel"), "TestLimit"));
}

TEST_F(TreeDescription, WhatTheDescriptionLocksWithTheTransportIsLockedWhileAcquiring) {
    Orvix::Camera& camera = Open("127.0.0.23", "DESC-LOCK");
    // Written before the start, because the same write is refused once the transport is locked.
    camera.SetFeatureText("TestDepth", "12");
    camera.AcquisitionStart();
    EXPECT_EQ(Register(kTransportLocked), 1u);
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    const Orvix::FeatureInfo* depth = FindFeature(tree, "TestDepth");
    EXPECT_TRUE(depth->locked);
    EXPECT_EQ(depth->lockReason, "locked while acquiring");
    EXPECT_EQ(depth->access, FeatureAccess::Read);
    // Streaming alone does not lock a feature; TestLabel stays writable because the description
    // does not tie it to the transport lock.
    EXPECT_FALSE(FindFeature(tree, "TestLabel")->locked);
    // A try block instead of EXPECT_THROW, so that the message can be checked too. The catch also
    // takes types derived from std::logic_error, such as std::invalid_argument, so it is the
    // message that shows the lock was the cause.
    try {
        camera.SetFeatureText("TestDepth", "16");
        ADD_FAILURE() << "a locked feature was written";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("locked while acquiring"), std::string::npos)
            << e.what();
    }
    camera.SetFeatureText("TestLabel", "while acquiring");

    // A load while acquiring refuses what is locked, with the reason, and sets the rest.
    const std::string path = testing::TempDir() + "orvix-desc-lock.txt";
    {
        std::ofstream file(path);
        // 20 is a multiple of 4 and below 64, so the lock is the only reason left to refuse it.
        file << "TestDepth = 20\nTestLabel = \"loaded\"\n";
    }
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    const Orvix::SettingsIssue* refused = Issue(report.refused, "TestDepth");
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(refused->reason.find("locked while acquiring"), std::string::npos);
    EXPECT_TRUE(Contains(report.written, "TestLabel"));

    camera.AcquisitionStop();
    EXPECT_EQ(Register(kTransportLocked), 0u);
    // The same value that was refused during the acquisition is accepted once the lock is
    // released.
    camera.SetFeatureText("TestDepth", "16");
    EXPECT_EQ(camera.GetFeatureText("TestDepth"), "16");
}

// A live view streams without the host's acquisition: the core pauses it around a write of the
// region, so the region is not shown locked, and settings saved meanwhile keep what is locked
// only while streaming; what the core does not pause for stays locked.
TEST_F(TreeDescription, WhileOnlyAViewStreamsTheRegionIsWritableAndSaved) {
    Orvix::Camera& camera = Open("127.0.0.27", "DESC-VIEW");
    camera.SetFeatureText("TestDepth", "12");
    // Held until the end of the test so that the view keeps streaming through all the checks.
    // AcquisitionStart is not called, yet the transport lock is set.
    const std::unique_ptr<Orvix::LiveView> view = camera.OpenLiveView();
    EXPECT_EQ(Register(kTransportLocked), 1u);
    const std::vector<Orvix::FeatureInfo> tree = camera.ListFeatures();
    for (const char* name : {"Width", "Height", "PixelFormat"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FindFeature(tree, name)->locked);
        EXPECT_EQ(FindFeature(tree, name)->access, FeatureAccess::ReadWrite);
    }
    EXPECT_TRUE(FindFeature(tree, "TestDepth")->locked);
    camera.SetWidth(256);
    EXPECT_EQ(camera.GetWidth(), 256);
    // The lock is set again after the width was written, so streaming resumed after the pause.
    EXPECT_EQ(Register(kTransportLocked), 1u);

    const std::string path = testing::TempDir() + "orvix-desc-view.txt";
    const Orvix::SettingsReport saved = camera.SaveSettings(path);
    EXPECT_TRUE(Contains(saved.written, "Width"));
    EXPECT_TRUE(Contains(saved.written, "PixelFormat"));
    // Saved although it is listed as locked at this moment, since the lock lasts only as long as
    // the stream.
    EXPECT_TRUE(Contains(saved.written, "TestDepth"));
}

TEST_F(TreeDescription, SettingsOfTheDescriptionRoundTripAndReportWhatTheyCannotSet) {
    Orvix::Camera& camera = Open("127.0.0.24", "DESC-SETTINGS");
    camera.SetFeatureText("TestMode", "Fast");
    camera.SetFeatureText("TestDepth", "24");
    // The quotes inside the value check that the file escapes them on saving and restores them on
    // loading.
    camera.SetFeatureText("TestLabel", "saved \"one\"");
    camera.SetFeatureText("TestChannelLevel", "55");
    camera.SetExposureTime(3000);
    const std::string path = testing::TempDir() + "orvix-desc-settings.txt";
    EXPECT_TRUE(camera.SaveSettings(path).Ok());

    // Every saved value is changed, so that finding the old ones after the load can only be the
    // file's doing.
    camera.SetFeatureText("TestMode", "Normal");
    camera.SetFeatureText("TestDepth", "4");
    camera.SetFeatureText("TestLabel", "changed");
    camera.SetFeatureText("TestChannelLevel", "1");
    camera.SetExposureTime(100);
    {
        std::ofstream edited(path, std::ios::app);
        // One line for each kind of issue. TestRatio = 9 is out of range and refused, the exposure
        // is cut to its limit of 10000000 and reported as clamped, and the unknown name is
        // reported as missing. Appending keeps the saved lines, so features that now occur twice
        // are set again by the later line.
        edited << "TestRatio = 9\nExposureTimeAbs = 99999999\nNoSuchFeature = 1\n";
    }
    const Orvix::SettingsReport report = camera.LoadSettings(path);
    EXPECT_EQ(camera.GetFeatureText("TestMode"), "Fast");
    EXPECT_EQ(camera.GetFeatureText("TestDepth"), "24");
    EXPECT_EQ(camera.GetFeatureText("TestLabel"), "saved \"one\"");
    EXPECT_EQ(camera.GetFeatureText("TestChannelLevel"), "55");
    ASSERT_NE(Issue(report.refused, "TestRatio"), nullptr);
    ASSERT_NE(Issue(report.clamped, "ExposureTimeAbs"), nullptr);
    EXPECT_NE(Issue(report.clamped, "ExposureTimeAbs")->reason.find("10000000"), std::string::npos);
    ASSERT_NE(Issue(report.missing, "NoSuchFeature"), nullptr);
    // Nothing beyond the appended lines may be reported, so an issue with any other saved feature
    // fails the test.
    for (const auto* issues : {&report.refused, &report.clamped, &report.missing}) {
        for (const Orvix::SettingsIssue& issue : *issues) {
            // The saved lines the appended ones set again are reported by their numbers.
            const bool replaced = issue.reason.find(" is set again on line ") != std::string::npos;
            EXPECT_TRUE(issue.feature == "TestRatio" || issue.feature == "ExposureTimeAbs" ||
                        issue.feature == "NoSuchFeature" || replaced)
                << issue.feature << ": " << issue.reason;
        }
    }
}

TEST_F(TreeDescription, UserSetsAreListedLoadedAndSavedOnTheDevice) {
    Orvix::Camera& camera = Open("127.0.0.25", "DESC-USERSETS");
    EXPECT_EQ(camera.ListUserSets(), (std::vector<std::string>{"Default", "UserSet1", "UserSet2"}));

    camera.SaveUserSet("UserSet2");
    // Saving selects the set first and then runs the save command; the load register still being 0
    // shows that only the intended command ran.
    EXPECT_EQ(Register(kUserSetSelector), 2u);
    EXPECT_EQ(Register(kUserSetSave), 1u);
    EXPECT_EQ(Register(kUserSetLoad), 0u);
    camera.LoadUserSet("UserSet1");
    EXPECT_EQ(Register(kUserSetSelector), 1u);
    EXPECT_EQ(Register(kUserSetLoad), 1u);
    camera.SetDefaultUserSet("UserSet1");
    EXPECT_EQ(Register(kUserSetDefault), 1u);
    EXPECT_EQ(camera.GetDefaultUserSet(), "UserSet1");

    try {
        camera.LoadUserSet("UserSet9");
        ADD_FAILURE() << "an unknown user set was loaded";
    } catch (const std::invalid_argument& e) {
        // The message has to list the sets that do exist, so that the caller can correct the name.
        EXPECT_NE(std::string(e.what()).find("Default, UserSet1, UserSet2"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(camera.SetDefaultUserSet("UserSet9"), std::invalid_argument);
    EXPECT_THROW(camera.SaveUserSet("Default"), std::logic_error);
    camera.AcquisitionStart();
    EXPECT_THROW(camera.LoadUserSet("UserSet2"), std::logic_error);
    // Still UserSet1 from the earlier load: the refusal came before the selector was touched, so a
    // failed load leaves no trace on the device.
    EXPECT_EQ(Register(kUserSetSelector), 1u);
    // Only loading is refused during an acquisition. Saving is allowed, and an exception here
    // would fail the test.
    camera.SaveUserSet("UserSet2");
    camera.AcquisitionStop();
}

TEST_F(TreeDescription, ADeviceWithoutUserSetsSaysWhatItLacks) {
    Orvix::Camera& camera = Open("127.0.0.26", "DESC-NOSETS", nullptr);
    // Each call must report the lack as a missing feature, rather than return an empty list or
    // complain about the set's name.
    EXPECT_EQ(OutcomeOf([&] { (void)camera.ListUserSets(); }), Outcome::FeatureMissing);
    EXPECT_EQ(OutcomeOf([&] { camera.LoadUserSet("Default"); }), Outcome::FeatureMissing);
    EXPECT_EQ(OutcomeOf([&] { camera.SaveUserSet("UserSet1"); }), Outcome::FeatureMissing);
    EXPECT_EQ(OutcomeOf([&] { (void)camera.GetDefaultUserSet(); }), Outcome::FeatureMissing);
    // A simulated camera has no user sets either and must give the same outcome as the fake
    // device.
    Orvix::Camera simulated(3);
    simulated.Open();
    EXPECT_EQ(OutcomeOf([&] { (void)simulated.ListUserSets(); }), Outcome::FeatureMissing);
}

}  // namespace
