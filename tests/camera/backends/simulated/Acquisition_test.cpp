// A simulated camera acquires as a device does: the frames its acquisition mode asks for, a
// frame or a burst a trigger of the selected trigger, after the trigger's delay, and automatic
// exposure, gain and white balance that follow the picture; settings files keep them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CameraLookup.h"
#include "OrvixCamera.h"
#include "Outcome.h"

namespace {

using Clock = std::chrono::steady_clock;
using OrvixTest::Attempt;
using OrvixTest::Outcome;
using namespace std::chrono_literals;

// Long enough for any frame due to come; a frame that never comes costs this once.
constexpr auto kFrameWait = 3s;
// What "no further frame" waits: many frame periods at the rates below.
constexpr auto kQuiet = 300ms;

class SimulatedAcquisition : public testing::Test {
  protected:
    void SetUp() override {
        m_camera.Open();
        // A region of the picture's middle, whose mean level is middle grey at the defaults.
        m_camera.SetWidth(320);
        m_camera.SetHeight(240);
        m_camera.SetOffsetX(480);
        m_camera.SetOffsetY(384);
        m_camera.SetAcquisitionFrameRate(200.0);
    }

    // Whether no frame comes within kQuiet.
    bool Quiet() {
        try {
            m_camera.GrabFrame(kQuiet);
        } catch (const Orvix::GrabTimeout&) {
            return true;
        }
        return false;
    }

    // Frames until none comes within kQuiet; at most `limit`.
    int FramesUntilQuiet(int limit) {
        int frames = 0;
        while (frames < limit) {
            try {
                m_camera.GrabFrame(frames == 0 ? kFrameWait : kQuiet);
            } catch (const Orvix::GrabTimeout&) {
                break;
            }
            ++frames;
        }
        return frames;
    }

    // The mean of each channel of a frame, from 0 to 1: one for mono, red, green and blue for
    // RGB8.
    static std::vector<double> Means(const Orvix::Frame& frame) {
        const std::size_t channels = frame.PixelFormat() == "RGB8" ? 3 : 1;
        std::vector<double> sum(channels, 0.0);
        for (std::size_t i = 0; i < frame.Size(); ++i) {
            sum[i % channels] += frame.Data()[i];
        }
        for (double& channel : sum) {
            channel /= 255.0 * static_cast<double>(frame.Size() / channels);
        }
        return sum;
    }

    // A frame made after everything asked so far took: from an acquisition started anew.
    Orvix::Frame FreshFrame() {
        m_camera.AcquisitionStop();
        m_camera.AcquisitionStart();
        return m_camera.GrabFrame(kFrameWait);
    }

    Orvix::Camera m_camera{4};
};

// ---- Acquisition modes -------------------------------------------------------------------------

TEST_F(SimulatedAcquisition, EachModeMakesTheFramesItAsksForAndAStartMakesThemAgain) {
    const struct {
        const char* mode;
        std::int64_t count;
        int frames;  // what an acquisition makes, up to the limit of 12 asked
    } rows[] = {
        {"MultiFrame", 5, 5},
        {"MultiFrame", 1, 1},
        {"SingleFrame", 5, 1},
        {"Continuous", 5, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + std::to_string(row.count));
        m_camera.SetAcquisitionMode(row.mode);
        m_camera.SetAcquisitionFrameCount(row.count);
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start == 0 ? "first start" : "after AcquisitionStop");
            const std::uint64_t before = m_camera.GetFrameCount();
            m_camera.AcquisitionStart();
            if (std::string(row.mode) == "SingleFrame") {
                // The host's acquisition ends with its one frame.
                m_camera.GrabFrame(kFrameWait);
                EXPECT_FALSE(m_camera.IsAcquiring());
                EXPECT_EQ(Attempt([&] { m_camera.GrabFrame(kQuiet); }).outcome,
                          Outcome::LogicError);
            } else {
                EXPECT_EQ(FramesUntilQuiet(12), row.frames);
                // The device ended its acquisition; the host's lasts until it stops it.
                EXPECT_TRUE(m_camera.IsAcquiring());
                if (row.frames < 12) {
                    EXPECT_TRUE(Quiet());
                }
            }
            EXPECT_EQ(m_camera.GetFrameCount() - before,
                      static_cast<std::uint64_t>(
                          std::string(row.mode) == "SingleFrame" ? 1 : row.frames));
            m_camera.AcquisitionStop();
            EXPECT_FALSE(m_camera.IsAcquiring());
        }
    }
}

// ---- Triggers ----------------------------------------------------------------------------------

