// One stream per camera: every frame to the host in order, the latest to live views, frames with
// what describes them, and cameras and views destroyed in either order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrvixCamera.h"
#include "entry/OrvixCameraEntry.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A small, fast simulated camera, open.
std::unique_ptr<Orvix::Camera> SmallCamera(double framesPerSecond = 100.0) {
    auto camera = std::make_unique<Orvix::Camera>(7);
    camera->Open();
    camera->SetWidth(64);
    camera->SetHeight(48);
    camera->SetAcquisitionFrameRate(framesPerSecond);
    return camera;
}

// Reads a view on a thread of its own until stopped, as the control panel's live image does.
class ViewReader {
  public:
    explicit ViewReader(Orvix::Camera& camera) : m_view(camera.OpenLiveView()) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (m_view->Next(20ms)) {
                    ++m_frames;
                }
            }
        });
    }
    ~ViewReader() {
        m_stop = true;
        m_thread.join();
    }
    ViewReader(const ViewReader&) = delete;
    ViewReader& operator=(const ViewReader&) = delete;
    int Frames() const { return m_frames; }

  private:
    std::unique_ptr<Orvix::LiveView> m_view;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_frames{0};
    std::thread m_thread;
};

std::vector<std::uint64_t> HostFrameIds(Orvix::Camera& camera, int count) {
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(camera.GrabFrame(1s).FrameId());
    }
    return ids;
}

void ExpectConsecutive(const std::vector<std::uint64_t>& ids) {
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], ids[i - 1] + 1) << "frame " << i;
    }
}

TEST(Stream, TheHostGetsEveryFrameWhileAViewReads) {
    for (const bool viewing : {false, true}) {
        SCOPED_TRACE(viewing ? "with a view" : "alone");
        auto camera = SmallCamera();
        camera->AcquisitionStart();
        std::unique_ptr<ViewReader> reader;
        if (viewing) {
            reader = std::make_unique<ViewReader>(*camera);
        }
        ExpectConsecutive(HostFrameIds(*camera, 30));
        EXPECT_EQ(camera->GetFrameCount(), 30u);
        EXPECT_EQ(camera->GetDroppedFrameCount(), 0u);
        if (viewing) {
            EXPECT_GT(reader->Frames(), 0);
        }
    }
}

// The views' need and the host's are apart: ending either leaves the other's frames flowing.
TEST(Stream, EachNeedEndsOnlyItself) {
    auto camera = SmallCamera();
    camera->AcquisitionStart();
    {
        ViewReader reader(*camera);
        HostFrameIds(*camera, 3);
    }
    EXPECT_TRUE(camera->IsAcquiring());
    ExpectConsecutive(HostFrameIds(*camera, 5));

    auto view = camera->OpenLiveView();
    camera->AcquisitionStop();
    EXPECT_FALSE(camera->IsAcquiring());
    EXPECT_THROW(camera->GrabFrame(100ms), std::logic_error);
    EXPECT_TRUE(view->Next(1s)) << "the view streams on without the host";
    view.reset();
    // A view alone on an idle camera streams for itself and stops when it goes.
    auto alone = camera->OpenLiveView();
    EXPECT_TRUE(alone->Next(1s));
    EXPECT_FALSE(camera->IsAcquiring());
}

TEST(Stream, AHostThatFallsBehindLosesItsOwnOldestFrames) {
    auto camera = SmallCamera(200.0);
    camera->AcquisitionStart();
    auto view = camera->OpenLiveView();
    std::this_thread::sleep_for(200ms);
    EXPECT_GT(camera->GetDroppedFrameCount(), 0u);
    ExpectConsecutive(HostFrameIds(*camera, static_cast<int>(Orvix::Camera::kQueuedFrames)));
    EXPECT_TRUE(view->Next(1s)) << "the view's newest frame is not the host's to lose";
}

