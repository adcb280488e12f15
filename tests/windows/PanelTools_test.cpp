// The control window as an instrument, driven as a person drives it: the toolbar above the
// image, the acquisition and trigger group, auto modes by the device's features, numbers the
// camera clamps, the region drawn on the image, the wheel over the image, the histogram's own
// strip, the Features page's folding tree, and no text cut at the default size or larger.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "DialogTesting.h"
#include "FakeCameraProcess.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "OrvixRecording.h"
#include "WindowTesting.h"

namespace {

using namespace OrvixWindowTest;
using Clock = std::chrono::steady_clock;

class PanelTools : public WindowTest {
  protected:
    // Aravis's own fake camera in a child process, found by its serial.
    std::unique_ptr<Orvix::Camera> AravisFake(const char* address, const char* serial) {
        m_fake = OrvixTest::FakeCameraProcess(ORVIX_CAMERA_HELPER, address, serial);
        EXPECT_TRUE(m_fake.Started());
        for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
            if (info.serial == serial) {
                m_mac = info.macAddress;
                return Orvix::CreateCamera(info.guid);
            }
        }
        ADD_FAILURE() << "no fake " << serial;
        return nullptr;
    }

    // The MAC address discovery reported for the last fake.
    std::string m_mac;

  private:
    OrvixTest::FakeCameraProcess m_fake;
};

