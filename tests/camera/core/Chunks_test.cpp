// Chunk data on simulated cameras: the chunks offered, enabling them, the values each frame
// carries (read where the frame arrived, the same for the host and the views), and the host's
// steady-clock time on every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "OrvixCamera.h"

namespace {

using namespace std::chrono_literals;

// The tests drive simulated cameras through a fixed order: open, enable chunks, start, grab, then
// compare what Chunk returns with the frame's own fields or with settings written earlier. Chunks
// are enabled before the start because a chunk write is refused while the host acquires. A live
// view's stream alone does not lock them. The names below stand in the order ListChunks returns
// them, and the refusal of an unknown chunk lists them in that same order, so reordering them
// breaks the first test.
const std::vector<std::string> kSimulatedChunks = {"Timestamp", "ExposureTime", "FrameID", "Gain"};

// Returns the camera open, idle and with chunks still off. At 200 frames a second a frame is due
// about every 5 ms, so the 1 s waits in the tests leave wide room on a loaded machine.
std::unique_ptr<Orvix::Camera> SmallCamera() {
    auto camera = std::make_unique<Orvix::Camera>(11);
    camera->Open();
    camera->SetWidth(64);
    camera->SetHeight(48);
    camera->SetAcquisitionFrameRate(200.0);
    return camera;
}

// Nanoseconds since the steady clock's epoch, the scale HostTimestamp is compared on. A wall clock
// could be set back during a test and would break the ordering checks.
std::uint64_t SteadyNow() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

TEST(Chunks, SimulatedCamerasOfferTheirChunksUnderTheChunkCategory) {
    Orvix::Camera closed(11);
    EXPECT_THROW(closed.ListChunks(), std::logic_error);
    for (const bool gige : {false, true}) {
        SCOPED_TRACE(gige ? "GigE" : "standard");
        std::unique_ptr<Orvix::Camera> camera =
            gige ? std::unique_ptr<Orvix::Camera>(std::make_unique<Orvix::GigECamera>(3))
                 : std::make_unique<Orvix::Camera>(3);
        camera->Open();
        EXPECT_EQ(camera->ListChunks(), kSimulatedChunks);
        std::vector<std::string> inCategory;
        // The filter keeps the order of ListFeatures, so the comparison below checks the order of
        // the three features as well as their presence.
        for (const Orvix::FeatureInfo& info : camera->ListFeatures()) {
            if (info.category == "Root/ChunkDataControl") {
                inCategory.push_back(info.name);
            }
        }
        EXPECT_EQ(inCategory,
                  (std::vector<std::string>{"ChunkModeActive", "ChunkSelector", "ChunkEnable"}));
        EXPECT_EQ(camera->GetFeatureText("ChunkModeActive"), "false");
    }
}

// The steps share one camera, so each starts from the state the last one left. Turning
// ExposureTime off leaves FrameID on and the mode stays true; turning FrameID off leaves none and
// the mode falls to false. Disabling Gain when it is already off is no error, yet it still moves
// the selector.
TEST(Chunks, ChunkModeFollowsWhetherAnyChunkIsEnabled) {
    auto camera = SmallCamera();
    struct Step {
        const char* chunk;
        bool enabled;
        bool modeAfter;
    };
    // The mode stays on while one chunk is left; the selector ends on the chunk written.
    const Step steps[] = {{"ExposureTime", true, true},  {"FrameID", true, true},
                          {"ExposureTime", false, true}, {"FrameID", false, false},
                          {"Gain", false, false},        {"Gain", true, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.chunk) + (step.enabled ? " on" : " off"));
        camera->SetChunkEnabled(step.chunk, step.enabled);
        EXPECT_EQ(camera->GetFeatureText("ChunkModeActive"), step.modeAfter ? "true" : "false");
        EXPECT_EQ(camera->GetFeatureText("ChunkSelector"), step.chunk);
        EXPECT_EQ(camera->GetFeatureText("ChunkEnable"), step.enabled ? "true" : "false");
    }
}