// A view busy for a few frames still gets each frame; one far behind passes over the older ones
// and then reads the last few in order, never more than six behind.
TEST(Stream, AViewKeepsAShortBacklog) {
    auto camera = SmallCamera(50.0);
    auto view = camera->OpenLiveView();
    const Orvix::Frame first = view->Next(1s);
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(80ms);
    const Orvix::Frame second = view->Next(1s);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.FrameId(), first.FrameId() + 1) << "a short stall passes nothing over";
    EXPECT_EQ(view->SkippedFrameCount(), 0u);

    std::this_thread::sleep_for(400ms);
    const Orvix::Frame late = view->Next(1s);
    ASSERT_TRUE(late);
    EXPECT_GE(late.FrameId(), second.FrameId() + 10);
    EXPECT_EQ(view->SkippedFrameCount(), late.FrameId() - second.FrameId() - 1);
    std::uint64_t id = late.FrameId();
    for (int i = 0; i < 5; ++i) {
        const Orvix::Frame next = view->Next(0ms);
        ASSERT_TRUE(next) << "the backlog holds the frames after the first one read";
        EXPECT_EQ(next.FrameId(), ++id);
    }
}

TEST(Stream, FramesCarryWhatDescribesThem) {
    auto camera = SmallCamera();
    camera->SetPixelFormat("RGB8");
    camera->AcquisitionStart();
    const Orvix::Frame frame = camera->GrabFrame(1s);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.Width(), 64u);
    EXPECT_EQ(frame.Height(), 48u);
    EXPECT_EQ(frame.PixelFormat(), "RGB8");
    EXPECT_EQ(frame.Size(), 64u * 48u * 3u);
    EXPECT_EQ(frame.Size(), camera->GetPayloadSize());
    EXPECT_TRUE(frame.IsComplete());
    EXPECT_NE(frame.Timestamp(), 0u);
    const Orvix::Frame next = camera->GrabFrame(1s);
    EXPECT_GT(next.FrameId(), frame.FrameId());
    EXPECT_GE(next.Timestamp(), frame.Timestamp());
}

// Geometry changes while only a view streams: the stream pauses for the change, and the view's
// frames follow it. The host's own acquisition locks them.
TEST(Stream, LockedFeaturesChangeUnderAViewButNotUnderTheHost) {
    auto camera = SmallCamera();
    auto view = camera->OpenLiveView();
    ASSERT_TRUE(view->Next(1s));
    camera->SetPixelFormat("Mono16");
    camera->SetWidth(32);
    Orvix::Frame frame = view->Next(1s);
    for (int i = 0; i < 5 && frame && frame.Width() != 32u; ++i) {
        frame = view->Next(1s);
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.Width(), 32u);
    EXPECT_EQ(frame.PixelFormat(), "Mono16");
    EXPECT_EQ(frame.Size(), 32u * 48u * 2u);
    camera->AcquisitionStart();
    EXPECT_THROW(camera->SetWidth(16), std::logic_error);
}

TEST(Stream, ATimeoutIsTheHostsAndNamed) {
    auto camera = SmallCamera(0.05);
    camera->AcquisitionStart();
    camera->GrabFrame(1s);  // the first frame comes at once
    const auto start = Clock::now();
    EXPECT_THROW(camera->GrabFrame(150ms), Orvix::GrabTimeout);
    EXPECT_GE(Clock::now() - start, 150ms);
    EXPECT_TRUE(camera->IsOpen());
    EXPECT_TRUE(camera->IsAcquiring()) << "a slow camera is not a lost one";
}

// One frame only, in trigger mode: a refused short buffer leaves it for the next Grab.
TEST(Stream, AShortBufferKeepsTheFrame) {
    auto camera = SmallCamera();
    camera->SetTriggerMode(true);
    camera->AcquisitionStart();
    camera->TriggerSoftware();
    std::vector<std::uint8_t> small(100);
    try {
        camera->Grab(small.data(), small.size());
        FAIL() << "a short buffer was filled";
    } catch (const std::length_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(std::to_string(camera->GetPayloadSize())), std::string::npos) << what;
        EXPECT_NE(what.find("100"), std::string::npos) << what;
    }
    std::vector<std::uint8_t> whole(camera->GetPayloadSize());
    EXPECT_EQ(camera->Grab(whole.data(), whole.size()), whole.size());
    EXPECT_THROW(camera->GrabFrame(100ms), Orvix::GrabTimeout) << "there was only one frame";
}