TEST_F(SimulatedAcquisition, EachTriggerMakesAFrameOrABurst) {
    const struct {
        const char* selector;
        std::int64_t burst;
        int frames;  // a trigger's
    } rows[] = {
        {"FrameStart", 4, 1},
        {"FrameBurstStart", 1, 1},
        {"FrameBurstStart", 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.selector) + " " + std::to_string(row.burst));
        m_camera.SetAcquisitionBurstFrameCount(row.burst);
        m_camera.SetTriggerSelector(row.selector);
        m_camera.SetTriggerSource("Software");
        m_camera.SetTriggerMode(true);
        m_camera.AcquisitionStart();
        EXPECT_TRUE(Quiet()) << "a frame before any trigger";
        for (int trigger = 0; trigger < 2; ++trigger) {
            m_camera.TriggerSoftware();
            EXPECT_EQ(FramesUntilQuiet(10), row.frames) << "trigger " << trigger;
        }
        m_camera.AcquisitionStop();
        m_camera.SetTriggerMode(false);
    }
}

// Mode, source, activation and delay are each trigger's own, and a software trigger reaches the
// selected trigger alone.
TEST_F(SimulatedAcquisition, TriggerSettingsAreTheSelectedTriggers) {
    m_camera.SetTriggerSelector("FrameBurstStart");
    m_camera.SetTriggerMode(true);
    m_camera.SetTriggerSource("Software");
    m_camera.SetTriggerActivation("FallingEdge");
    m_camera.SetTriggerDelay(100.0);
    m_camera.SetTriggerSelector("FrameStart");
    EXPECT_FALSE(m_camera.GetTriggerMode());
    EXPECT_EQ(m_camera.GetTriggerActivation(), "RisingEdge");
    EXPECT_EQ(m_camera.GetTriggerDelay(), 0.0);
    m_camera.SetTriggerSource("Line1");

    // The burst trigger holds the frames; the frame trigger, selected and off, makes none.
    m_camera.AcquisitionStart();
    m_camera.TriggerSoftware();
    EXPECT_TRUE(Quiet());
    m_camera.AcquisitionStop();

    m_camera.SetTriggerSelector("FrameBurstStart");
    EXPECT_TRUE(m_camera.GetTriggerMode());
    EXPECT_EQ(m_camera.GetTriggerSource(), "Software");
    EXPECT_EQ(m_camera.GetTriggerActivation(), "FallingEdge");
    EXPECT_EQ(m_camera.GetTriggerDelay(), 100.0);
    m_camera.AcquisitionStart();
    m_camera.TriggerSoftware();
    EXPECT_EQ(FramesUntilQuiet(5), 1);
}

TEST_F(SimulatedAcquisition, AnAcquisitionStartTriggerHoldsTheFramesBack) {
    m_camera.SetTriggerSelector("AcquisitionStart");
    m_camera.SetTriggerMode(true);
    m_camera.SetTriggerSource("Software");
    m_camera.AcquisitionStart();
    EXPECT_TRUE(Quiet());
    m_camera.TriggerSoftware();
    // Free-running from the trigger on.
    EXPECT_EQ(FramesUntilQuiet(6), 6);
}

TEST_F(SimulatedAcquisition, TheTriggerDelayComesBeforeTheFrame) {
    constexpr double kDelay = 250000.0;  // microseconds
    m_camera.SetTriggerMode(true);
    m_camera.SetTriggerSource("Software");
    m_camera.SetTriggerDelay(kDelay);
    m_camera.AcquisitionStart();
    const Clock::time_point triggered = Clock::now();
    m_camera.TriggerSoftware();
    const Orvix::Frame frame = m_camera.GrabFrame(kFrameWait);
    EXPECT_GE(Clock::now() - triggered, std::chrono::microseconds(static_cast<long>(kDelay)));
    EXPECT_TRUE(frame.IsComplete());
}

// ---- Automatic controls ------------------------------------------------------------------------

