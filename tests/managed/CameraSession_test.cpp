// The camera session without a window: it reads frames through a live view and leaves the host's
// acquisition as it is, hands over frames after changes posted through it, takes software
// triggers, calls a camera lost only when the library does, hears of a destroyed camera, and
// stops without waiting. On simulated cameras; no display is needed.
#include <chrono>
#include <cstdint>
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
    long long width = 0, height = 0, bytes = 0, number = 0, id = 0;
    int complete = 0;
    std::string format;
};

// "<width>x<height> <format> <bytes> #<number> <frame id> <complete>"
Frame Parse(const std::string& text) {
    Frame f;
    std::istringstream in(text);
    char x = 0, hash = 0;
    in >> f.width >> x >> f.height >> f.format >> f.bytes >> hash >> f.number >> f.id >> f.complete;
    return f;
}

// A session's thread ends within one short frame wait of Stop, whatever the frame period.
constexpr int kStopMilliseconds = 500;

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

TEST_F(CameraSession, ViewsAnOpenCameraAndLeavesTheHostsAcquisitionAlone) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto camera = kind.make();
        camera->Open();
        const int id = Driver::Start(*camera);
        ASSERT_TRUE(Driver::WaitFrames(id, 3));
        EXPECT_FALSE(camera->IsAcquiring()) << "a view streams without the host's acquisition";
        EXPECT_EQ(Driver::Acquisition(id), "idle");
        EXPECT_TRUE(Driver::OnSessionThread(id)) << "reports come on the session's thread";
        EXPECT_EQ(Driver::Reports(id), "");
        const Frame f = Parse(Driver::LastFrame(id));
        EXPECT_EQ(f.format, "Mono8");
        EXPECT_EQ(f.width * f.height, f.bytes);
        EXPECT_GT(f.id, 0);
        EXPECT_EQ(f.complete, 1);

        Driver::Stop(id);
        ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
        EXPECT_FALSE(camera->IsAcquiring());
        EXPECT_EQ(camera->GetFrameCount(), 0u) << "the session took no frame of the host's";
    }
    // The session draws nothing: frames are bytes until a window makes pictures of them.
    EXPECT_EQ(OrvixProbe::LoadedModulePath("System.Drawing"), "");
    EXPECT_EQ(OrvixProbe::LoadedModulePath("System.Windows.Forms"), "");
}

// The host grabs every frame of its own acquisition, in order, while the session shows them too;
// its acquisition goes on after Stop.
TEST_F(CameraSession, TheHostGrabsEveryFrameOfItsAcquisitionBesideTheSession) {
    constexpr std::uint64_t kGrabs = 20;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto camera = kind.make();
        camera->Open();
        camera->AcquisitionStart();
        const int id = Driver::Start(*camera);
        ASSERT_TRUE(Driver::WaitFrames(id, 3));
        const int before = Driver::Frames(id);
        std::uint64_t previous = 0;
        for (std::uint64_t n = 0; n < kGrabs; ++n) {
            const Orvix::Frame frame = camera->GrabFrame(std::chrono::seconds(2));
            ASSERT_TRUE(frame);
            if (previous != 0) {
                EXPECT_EQ(frame.FrameId(), previous + 1) << "the host missed a frame";
            }
            previous = frame.FrameId();
        }
        EXPECT_EQ(camera->GetFrameCount(), kGrabs);
        EXPECT_EQ(camera->GetDroppedFrameCount(), 0u);
        EXPECT_GT(Driver::Frames(id), before) << "the session's frames went on meanwhile";

        Driver::Stop(id);
        ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
        EXPECT_TRUE(camera->IsAcquiring());
        EXPECT_EQ(camera->GetFrameCount(), kGrabs);
        EXPECT_TRUE(camera->GrabFrame(std::chrono::seconds(2)));
        camera->AcquisitionStop();
    }
}

// A camera that is not open is only read; once the host opens it, the view streams.
TEST_F(CameraSession, AClosedCameraIsReadAndViewedOnceOpened) {
    Orvix::Camera camera(5);
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitIdle(id));
    EXPECT_EQ(Driver::Acquisition(id), "idle");
    EXPECT_EQ(Driver::Frames(id), 0);
    EXPECT_FALSE(camera.IsAcquiring());

    camera.Open();
    ASSERT_TRUE(Driver::WaitFrames(id, 2));
    EXPECT_FALSE(camera.IsAcquiring());
    Driver::Stop(id);
    ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
    EXPECT_EQ(Driver::Reports(id), "");
}