bool Eventually(const std::function<bool()>& done,
                Clock::duration limit = std::chrono::seconds(10)) {
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        try {
            if (done()) {
                return true;
            }
        } catch (const std::runtime_error&) {
            // Not drawn yet.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Shown, with the camera's settings read once.
void ShowRead(Orvix::CameraControlDlg& dialog, Orvix::CameraBase* camera,
              const std::string& title) {
    ShowConnected(dialog, camera, title);
    ASSERT_TRUE(Eventually([&] {
        const std::string kind = OrvixProbe::ControlText(title, "kind");
        return Has(kind, ":") && !Has(kind, "Reading");
    }));
    OrvixProbe::SettleWindows();
}

// The pointer over a point of a control, in the control's own pixels.
std::string Over(const std::string& title, const std::string& control, int x, int y) {
    const OrvixProbe::Rect r = OrvixProbe::ControlBounds(title, control);
    return std::to_string(r.x + x) + " " + std::to_string(r.y + y);
}

// Every label, button and check box shows its whole text, on both pages, at the default size
// and larger; the image and the details line grow with the window and stay inside it.
TEST_F(PanelTools, NoTextIsCutAtTheDefaultSizeOrLarger) {
    auto fake = AravisFake("127.0.0.21", "ORVX-CUT");
    ASSERT_NE(fake, nullptr);
    fake->Open();
    Orvix::GigECamera simulated(3);
    simulated.Open();
    struct Case {
        Orvix::CameraBase* camera;
        const char* name;
    };
    const Case cameras[] = {{fake.get(), "fake"}, {&simulated, "simulated"}};
    struct Size {
        int width, height;
    };
    constexpr Size kSizes[] = {{1000, 700}, {1400, 900}};
    for (const Case& c : cameras) {
        Orvix::CameraControlDlg dialog;
        const std::string title = std::string("Uncut ") + c.name;
        ShowRead(dialog, c.camera, title);
        int imageWidth = 0;
        for (const Size& size : kSizes) {
            SCOPED_TRACE(title + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            dialog.SetPlacement(0, 0, size.width, size.height);
            OrvixProbe::SettleWindows();
            const auto window = OrvixProbe::WaitForWindow(title);
            EXPECT_EQ(OrvixProbe::ClippedText(title), "");
            // Larger, the image takes the room; everything stays in the window.
            const auto image = OrvixProbe::ControlBounds(title, "image");
            EXPECT_GT(image.width, imageWidth);
            imageWidth = image.width;
            for (const char* control : {"details", "status", "close", "imageTools", "pages"}) {
                const auto r = OrvixProbe::ControlBounds(title, control);
                EXPECT_LE(r.y + r.height, window.client.y + window.client.height) << control;
                EXPECT_LE(r.x + r.width, window.client.x + window.client.width) << control;
            }
            // The identifier whole, to select and copy.
            EXPECT_EQ(OrvixProbe::ControlText(title, "guid").size(), 36u);
            OrvixProbe::ActOnWindow(title, "pages", "set", "featuresPage");
            ASSERT_TRUE(
                Eventually([&] { return OrvixProbe::ControlText(title, "featureCount") != ""; }));
            OrvixProbe::ActOnWindow(title, "featureVisibility", "set", "Guru");
            EXPECT_EQ(OrvixProbe::ClippedText(title), "");
            // The list fills the page down to the details: no empty band.
            const auto list = OrvixProbe::ControlBounds(title, "featureList");
            const auto details = OrvixProbe::ControlBounds(title, "featureDetails");
            EXPECT_LE(details.y - (list.y + list.height), 8);
            OrvixProbe::ActOnWindow(title, "featureVisibility", "set", "Beginner");
            OrvixProbe::ActOnWindow(title, "pages", "set", "quickPage");
        }
        dialog.Hide();
    }
}

// The acquisition and trigger group comes first and whole; the auto modes and the trigger's
// rows show where the device has them, and a camera without some (Aravis's fake) names what
// it lacks instead. A value an auto mode sets is read-only while it runs and follows the
// camera; Once ends by itself and gives the value back.
TEST_F(PanelTools, AutoAndTriggerRowsFollowTheDevice) {
    auto fake = AravisFake("127.0.0.22", "ORVX-AUTO");
    ASSERT_NE(fake, nullptr);
    fake->Open();
    {
        const char* title = "Auto fake";
        Orvix::CameraControlDlg dialog;
        ShowRead(dialog, fake.get(), title);
        ASSERT_TRUE(Eventually([&] { return OrvixProbe::ControlVisible(title, "gainAuto"); }));
        for (const char* control : {"triggerSelector", "triggerActivation", "triggerMode",
                                    "triggerSource", "acquisitionMode", "frameRate"}) {
            EXPECT_TRUE(OrvixProbe::ControlVisible(title, control)) << control;
            // In view without scrolling.
            const auto r = OrvixProbe::ControlBounds(title, control);
            const auto page = OrvixProbe::ControlBounds(title, "settings");
            EXPECT_LE(r.y + r.height, page.y + page.height) << control;
        }
        for (const char* control :
             {"exposureAuto", "balanceWhiteAuto", "frameCount", "burstCount", "triggerDelay"}) {
            EXPECT_FALSE(OrvixProbe::ControlVisible(title, control)) << control;
        }
        const std::string lacking = OrvixProbe::ControlText(title, "acquisitionLacking");
        for (const char* feature :
             {"AcquisitionFrameCount", "AcquisitionBurstFrameCount", "TriggerDelay"}) {
            EXPECT_TRUE(Has(lacking, feature)) << lacking;
        }
        EXPECT_TRUE(Has(OrvixProbe::ControlText(title, "exposureGainLacking"), "BalanceWhiteAuto"));
        ExpectShowsWindow(Screenshot("control-dialog-toolbar"),
                          OrvixProbe::WaitForWindow(title).client, 64);

        OrvixProbe::ActOnWindow(title, "triggerSelector", "set", "AcquisitionStart");
        EXPECT_EQ(fake->GetFeatureText("TriggerSelector"), "AcquisitionStart");
        OrvixProbe::ActOnWindow(title, "triggerSelector", "set", "FrameStart");

        OrvixProbe::ActOnWindow(title, "gain", "set", "3");
        EXPECT_EQ(fake->GetFeatureText("GainRaw"), "3");
        EXPECT_EQ(OrvixProbe::ControlText(title, "gain"), "3") << "raw steps are whole";
        OrvixProbe::ActOnWindow(title, "gainAuto", "set", "Continuous");
        EXPECT_EQ(fake->GetFeatureText("GainAuto"), "Continuous");
        OrvixProbe::ActOnWindow(title, "gain", "set", "7");
        EXPECT_EQ(fake->GetFeatureText("GainRaw"), "3") << "the auto mode sets it";
        fake->SetFeatureText("GainRaw", "5");
        EXPECT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "gain") == "5"; }))
            << "read again while the auto mode runs";
        OrvixProbe::ActOnWindow(title, "gainAuto", "set", "Off");
        OrvixProbe::ActOnWindow(title, "gain", "set", "7");
        EXPECT_EQ(fake->GetFeatureText("GainRaw"), "7");

        // The device has no MAC address feature: discovery's is shown.
        ASSERT_FALSE(m_mac.empty());
        EXPECT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "mac") == m_mac; }))
            << OrvixProbe::ControlText(title, "mac");
        EXPECT_TRUE(OrvixProbe::ControlEnabled(title, "mac"));
        dialog.Hide();
    }
    Orvix::Camera simulated(4);
    simulated.Open();
    const char* title = "Auto simulated";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, &simulated, title);
    for (const char* control : {"gainAuto", "exposureAuto", "balanceWhiteAuto", "triggerSelector",
                                "triggerActivation", "triggerDelay", "frameCount", "burstCount"}) {
        EXPECT_TRUE(OrvixProbe::ControlVisible(title, control)) << control;
    }
    EXPECT_EQ(OrvixProbe::ControlText(title, "acquisitionLacking"), "");
    EXPECT_EQ(OrvixProbe::ControlText(title, "exposureGainLacking"), "");

    // Far too dark, so that the auto modes have work to do.
    OrvixProbe::ActOnWindow(title, "exposure", "set", "100");
    ASSERT_EQ(simulated.GetExposureTime(), 100);
    const auto shows = [&](double value) {
        return std::abs(std::stod(OrvixProbe::ControlText(title, "exposure")) - value) < 1;
    };
    OrvixProbe::ActOnWindow(title, "exposureAuto", "set", "Continuous");
    EXPECT_EQ(simulated.GetExposureAuto(), "Continuous");
    EXPECT_TRUE(Eventually([&] {
        const double now = simulated.GetExposureTime();
        return now > 1000 && shows(now);
    })) << OrvixProbe::ControlText(title, "exposure");
    const double set = simulated.GetExposureTime();
    OrvixProbe::ActOnWindow(title, "exposure", "set", "200");
    EXPECT_NE(simulated.GetExposureTime(), 200) << "the auto mode sets it";
    // Read-only: not even tried, so the camera's refusal never reaches the status line.
    EXPECT_FALSE(Has(OrvixProbe::ControlText(title, "status"), "cannot be written"))
        << OrvixProbe::ControlText(title, "status");

    OrvixProbe::ActOnWindow(title, "exposureAuto", "set", "Off");
    OrvixProbe::ActOnWindow(title, "exposure", "set", "100");
    ASSERT_EQ(simulated.GetExposureTime(), 100);
    OrvixProbe::ActOnWindow(title, "exposureAuto", "set", "Once");
    EXPECT_TRUE(Eventually([&] {
        return simulated.GetExposureAuto() == "Off" &&
               OrvixProbe::ControlText(title, "exposureAuto") == "Off";
    })) << simulated.GetExposureAuto();
    EXPECT_GT(simulated.GetExposureTime(), 1000) << "Once brought it up";
    EXPECT_NEAR(simulated.GetExposureTime(), set, set / 4) << "where Continuous went";
    OrvixProbe::ActOnWindow(title, "exposure", "set", "2500");
    EXPECT_EQ(simulated.GetExposureTime(), 2500) << "writable again";
    dialog.Hide();
}