// A frame the host holds stays whole however the camera goes on, and after the camera is gone.
TEST(Stream, FramesOutliveTheCamera) {
    Orvix::Frame kept;
    {
        auto camera = SmallCamera();
        camera->AcquisitionStart();
        kept = camera->GrabFrame(1s);
        HostFrameIds(*camera, 20);
    }
    ASSERT_TRUE(kept);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kept.Size(); ++i) {
        sum += kept.Data()[i];
    }
    EXPECT_GT(sum, 0u);
}

// Destroying the camera while other threads wait on it ends their waits at once.
TEST(Stream, TheCameraGoesFirstWhileOthersWait) {
    for (const bool hostWaits : {false, true}) {
        SCOPED_TRACE(hostWaits ? "the host waits for a frame" : "a view waits");
        auto camera = SmallCamera(0.05);
        camera->AcquisitionStart();
        camera->GrabFrame(1s);  // the first frame comes at once, the next in 20 s
        auto view = camera->OpenLiveView();
        ASSERT_TRUE(view->Next(1s));
        std::atomic<bool> ended{false};
        std::thread waiter([&] {
            if (hostWaits) {
                EXPECT_THROW(camera->GrabFrame(30s), std::logic_error);
            } else {
                EXPECT_FALSE(view->Next(30s));
            }
            ended = true;
        });
        std::this_thread::sleep_for(100ms);
        const auto start = Clock::now();
        if (hostWaits) {
            // The host's own thread may not destroy what it is waiting in; end its wait first.
            camera->AcquisitionStop();
            waiter.join();
            camera.reset();
        } else {
            camera.reset();
            waiter.join();
        }
        EXPECT_LT(Clock::now() - start, 1s);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(view->CameraGone());
        EXPECT_FALSE(view->Next(10ms));
    }
}

// A binding names one camera object: a camera made later at the same address is not the old one.
TEST(Stream, ABindingNeverOutlivesItsCamera) {
    alignas(Orvix::Camera) unsigned char storage[sizeof(Orvix::Camera)];
    auto* first = new (storage) Orvix::Camera(1);
    std::uint64_t token = 0;
    char error[256] = {};
    ASSERT_EQ(OrvixCamera_Bind(first, OrvixCameraKindCamera, &token, error, sizeof error), 0)
        << error;
    std::uint64_t view = 0;
    ASSERT_EQ(OrvixCamera_OpenView(token, &view, error, sizeof error), 0) << error;
    first->~Camera();

    auto* second = new (storage) Orvix::Camera(2);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    double value = 0;
    EXPECT_EQ(OrvixCamera_GetFeatureNumber(token, "ExposureTime", 0, &value, error, sizeof error),
              -3);
    EXPECT_NE(std::string(error).find("destroyed"), std::string::npos) << error;
    OrvixFrameInfo info{};
    EXPECT_EQ(OrvixCamera_ViewNext(view, 10, nullptr, 0, &info, error, sizeof error), -3);
    OrvixCamera_CloseView(view);

    std::uint64_t fresh = 0;
    ASSERT_EQ(OrvixCamera_Bind(second, OrvixCameraKindCamera, &fresh, error, sizeof error), 0);
    EXPECT_NE(fresh, token);
    char serial[64] = {};
    std::int32_t needed = 0;
    ASSERT_EQ(OrvixCamera_GetFeatureText(fresh, "DeviceSerialNumber", serial, sizeof serial,
                                         &needed, error, sizeof error),
              0)
        << error;
    EXPECT_EQ(std::string(serial), second->GetDeviceSerialNumber());
    OrvixCamera_Unbind(fresh);
    OrvixCamera_Unbind(token);
    second->~Camera();
}

