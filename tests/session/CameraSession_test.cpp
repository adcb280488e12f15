// The camera session without a window: what it starts and stops on the host's camera, the frames
// it hands over after changes posted through it, software triggers, frame timeouts, and a Stop
// that never waits. On simulated cameras; no display is needed.
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "SessionDriver.h"

namespace {

using OrvixSessionTest::Driver;

class CameraSession : public testing::Test {
  protected:
    static void SetUpTestSuite() { Driver::Load(); }
};

struct Frame {
    long long width = 0, height = 0, bytes = 0, number = 0;
    std::string format;
};

// "<width>x<height> <format> <bytes> #<number>"
Frame Parse(const std::string& text) {
    Frame f;
    std::istringstream in(text);
    char x = 0, hash = 0;
    in >> f.width >> x >> f.height >> f.format >> f.bytes >> hash >> f.number;
    return f;
}

// Long enough for several frames at the simulated cameras' 30 frames a second.
void Quiet() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

struct Kind {
    const char* name;
    std::function<std::unique_ptr<Orvix::Camera>()> make;
};

const Kind kinds[] = {
    {"Camera", [] { return std::make_unique<Orvix::Camera>(3); }},
    {"GigECamera", [] { return std::make_unique<Orvix::GigECamera>(4); }},
};

TEST_F(CameraSession, StartsAcquisitionOnAnIdleOpenCameraAndStopsOnlyThat) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto camera = kind.make();
        camera->Open();
        const int id = Driver::Start(*camera);
        ASSERT_TRUE(Driver::WaitFrames(id, 3));
        EXPECT_TRUE(camera->IsAcquiring());
        EXPECT_EQ(Driver::Acquisition(id), "acquiring");
        EXPECT_TRUE(Driver::OnSessionThread(id)) << "reports come on the session's thread";
        EXPECT_EQ(Driver::Reports(id), "");

        Driver::Stop(id);
        ASSERT_TRUE(Driver::WaitFinished(id, 5000));
        EXPECT_FALSE(camera->IsAcquiring());
    }
    // The session draws nothing: frames are bytes until a window makes pictures of them.
    EXPECT_EQ(OrvixProbe::LoadedModulePath("System.Drawing"), "");
    EXPECT_EQ(OrvixProbe::LoadedModulePath("System.Windows.Forms"), "");
}

TEST_F(CameraSession, AHostsAcquisitionGoesOnAfterStop) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto camera = kind.make();
        camera->Open();
        camera->AcquisitionStart();
        const int id = Driver::Start(*camera);
        ASSERT_TRUE(Driver::WaitFrames(id, 3));
        Driver::Stop(id);
        ASSERT_TRUE(Driver::WaitFinished(id, 5000));
        EXPECT_TRUE(camera->IsAcquiring());
    }
}

// A camera that is not open is only read; what the session starts later through
// StartAcquisition it stops again as well.
TEST_F(CameraSession, AClosedCameraIsReadNotStarted) {
    Orvix::Camera camera(5);
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitIdle(id));
    EXPECT_EQ(Driver::Acquisition(id), "idle");
    EXPECT_EQ(Driver::Frames(id), 0);
    EXPECT_FALSE(camera.IsAcquiring());

    camera.Open();
    Driver::StartAcquisition(id);
    ASSERT_TRUE(Driver::WaitFrames(id, 2));
    Driver::Stop(id);
    ASSERT_TRUE(Driver::WaitFinished(id, 5000));
    EXPECT_FALSE(camera.IsAcquiring());
}

// Format and geometry are locked while acquiring: the session stops and restarts around them,
// and the frames after the change are of the new kind.
TEST_F(CameraSession, FramesFollowAFormatChangePostedThroughTheSession) {
    Orvix::Camera camera(2);
    camera.Open();
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitFrames(id, 1));
    const Frame first = Parse(Driver::LastFrame(id));
    EXPECT_EQ(first.format, "Mono8");
    EXPECT_EQ(first.width * first.height, first.bytes);

    const struct {
        const char* feature;
        const char* value;
        long long width, height;
        const char* format;
        int bytesPerPixel;
    } changes[] = {
        {"PixelFormat", "RGB8", 1280, 1024, "RGB8", 3},
        {"PixelFormat", "Mono16", 1280, 1024, "Mono16", 2},
        {"Width", "400", 400, 1024, "Mono16", 2},
        {"Height", "300", 400, 300, "Mono16", 2},
        {"PixelFormat", "Mono8", 400, 300, "Mono8", 1},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(std::string(c.feature) + "=" + c.value);
        Driver::Set(id, c.feature, c.value);
        ASSERT_TRUE(Driver::WaitIdle(id));
        EXPECT_TRUE(camera.IsAcquiring());
        const int before = Driver::Frames(id);
        ASSERT_TRUE(Driver::WaitFrames(id, before + 1));
        const Frame f = Parse(Driver::LastFrame(id));
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.format, c.format);
        EXPECT_EQ(f.bytes, c.width * c.height * c.bytesPerPixel);
        EXPECT_EQ(f.bytes, static_cast<long long>(camera.GetPayloadSize()));
    }
    EXPECT_EQ(Driver::Reports(id), "");
    Driver::Stop(id);
    ASSERT_TRUE(Driver::WaitFinished(id, 5000));
}

