// Real devices as they are met: one another application controls, one that is slow, one that is
// lost mid-stream. Fake GigE Vision cameras on loopback addresses of the private namespace.
#include <arv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "CameraLookup.h"
#include "FakeCameraProcess.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"

namespace {

using OrvixTest::FakeBySerial;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Devices : public testing::Test {
  protected:
    void SetUp() override { ORVIX_REQUIRE_PRIVATE_NETWORK(); }
    void TearDown() override { StopFake(); }
    // A fake in this process, and a camera of it, not yet open.
    std::unique_ptr<Orvix::Camera> StartFake(const char* address, const char* serial) {
        m_fake = arv_gv_fake_camera_new(address, serial);
        EXPECT_NE(m_fake, nullptr);
        return FakeBySerial(serial);
    }

    ArvGvFakeCamera* Fake() const { return m_fake; }
    void StopFake() {
        if (m_fake != nullptr) {
            g_object_unref(m_fake);
            m_fake = nullptr;
        }
    }

  private:
    ArvGvFakeCamera* m_fake = nullptr;
};

TEST_F(Devices, ACameraAnotherApplicationControlsIsNamedAtOnce) {
    auto holder = StartFake("127.0.0.7", "ORVX-BUSY");
    ASSERT_NE(holder, nullptr);
    holder->Open();
    holder->SetExposureTime(3000.0);

    auto other = FakeBySerial("ORVX-BUSY");
    ASSERT_NE(other, nullptr);
    auto start = Clock::now();
    EXPECT_THROW(other->Open(), Orvix::DeviceBusy);
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_FALSE(other->IsOpen());

    // Read-only, it watches without control: reads work, writes are refused at once.
    other->Open(Orvix::AccessMode::ReadOnly);
    EXPECT_DOUBLE_EQ(other->GetExposureTime(), 3000.0);
    start = Clock::now();
    EXPECT_THROW(other->SetExposureTime(500.0), std::logic_error);
    EXPECT_THROW(other->AcquisitionStart(), std::logic_error);
    EXPECT_LT(Clock::now() - start, 100ms);
    holder->SetExposureTime(4000.0);
    EXPECT_DOUBLE_EQ(holder->GetExposureTime(), 4000.0) << "the holder keeps control";
}

// Frames that are slow to come are not a lost camera.
TEST_F(Devices, ASlowCameraStaysLive) {
    auto camera = StartFake("127.0.0.8", "ORVX-SLOW");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    camera->SetAcquisitionFrameRate(camera->GetFeatureBounds("AcquisitionFrameRate").first);
    camera->AcquisitionStart();
    camera->GrabFrame(12s);
    // A frame made at the rate before the change may still come; then the wait runs out, and
    // a wait that runs out is no loss.
    int timeouts = 0;
    for (int i = 0; i < 3 && timeouts == 0; ++i) {
        try {
            camera->GrabFrame(1500ms);
        } catch (const Orvix::GrabTimeout&) {
            ++timeouts;
        }
    }
    EXPECT_EQ(timeouts, 1);
    EXPECT_NO_THROW(camera->GetExposureTime());
    EXPECT_TRUE(camera->IsAcquiring());
}

// Device strings of any length are read whole: a fake whose device id (the serial's fallback)
// is a 400-byte register, in a description of the test's own.
TEST_F(Devices, LongDeviceStringsAreReadWhole) {
    ArvFakeCamera* plain = arv_fake_camera_new("plain");
    std::size_t size = 0;
    std::string description(arv_fake_camera_get_genicam_xml(plain, &size));
    g_object_unref(plain);
    const std::string before = "<Address>0xd8</Address>\n\t\t<Length>16</Length>";
    const std::size_t at = description.find(before);
    ASSERT_NE(at, std::string::npos) << "the fake's description changed";
    // Memory of the fake's that its own registers leave free.
    description.replace(at, before.size(), "<Address>0x8000</Address><Length>400</Length>");
    char path[] = "/tmp/orvix-long-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, description.data(), description.size()),
              static_cast<ssize_t>(description.size()));
    close(fd);
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new_full("127.0.0.5", "ORVX-LONG", path);
    ASSERT_NE(fake, nullptr);
    std::string serial(300, ' ');
    for (std::size_t i = 0; i < serial.size(); ++i) {
        serial[i] = static_cast<char>('A' + i % 26);
    }
    arv_fake_camera_write_memory(arv_gv_fake_camera_get_fake_camera(fake), 0x8000,
                                 static_cast<guint32>(serial.size() + 1), serial.c_str());
    {
        auto camera = FakeBySerial("ORVX-LONG");
        ASSERT_NE(camera, nullptr);
        camera->Open();
        EXPECT_EQ(camera->GetDeviceSerialNumber(), serial);
        EXPECT_EQ(camera->GetFeatureText("DeviceSerialNumber"), serial);
    }
    g_object_unref(fake);
    unlink(path);
}

