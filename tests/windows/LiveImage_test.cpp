// The control window's live image on a real X server: frames from a live view of the host's
// camera, the effect of its settings, the host's acquisition never touched, and a camera lost
// while shown.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DialogTesting.h"
#include "FakeCameraProcess.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "WindowTesting.h"

namespace {

using namespace OrvixWindowTest;
using Clock = std::chrono::steady_clock;

class LiveImage : public WindowTest {};

// The image area as the screen shows it.
std::filesystem::path ImageShot(const std::string& title, const std::string& name) {
    const auto shot = Screenshot(name);
    auto part = shot;
    part.replace_filename(name + "-image.png");
    const Run crop =
        Shell("convert '" + shot.string() + "' " + Crop(OrvixProbe::ControlBounds(title, "image")) +
              " '" + part.string() + "' 2>&1");
    EXPECT_EQ(crop.status, 0) << crop.output;
    return part;
}

// Width over height of the shown picture: the part of the image area that is not its
// background.
double ShownAspect(const std::filesystem::path& image) {
    const std::string box = Format(image, "%@");  // e.g. "600x480+0+0"
    const auto x = box.find('x');
    return std::stod(box.substr(0, x)) / std::stod(box.substr(x + 1));
}

// Mean brightness of the left half minus that of the right half.
double LeftMinusRight(const std::filesystem::path& image) {
    return std::stod(Format(image, "%[fx:mean]", "-gravity west -crop 50%x100%+0+0")) -
           std::stod(Format(image, "%[fx:mean]", "-gravity east -crop 50%x100%+0+0"));
}

long long FramesShown(const std::string& title) {
    const std::string text = OrvixProbe::ControlText(title, "frames");  // "Frames N   F fps"
    return std::stoll(text.substr(text.find(' ') + 1));
}

// Waits out the window's frame counter, which it updates five times a second.
void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    OrvixProbe::SettleWindows();
}

TEST_F(LiveImage, MovesShowsTheRegionAndMirrors) {
    Orvix::Camera camera(2);
    camera.Open();
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, "Live image");
    EXPECT_FALSE(camera.IsAcquiring())
        << "the window's view streams without the host's acquisition";
    EXPECT_EQ(OrvixProbe::ControlText("Live image", "state"), "Live");
    EXPECT_EQ(OrvixProbe::ControlText("Live image", "title"), "Live image");

    Pause(500);
    const auto first = ImageShot("Live image", "live-first");
    Pause(500);
    const auto second = ImageShot("Live image", "live-second");
    EXPECT_NE(Format(first, "%#"), Format(second, "%#")) << "the picture did not move";
    EXPECT_GT(FramesShown("Live image"), 10);
    EXPECT_NEAR(ShownAspect(second), 1280.0 / 1024.0, 0.02);
    EXPECT_LT(LeftMinusRight(second), -0.1) << "the test picture brightens to the right";

    OrvixProbe::ActOnWindow("Live image", "reverseX", "set", "1");
    EXPECT_TRUE(camera.GetReverseX());
    Pause(300);
    EXPECT_GT(LeftMinusRight(ImageShot("Live image", "live-mirrored")), 0.1);

    // Format and region are locked while acquiring; while only views stream, the camera library
    // pauses the stream around them.
    const struct { const char* format; } formats[] = {{"Mono16"}, {"RGB8"}, {"Mono8"}};
    for (const auto& f : formats) {
        OrvixProbe::ActOnWindow("Live image", "pixelFormat", "set", f.format);
        EXPECT_EQ(camera.GetPixelFormat(), f.format);
        EXPECT_FALSE(camera.IsAcquiring());
        const long long before = FramesShown("Live image");
        Pause(500);
        EXPECT_GT(FramesShown("Live image"), before) << f.format;
        EXPECT_GT(LeftMinusRight(ImageShot("Live image", std::string("live-") + f.format)), 0.1)
            << f.format;
    }

    OrvixProbe::ActOnWindow("Live image", "width", "set", "400");
    EXPECT_EQ(camera.GetWidth(), 400);
    EXPECT_FALSE(camera.IsAcquiring());
    Pause(300);
    EXPECT_NEAR(ShownAspect(ImageShot("Live image", "live-narrow")), 400.0 / 1024.0, 0.02);
    ExpectShowsWindow(Screenshot("control-dialog-live"),
                      OrvixProbe::WaitForWindow("Live image").client, 64);

    // Stop and Start pause and resume the window's own view.
    OrvixProbe::ActOnWindow("Live image", "stop", "click");
    OrvixProbe::SettleWindows();
    EXPECT_EQ(OrvixProbe::ControlText("Live image", "state"), "Live image paused");
    EXPECT_TRUE(OrvixProbe::ControlEnabled("Live image", "start"));
    Pause(400);
    const long long paused = FramesShown("Live image");
    Pause(400);
    EXPECT_EQ(FramesShown("Live image"), paused);
    OrvixProbe::ActOnWindow("Live image", "start", "click");
    Pause(400);
    EXPECT_GT(FramesShown("Live image"), paused);
    EXPECT_FALSE(camera.IsAcquiring());

    dialog.Hide();
    EXPECT_FALSE(camera.IsAcquiring());
}