TEST_F(CameraSession, FramesAreNumberedAndTheirBuffersReused) {
    Orvix::Camera camera(6);
    camera.Open();
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitFrames(id, 3));
    Driver::TakeBuffers(id);
    const int before = Driver::Frames(id);
    ASSERT_TRUE(Driver::WaitFrames(id, before + 20));
    EXPECT_LE(Driver::TakeBuffers(id), 2) << "a new buffer for each frame";
    Driver::Stop(id);
    ASSERT_TRUE(Driver::WaitFinished(id, 5000));
    const Frame last = Parse(Driver::LastFrame(id));
    EXPECT_EQ(last.number, Driver::Frames(id));
}

// An observer that holds every buffer gets no more frames until it hands one back.
TEST_F(CameraSession, NoFrameWhileTheObserverHoldsEveryBuffer) {
    Orvix::Camera camera(7);
    camera.Open();
    const int id = Driver::Start(camera, true);
    ASSERT_TRUE(Driver::WaitFrames(id, 2));
    Quiet();
    EXPECT_EQ(Driver::Frames(id), 2);
    Driver::ReleaseHeld(id);
    ASSERT_TRUE(Driver::WaitFrames(id, 5));
    EXPECT_EQ(Driver::TakeBuffers(id), 2);
    Driver::Stop(id);
    ASSERT_TRUE(Driver::WaitFinished(id, 5000));
}

TEST_F(CameraSession, InTriggerModeEachSoftwareTriggerMakesOneFrame) {
    Orvix::Camera camera(4);
    camera.Open();
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitFrames(id, 1));
    Driver::Set(id, "TriggerMode", "1");
    ASSERT_TRUE(Driver::WaitIdle(id));
    ASSERT_TRUE(camera.GetTriggerMode());
    const int quiet = Driver::Frames(id);
    Quiet();
    EXPECT_EQ(Driver::Frames(id), quiet) << "no frame without a trigger";

    for (int n = 1; n <= 3; ++n) {
        Driver::Trigger(id);
        ASSERT_TRUE(Driver::WaitFrames(id, quiet + n));
    }
    ASSERT_TRUE(Driver::WaitIdle(id));
    Quiet();
    EXPECT_EQ(Driver::Frames(id), quiet + 3);
    EXPECT_EQ(camera.GetSoftwareTriggerCount(), 3u);
    EXPECT_EQ(Driver::Reports(id), "");
    Driver::Stop(id);
    ASSERT_TRUE(Driver::WaitFinished(id, 5000));
    EXPECT_FALSE(camera.IsAcquiring());
}

// Waiting for a trigger that never comes, the frame wait gives up after the camera's own
// timeout; the failure is reported and the session goes on.
TEST_F(CameraSession, AFrameWaitThatTimesOutIsReportedAndTheSessionGoesOn) {
    Orvix::Camera camera(8);
    camera.Open();
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitFrames(id, 1));
    Driver::Set(id, "TriggerSource", "Line0");
    Driver::Set(id, "TriggerMode", "1");
    ASSERT_TRUE(Driver::WaitIdle(id));
    const auto timeout = camera.GetFrameTimeout().count();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Driver::Reports(id).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string reports = Driver::Reports(id);
    EXPECT_EQ(reports.rfind("failed: ", 0), 0u) << reports;
    EXPECT_NE(reports.find("no frame within " + std::to_string(timeout) + " ms"), std::string::npos)
        << reports;
    EXPECT_EQ(reports.find("lost:"), std::string::npos);

    Driver::Set(id, "TriggerMode", "0");
    ASSERT_TRUE(Driver::WaitIdle(id, 10000));
    const int before = Driver::Frames(id);
    EXPECT_TRUE(Driver::WaitFrames(id, before + 2));
    Driver::Stop(id);
    ASSERT_TRUE(Driver::WaitFinished(id, 10000));
}

// Changes run one after another in the order posted; one the camera refuses is reported and the
// next still runs.
TEST_F(CameraSession, PostedChangesRunInOrder) {
    Orvix::Camera camera(9);
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitIdle(id));
    Driver::Block(id);
    for (const char* source : {"Line0", "Bogus", "Line1"}) {
        Driver::Set(id, "TriggerSource", source);
    }
    EXPECT_EQ(camera.GetTriggerSource(), "Software") << "they wait behind the change under way";
    Driver::Unblock(id);
    ASSERT_TRUE(Driver::WaitIdle(id));
    EXPECT_EQ(camera.GetTriggerSource(), "Line1");
    const std::string reports = Driver::Reports(id);
    EXPECT_EQ(reports.rfind("failed: ", 0), 0u) << reports;
    EXPECT_EQ(reports.find('\n'), std::string::npos) << "one failure: " << reports;
    EXPECT_NE(reports.find("Bogus"), std::string::npos) << reports;
    Driver::Stop(id);
    ASSERT_TRUE(Driver::WaitFinished(id, 5000));
}

// Stop only asks: the caller goes on while the session's call is under way, and the wait for
// the end is bounded.
TEST_F(CameraSession, StopNeverWaitsAndTheWaitForTheEndIsBounded) {
    Orvix::Camera camera(1);
    camera.Open();
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitFrames(id, 1));
    Driver::Block(id);
    EXPECT_FALSE(Driver::SettleAll(100)) << "a blocked change leaves the session busy";
    Driver::Stop(id);
    EXPECT_FALSE(Driver::WaitFinished(id, 100));
    EXPECT_FALSE(Driver::SettleAll(100));
    EXPECT_TRUE(camera.IsAcquiring());

    Driver::Unblock(id);
    EXPECT_TRUE(Driver::WaitFinished(id, 5000));
    EXPECT_TRUE(Driver::SettleAll(5000));
    EXPECT_FALSE(camera.IsAcquiring());
}

}  // namespace