// A device that goes mid-stream: the host hears it from the transport, and closing and
// destroying the camera return at once on its thread.
TEST_F(Devices, ALostCameraIsToldThenClosesAndGoesAtOnce) {
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.9", "ORVX-GONE");
    ASSERT_TRUE(fake.Started());
    auto camera = FakeBySerial("ORVX-GONE");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    camera->AcquisitionStart();
    camera->GrabFrame(2s);
    ASSERT_TRUE(fake.Kill());
    const auto killed = Clock::now();
    try {
        for (;;) {
            camera->GrabFrame(30s);
        }
    } catch (const Orvix::DeviceLost&) {
    }
    const auto told = Clock::now() - killed;
    EXPECT_LT(told, 3s) << "lost after "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(told).count()
                        << " ms";
    std::printf("the loss was told after %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(told).count()));
    auto start = Clock::now();
    EXPECT_NO_THROW(camera->Close());
    EXPECT_LT(Clock::now() - start, 1s);
    start = Clock::now();
    camera.reset();
    EXPECT_LT(Clock::now() - start, 1s);
}

// Stopping is idempotent on a lost camera, whether or not the loss was told first, and on the
// closed one after it: there is nothing left to stop, so nothing is thrown.
TEST_F(Devices, AcquisitionStopOnALostOrClosedCameraThrowsNothing) {
    for (const bool toldFirst : {true, false}) {
        SCOPED_TRACE(toldFirst ? "the loss told first" : "the loss found by the stop");
        OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.9", "ORVX-STOP");
        ASSERT_TRUE(fake.Started());
        auto camera = FakeBySerial("ORVX-STOP");
        ASSERT_NE(camera, nullptr);
        camera->Open();
        camera->AcquisitionStart();
        camera->GrabFrame(2s);
        ASSERT_TRUE(fake.Kill());
        if (toldFirst) {
            EXPECT_THROW(
                for (;;) { camera->GrabFrame(30s); }, Orvix::DeviceLost);
        }
        EXPECT_NO_THROW(camera->AcquisitionStop());
        EXPECT_FALSE(camera->IsAcquiring());
        EXPECT_NO_THROW(camera->AcquisitionStop());
        EXPECT_NO_THROW(camera->Close());
        EXPECT_NO_THROW(camera->AcquisitionStop());
    }
}

// Aravis's stream counts reach the host: on loopback every packet comes; a fake that loses some
// has them counted missing, and the counts stay once its stream has ended.
TEST_F(Devices, StreamStatisticsCountFramesAndPackets) {
    struct Row {
        const char* serial;
        double lostRatio;
    };
    for (const Row row : {Row{"ORVX-STAT", 0.0}, Row{"ORVX-LOSSY", 0.02}}) {
        SCOPED_TRACE(row.serial);
        auto camera = StartFake("127.0.0.10", row.serial);
        ASSERT_NE(camera, nullptr);
        g_object_set(Fake(), "gvsp-lost-ratio", row.lostRatio, nullptr);
        camera->Open();
        const std::uint64_t payload = camera->GetPayloadSize();
        camera->AcquisitionStart();
        for (int i = 0; i < 10; ++i) {
            camera->GrabFrame(2s);
        }
        camera->AcquisitionStop();
        const Orvix::StreamStatistics statistics = camera->GetStreamStatistics();
        EXPECT_TRUE(statistics.hasPacketCounts);
        EXPECT_EQ(statistics.bytesReceived, statistics.framesReceived * payload);
        EXPECT_EQ(statistics.framesIncomplete, camera->GetIncompleteFrameCount());
        EXPECT_GE(statistics.framesReceived + statistics.framesIncomplete, 10u);
        if (row.lostRatio == 0) {
            EXPECT_EQ(statistics.packetsMissing, 0u);
            EXPECT_EQ(statistics.framesIncomplete, 0u);
            EXPECT_GE(statistics.framesReceived, 10u);
        } else {
            EXPECT_GT(statistics.packetsMissing + statistics.packetsResent, 0u);
        }
        camera->Close();
        const Orvix::StreamStatistics closed = camera->GetStreamStatistics();
        EXPECT_EQ(closed.packetsMissing, statistics.packetsMissing);
        EXPECT_EQ(closed.packetsResent, statistics.packetsResent);
        EXPECT_EQ(closed.framesReceived, statistics.framesReceived);
        StopFake();
    }
}

}  // namespace