// Chunks turned on through the Features page: the shown frame's values go beside the frame
// counts and follow the frames; none enabled, the line hides.
TEST_F(PanelTools, TheShownFramesChunksBesideItsCounts) {
    Orvix::Camera simulated(5);
    simulated.Open();
    const char* title = "Chunks";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, &simulated, title);
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "chunks"));

    OrvixProbe::ActOnWindow(title, "pages", "set", "featuresPage");
    OrvixProbe::ActOnWindow(title, "featureVisibility", "set", "Guru");
    ASSERT_TRUE(Eventually([&] {
        return OrvixProbe::ControlEnabled(title, "feature.ChunkEnable") &&
               OrvixProbe::ControlEnabled(title, "feature.ChunkSelector");
    }));
    OrvixProbe::ActOnWindow(title, "feature.ChunkSelector", "set", "FrameID");
    OrvixProbe::ActOnWindow(title, "feature.ChunkEnable", "set", "1");
    OrvixProbe::ActOnWindow(title, "feature.ChunkModeActive", "set", "1");
    EXPECT_EQ(simulated.GetFeatureText("ChunkModeActive"), "true");
    OrvixProbe::ActOnWindow(title, "pages", "set", "quickPage");

    // "Chunks   FrameID 42": the value read from the line.
    const auto frameId = [&]() -> long long {
        const std::string text = OrvixProbe::ControlText(title, "chunks");
        const std::size_t at = text.find("FrameID ");
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + 8));
    };
    ASSERT_TRUE(Eventually([&] { return frameId() > 0; }))
        << OrvixProbe::ControlText(title, "chunks");
    EXPECT_TRUE(OrvixProbe::ControlVisible(title, "chunks"));
    EXPECT_FALSE(Has(OrvixProbe::ControlText(title, "chunks"), "ExposureTime"))
        << "only what the frames carry";
    const long long first = frameId();
    EXPECT_TRUE(Eventually([&] { return frameId() > first; })) << "follows the frames";

    OrvixProbe::ActOnWindow(title, "pages", "set", "featuresPage");
    OrvixProbe::ActOnWindow(title, "feature.ChunkEnable", "set", "0");
    OrvixProbe::ActOnWindow(title, "pages", "set", "quickPage");
    EXPECT_TRUE(Eventually([&] { return !OrvixProbe::ControlVisible(title, "chunks"); }))
        << OrvixProbe::ControlText(title, "chunks");
    dialog.Hide();
}