TEST(Chunks, FramesCarryTheValuesTheyWereMadeWith) {
    auto camera = SmallCamera();
    for (const std::string& chunk : kSimulatedChunks) {
        camera->SetChunkEnabled(chunk, true);
    }
    // Both values are written before the start, so no frame with older values can be waiting in
    // the queue for the exact comparisons in the loop.
    camera->SetExposureTime(2000.0);
    camera->SetGain(6.0);
    camera->AcquisitionStart();
    for (int i = 0; i < 5; ++i) {
        const Orvix::Frame frame = camera->GrabFrame(1s);
        ASSERT_TRUE(frame);
        // Chunk yields an optional double, so the frame's integers are cast before comparing. A
        // timestamp above 2^53 would be rounded by that cast, and comparing it uncast would not be
        // the same check.
        EXPECT_EQ(frame.Chunk("FrameID"), static_cast<double>(frame.FrameId()));
        EXPECT_EQ(frame.Chunk("Timestamp"), static_cast<double>(frame.Timestamp()));
        EXPECT_EQ(frame.Chunk("ExposureTime"), 2000.0);
        EXPECT_EQ(frame.Chunk("Gain"), 6.0);
    }
    // Exposure is no stream setting: it changes while acquiring, and the frames made after it
    // say so. Frames queued before the change still carry the old value, never after a new one.
    camera->SetExposureTime(3500.0);
    bool changed = false;
    // Up to kQueuedFrames old frames may be waiting, and the 3 extra grabs leave room for frames
    // under way when the exposure changed. The loop ends at the first frame that carries 3500.
    for (std::size_t i = 0; i < Orvix::Camera::kQueuedFrames + 3 && !changed; ++i) {
        const std::optional<double> exposure = camera->GrabFrame(1s).Chunk("ExposureTime");
        ASSERT_TRUE(exposure.has_value());
        ASSERT_TRUE(*exposure == 2000.0 || *exposure == 3500.0) << *exposure;
        changed = *exposure == 3500.0;
    }
    ASSERT_TRUE(changed) << "no frame carried the new exposure";
    // Once one frame has carried the new exposure, an old value in any of the next five would mean
    // frames came out of order.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(camera->GrabFrame(1s).Chunk("ExposureTime"), 3500.0);
    }
    camera->AcquisitionStop();
}

TEST(Chunks, TheHostsFramesAndTheViewsShareTheirValues) {
    auto camera = SmallCamera();
    camera->SetChunkEnabled("FrameID", true);
    const std::unique_ptr<Orvix::LiveView> view = camera->OpenLiveView();
    camera->AcquisitionStart();
    const Orvix::Frame hosts = camera->GrabFrame(1s);
    ASSERT_TRUE(hosts.Chunk("FrameID").has_value());
    for (int i = 0; i < 20; ++i) {
        const Orvix::Frame seen = view->Next(1s);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen.Chunk("FrameID"), static_cast<double>(seen.FrameId()));
        if (seen.FrameId() == hosts.FrameId()) {
            // Equal data pointers show that the view was handed the same buffer. A copy with equal
            // pixels and chunk values would fail here.
            EXPECT_EQ(seen.Data(), hosts.Data()) << "not the host's frame itself";
        }
    }
    camera->AcquisitionStop();
}

TEST(Chunks, AFrameHasNoValueForWhatItDoesNotCarry) {
    struct Case {
        const char* what;
        std::vector<std::string> enabled;
        const char* asked;
    };
    const Case cases[] = {
        {"a chunk left disabled", {"FrameID"}, "Gain"},
        {"a chunk enabled and disabled again", {"FrameID", "-Gain"}, "Gain"},
        {"a name the device has no chunk of", {"FrameID"}, "LineStatusAll"},
        {"a name differing in case", {"FrameID"}, "frameid"},
        {"chunk mode off", {}, "FrameID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto camera = SmallCamera();
        // A leading minus in the table means on, then off again: "-Gain" enables Gain and disables
        // it, while FrameID stays on.
        for (const std::string& chunk : c.enabled) {
            if (chunk[0] == '-') {
                camera->SetChunkEnabled(chunk.substr(1), true);
                camera->SetChunkEnabled(chunk.substr(1), false);
            } else {
                camera->SetChunkEnabled(chunk, true);
            }
        }
        camera->AcquisitionStart();
        const Orvix::Frame frame = camera->GrabFrame(1s);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame.Chunk(c.asked), std::nullopt);
        // The control for each row: FrameID is present whenever the row enabled something, so a
        // missing value for the asked name is not just a frame without chunks.
        EXPECT_EQ(frame.Chunk("FrameID").has_value(), !c.enabled.empty());
        camera->AcquisitionStop();
    }
    // A default-constructed frame was never grabbed, and it answers with no value and time 0
    // instead of throwing.
    const Orvix::Frame empty;
    EXPECT_EQ(empty.Chunk("FrameID"), std::nullopt);
    EXPECT_EQ(empty.HostTimestamp(), 0u);
}

