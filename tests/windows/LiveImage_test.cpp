// The control window's live image on a real X server: frames from a live view of the host's
// camera, the effect of its settings, the host's acquisition never touched, and a camera lost
// while shown.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "DialogTesting.h"
#include "FakeCameraProcess.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "WindowTesting.h"

namespace {

using namespace OrvixWindowTest;
using OrvixTest::DialogTest;
using Clock = std::chrono::steady_clock;

class LiveImage : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(OrvixProbe::WindowsEnabled()) << "these tests need DISPLAY";
    }
};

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
    dialog.Connect(&camera);
    dialog.SetTitle("Live image");
    dialog.Show();
    OrvixProbe::WaitForWindow("Live image");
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
    dialog.Connect(&camera);
    dialog.SetTitle("Host streams");
    dialog.Show();
    OrvixProbe::WaitForWindow("Host streams");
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
    dialog.Connect(&camera);
    dialog.SetTitle("Triggered");
    dialog.Show();
    OrvixProbe::WaitForWindow("Triggered");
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
    dialog.Connect(&camera);
    dialog.SetTitle("Not open");
    dialog.Show();
    OrvixProbe::WaitForWindow("Not open");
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
    const pid_t child = OrvixTest::StartFakeCamera(ORVIX_CAMERA_HELPER, "127.0.0.7", "ORVX-SHOWN");
    ASSERT_GT(child, 0);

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

    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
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
    const pid_t child = OrvixTest::StartFakeCamera(ORVIX_CAMERA_HELPER, "127.0.0.8", "ORVX-ORDER");
    ASSERT_GT(child, 0);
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
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