TEST_F(LiveImage, AHostsAcquisitionKeepsRunning) {
    Orvix::GigECamera camera(3);
    camera.Open();
    camera.AcquisitionStart();
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, "Host streams");
    Pause(500);
    EXPECT_GT(FramesShown("Host streams"), 5);
    dialog.Hide();
    EXPECT_TRUE(camera.IsAcquiring());
    dialog.Show();
    dialog.Disconnect();
    EXPECT_TRUE(camera.IsAcquiring());
}

TEST_F(LiveImage, ASoftwareTriggerShowsOneFrame) {
    Orvix::Camera camera(4);
    camera.Open();
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, "Triggered");
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Triggered", "trigger"));
    OrvixProbe::ActOnWindow("Triggered", "triggerMode", "set", "1");
    EXPECT_TRUE(camera.GetTriggerMode());
    EXPECT_TRUE(OrvixProbe::ControlEnabled("Triggered", "trigger"));
    Pause(400);
    const long long quiet = FramesShown("Triggered");
    const auto before = ImageShot("Triggered", "trigger-before");
    Pause(400);
    EXPECT_EQ(FramesShown("Triggered"), quiet) << "no frame without a trigger";

    for (int n = 1; n <= 3; ++n) {
        OrvixProbe::ActOnWindow("Triggered", "trigger", "click");
        Pause(400);
        EXPECT_EQ(FramesShown("Triggered"), quiet + n);
    }
    EXPECT_NE(Format(before, "%#"), Format(ImageShot("Triggered", "trigger-after"), "%#"));
    dialog.Hide();
    EXPECT_FALSE(camera.IsAcquiring());
}

// Features the device lacks are disabled with the reason; changes reach the host's camera.
TEST_F(LiveImage, RefusedValuesShowTheCamerasOwn) {
    Orvix::Camera camera(5);
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, "Not open");
    EXPECT_EQ(OrvixProbe::ControlText("Not open", "state"),
              "The camera is not open: no live image");
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Not open", "packetSize"));
    EXPECT_EQ(OrvixProbe::ControlText("Not open", "packetSizeNote"), "not a GigE Vision camera");
    EXPECT_FALSE(camera.IsAcquiring());

    OrvixProbe::ActOnWindow("Not open", "userId", "set", "bench left");
    EXPECT_EQ(camera.GetDeviceUserID(), "bench left");
    OrvixProbe::ActOnWindow("Not open", "gamma", "set", "2.5");
    EXPECT_EQ(camera.GetGamma(), 2.5);
    // The offset's range follows the width the camera took.
    OrvixProbe::ActOnWindow("Not open", "width", "set", "800");
    OrvixProbe::ActOnWindow("Not open", "offsetX", "set", "480");
    EXPECT_EQ(camera.GetWidth(), 800);
    EXPECT_EQ(camera.GetOffsetX(), 480);
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Not open", "start"));
    EXPECT_FALSE(camera.IsAcquiring());
}