namespace {

void WaitForLoss(Orvix::Camera& camera) {
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        try {
            camera.GetExposureTime();
        } catch (const Orvix::DeviceLost&) {
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the loss was never told";
}

bool Reported(const Orvix::SettingsReport& report, const std::string& feature) {
    return std::find(report.written.begin(), report.written.end(), feature) != report.written.end();
}

}  // namespace

// What a settings file loaded is what a camera that comes back is given: the load's writes keep
// the snapshot as the camera read them back.
TEST_F(Devices, ACameraThatComesBackGetsTheSettingsLoadedIntoIt) {
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.10", "ORVX-LOAD");
    ASSERT_TRUE(fake.Started());
    auto camera = FakeBySerial("ORVX-LOAD");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    const std::int64_t width = camera->GetWidth() / 2;
    const std::int64_t offset = camera->GetWidthMax() - width;
    const std::string path = testing::TempDir() + "orvix-" + std::to_string(getpid()) + "-load.txt";
    {
        std::ofstream out(path);
        out << "OffsetX = " << offset << "\nWidth = " << width << "\nTestRegister = 4660\n";
    }
    const Orvix::SettingsReport loaded = camera->LoadSettings(path);
    std::remove(path.c_str());
    for (const auto* issues : {&loaded.refused, &loaded.clamped, &loaded.missing}) {
        for (const Orvix::SettingsIssue& issue : *issues) {
            ADD_FAILURE() << issue.feature << ": " << issue.reason;
        }
    }

    EXPECT_TRUE(fake.Kill());
    WaitForLoss(*camera);
    EXPECT_NO_THROW(camera->Close());
    fake = OrvixTest::FakeCameraProcess(ORVIX_CAMERA_HELPER, "127.0.0.10", "ORVX-LOAD");
    ASSERT_TRUE(fake.Started());
    camera->Open();
    EXPECT_EQ(camera->GetWidth(), width);
    EXPECT_EQ(camera->GetOffsetX(), offset);
    EXPECT_EQ(camera->GetFeatureText("TestRegister"), "4660");
    EXPECT_TRUE(camera->LastReplayReport().Ok());
    camera->Close();
    EXPECT_TRUE(fake.Kill());
}

// A camera that comes back after a loss is opened again with the same object and given its
// settings as they were; a fresh device starts from its own defaults.
TEST_F(Devices, ACameraThatComesBackGetsItsSettingsAgain) {
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.10", "ORVX-BACK");
    ASSERT_TRUE(fake.Started());
    auto camera = FakeBySerial("ORVX-BACK");
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->GetReplayAfterLoss()) << "on unless turned off";
    camera->Open();
    const double exposure = camera->GetExposureTime() == 2500.0 ? 3500.0 : 2500.0;
    const std::int64_t width = camera->GetWidth() / 2;
    camera->SetExposureTime(exposure);
    camera->SetWidth(width);
    EXPECT_TRUE(camera->LastReplayReport().written.empty()) << "nothing was lost yet";

    EXPECT_TRUE(fake.Kill());
    WaitForLoss(*camera);
    EXPECT_NO_THROW(camera->Close());
    fake = OrvixTest::FakeCameraProcess(ORVIX_CAMERA_HELPER, "127.0.0.10", "ORVX-BACK");
    ASSERT_TRUE(fake.Started());
    camera->Open();
    EXPECT_DOUBLE_EQ(camera->GetExposureTime(), exposure);
    EXPECT_EQ(camera->GetWidth(), width);
    const Orvix::SettingsReport report = camera->LastReplayReport();
    EXPECT_TRUE(report.Ok()) << (report.refused.empty() ? "" : report.refused.front().feature);
    EXPECT_TRUE(Reported(report, "Width"));
    EXPECT_TRUE(Reported(report, "ExposureTime") || Reported(report, "ExposureTimeAbs"));

    // Turned off, a camera that comes back keeps the device's own values.
    camera->SetReplayAfterLoss(false);
    EXPECT_TRUE(fake.Kill());
    WaitForLoss(*camera);
    camera->Close();
    fake = OrvixTest::FakeCameraProcess(ORVIX_CAMERA_HELPER, "127.0.0.10", "ORVX-BACK");
    ASSERT_TRUE(fake.Started());
    camera->Open();
    EXPECT_NE(camera->GetWidth(), width);
    EXPECT_TRUE(camera->LastReplayReport().written.empty());
    camera->Close();
    EXPECT_TRUE(fake.Kill());
}

