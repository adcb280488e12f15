// What settings files carry and what they refuse, on Aravis fake GigE Vision cameras in this
// process: Aravis's own description, which keeps some of what the typed members reach outside its
// categories, and the tests' own, which has the GigE Vision transport's registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "InProcessFake.h"
#include "OrvixCamera.h"

namespace {

using OrvixTest::Contains;
using OrvixTest::Issue;

class SettingsFiles : public OrvixTest::InProcessFake {};

// Gain (raw steps on this fake), the frame rate and the exposure time, changed after a save,
// come back with the load, whether or not the description lists them in a category.
TEST_F(SettingsFiles, WhatTheTypedMembersReachIsSavedAndLoaded) {
    Orvix::Camera& camera = Open("127.0.0.5", "FILES-FAKE");
    camera.SetGain(3);
    camera.SetAcquisitionFrameRate(12.5);
    camera.SetExposureTime(2500);
    const std::string path = testing::TempDir() + "orvix-files-fake.txt";
    const Orvix::SettingsReport saved = camera.SaveSettings(path);
    EXPECT_TRUE(saved.Ok());
    for (const char* feature : {"GainRaw", "AcquisitionFrameRate", "ExposureTimeAbs"}) {
        EXPECT_TRUE(Contains(saved.written, feature)) << feature;
    }

    camera.SetGain(7);
    camera.SetAcquisitionFrameRate(4);
    camera.SetExposureTime(900);
    const Orvix::SettingsReport loaded = camera.LoadSettings(path);
    EXPECT_TRUE(loaded.Ok());
    EXPECT_DOUBLE_EQ(camera.GetGain(), 3);
    EXPECT_DOUBLE_EQ(camera.GetAcquisitionFrameRate(), 12.5);
    EXPECT_DOUBLE_EQ(camera.GetExposureTime(), 2500);
}

// What a save leaves out on purpose (the device's own transport), a load refuses with the
// reason, by its name or by a register behind it, and the device keeps what it had.
TEST_F(SettingsFiles, TheDevicesTransportIsRefusedNeverLoaded) {
    Orvix::Camera& camera = Open("127.0.0.6", "FILES-TRANSPORT", ORVIX_TREE_DESCRIPTION);
    constexpr std::uint32_t kDestination = 0x0d18;
    constexpr std::uint32_t kHeartbeat = 0x0938;
    const std::uint32_t destination = Register(kDestination);
    const std::uint32_t heartbeat = Register(kHeartbeat);
    const std::string path = testing::TempDir() + "orvix-files-transport.txt";
    const Orvix::SettingsReport saved = camera.SaveSettings(path);
    const char* kTransport[] = {
        "GevSCDA",        "GevSCPHostPort", "GevPersistentIPAddress", "GevHeartbeatTimeout",
        "TLParamsLocked", "GevSCDARegister"};
    for (const char* feature : kTransport) {
        EXPECT_FALSE(Contains(saved.written, feature)) << feature;
    }
    {
        std::ofstream file(path, std::ios::app);
        file << "GevSCDA = 1\nGevSCPHostPort = 1\nGevPersistentIPAddress = 1\n"
                "GevHeartbeatTimeout = 100000\nTLParamsLocked = 1\nGevSCDARegister = 1\n";
    }
    const Orvix::SettingsReport loaded = camera.LoadSettings(path);
    EXPECT_FALSE(loaded.Ok());
    for (const char* feature : kTransport) {
        SCOPED_TRACE(feature);
        const Orvix::SettingsIssue* refused = Issue(loaded.refused, feature);
        ASSERT_NE(refused, nullptr);
        EXPECT_NE(refused->reason.find("transport"), std::string::npos) << refused->reason;
        EXPECT_FALSE(Contains(loaded.written, feature));
    }
    EXPECT_EQ(loaded.refused.size(), std::size(kTransport));
    EXPECT_TRUE(loaded.clamped.empty());
    EXPECT_EQ(Register(kDestination), destination);
    EXPECT_EQ(Register(kHeartbeat), heartbeat);
    EXPECT_EQ(camera.GetFeatureText("TLParamsLocked"), "0");
}

// The tests' description with a level, and a node behind the stream's destination, that the device
// has only while a switch register is set.
std::string GatedDescription() {
    std::ifstream in(ORVIX_TREE_DESCRIPTION);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto reg = [](const char* name, const char* address) {
        return std::string("<IntReg Name=\"") + name + "\"><Address>" + address +
               "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
               "<Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></IntReg>\n";
    };
    const std::string nodes =
        "<Integer Name=\"GateSwitch\"><pValue>GateSwitchRegister</pValue></Integer>\n" +
        reg("GateSwitchRegister", "0x1300") +
        "<Integer Name=\"GatedLevel\"><pIsImplemented>GateSwitch</pIsImplemented>"
        "<pValue>GatedLevelRegister</pValue></Integer>\n" +
        reg("GatedLevelRegister", "0x1304") +
        "<Integer Name=\"GatedDestination\"><pIsImplemented>GateSwitch</pIsImplemented>"
        "<pValue>GevSCDARegister</pValue></Integer>\n";
    xml.insert(xml.rfind("</RegisterDescription>"), nodes);
    const std::string path = testing::TempDir() + "orvix-files-gated.xml";
    std::ofstream(path) << xml;
    return path;
}

// What a write invalidates is the description's, kept for the connection; a feature the device
// has no longer is still told missing, by a load as by InvalidatedBy.
TEST_F(SettingsFiles, AFeatureTheDeviceNoLongerHasIsMissingEachTime) {
    Orvix::Camera& camera = Open("127.0.0.7", "FILES-GATED", GatedDescription().c_str());
    const std::string path = testing::TempDir() + "orvix-files-gated.txt";
    std::ofstream(path) << "GatedLevel = 3\n";

    EXPECT_THROW((void)camera.InvalidatedBy("GatedLevel"), Orvix::FeatureMissing);
    camera.SetFeatureText("GateSwitch", "1");
    const std::vector<std::string> invalidated = camera.InvalidatedBy("GatedLevel");
    EXPECT_EQ(camera.InvalidatedBy("GatedLevel"), invalidated);
    EXPECT_TRUE(Contains(camera.InvalidatedBy("GateSwitch"), "GatedLevel"));
    Orvix::SettingsReport loaded = camera.LoadSettings(path);
    EXPECT_TRUE(loaded.Ok());
    EXPECT_EQ(Register(0x1304), 3u);

    camera.SetFeatureText("GateSwitch", "0");
    EXPECT_THROW((void)camera.InvalidatedBy("GatedLevel"), Orvix::FeatureMissing);
    loaded = camera.LoadSettings(path);
    EXPECT_NE(Issue(loaded.missing, "GatedLevel"), nullptr);
    EXPECT_TRUE(loaded.written.empty());

    camera.SetFeatureText("GateSwitch", "1");
    EXPECT_EQ(camera.InvalidatedBy("GatedLevel"), invalidated);

    // Through the transport while the device has it, missing while it has not.
    const std::string destination = testing::TempDir() + "orvix-files-gated-destination.txt";
    std::ofstream(destination) << "GatedDestination = 1\n";
    for (const char* gate : {"1", "0", "1"}) {
        SCOPED_TRACE(gate);
        camera.SetFeatureText("GateSwitch", gate);
        loaded = camera.LoadSettings(destination);
        if (std::string(gate) == "1") {
            const Orvix::SettingsIssue* refused = Issue(loaded.refused, "GatedDestination");
            ASSERT_NE(refused, nullptr);
            EXPECT_NE(refused->reason.find("GevSCDA"), std::string::npos) << refused->reason;
        } else {
            EXPECT_NE(Issue(loaded.missing, "GatedDestination"), nullptr);
        }
    }
    camera.Close();
    camera.Open();
    EXPECT_EQ(camera.InvalidatedBy("GatedLevel"), invalidated);
}

}  // namespace