// A fake GigE Vision camera in a child process, killed while its live image is shown.
TEST_F(LiveImage, ALostCameraShowsSoAndTheWindowStillAnswers) {
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.7", "ORVX-SHOWN");
    ASSERT_TRUE(fake.Started());

    std::unique_ptr<Orvix::Camera> camera;
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.serial == "ORVX-SHOWN") {
            camera = Orvix::CreateCamera(info.guid);
        }
    }
    ASSERT_NE(camera, nullptr);
    camera->Open();
    camera->SetWidth(512);
    camera->SetHeight(512);
    Orvix::CameraControlDlg dialog;
    dialog.Connect(camera.get());
    dialog.SetTitle("Fake camera");
    std::atomic<bool> returned{false};
    std::thread host([&] {
        OrvixProbe::AttachCurrentThread();
        dialog.ShowModal();
        returned = true;
    });
    const auto window = OrvixProbe::WaitForWindow("Fake camera");
    Pause(1000);
    EXPECT_GT(FramesShown("Fake camera"), 3);
    EXPECT_NE(OrvixProbe::ControlText("Fake camera", "kind").find("GigE camera"),
              std::string::npos);
    ExpectShowsWindow(Screenshot("control-dialog-gige"), window.client, 64);

    ASSERT_TRUE(fake.Kill());
    const auto killed = Clock::now();
    // Missing frames are no loss; the camera library says the camera is lost when its quiet
    // stream asks the device and gets no answer for a second.
    while (OrvixProbe::ControlText("Fake camera", "state").find("Camera lost") ==
               std::string::npos &&
           Clock::now() - killed < std::chrono::seconds(15)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(OrvixProbe::ControlText("Fake camera", "state").find("Camera lost"),
              std::string::npos);
    // About 2 s from the stream's own question, up to about 5 s when a settings read was under
    // way (it waits out Aravis's retries), as the README says.
    EXPECT_LT(Clock::now() - killed, std::chrono::milliseconds(6500));
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Fake camera", "exposure"));

    // Still answering: it moves, redraws and closes.
    Xdo("windowmove " + std::to_string(window.topLevel) + " 10 20");
    EXPECT_NE(Shell("xwininfo -id " + std::to_string(window.topLevel))
                  .output.find("Absolute upper-left X:  10"),
              std::string::npos);
    ExpectShowsWindow(Screenshot("lost"), OrvixProbe::WaitForWindow("Fake camera").client, 16);
    const auto closing = Clock::now();
    ClickOn(OrvixProbe::ControlBounds("Fake camera", "close"));
    host.join();
    EXPECT_TRUE(returned);
    EXPECT_LT(Clock::now() - closing, std::chrono::seconds(2));
}

}  // namespace

namespace {

// Either order of destruction, with the window shown and streaming beside the host's own
// acquisition, on a simulated and a fake GigE Vision camera: the host's thread returns at once,
// nothing crashes, and the window stays until it is closed. The dialog first is the natural
// C++ order of a camera declared before its dialog.
TEST_F(LiveImage, EitherDestructionOrderWhileShownAndStreaming) {
    const OrvixTest::FakeCameraProcess fakeProcess(ORVIX_CAMERA_HELPER, "127.0.0.8", "ORVX-ORDER");
    ASSERT_TRUE(fakeProcess.Started());
    for (const bool fake : {false, true}) {
        for (const bool cameraFirst : {false, true}) {
            SCOPED_TRACE(std::string(fake ? "fake GigE camera, " : "simulated camera, ") +
                         (cameraFirst ? "camera first" : "dialog first"));
            std::unique_ptr<Orvix::Camera> camera;
            if (fake) {
                for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
                    if (info.serial == "ORVX-ORDER") {
                        camera = Orvix::CreateCamera(info.guid);
                    }
                }
            } else {
                camera = std::make_unique<Orvix::GigECamera>(6);
            }
            ASSERT_NE(camera, nullptr);
            camera->Open();
            camera->SetWidth(256);
            camera->SetHeight(256);
            camera->AcquisitionStart();
            std::atomic<bool> stop{false};
            std::atomic<int> grabbed{0};
            std::thread host([&] {
                while (!stop) {
                    try {
                        camera->GrabFrame(std::chrono::milliseconds(200));
                        ++grabbed;
                    } catch (const std::exception&) {
                    }
                }
            });
            auto dialog = std::make_unique<Orvix::CameraControlDlg>();
            dialog->Connect(camera.get());
            dialog->SetTitle("Ordered");
            dialog->Show();
            OrvixProbe::WaitForWindow("Ordered");
            Pause(800);
            EXPECT_GT(FramesShown("Ordered"), 0);
            // The host's own thread stops using the camera before the host destroys it.
            stop = true;
            host.join();
            EXPECT_GT(grabbed, 0);

            const auto start = Clock::now();
            if (cameraFirst) {
                camera.reset();
                dialog.reset();
            } else {
                dialog.reset();
                camera.reset();
            }
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
            OrvixProbe::SettleWindows();
            OrvixProbe::WaitForWindow("Ordered");
            OrvixProbe::ActOnWindow("Ordered", "close", "click");
            OrvixProbe::SettleWindows();
            EXPECT_THROW(OrvixProbe::ControlText("Ordered", "kind"), std::runtime_error);
        }
    }
}

}  // namespace