// Record on the panel: a recording of the camera into the directory typed beside the button,
// its counts while it runs, its report once stopped, and the directory a recording the camera
// library reads back whole. The live image keeps its frames meanwhile.
TEST_F(PanelTools, RecordWritesARecordingAndReportsIt) {
    std::string base = testing::TempDir() + "orvix-record-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    const std::string directory = base + "/take";
    Orvix::Camera simulated(6);
    simulated.Open();
    const char* title = "Record";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, &simulated, title);
    EXPECT_TRUE(Has(OrvixProbe::ControlText(title, "recordPath"), "-20"))
        << "the serial and the time offered";

    OrvixProbe::ActOnWindow(title, "recordPath", "set", directory);
    ClickOn(OrvixProbe::ControlBounds(title, "record"));
    const auto written = [&]() -> long long {
        const std::string text = OrvixProbe::ControlText(title, "recordState");
        const std::size_t at = text.find(": ");
        return at == std::string::npos || !Has(text, "frames") ? -1
                                                               : std::stoll(text.substr(at + 2));
    };
    ASSERT_TRUE(Eventually([&] {
        return Has(OrvixProbe::ControlText(title, "recordState"), "Recording:") && written() >= 3;
    })) << OrvixProbe::ControlText(title, "recordState");
    EXPECT_EQ(OrvixProbe::ControlText(title, "record"), "Stop rec.");
    const std::string shown = OrvixProbe::ControlText(title, "frames");
    ExpectShowsWindow(Screenshot("control-dialog-recording"),
                      OrvixProbe::WaitForWindow(title).client, 64);

    ClickOn(OrvixProbe::ControlBounds(title, "record"));
    ASSERT_TRUE(Eventually(
        [&] { return Has(OrvixProbe::ControlText(title, "recordState"), "Recorded:"); }));
    const std::string report = OrvixProbe::ControlText(title, "recordState");
    EXPECT_TRUE(Has(report, "stopped")) << report;
    EXPECT_TRUE(Has(report, " 0 dropped")) << report;
    EXPECT_EQ(OrvixProbe::ControlText(title, "record"), "Record");
    EXPECT_NE(OrvixProbe::ControlText(title, "recordPath"), directory) << "a new one offered";
    EXPECT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "frames") != shown; }))
        << "the live image went on";

    const long long frames = written();
    ASSERT_GE(frames, 3);
    const Orvix::Recording recording = Orvix::OpenRecording(directory);
    ASSERT_EQ(recording.Count(), static_cast<std::size_t>(frames)) << report;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < recording.Count(); ++i) {
        const Orvix::Frame frame = recording.Read(i);
        EXPECT_EQ(frame.Width(), simulated.GetWidth());
        bytes += frame.Size();
        if (i > 0) {
            EXPECT_GT(recording.Entry(i).frameId, recording.Entry(i - 1).frameId);
        }
    }
    EXPECT_GT(bytes, 0u);
    dialog.Hide();
    std::filesystem::remove_all(base);
}

// "x 12  y 34   L 200  (8 bits)" under a point of the image: the frame pixel and its value.
struct Reading {
    int x = -1, y = -1;
    unsigned value = 0;
};
Reading ReadAt(const std::string& title, int x, int y) {
    OrvixProbe::ActOnWindow(title, "image", "point", std::to_string(x) + " " + std::to_string(y));
    Reading r;
    std::sscanf(OrvixProbe::ControlText(title, "pixelValue").c_str(), "x %d  y %d   L %u", &r.x,
                &r.y, &r.value);
    return r;
}

// The number after `name ` in a line of "name value" pairs; NaN when it is not there.
double ValueAfter(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(" " + name + " ");
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + name.size() + 2));
}