// The trigger settings written back are the selected trigger's as they were, not another
// trigger's, and an automatic control comes back on.
TEST_F(Devices, ACameraThatComesBackGetsItsTriggerAndControlsAgain) {
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.10", "ORVX-TRIGGER");
    ASSERT_TRUE(fake.Started());
    auto camera = FakeBySerial("ORVX-TRIGGER");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    camera->SetTriggerSelector("FrameStart");
    camera->SetTriggerMode(true);
    camera->SetTriggerSelector("AcquisitionStart");
    camera->SetTriggerSource("Software");
    camera->SetGain(5);
    camera->SetGainAuto("Continuous");

    EXPECT_TRUE(fake.Kill());
    WaitForLoss(*camera);
    EXPECT_NO_THROW(camera->Close());
    fake = OrvixTest::FakeCameraProcess(ORVIX_CAMERA_HELPER, "127.0.0.10", "ORVX-TRIGGER");
    ASSERT_TRUE(fake.Started());
    camera->Open();
    const Orvix::SettingsReport report = camera->LastReplayReport();
    EXPECT_TRUE(report.Ok()) << (report.refused.empty() ? "" : report.refused.front().reason);
    EXPECT_EQ(camera->GetTriggerSelector(), "AcquisitionStart");
    EXPECT_FALSE(camera->GetTriggerMode());
    EXPECT_EQ(camera->GetTriggerSource(), "Software");
    EXPECT_EQ(camera->GetGainAuto(), "Continuous");
    EXPECT_DOUBLE_EQ(camera->GetGain(), 5);
    camera->Close();
    EXPECT_TRUE(fake.Kill());
}

namespace {

// Without a stream, the first call after the device stopped answering fails within the
// transport's own give-up time, whatever the call.
TEST_F(Devices, TheFirstCallOnAnIdleLostCameraFailsInTime) {
    struct Call {
        const char* name;
        void (*call)(Orvix::Camera&);
    };
    const Call kCalls[] = {
        {"GetExposureTime", [](Orvix::Camera& c) { c.GetExposureTime(); }},
        {"SetExposureTime", [](Orvix::Camera& c) { c.SetExposureTime(1234); }},
        {"GetFeatureText", [](Orvix::Camera& c) { c.GetFeatureText("PixelFormat"); }},
        {"SetFeatureText", [](Orvix::Camera& c) { c.SetFeatureText("Width", "256"); }},
        {"GetGain", [](Orvix::Camera& c) { c.GetGain(); }},
        {"SetGain", [](Orvix::Camera& c) { c.SetGain(2); }},
        {"ListFeatures", [](Orvix::Camera& c) { c.ListFeatures(); }},
        {"SaveSettings",
         [](Orvix::Camera& c) { c.SaveSettings(testing::TempDir() + "orvix-idle-lost.txt"); }},
        {"AcquisitionStart", [](Orvix::Camera& c) { c.AcquisitionStart(); }},
    };
    for (const Call& call : kCalls) {
        SCOPED_TRACE(call.name);
        OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.8", "ORVX-IDLE");
        ASSERT_TRUE(fake.Started());
        auto camera = FakeBySerial("ORVX-IDLE");
        ASSERT_NE(camera, nullptr);
        camera->Open();
        ASSERT_TRUE(fake.Kill());
        const auto killed = Clock::now();
        EXPECT_THROW(call.call(*camera), Orvix::DeviceLost);
        const auto told = Clock::now() - killed;
        std::printf("%s failed after %lld ms\n", call.name,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(told).count()));
        EXPECT_LT(told, 3s);
        EXPECT_THROW(camera->GetGain(), Orvix::DeviceLost);
    }
}

// A session of this camera object that was lost while the device still held it for this
// object is no other application's: opening again right after waits for it to end.
TEST_F(Devices, ReopeningAfterALossIsNotRefusedForTheCamerasOwnOldSession) {
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.9", "ORVX-OWN",
                                      ORVIX_TREE_DESCRIPTION);
    ASSERT_TRUE(fake.Started());
    auto camera = FakeBySerial("ORVX-OWN");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    // The device keeps the session through the stop.
    camera->SetFeatureText("GevHeartbeatTimeout", "20000");
    ASSERT_EQ(kill(fake.Pid(), SIGSTOP), 0);
    WaitForLoss(*camera);
    ASSERT_EQ(kill(fake.Pid(), SIGCONT), 0);
    camera->Close();
    const auto start = Clock::now();
    try {
        camera->Open();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_TRUE(camera->IsOpen());
    EXPECT_NO_THROW(camera->SetFeatureText("GainRaw", "3"));
}

}  // namespace