namespace {

// What the live image's tools do, on a simulated camera whose picture is known: a column's level
// is 16 + 176 x / 1280 (brighter by 48 in every other band of 64 rows), and a 96 x 96 square at
// full level crosses it.
class LiveImageTools : public LiveImage {
  protected:
    // Shows the camera in a window of that title, waiting for its first frames.
    void ShowCamera(Orvix::Camera& camera, const std::string& title) {
        ShowConnected(dialog, &camera, title);
        Pause(600);
        ASSERT_GT(FramesShown(title), 3) << title;
    }

    Orvix::CameraControlDlg dialog;
};

// "x 12  y 34   L 200  (8 bits)"
struct Reading {
    int x = -1, y = -1;
    std::string rest;
};
Reading PixelAt(const std::string& title, int x, int y) {
    OrvixProbe::ActOnWindow(title, "image", "point", std::to_string(x) + " " + std::to_string(y));
    const std::string text = OrvixProbe::ControlText(title, "pixelValue");
    Reading r;
    if (std::sscanf(text.c_str(), "x %d  y %d", &r.x, &r.y) != 2) {
        ADD_FAILURE() << "no pixel reading: \"" << text << "\"";
        return r;
    }
    r.rest = text.substr(text.find("  ", text.find('y')) + 2);
    return r;
}

double Mean(const std::filesystem::path& image, const char* channel) {
    return std::stod(Format(image, std::string("%[fx:mean.") + channel + "]"));
}

// A Bayer frame shows the colours of the RGB8 frame of the same picture: the demosaic puts
// red, green and blue where the pattern has them.
TEST_F(LiveImageTools, ABayerFrameShowsTheRgbFramesColours) {
    Orvix::Camera camera(7);
    camera.Open();
    camera.SetPixelFormat("RGB8");
    ShowCamera(camera, "Bayer colour");
    const auto rgb = ImageShot("Bayer colour", "colour-rgb8");
    camera.SetPixelFormat("BayerRG8");
    Pause(600);
    const auto bayer = ImageShot("Bayer colour", "colour-bayerrg8");
    EXPECT_EQ(OrvixProbe::ControlText("Bayer colour", "image"), "") << "nothing refused";
    for (const char* channel : {"r", "g", "b"}) {
        EXPECT_NEAR(Mean(bayer, channel), Mean(rgb, channel), 0.03) << channel;
    }
    // Red follows the picture, blue is it dimmed: swapped sites would show the reverse.
    EXPECT_GT(Mean(bayer, "r"), Mean(bayer, "b") + 0.1);
    EXPECT_LT(LeftMinusRight(bayer), -0.1);
}

// Mono12p, twelve bits packed across byte boundaries, shows the Mono8 picture.
TEST_F(LiveImageTools, APackedFrameShowsTheMono8Picture) {
    Orvix::Camera camera(8);
    camera.Open();
    ShowCamera(camera, "Packed");
    const auto mono8 = ImageShot("Packed", "packed-mono8");
    camera.SetPixelFormat("Mono12p");
    Pause(600);
    const auto packed = ImageShot("Packed", "packed-mono12p");
    EXPECT_NEAR(Mean(packed, "r"), Mean(mono8, "r"), 0.02);
    EXPECT_NEAR(ShownAspect(packed), 1280.0 / 1024.0, 0.02);
    EXPECT_LT(LeftMinusRight(packed), -0.1);
    // The sensor's own units: 12 bits.
    EXPECT_NE(PixelAt("Packed", 300, 200).rest.find("(12 bits)"), std::string::npos);
}

TEST_F(LiveImageTools, ZoomAroundTheCursorPanAndOneToOne) {
    Orvix::Camera camera(9);
    camera.Open();
    ShowCamera(camera, "Zoom");
    const std::string title = "Zoom";
    const Reading before = PixelAt(title, 200, 150);
    const Reading beside = PixelAt(title, 220, 150);
    const int fitStep = beside.x - before.x;
    EXPECT_GT(fitStep, 30) << "fitted, 20 screen pixels span more than 30 frame pixels";

    OrvixProbe::ActOnWindow(title, "image", "wheel", "200 150 4");
    Pause(200);  // the next frame is drawn so
    const Reading zoomed = PixelAt(title, 200, 150);
    EXPECT_NEAR(zoomed.x, before.x, 2) << "the pixel under the cursor stays under it";
    EXPECT_NEAR(zoomed.y, before.y, 2);
    EXPECT_LT(PixelAt(title, 220, 150).x - zoomed.x, fitStep / 2);

    OrvixProbe::ActOnWindow(title, "actualSize", "click");
    Pause(200);  // the next frame is drawn so
    const Reading one = PixelAt(title, 300, 200);
    EXPECT_EQ(PixelAt(title, 310, 207).x, one.x + 10);
    EXPECT_EQ(PixelAt(title, 310, 207).y, one.y + 7);
    // Dragging right by 50 brings the picture's left part in.
    OrvixProbe::ActOnWindow(title, "image", "drag", "300 200 350 200");
    Pause(200);  // the next frame is drawn so
    EXPECT_EQ(PixelAt(title, 300, 200).x, one.x - 50);
    EXPECT_EQ(PixelAt(title, 300, 200).y, one.y);

    OrvixProbe::ActOnWindow(title, "fit", "click");
    Pause(200);
    EXPECT_NEAR(ShownAspect(ImageShot(title, "zoom-fit")), 1280.0 / 1024.0, 0.02);
    EXPECT_EQ(PixelAt(title, 200, 150).x, before.x);
}

// Mirror and turn change the display, never the device.
TEST_F(LiveImageTools, MirrorAndTurnTheDisplayOnly) {
    Orvix::Camera camera(10);
    camera.Open();
    ShowCamera(camera, "Turned");
    OrvixProbe::ActOnWindow("Turned", "mirrorShown", "set", "1");
    Pause(200);
    EXPECT_GT(LeftMinusRight(ImageShot("Turned", "turned-mirrored")), 0.1);
    EXPECT_FALSE(camera.GetReverseX());
    OrvixProbe::ActOnWindow("Turned", "mirrorShown", "set", "0");
    OrvixProbe::ActOnWindow("Turned", "rotateShown", "click");
    Pause(200);
    const auto turned = ImageShot("Turned", "turned-quarter");
    EXPECT_NEAR(ShownAspect(turned), 1024.0 / 1280.0, 0.02);
    // A quarter clockwise: the picture's bright right side is now at the bottom.
    EXPECT_LT(std::stod(Format(turned, "%[fx:mean]", "-gravity north -crop 100%x50%+0+0")),
              std::stod(Format(turned, "%[fx:mean]", "-gravity south -crop 100%x50%+0+0")) - 0.1);
    EXPECT_EQ(camera.GetWidth(), 1280);
    // The pixel readout gives frame coordinates: the top left of the turned picture is the
    // frame's bottom left.
    const auto bounds = OrvixProbe::ControlBounds("Turned", "image");
    const int shownWidth = static_cast<int>(bounds.height * 1024.0 / 1280.0);
    const Reading corner = PixelAt("Turned", (bounds.width - shownWidth) / 2 + 1, 1);
    EXPECT_LT(corner.x, 10);
    EXPECT_GT(corner.y, 1013);
}

// The square is the only part of the picture at full level: 96 x 96 over-exposed pixels.
TEST_F(LiveImageTools, TheHistogramCountsAndMarksClippedPixels) {
    Orvix::Camera camera(11);
    camera.Open();
    ShowCamera(camera, "Clipped");
    EXPECT_EQ(OrvixProbe::ControlText("Clipped", "clippedCounts"), "");
    OrvixProbe::ActOnWindow("Clipped", "histogramShown", "set", "1");
    Pause(500);
    EXPECT_EQ(OrvixProbe::ControlText("Clipped", "clippedCounts"), "L under 0 over 9216");
    OrvixProbe::ActOnWindow("Clipped", "histogramShown", "set", "0");
    EXPECT_EQ(OrvixProbe::ControlText("Clipped", "clippedCounts"), "");
    // The share of the shown picture that is pure red.
    const auto red = [](const std::filesystem::path& shot) {
        const std::string box = Format(shot, "%@");  // the picture within its background
        const auto x = box.find('x');
        const double picture = std::stod(box.substr(0, x)) * std::stod(box.substr(x + 1));
        return std::stod(Format(shot, "%[fx:mean*w*h]",
                                "-fuzz 5% -fill black +opaque red -fill white -opaque red")) /
               picture;
    };
    EXPECT_EQ(red(ImageShot("Clipped", "clipped-off")), 0.0);
    OrvixProbe::ActOnWindow("Clipped", "clippedShown", "set", "1");
    Pause(300);
    // The square in red, scaled with the picture: 96 * 96 of 1280 x 1024 frame pixels.
    EXPECT_NEAR(red(ImageShot("Clipped", "clipped-on")), 9216.0 / (1280 * 1024), 0.0015);
    OrvixProbe::ActOnWindow("Clipped", "histogramShown", "set", "1");

    camera.SetPixelFormat("RGB8");
    Pause(600);
    const std::string colour = OrvixProbe::ControlText("Clipped", "clippedCounts");
    EXPECT_EQ(colour.substr(0, 2), "R ") << colour;
    EXPECT_NE(colour.find("   G under "), std::string::npos) << colour;
    EXPECT_NE(colour.find("   B under "), std::string::npos) << colour;
    camera.SetPixelFormat("Mono8");
}

// The snapshot files, by the name the window offers: "<serial>-YYYYMMDD-HHMMSS".
TEST_F(LiveImageTools, SnapshotsAsPngAndRaw) {
    Orvix::Camera camera(12);
    camera.Open();
    camera.SetWidth(640);
    camera.SetHeight(480);
    ShowCamera(camera, "Snapshots");
    const auto dir = std::filesystem::current_path() / "snapshots-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const struct {
        const char* format;
        const char* kind;
        const char* identified;  // ImageMagick's "%m %wx%h %z-bit %[channels]" start
    } cases[] = {
        {"Mono8", "png", "PNG 640x480 8-bit gray"},
        {"Mono16", "png", "PNG 640x480 16-bit gray"},
        {"BayerRG8", "png", "PNG 640x480 8-bit srgb"},
        {"Mono12p", "png", "PNG 640x480 16-bit gray"},
        {"Mono16", "raw", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.kind);
        camera.SetPixelFormat(c.format);
        Pause(400);
        for (const auto& old : std::filesystem::directory_iterator(dir)) {
            std::filesystem::remove(old.path());
        }
        OrvixProbe::ActOnWindow("Snapshots", "image", "save",
                                std::string(c.kind) + " " + dir.string());
        std::vector<std::filesystem::path> files;
        for (const auto& f : std::filesystem::directory_iterator(dir)) files.push_back(f.path());
        ASSERT_EQ(files.size(), 1u);
        const std::string name = files[0].filename().string();
        EXPECT_EQ(name.size(), std::string("21030012-20261224-120000.png").size()) << name;
        EXPECT_EQ(name.substr(0, 9), "21030012-") << name;
        EXPECT_EQ(name.substr(name.size() - 4), std::string(".") + c.kind) << name;
        if (c.identified != nullptr) {
            const std::string seen =
                Trimmed(Shell("identify -format '%m %wx%h %z-bit %[channels]' '" +
                              files[0].string() + "' 2>&1")
                            .output);
            EXPECT_EQ(seen.substr(0, std::string(c.identified).size()), c.identified) << seen;
        } else {
            std::ifstream in(files[0], std::ios::binary);
            const std::string all((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
            const std::string header =
                "ORVIX RAW FRAME\nwidth 640\nheight 480\nformat Mono16\nbytes 614400\n\n";
            EXPECT_EQ(all.substr(0, header.size()), header);
            EXPECT_EQ(all.size(), header.size() + 614400);
        }
    }
    std::filesystem::remove_all(dir);
}

struct Counts {
    long long shown = -1, received = -1, incomplete = -1, dropped = -1;
    double fps = -1, megabytes = -1, delay = -1;
};
Counts CountsOf(const std::string& title) {
    const std::string text = OrvixProbe::ControlText(title, "frames");
    Counts c;
    EXPECT_EQ(std::sscanf(text.c_str(),
                          "Frames %lld shown of %lld received %lf fps %lf MB/s incomplete %lld "
                          "dropped %lld delay %lf ms",
                          &c.shown, &c.received, &c.fps, &c.megabytes, &c.incomplete, &c.dropped,
                          &c.delay),
              7)
        << text;
    return c;
}

// Under an X server on this machine the window paints through shared memory, and what it puts
// on the screen, the background around the picture included, is what
// the toolkit's own painting shows for the same frame.
TEST_F(LiveImageTools, SharedMemoryPaintingShowsWhatTheToolkitDoes) {
    Orvix::Camera camera(14);
    camera.Open();
    ShowCamera(camera, "Painters");
    OrvixProbe::ActOnWindow("Painters", "histogramShown", "set", "1");
    Pause(400);
    // One frame held, so that both painters show the same.
    OrvixProbe::ActOnWindow("Painters", "stop", "click");
    Pause(400);
    OrvixProbe::ActOnWindow("Painters", "image", "painter", "shared");
    const auto shared = ImageShot("Painters", "painter-shared");
    OrvixProbe::ActOnWindow("Painters", "image", "painter", "toolkit");
    const auto toolkit = ImageShot("Painters", "painter-toolkit");
    EXPECT_GT(ShownAspect(shared), 1.2) << "a picture narrower than the area, background beside it";
    EXPECT_GT(std::stod(Format(shared, "%[fx:standard_deviation]")), 0.05)
        << "a picture, not a fill";
    // The histogram has a strip of its own: nothing is drawn over the picture, so both
    // painters show the same pixels everywhere.
    const auto differing = [&](const std::filesystem::path& a, const std::filesystem::path& b) {
        return Trimmed(
            Shell("compare -metric AE '" + a.string() + "' '" + b.string() + "' null: 2>&1")
                .output);
    };
    EXPECT_EQ(differing(shared, toolkit), "0") << "pixels that differ";
    EXPECT_TRUE(OrvixProbe::ControlVisible("Painters", "histogramStrip"));
    // And back: the shared painter takes over again on the same window.
    OrvixProbe::ActOnWindow("Painters", "image", "painter", "shared");
    EXPECT_EQ(differing(ImageShot("Painters", "painter-again"), toolkit), "0");
}

// Painting slower than the frames come: the window shows the newest, drops the rest and
// counts them, and a frame's delay to the screen stays about one paint.
TEST_F(LiveImageTools, DropsOldFramesWhenPaintingIsSlow) {
    Orvix::Camera camera(13);
    camera.Open();
    camera.SetAcquisitionFrameRate(60);
    ShowCamera(camera, "Slow paint");
    Pause(2200);
    const Counts fast = CountsOf("Slow paint");
    // The rate the machine makes frames at is its own (an instrumented build makes fewer); the
    // bytes must agree with it, 1.31072 MB a frame.
    EXPECT_GT(fast.fps, 30);
    EXPECT_NEAR(fast.megabytes, fast.fps * 1.31072, fast.fps * 1.31072 * 0.2);
    EXPECT_EQ(fast.incomplete, 0);

    // Paints of 150 ms for four seconds while frames come at 60 a second; the counts are read
    // as the slow paints end (the window's line is at most 200 ms old).
    const auto slowStart = Clock::now();
    OrvixProbe::ActOnWindow("Slow paint", "image", "paintDelay", "150 4000");
    std::this_thread::sleep_until(slowStart + std::chrono::milliseconds(4100));
    const Counts slow = CountsOf("Slow paint");
    const long long shown = slow.shown - fast.shown, received = slow.received - fast.received;
    EXPECT_GT(received, 120);
    EXPECT_LT(shown, received / 3);
    EXPECT_GT(slow.dropped - fast.dropped, received / 2);
    // Each frame is shown or dropped; a few may wait for the next paint.
    EXPECT_NEAR(static_cast<double>(shown + slow.dropped - fast.dropped),
                static_cast<double>(received), 5);
    EXPECT_GT(slow.delay, 140) << "the slow paints are measured";
    EXPECT_LT(slow.delay, 400) << "the window paints the newest frame, not a queue of old ones";

    OrvixProbe::ActOnWindow("Slow paint", "stop", "click");
    Pause(2500);
    const std::string stopped = OrvixProbe::ControlText("Slow paint", "frames");
    EXPECT_NE(stopped.find(" \u2014 fps   0.0 MB/s "), std::string::npos)
        << "no frames, no rate: " << stopped;
}

}  // namespace