// Open on the panel plays a recording back in the live image: the frame's index, id, timestamps,
// format and chunk values as the recording has them, its pixels on the screen, steps both ways,
// playing to the last frame, and Live back to the camera. A directory without a recording is
// refused with its name, and the live image goes on.
TEST_F(PanelTools, PlaybackShowsTheRecordedFramesInTheLiveImage) {
    std::string base = testing::TempDir() + "orvix-playback-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    const std::string directory = base + "/take";
    Orvix::Camera simulated(9);
    simulated.Open();
    simulated.SetPixelFormat("Mono8");
    simulated.SetAcquisitionFrameRate(20);
    simulated.SetChunkEnabled("FrameID", true);
    simulated.SetChunkEnabled("ExposureTime", true);
    {
        Orvix::RecordingOptions options;
        options.frameLimit = 5;
        auto recorder = Orvix::StartRecording(simulated, directory, options);
        ASSERT_TRUE(recorder->Wait(std::chrono::seconds(20)));
        ASSERT_EQ(recorder->Stop().framesWritten, 5u);
    }
    const Orvix::Recording recording = Orvix::OpenRecording(directory);
    ASSERT_EQ(recording.Count(), 5u);
    const char* title = "Playback";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, &simulated, title);
    ASSERT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "state") == "Live"; }));

    const std::string nowhere = base + "/nothing-here";
    OrvixProbe::ActOnWindow(title, "recordPath", "set", nowhere);
    OrvixProbe::ActOnWindow(title, "openRecording", "click");
    const std::string refused = OrvixProbe::ControlText(title, "status");
    EXPECT_TRUE(Has(refused, "Recording not opened") && Has(refused, nowhere)) << refused;
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "playbackBar"));
    EXPECT_EQ(OrvixProbe::ControlText(title, "state"), "Live");
    const std::string counted = OrvixProbe::ControlText(title, "frames");
    EXPECT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "frames") != counted; }))
        << "the live image went on";

    OrvixProbe::ActOnWindow(title, "recordPath", "set", directory);
    OrvixProbe::ActOnWindow(title, "openRecording", "click");
    ASSERT_TRUE(OrvixProbe::ControlVisible(title, "playbackBar"));
    EXPECT_TRUE(Eventually([&] {
        return Has(OrvixProbe::ControlText(title, "state"), "Recording shown: take");
    })) << OrvixProbe::ControlText(title, "state");
    EXPECT_FALSE(OrvixProbe::ControlEnabled(title, "start"));
    EXPECT_FALSE(OrvixProbe::ControlEnabled(title, "stop"));

    // The shown frame's line says what the recording holds of frame i.
    const auto expectLine = [&](std::size_t i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const std::string line = OrvixProbe::ControlText(title, "playbackInfo");
        const Orvix::Frame frame = recording.Read(i);
        const Orvix::RecordedFrame& entry = recording.Entry(i);
        EXPECT_EQ(line.rfind("Frame " + std::to_string(i + 1) + " of 5 ", 0), 0u) << line;
        EXPECT_TRUE(Has(line, " ID " + std::to_string(frame.FrameId()) + " ")) << line;
        EXPECT_TRUE(Has(line, " device " + std::to_string(frame.Timestamp()) + " ns")) << line;
        EXPECT_TRUE(Has(line, " host " + std::to_string(entry.hostTimestamp) + " ns")) << line;
        EXPECT_TRUE(Has(
            line, " Mono8 " + std::to_string(frame.Width()) + "x" + std::to_string(frame.Height())))
            << line;
        ASSERT_EQ(entry.chunks.size(), 2u);
        for (const auto& [name, value] : entry.chunks) {
            EXPECT_EQ(ValueAfter(line, name), value) << name << " in " << line;
        }
    };
    expectLine(0);
    EXPECT_FALSE(OrvixProbe::ControlEnabled(title, "playbackPrevious"));
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "chunks")) << "the live frame's are not shown";

    // A point of the picture where frames 0 and 1 differ (the moving square), found through
    // the readout of two points, which gives the picture's scale and place.
    const auto image = OrvixProbe::ControlBounds(title, "image");
    const int ax = image.width / 4, ay = image.height / 4;
    const int bx = image.width * 3 / 4, by = image.height * 3 / 4;
    const Reading a = ReadAt(title, ax, ay), b = ReadAt(title, bx, by);
    ASSERT_GE(a.x, 0);
    ASSERT_GT(b.x, a.x);
    const Orvix::Frame first = recording.Read(0), second = recording.Read(1);
    const int width = static_cast<int>(first.Width()), height = static_cast<int>(first.Height());
    const auto differs = [&](int x, int y) {
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const std::size_t at = static_cast<std::size_t>((y + dy) * width + x + dx);
                if (first.Data()[at] == second.Data()[at]) {
                    return false;
                }
            }
        }
        return true;
    };
    int fx = -1, fy = -1;
    for (int y = 8; y < height - 8 && fx < 0; y += 2) {
        for (int x = 8; x < width - 8 && fx < 0; ++x) {
            if (differs(x, y)) {
                fx = x;
                fy = y;
            }
        }
    }
    ASSERT_GE(fx, 0) << "the recorded frames are all alike";
    const int sx = ax + (fx - a.x) * (bx - ax) / (b.x - a.x);
    const int sy = ay + (fy - a.y) * (by - ay) / (b.y - a.y);
    const auto expectPixel = [&](std::size_t i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Reading r = ReadAt(title, sx, sy);
        const Orvix::Frame frame = recording.Read(i);
        if (r.x < 0) {
            ADD_FAILURE() << "no reading: " << OrvixProbe::ControlText(title, "pixelValue");
            return r;
        }
        EXPECT_LE(std::abs(r.x - fx), 4);
        EXPECT_LE(std::abs(r.y - fy), 4);
        EXPECT_EQ(r.value, frame.Data()[r.y * width + r.x]);
        return r;
    };
    const Reading shown0 = expectPixel(0);
    // On the screen too: Mono8 as grey of its own value.
    const auto screen = [&](const std::filesystem::path& shot) {
        const std::string at =
            "p{" + std::to_string(image.x + sx) + "," + std::to_string(image.y + sy) + "}";
        return Format(shot, "%[fx:int(255*" + at + ".r+0.5)] %[fx:int(255*" + at +
                                ".g+0.5)] %[fx:int(255*" + at + ".b+0.5)]");
    };
    const std::string grey0 = std::to_string(shown0.value);
    EXPECT_EQ(screen(Screenshot("playback-frame-0")), grey0 + " " + grey0 + " " + grey0);

    OrvixProbe::ActOnWindow(title, "playbackNext", "click");
    expectLine(1);
    const Reading shown1 = expectPixel(1);
    EXPECT_NE(shown1.value, shown0.value) << "the next frame's pixel";
    EXPECT_TRUE(OrvixProbe::ControlEnabled(title, "playbackPrevious"));
    OrvixProbe::ActOnWindow(title, "playbackNext", "click");
    expectLine(2);
    EXPECT_EQ(OrvixProbe::ClippedText(title), "");
    const auto shot = Screenshot("control-dialog-playback");
    ExpectShowsWindow(shot, OrvixProbe::WaitForWindow(title).client, 64);
    OrvixProbe::ActOnWindow(title, "playbackPrevious", "click");
    OrvixProbe::ActOnWindow(title, "playbackPrevious", "click");
    expectLine(0);
    expectPixel(0);

    // Played at the recorded rate, it stops at the last frame.
    OrvixProbe::ActOnWindow(title, "playbackPlay", "click");
    EXPECT_TRUE(Eventually([&] {
        return Has(OrvixProbe::ControlText(title, "playbackInfo"), "Frame 5 of 5 ") &&
               OrvixProbe::ControlText(title, "playbackPlay") == "Play";
    })) << OrvixProbe::ControlText(title, "playbackInfo");
    expectLine(4);
    expectPixel(4);
    EXPECT_FALSE(OrvixProbe::ControlEnabled(title, "playbackNext"));
    // Played again from the first, and paused on the way.
    OrvixProbe::ActOnWindow(title, "playbackPlay", "click");
    EXPECT_FALSE(Has(OrvixProbe::ControlText(title, "playbackInfo"), "Frame 5 of 5 "));
    OrvixProbe::ActOnWindow(title, "playbackPlay", "click");
    EXPECT_EQ(OrvixProbe::ControlText(title, "playbackPlay"), "Play");

    OrvixProbe::ActOnWindow(title, "playbackLive", "click");
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "playbackBar"));
    EXPECT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "state") == "Live"; }))
        << OrvixProbe::ControlText(title, "state");
    const std::string live = OrvixProbe::ControlText(title, "frames");
    EXPECT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "frames") != live; }))
        << "the live image resumed";
    dialog.Hide();
    std::filesystem::remove_all(base);
}