// Once settles the value over a few frames, goes back to Off and leaves the settled value; the
// value is the device's meanwhile.
TEST_F(SimulatedAcquisition, OnceSettlesThenTurnsItselfOff) {
    const struct {
        const char* control;
        std::function<void(Orvix::Camera&, const std::string&)> setControl;
        std::function<std::string(const Orvix::Camera&)> getControl;
        const char* value;
        std::function<void(Orvix::Camera&)> darken;
        std::function<double(const Orvix::Camera&)> read;
        std::function<void(Orvix::Camera&)> write;
    } rows[] = {
        {"ExposureAuto", [](auto& c, const std::string& v) { c.SetExposureAuto(v); },
         [](const auto& c) { return c.GetExposureAuto(); }, "ExposureTime",
         [](auto& c) { c.SetExposureTime(2000.0); },
         [](const auto& c) { return c.GetExposureTime(); },
         [](auto& c) { c.SetExposureTime(3000.0); }},
        {"GainAuto", [](auto& c, const std::string& v) { c.SetGainAuto(v); },
         [](const auto& c) { return c.GetGainAuto(); }, "Gain",
         [](auto& c) { c.SetExposureTime(2500.0); }, [](const auto& c) { return c.GetGain(); },
         [](auto& c) { c.SetGain(1.0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        m_camera.SetExposureTime(10000.0);
        m_camera.SetGain(0.0);
        row.darken(m_camera);
        m_camera.AcquisitionStart();
        const double dark = Means(m_camera.GrabFrame(kFrameWait))[0];
        EXPECT_LT(dark, 0.3);
        const double before = row.read(m_camera);

        row.setControl(m_camera, "Once");
        const OrvixTest::Result refused = Attempt([&] { row.write(m_camera); });
        EXPECT_EQ(refused.outcome, Outcome::LogicError);
        EXPECT_NE(refused.what.find(row.control), std::string::npos) << refused.what;
        const std::vector<Orvix::FeatureInfo> tree = m_camera.ListFeatures();
        const Orvix::FeatureInfo* info = OrvixTest::FindFeature(tree, row.value);
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->locked);
        EXPECT_NE(info->lockReason.find(row.control), std::string::npos) << info->lockReason;

        int frames = 0;
        while (row.getControl(m_camera) != "Off" && frames < 60) {
            m_camera.GrabFrame(kFrameWait);
            ++frames;
        }
        EXPECT_EQ(row.getControl(m_camera), "Off");
        EXPECT_LE(frames, 40);
        const double settled = row.read(m_camera);
        EXPECT_GT(settled, before);
        const double level = Means(FreshFrame())[0];
        EXPECT_GT(level, 0.4);
        EXPECT_LT(level, 0.6);
        // Off again: the value stays where it settled, and is the host's to write.
        FramesUntilQuiet(5);
        EXPECT_EQ(row.read(m_camera), settled);
        EXPECT_EQ(Attempt([&] { row.write(m_camera); }).outcome, Outcome::Works);
        m_camera.AcquisitionStop();
    }
}

// Continuous follows the picture: what the other value changes, the control makes up for.
TEST_F(SimulatedAcquisition, ContinuousFollowsAChangeOfThePicture) {
    const struct {
        const char* label;
        std::function<void(Orvix::Camera&)> turnOn;
        std::function<void(Orvix::Camera&)> brighten;
        std::function<double(const Orvix::Camera&)> read;
    } rows[] = {
        {"ExposureAuto after a gain of 12 dB", [](auto& c) { c.SetExposureAuto("Continuous"); },
         [](auto& c) { c.SetGain(12.0); }, [](const auto& c) { return c.GetExposureTime(); }},
        {"GainAuto after four times the exposure",
         [](auto& c) {
             c.SetExposureTime(2500.0);
             c.SetGainAuto("Continuous");
         },
         [](auto& c) { c.SetExposureTime(10000.0); }, [](const auto& c) { return c.GetGain(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        m_camera.SetExposureAuto("Off");
        m_camera.SetGainAuto("Off");
        m_camera.SetExposureTime(10000.0);
        m_camera.SetGain(0.0);
        row.turnOn(m_camera);
        m_camera.AcquisitionStart();
        FramesUntilQuiet(20);
        const double before = row.read(m_camera);
        row.brighten(m_camera);
        FramesUntilQuiet(20);
        const double after = row.read(m_camera);
        // A quarter of the exposure, or 12 dB less gain, makes up for it; half way is enough.
        if (std::string(row.label).rfind("Exposure", 0) == 0) {
            EXPECT_LT(after, before / 2) << before << " -> " << after;
        } else {
            EXPECT_LT(after, before - 6.0) << before << " -> " << after;
        }
        const double level = Means(FreshFrame())[0];
        EXPECT_GT(level, 0.4);
        EXPECT_LT(level, 0.6);
        m_camera.AcquisitionStop();
    }
}

TEST_F(SimulatedAcquisition, BalanceWhiteOnceBalancesTheColours) {
    m_camera.SetPixelFormat("RGB8");
    const auto spread = [](const std::vector<double>& rgb) {
        return std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]});
    };
    m_camera.AcquisitionStart();
    EXPECT_GT(spread(Means(m_camera.GrabFrame(kFrameWait))), 0.15);
    m_camera.SetBalanceWhiteAuto("Once");
    int frames = 0;
    while (m_camera.GetBalanceWhiteAuto() != "Off" && frames < 10) {
        m_camera.GrabFrame(kFrameWait);
        ++frames;
    }
    EXPECT_EQ(m_camera.GetBalanceWhiteAuto(), "Off");
    EXPECT_LT(spread(Means(FreshFrame())), 0.05);
}

// ---- Settings files ----------------------------------------------------------------------------

// An automatic control that is on goes after the value it holds, one that is off before: lines
// in either order load, and a loaded camera has them as the file does.
TEST_F(SimulatedAcquisition, SettingsFilesLoadAutomaticControlsAroundTheirValues) {
    const struct {
        const char* label;
        const char* lines;
        const char* controlBefore;
        double gain;
        const char* control;
    } rows[] = {
        {"on, after its value", "Gain = 6\nGainAuto = Continuous\n", "Off", 6, "Continuous"},
        {"on, before its value", "GainAuto = Continuous\nGain = 6\n", "Off", 6, "Continuous"},
        {"off, after its value", "Gain = 6\nGainAuto = Off\n", "Continuous", 6, "Off"},
        {"off, before its value", "GainAuto = Off\nGain = 6\n", "Once", 6, "Off"},
    };
    const std::string path = testing::TempDir() + "orvix-automatic-controls.txt";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        m_camera.SetGainAuto("Off");
        m_camera.SetGain(0.0);
        m_camera.SetGainAuto(row.controlBefore);
        std::ofstream(path) << row.lines;
        const Orvix::SettingsReport report = m_camera.LoadSettings(path);
        for (const Orvix::SettingsIssue& issue : report.refused) {
            ADD_FAILURE() << issue.feature << ": " << issue.reason;
        }
        EXPECT_TRUE(report.Ok());
        EXPECT_EQ(m_camera.GetGain(), row.gain);
        EXPECT_EQ(m_camera.GetGainAuto(), row.control);
    }
}

TEST_F(SimulatedAcquisition, ASavedCameraWithItsTriggersAndControlsLoadsIntoAnother) {
    m_camera.SetAcquisitionMode("MultiFrame");
    m_camera.SetAcquisitionFrameCount(7);
    m_camera.SetAcquisitionBurstFrameCount(4);
    m_camera.SetTriggerSelector("FrameBurstStart");
    m_camera.SetTriggerMode(true);
    m_camera.SetTriggerActivation("FallingEdge");
    m_camera.SetTriggerDelay(1500.0);
    m_camera.SetGain(3.0);
    m_camera.SetExposureAuto("Continuous");
    m_camera.SetBalanceWhiteAuto("Continuous");
    const std::string path = testing::TempDir() + "orvix-triggers-and-controls.txt";
    const Orvix::SettingsReport saved = m_camera.SaveSettings(path);
    EXPECT_TRUE(saved.Ok());
    // The exposure is the device's while its control is on: not a setting of the file.
    EXPECT_FALSE(OrvixTest::Contains(saved.written, "ExposureTime"));

    Orvix::Camera other(5);
    other.Open();
    other.SetExposureTime(800.0);
    const Orvix::SettingsReport loaded = other.LoadSettings(path);
    for (const Orvix::SettingsIssue& issue : loaded.refused) {
        ADD_FAILURE() << issue.feature << ": " << issue.reason;
    }
    EXPECT_TRUE(loaded.Ok());
    EXPECT_EQ(other.GetAcquisitionMode(), "MultiFrame");
    EXPECT_EQ(other.GetAcquisitionFrameCount(), 7);
    EXPECT_EQ(other.GetAcquisitionBurstFrameCount(), 4);
    EXPECT_EQ(other.GetTriggerSelector(), "FrameBurstStart");
    EXPECT_TRUE(other.GetTriggerMode());
    EXPECT_EQ(other.GetTriggerActivation(), "FallingEdge");
    EXPECT_EQ(other.GetTriggerDelay(), 1500.0);
    EXPECT_EQ(other.GetGain(), 3.0);
    EXPECT_EQ(other.GetExposureAuto(), "Continuous");
    EXPECT_EQ(other.GetBalanceWhiteAuto(), "Continuous");
    // The frame trigger kept its own settings.
    other.SetTriggerSelector("FrameStart");
    EXPECT_FALSE(other.GetTriggerMode());
}

}  // namespace
