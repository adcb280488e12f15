// What the control window says of a camera: its kind and address, reasons that fit no note, a
// frame rate that falls when frames stop, and a loss shown in time.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

class ControlPanel : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(OrvixProbe::WindowsEnabled()) << "these tests need DISPLAY";
    }
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::unique_ptr<Orvix::Camera> FakeBySerial(const std::string& serial) {
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.serial == serial) {
            return Orvix::CreateCamera(info.guid);
        }
    }
    return nullptr;
}

// Waits for the control's text to satisfy `done`, at most `limit`; returns how long it took.
template <typename Done>
Clock::duration WaitForText(const std::string& title, const std::string& control, Done done,
                            Clock::duration limit) {
    const auto start = Clock::now();
    while (!done(OrvixProbe::ControlText(title, control)) && Clock::now() - start < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Clock::now() - start;
}

// The kind line names how the camera is reached; a simulated camera says so whatever its class.
TEST_F(ControlPanel, SimulatedCamerasAreLabelledSimulated) {
    struct Case {
        std::unique_ptr<Orvix::Camera> camera;
        const char* kind;
    };
    Case cases[] = {
        {std::make_unique<Orvix::Camera>(2), "Simulated camera: Orvix C1280"},
        {std::make_unique<Orvix::GigECamera>(4), "Simulated GigE camera: Orvix GC1290"},
    };
    for (Case& c : cases) {
        Orvix::CameraControlDlg dialog;
        dialog.Connect(c.camera.get());
        dialog.SetTitle("Kind");
        dialog.Show();
        OrvixProbe::WaitForWindow("Kind");
        WaitForText(
            "Kind", "kind",
            [](const std::string& t) {
                return t.find(':') != t.npos && t.find("Reading") == t.npos;
            },
            std::chrono::seconds(10));
        EXPECT_EQ(OrvixProbe::ControlText("Kind", "kind"), c.kind);
        dialog.Hide();
    }
}

// A fake GigE Vision camera (Aravis's, in a child process): its address shows though the
// device has no feature for it, a cut reason reads in full in the details line, the rate falls
// to none once frames stop, and the loss shows within the bound the README gives.
TEST_F(ControlPanel, FakeGigECameraAddressReasonsRateAndLoss) {
    const pid_t child = OrvixTest::StartFakeCamera(ORVIX_CAMERA_HELPER, "127.0.0.2", "ORVX-PANEL");
    ASSERT_GT(child, 0);
    auto camera = FakeBySerial("ORVX-PANEL");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    auto* gige = dynamic_cast<Orvix::GigECamera*>(camera.get());
    ASSERT_NE(gige, nullptr);
    ASSERT_EQ(gige->GetGevCurrentIPAddress(), 0x7f000002u);

    Orvix::CameraControlDlg dialog;
    dialog.Connect(camera.get());
    dialog.SetTitle("Fake panel");
    dialog.Show();
    OrvixProbe::WaitForWindow("Fake panel");
    WaitForText(
        "Fake panel", "ip", [](const std::string& t) { return !t.empty(); },
        std::chrono::seconds(10));
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "ip"), "127.0.0.2");
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "ipNote"), "");
    EXPECT_NE(OrvixProbe::ControlText("Fake panel", "identity").find("IP 127.0.0.2 "),
              std::string::npos);
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "kind").rfind("GigE camera: ", 0), 0u);

    // Aravis's fake has no temperature: the note beside it is too narrow for the reason.
    const std::string reason = OrvixProbe::ControlText("Fake panel", "temperatureNote");
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "details"), "");
    ClickOn(OrvixProbe::ControlBounds("Fake panel", "temperatureNote"));
    EXPECT_TRUE(EndsWith(OrvixProbe::ControlText("Fake panel", "details"), ": " + reason))
        << OrvixProbe::ControlText("Fake panel", "details");

    // Frames come, then the window's own view stops: within a second and a bit, no rate.
    WaitForText(
        "Fake panel", "frames", [](const std::string& t) { return !EndsWith(t, "\u2014 fps"); },
        std::chrono::seconds(10));
    EXPECT_FALSE(EndsWith(OrvixProbe::ControlText("Fake panel", "frames"), "\u2014 fps"));
    OrvixProbe::ActOnWindow("Fake panel", "stop", "click");
    const auto fell = WaitForText(
        "Fake panel", "frames", [](const std::string& t) { return EndsWith(t, "\u2014 fps"); },
        std::chrono::seconds(5));
    EXPECT_TRUE(EndsWith(OrvixProbe::ControlText("Fake panel", "frames"), "\u2014 fps"));
    EXPECT_LT(fell, std::chrono::milliseconds(1600));
    OrvixProbe::ActOnWindow("Fake panel", "start", "click");

    // Streaming again, the fake is killed: "Camera lost" within the README's bound.
    WaitForText(
        "Fake panel", "frames", [](const std::string& t) { return !EndsWith(t, "\u2014 fps"); },
        std::chrono::seconds(10));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const auto lost = WaitForText(
        "Fake panel", "state", [](const std::string& t) { return t == "Camera lost"; },
        std::chrono::seconds(15));
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "state"), "Camera lost");
    const std::string status = OrvixProbe::ControlText("Fake panel", "status");
    EXPECT_NE(status.find("it no longer answers"), std::string::npos) << status;
    std::printf("kill to \"Camera lost\": %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(lost).count()));
    EXPECT_LT(lost, std::chrono::milliseconds(2500));
    dialog.Hide();
}

}  // namespace