// What the person asks for and what the camera took, when they differ: typed into the quick
// page, set through the Features page, or beyond the interface's own limit.
TEST_F(PanelTools, AClampedValueSaysWhatWasAskedAndWhatTheCameraTook) {
    auto fake = AravisFake("127.0.0.23", "ORVX-CLAMP");
    ASSERT_NE(fake, nullptr);
    fake->Open();
    const char* title = "Clamped";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, fake.get(), title);

    // Typed as a person types it, then Tab.
    OrvixProbe::ActOnWindow(title, "exposure", "show");
    ClickOn(OrvixProbe::ControlBounds(title, "exposure"));
    Xdo("key ctrl+a type 99999999");
    Xdo("key Tab");
    EXPECT_EQ(OrvixProbe::ControlText(title, "status"),
              "Exposure time: asked 99999999, the camera took 10000000");
    EXPECT_DOUBLE_EQ(fake->GetExposureTime(), 10000000);

    struct Case {
        const char* control;
        const char* asked;
        std::function<std::string()> took;
        const char* caption;
    };
    const Case kCases[] = {
        {"frameRate", "2000",
         [&] { return std::to_string(static_cast<long>(fake->GetAcquisitionFrameRate())); },
         "Frame rate"},
        {"gain", "99", [&] { return fake->GetFeatureText("GainRaw"); }, "Gain"},
        {"width", "100000", [&] { return std::to_string(fake->GetWidth()); }, "Width"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.control);
        OrvixProbe::ActOnWindow(title, c.control, "set", c.asked);
        EXPECT_EQ(OrvixProbe::ControlText(title, "status"),
                  std::string(c.caption) + ": asked " + c.asked + ", the camera took " + c.took());
    }

    // The Features page says it the same way, by the feature's display name.
    OrvixProbe::ActOnWindow(title, "pages", "set", "featuresPage");
    ASSERT_TRUE(Eventually(
        [&] { return OrvixProbe::ControlText(title, "feature.ExposureTimeAbs") != ""; }));
    OrvixProbe::ActOnWindow(title, "feature.ExposureTimeAbs", "set", "5");
    EXPECT_TRUE(Eventually([&] {
        return OrvixProbe::ControlText(title, "featureStatus") ==
               "Exposure Time Abs: asked 5, the camera took 10";
    })) << OrvixProbe::ControlText(title, "featureStatus");
    dialog.Hide();
}