// A feature call waits at most for another feature call, never for a frame.
TEST(Stream, FeatureCallsDoNotWaitForFrames) {
    auto camera = SmallCamera(1.0);
    camera->AcquisitionStart();
    camera->GrabFrame(2s);
    std::atomic<bool> stop{false};
    std::thread grabber([&] {
        while (!stop) {
            try {
                camera->GrabFrame(100ms);
            } catch (const Orvix::GrabTimeout&) {
            }
        }
    });
    auto slowest = Clock::duration::zero();
    for (int i = 0; i < 50; ++i) {
        const auto start = Clock::now();
        camera->GetExposureTime();
        slowest = std::max(slowest, Clock::now() - start);
        std::this_thread::sleep_for(2ms);
    }
    stop = true;
    grabber.join();
    EXPECT_LT(slowest, 200ms) << "a read waited for a frame of a 1 fps camera";
}

// Every acquisition adds to the counts, the host's and a view's alike, and they stay once the
// camera is closed; a simulated device has no transport counts.
TEST(Stream, StatisticsCountTheCompleteFramesDelivered) {
    auto camera = SmallCamera();
    const std::uint64_t payload = camera->GetPayloadSize();
    camera->AcquisitionStart();
    HostFrameIds(*camera, 10);
    camera->AcquisitionStop();
    const Orvix::StreamStatistics host = camera->GetStreamStatistics();
    EXPECT_GE(host.framesReceived, 10u);
    EXPECT_EQ(host.bytesReceived, host.framesReceived * payload);
    {
        auto view = camera->OpenLiveView();
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(view->Next(1s));
        }
    }
    camera->Close();
    const Orvix::StreamStatistics both = camera->GetStreamStatistics();
    EXPECT_GE(both.framesReceived, host.framesReceived + 5);
    EXPECT_EQ(both.bytesReceived, both.framesReceived * payload);
    EXPECT_EQ(both.framesIncomplete, 0u);
    EXPECT_EQ(both.framesDropped, 0u);
    EXPECT_EQ(both.underruns, 0u);
    EXPECT_FALSE(both.hasPacketCounts);
    EXPECT_EQ(both.packetsResent, 0u);
    EXPECT_EQ(both.packetsMissing, 0u);
}

TEST(Stream, StatisticsCountWhatTheHostLost) {
    auto camera = SmallCamera(200.0);
    camera->AcquisitionStart();
    std::this_thread::sleep_for(200ms);
    camera->AcquisitionStop();
    const Orvix::StreamStatistics statistics = camera->GetStreamStatistics();
    EXPECT_GT(statistics.framesDropped, 0u);
    EXPECT_EQ(statistics.framesDropped, camera->GetDroppedFrameCount());
    // Every frame delivered while the host acquired was queued or dropped; one may come as it
    // stops.
    EXPECT_GE(statistics.framesReceived, statistics.framesDropped + Orvix::Camera::kQueuedFrames);
}

// The entry hands over the same counts, and a destroyed camera's binding says it is gone.
TEST(Stream, TheEntryReadsTheStatistics) {
    auto camera = SmallCamera();
    camera->AcquisitionStart();
    HostFrameIds(*camera, 3);
    camera->AcquisitionStop();
    std::uint64_t token = 0;
    char error[256] = {};
    ASSERT_EQ(OrvixCamera_Bind(camera.get(), OrvixCameraKindCamera, &token, error, sizeof error), 0)
        << error;
    OrvixStreamStatistics read{};
    ASSERT_EQ(OrvixCamera_GetStreamStatistics(token, &read, error, sizeof error), 0) << error;
    const Orvix::StreamStatistics expected = camera->GetStreamStatistics();
    EXPECT_EQ(read.framesReceived, expected.framesReceived);
    EXPECT_EQ(read.bytesReceived, expected.bytesReceived);
    EXPECT_EQ(read.hasPacketCounts, 0);
    EXPECT_EQ(OrvixCamera_GetStreamStatistics(token, nullptr, error, sizeof error), -1);
    camera.reset();
    EXPECT_EQ(OrvixCamera_GetStreamStatistics(token, &read, error, sizeof error), -3);
    OrvixCamera_Unbind(token);
}

}  // namespace