TEST(Chunks, ALookupNeitherAllocatesNorDecodesAgain) {
    auto camera = SmallCamera();
    camera->SetChunkEnabled("FrameID", true);
    camera->SetChunkEnabled("Gain", true);
    camera->AcquisitionStart();
    const Orvix::Frame frame = camera->GrabFrame(1s);
    camera->AcquisitionStop();
    ASSERT_TRUE(frame.Chunk("FrameID").has_value());
    // Changed after the frame was made: the frame keeps what it carried.
    camera->SetGain(12.0);
    double sum = 0;
    int missing = 0;
    // Counting covers the lookups alone. The very long name matters: had Chunk built a std::string
    // from its argument, that name would need the heap, while "FrameID" could fit in the string's
    // own buffer and go uncounted.
    OrvixTest::CountAllocations(true);
    for (int i = 0; i < 1000; ++i) {
        sum += frame.Chunk("FrameID").value_or(0) + frame.Chunk("Gain").value_or(0);
        missing += frame.Chunk("ExposureTime").has_value() ? 0 : 1;
        missing +=
            frame.Chunk("a chunk name far longer than any short string buffer holds") ? 0 : 1;
    }
    EXPECT_EQ(OrvixTest::CountAllocations(false), 0);
    // Gain was 0 when the frame was made, so only the frame id adds to the sum. Reading the
    // camera's present gain of 12 would add 12000 over the 1000 rounds. Two lookups find nothing
    // in each round, which gives 2000.
    EXPECT_EQ(sum, 1000.0 * static_cast<double>(frame.FrameId()));
    EXPECT_EQ(missing, 2000);
}

TEST(Chunks, WritesRefusedAsTheCameraRefusesStreamSettings) {
    struct Case {
        const char* what;
        std::function<void(Orvix::Camera&)> arrange;
        const char* chunk;
        std::function<void(const std::string&)> expect;
    };
    // The inner lambda keeps a copy of the pointer, not of the text. That holds because the
    // callers pass string literals, which live as long as the program.
    const auto refused = [](const char* part) {
        return [part](const std::string& message) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        };
    };
    const Case cases[] = {
        {"an unknown chunk names the offered ones", [](Orvix::Camera&) {}, "Temperature",
         refused("Timestamp, ExposureTime, FrameID, Gain")},
        {"while the host acquires", [](Orvix::Camera& c) { c.AcquisitionStart(); }, "Gain",
         refused("locked while acquiring")},
        {"a camera open read-only",
         [](Orvix::Camera& c) {
             c.Close();
             c.Open(Orvix::AccessMode::ReadOnly);
         },
         "Gain", refused("read-only")},
        {"a closed camera", [](Orvix::Camera& c) { c.Close(); }, "Gain",
         refused("SetChunkEnabled")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto camera = SmallCamera();
        c.arrange(*camera);
        // std::invalid_argument derives from std::logic_error, so its handler has to come first or
        // the other would take both. Each handler also checks the chunk name: only the unknown
        // chunk is a bad argument, while the other three rows are refused for the camera's state.
        try {
            camera->SetChunkEnabled(c.chunk, true);
            ADD_FAILURE() << "not refused";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(c.chunk), "Temperature") << error.what();
            c.expect(error.what());
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(c.chunk), "Temperature") << error.what();
            c.expect(error.what());
        }
    }
}

TEST(Chunks, AChangeWhileOnlyAViewStreamsPausesIt) {
    auto camera = SmallCamera();
    const std::unique_ptr<Orvix::LiveView> view = camera->OpenLiveView();
    const Orvix::Frame before = view->Next(1s);
    ASSERT_TRUE(before);
    EXPECT_FALSE(before.Chunk("Gain").has_value());
    camera->SetChunkEnabled("Gain", true);
    // Frames made before the change may still be waiting in the view's backlog.
    bool carried = false;
    for (int i = 0; i < 20 && !carried; ++i) {
        const Orvix::Frame frame = view->Next(1s);
        ASSERT_TRUE(frame);
        // An empty optional never equals 0.0, so this turns true only when the frame carries the
        // chunk with the default gain.
        carried = frame.Chunk("Gain") == 0.0;
    }
    EXPECT_TRUE(carried);
    // The view keeps streaming, but that does not count as the host acquiring, which is why the
    // write above was accepted.
    EXPECT_FALSE(camera->IsAcquiring());
}

TEST(Frames, HostTimestampIsTheSteadyClockWhenEachFrameCame) {
    auto camera = SmallCamera();
    const std::uint64_t started = SteadyNow();
    camera->AcquisitionStart();
    // Starting from the time before AcquisitionStart makes the first frame prove it was stamped
    // after the start. Each later one must be strictly newer than the one before.
    std::uint64_t last = started;
    for (int i = 0; i < 10; ++i) {
        const Orvix::Frame frame = camera->GrabFrame(1s);
        // Read straight after the grab returns, as the upper bound: a frame cannot have come later
        // than the moment the host received it.
        const std::uint64_t grabbed = SteadyNow();
        ASSERT_TRUE(frame);
        EXPECT_GT(frame.HostTimestamp(), last) << "frame " << i;
        EXPECT_LE(frame.HostTimestamp(), grabbed) << "frame " << i;
        last = frame.HostTimestamp();
    }
    camera->AcquisitionStop();
}

}  // namespace