// A region dragged on the image becomes the device's, snapped to its increments and within the
// sensor; while the host acquires it is refused with the reason and the device keeps its own.
TEST_F(PanelTools, ARegionDrawnOnTheImage) {
    Orvix::Camera camera(6);
    camera.Open();
    const char* title = "Region";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, &camera, title);
    ASSERT_TRUE(Eventually([&] { return OrvixProbe::ControlEnabled(title, "width"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long sensorWidth = camera.GetWidth();
    long step = 1;
    for (const Orvix::FeatureInfo& f : camera.ListFeatures()) {
        if (f.name == "Width" && f.increment > 0) {
            step = static_cast<long>(f.increment);
        }
    }
    const auto image = OrvixProbe::ControlBounds(title, "image");
    // Frame pixels under the corners the drag will use.
    auto frameAt = [&](int x, int y) {
        OrvixProbe::ActOnWindow(title, "image", "point",
                                std::to_string(x) + " " + std::to_string(y));
        int fx = -1, fy = -1;
        std::sscanf(OrvixProbe::ControlText(title, "pixelValue").c_str(), "x %d  y %d", &fx, &fy);
        return std::pair<int, int>(fx, fy);
    };
    const int x0 = image.width / 4, y0 = image.height / 4, x1 = image.width * 3 / 4 - 7,
              y1 = image.height * 3 / 4 - 5;
    const auto a = frameAt(x0, y0);
    const auto b = frameAt(x1, y1);
    ASSERT_GE(a.first, 0);

    OrvixProbe::ActOnWindow(title, "drawRegion", "set", "1");
    Xdo("mousemove " + Over(title, "image", x0, y0) + " mousedown 1");
    Xdo("mousemove " + Over(title, "image", (x0 + x1) / 2, (y0 + y1) / 2));
    Xdo("mousemove " + Over(title, "image", x1, y1));
    ExpectShowsWindow(Screenshot("control-dialog-region"), OrvixProbe::WaitForWindow(title).client,
                      64);
    Xdo("mouseup 1");
    ASSERT_TRUE(Eventually([&] { return camera.GetWidth() != sensorWidth; }))
        << OrvixProbe::ControlText(title, "status");
    const long width = camera.GetWidth(), offsetX = camera.GetOffsetX();
    EXPECT_EQ(width % step, 0) << width;
    EXPECT_LE(width, b.first - a.first + 1);
    EXPECT_GT(width, b.first - a.first + 1 - step);
    EXPECT_LE(offsetX, a.first);
    EXPECT_LE(offsetX + width, sensorWidth);
    EXPECT_TRUE(
        Has(OrvixProbe::ControlText(title, "status"), "Region " + std::to_string(width) + "x"));
    // The numbers follow.
    EXPECT_TRUE(Eventually(
        [&] { return OrvixProbe::ControlText(title, "width") == std::to_string(width); }));
    EXPECT_EQ(OrvixProbe::ControlText(title, "offsetX"), std::to_string(offsetX));

    camera.AcquisitionStart();
    ASSERT_TRUE(Eventually([&] { return !OrvixProbe::ControlEnabled(title, "width"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Xdo("mousemove " + Over(title, "image", 20, 20) + " mousedown 1");
    Xdo("mousemove " + Over(title, "image", image.width / 2, image.height / 2) + " mouseup 1");
    EXPECT_TRUE(Has(OrvixProbe::ControlText(title, "status"), "locked while acquiring"))
        << OrvixProbe::ControlText(title, "status");
    EXPECT_EQ(camera.GetWidth(), width);
    camera.AcquisitionStop();
    dialog.Hide();
}

// The wheel over the image zooms at once, though another control has the focus; the toolbar
// shows the factor. The histogram has a strip of its own under the picture, with its axes.
TEST_F(PanelTools, TheWheelZoomsWithoutAClickAndTheHistogramHasItsStrip) {
    Orvix::Camera camera(7);
    camera.Open();
    const char* title = "Wheel";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, &camera, title);
    ASSERT_TRUE(
        Eventually([&] { return Has(OrvixProbe::ControlText(title, "zoomFactor"), "Fit "); }));
    const std::string fitted = OrvixProbe::ControlText(title, "zoomFactor");
    const int fitPercent = std::stoi(fitted.substr(4));
    ClickOn(OrvixProbe::ControlBounds(title, "exposure"));
    const std::string exposure = OrvixProbe::ControlText(title, "exposure");
    const auto image = OrvixProbe::ControlBounds(title, "image");
    Xdo("mousemove " + Over(title, "image", image.width / 2, image.height / 2) + " click 4");
    Xdo("click 4");
    EXPECT_TRUE(
        Eventually([&] { return !Has(OrvixProbe::ControlText(title, "zoomFactor"), "Fit"); }));
    const std::string zoomed = OrvixProbe::ControlText(title, "zoomFactor");
    EXPECT_GT(std::stoi(zoomed), fitPercent) << zoomed;
    EXPECT_EQ(OrvixProbe::ControlText(title, "exposure"), exposure)
        << "the focused field kept its value";
    OrvixProbe::ActOnWindow(title, "actualSize", "click");
    EXPECT_EQ(OrvixProbe::ControlText(title, "zoomFactor"), "100%");
    OrvixProbe::ActOnWindow(title, "fit", "click");

    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "histogramStrip"));
    OrvixProbe::ActOnWindow(title, "histogramShown", "set", "1");
    ASSERT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "clippedCounts") != ""; }));
    const auto strip = OrvixProbe::ControlBounds(title, "histogram");
    const auto shown = OrvixProbe::ControlBounds(title, "image");
    EXPECT_LE(shown.y + shown.height, strip.y) << "the histogram is under the picture, not over it";
    EXPECT_LT(shown.height, image.height);
    const auto shot = Screenshot("control-dialog-histogram");
    ExpectShowsWindow(shot, OrvixProbe::WaitForWindow(title).client, 64);
    auto part = shot;
    part.replace_filename("control-dialog-histogram-strip.png");
    Shell("convert '" + shot.string() + "' " + Crop(strip) + " '" + part.string() + "'");
    EXPECT_GT(std::stod(Format(part, "%[fx:standard_deviation]")), 0.02) << "axes and curve drawn";
    OrvixProbe::ActOnWindow(title, "histogramShown", "set", "0");
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "histogramStrip"));
    EXPECT_EQ(OrvixProbe::ControlBounds(title, "image").height, image.height);
    dialog.Hide();
}

