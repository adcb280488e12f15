// A recording of a real device that goes mid-stream: it ends by itself, says why, and what came
// before reads back. A fake GigE Vision camera in a process of its own, killed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "CameraLookup.h"
#include "FakeCameraProcess.h"
#include "NetNamespace.h"
#include "OrvixCamera.h"

namespace {

using namespace std::chrono_literals;

TEST(RecordingLost, ALostCameraEndsTheRecordingWithItsFramesReadable) {
    ORVIX_REQUIRE_PRIVATE_NETWORK();
    // mkdtemp replaces the six X's in place, so the string must be writable, and every later path
    // is built from the changed dir.
    std::string dir = testing::TempDir() + "orvix-recording-lost-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.9", "ORVX-REC");
    ASSERT_TRUE(fake.Started());
    auto camera = OrvixTest::FakeBySerial("ORVX-REC");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    auto recorder = Orvix::StartRecording(*camera, dir + "/frames");
    // The deadline only bounds a failing run: if frames stall, the loop falls through to the
    // assertion below it.
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (recorder->Progress().framesWritten < 3 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(recorder->Progress().framesWritten, 3u);
    ASSERT_TRUE(fake.Kill());
    // Wait comes before Stop because the recording has to end through the loss itself; a Stop on a
    // running recording would report Asked instead.
    ASSERT_TRUE(recorder->Wait(30s));
    const Orvix::RecordingReport report = recorder->Stop();
    EXPECT_EQ(report.end, Orvix::RecordingEnd::CameraLost);
    EXPECT_NE(report.detail.find("lost"), std::string::npos) << report.detail;
    const Orvix::Recording recording = Orvix::OpenRecording(dir + "/frames");
    ASSERT_EQ(recording.Count(), report.framesWritten);
    for (std::size_t i = 0; i < recording.Count(); ++i) {
        EXPECT_EQ(recording.Read(i).Size(), recording.Entry(i).size);
        // One byte per pixel is expected, so a 64 by 48 frame takes 3072 bytes; widening the first
        // factor makes the product 64-bit.
        EXPECT_EQ(recording.Entry(i).size,
                  std::uint64_t{recording.Entry(i).width} * recording.Entry(i).height);
    }
    // With an error_code, a failed removal does not throw and so cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