// Pause and Resume are the session's own view's: the host's acquisition, running or not, stays.
TEST_F(CameraSession, PauseAndResumeTouchOnlyTheSessionsView) {
    for (const bool hostAcquires : {false, true}) {
        SCOPED_TRACE(hostAcquires ? "host acquires" : "host idle");
        Orvix::Camera camera(6);
        camera.Open();
        if (hostAcquires) {
            camera.AcquisitionStart();
        }
        const int id = Driver::Start(camera);
        ASSERT_TRUE(Driver::WaitFrames(id, 1));
        Driver::Pause(id);
        ASSERT_TRUE(Driver::WaitIdle(id));
        const int paused = Driver::Frames(id);
        Quiet();
        EXPECT_EQ(Driver::Frames(id), paused) << "no frame while paused";
        EXPECT_EQ(camera.IsAcquiring(), hostAcquires);

        Driver::Resume(id);
        ASSERT_TRUE(Driver::WaitFrames(id, paused + 2));
        EXPECT_EQ(camera.IsAcquiring(), hostAcquires);
        Driver::Stop(id);
        ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
        EXPECT_EQ(camera.IsAcquiring(), hostAcquires);
        EXPECT_EQ(Driver::Reports(id), "");
    }
}

// Format and geometry are simple writes: while only views stream, the camera library pauses the
// stream around them, and the frames after the change are of the new kind.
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
        EXPECT_FALSE(camera.IsAcquiring());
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
    ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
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
    ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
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
    ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
}

TEST_F(CameraSession, InTriggerModeEachSoftwareTriggerMakesOneFrame) {
    Orvix::Camera camera(4);
    camera.Open();
    const int id = Driver::Start(camera);
    ASSERT_TRUE(Driver::WaitFrames(id, 1));
    Driver::Set(id, "TriggerMode", "On");
    ASSERT_TRUE(Driver::WaitIdle(id));
    ASSERT_TRUE(camera.GetTriggerMode());
    // The frame made just before the switch may still come through the view.
    Quiet();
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
    ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
    EXPECT_FALSE(camera.IsAcquiring());
}

// No frames is no failure: a trigger that never comes, or a camera slower than a frame every
// few seconds, leaves the session live and quiet, and it still stops at once.
TEST_F(CameraSession, NoFramesForSecondsIsNeitherFailureNorLoss) {
    const struct {
        const char* name;
        std::function<void(Orvix::Camera&)> slow;
    } cases[] = {
        {"a trigger that never comes",
         [](Orvix::Camera& c) {
             c.SetTriggerSource("Line0");
             c.SetTriggerMode(true);
         }},
        {"0.05 frames a second", [](Orvix::Camera& c) { c.SetAcquisitionFrameRate(0.05); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Orvix::Camera camera(8);
        camera.Open();
        c.slow(camera);
        const int id = Driver::Start(camera);
        ASSERT_TRUE(Driver::WaitIdle(id));
        // Longer than a frame wait of the host's may take at 30 frames a second, and several
        // readings of the settings.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(Driver::Reports(id), "");
        EXPECT_LE(Driver::Frames(id), 1);
        Driver::Stop(id);
        EXPECT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
    }
}

// The host destroys its camera while the session runs: the session hears the camera is gone,
// once, and ends; nothing touches the destroyed object.
TEST_F(CameraSession, ACameraDestroyedWhileTheSessionRunsIsReportedGone) {
    for (const Kind& kind : kinds) {
        for (const bool open : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (open ? " open" : " closed"));
            auto camera = kind.make();
            if (open) {
                camera->Open();
            }
            const int id = Driver::Start(*camera);
            if (open) {
                ASSERT_TRUE(Driver::WaitFrames(id, 2));
            } else {
                ASSERT_TRUE(Driver::WaitIdle(id));
            }
            camera.reset();
            EXPECT_TRUE(Driver::WaitFinished(id, 5000)) << "a gone camera ends the session";
            const std::string reports = Driver::Reports(id);
            EXPECT_EQ(reports, "gone: camera: the camera object was destroyed");
            Driver::Stop(id);
            EXPECT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
        }
    }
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
    ASSERT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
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

    Driver::Unblock(id);
    EXPECT_TRUE(Driver::WaitFinished(id, kStopMilliseconds));
    EXPECT_TRUE(Driver::SettleAll(5000));
    EXPECT_FALSE(camera.IsAcquiring());
}

}  // namespace