// The toolbar's own tools: a single frame pauses after one new frame, and Start resumes.
TEST_F(PanelTools, ASingleFrameThenPaused) {
    Orvix::Camera camera(8);
    camera.Open();
    const char* title = "Single";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, &camera, title);
    for (const char* tool : {"start", "stop", "singleFrame", "trigger", "fit", "actualSize",
                             "zoomFactor", "histogramShown", "savePng", "saveRaw"}) {
        EXPECT_EQ(OrvixProbe::ControlBounds(title, tool).y,
                  OrvixProbe::ControlBounds(title, "fit").y)
            << tool << " in the one row";
    }
    OrvixProbe::ActOnWindow(title, "stop", "click");
    ASSERT_TRUE(
        Eventually([&] { return OrvixProbe::ControlText(title, "state") == "Live image paused"; }));
    // The frame line is the window's every 200 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    OrvixProbe::SettleWindows();
    const std::string before = OrvixProbe::ControlText(title, "frames");
    const long long shown = std::stoll(before.substr(before.find(' ') + 1));
    OrvixProbe::ActOnWindow(title, "singleFrame", "click");
    ASSERT_TRUE(
        Eventually([&] { return OrvixProbe::ControlText(title, "state") == "Live image paused"; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::string after = OrvixProbe::ControlText(title, "frames");
    const long long now = std::stoll(after.substr(after.find(' ') + 1));
    EXPECT_GE(now, shown + 1) << after;
    EXPECT_LE(now, shown + 2) << "one frame, and at most one already under way: " << after;
    OrvixProbe::ActOnWindow(title, "start", "click");
    EXPECT_TRUE(Eventually([&] { return OrvixProbe::ControlText(title, "state") == "Live"; }));
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "chunks")) << "no chunk values yet";
    dialog.Hide();
}

// The Features page as a tree: a category folds and unfolds when its heading is clicked, and
// stays so across the page's readings; display names throughout, read-only values as text.
TEST_F(PanelTools, TheFeatureTreeFoldsByCategory) {
    auto fake = AravisFake("127.0.0.24", "ORVX-TREE");
    ASSERT_NE(fake, nullptr);
    fake->Open();
    const char* title = "Tree";
    Orvix::CameraControlDlg dialog;
    ShowRead(dialog, fake.get(), title);
    OrvixProbe::ActOnWindow(title, "pages", "set", "featuresPage");
    ASSERT_TRUE(Eventually([&] { return OrvixProbe::ControlVisible(title, "feature.Width"); }));
    EXPECT_EQ(OrvixProbe::ControlText(title, "feature.SensorHeightCaption"), "Sensor Height");
    EXPECT_EQ(OrvixProbe::ControlText(title, "feature.DeviceVendorNameCaption"), "Vendor Name");
    // Read only, as readable text.
    EXPECT_TRUE(OrvixProbe::ControlEnabled(title, "feature.SensorHeight"));
    EXPECT_EQ(OrvixProbe::ControlText(title, "feature.SensorHeight"),
              std::to_string(static_cast<long>(fake->GetFeatureNumber("SensorHeight"))));
    ExpectShowsWindow(Screenshot("control-dialog-features-tree"),
                      OrvixProbe::WaitForWindow(title).client, 64);

    const std::string heading = "category.Root.ImageFormatControl";
    ASSERT_TRUE(OrvixProbe::ControlVisible(title, heading));
    ClickOn(OrvixProbe::ControlBounds(title, heading));
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "feature.Width"));
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "feature.SensorHeight"));
    EXPECT_TRUE(OrvixProbe::ControlVisible(title, heading));
    EXPECT_TRUE(OrvixProbe::ControlVisible(title, "feature.DeviceVendorName"));
    // Two readings later, still folded.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    OrvixProbe::SettleWindows();
    EXPECT_FALSE(OrvixProbe::ControlVisible(title, "feature.Width"));
    ClickOn(OrvixProbe::ControlBounds(title, heading));
    EXPECT_TRUE(OrvixProbe::ControlVisible(title, "feature.Width"));
    dialog.Hide();
}

}  // namespace
