// What the control window says of a camera: its kind and address, reasons that fit no note, a
// frame rate that falls when frames stop, and a loss shown in time.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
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

class ControlPanel : public WindowTest {};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The window's frame line once a second has passed without a frame.
bool HasNoRate(const std::string& frames) {
    return frames.find(" \u2014 fps ") != std::string::npos;
}

std::unique_ptr<Orvix::Camera> FakeBySerial(const std::string& serial) {
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.serial == serial) {
            return Orvix::CreateCamera(info.guid);
        }
    }
    return nullptr;
}

struct Geometry {
    int x, y, width, height;
};

// The top-level window as the server has it.
Geometry Where(unsigned long window) {
    const std::string out = Shell("xwininfo -id " + std::to_string(window) + " 2>&1").output;
    auto field = [&](const std::string& name) {
        const auto at = out.find(name);
        return at == std::string::npos ? -99999 : std::stoi(out.substr(at + name.size()));
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"),
            field("Height:")};
}

// Waits until `done` holds, at most `limit`.
template <typename Done>
bool Eventually(Done done, Clock::duration limit = std::chrono::seconds(10)) {
    const auto start = Clock::now();
    while (!done()) {
        if (Clock::now() - start > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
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
        ShowConnected(dialog, c.camera.get(), "Kind");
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
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.2", "ORVX-PANEL");
    ASSERT_TRUE(fake.Started());
    auto camera = FakeBySerial("ORVX-PANEL");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    auto* gige = dynamic_cast<Orvix::GigECamera*>(camera.get());
    ASSERT_NE(gige, nullptr);
    ASSERT_EQ(gige->GetGevCurrentIPAddress(), 0x7f000002u);

    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, camera.get(), "Fake panel");
    WaitForText(
        "Fake panel", "ip", [](const std::string& t) { return !t.empty(); },
        std::chrono::seconds(10));
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "ip"), "127.0.0.2");
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "ipNote"), "");
    EXPECT_NE(OrvixProbe::ControlText("Fake panel", "identity").find("IP 127.0.0.2 "),
              std::string::npos);
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "kind").rfind("GigE camera: ", 0), 0u);

    // Aravis's fake has no temperature: the reason shows whole (wrapped under the row when it
    // is too long for the place beside it), and again in the details line when pointed at.
    const std::string reason = OrvixProbe::ControlText("Fake panel", "temperatureNote");
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "details"), "");
    OrvixProbe::ActOnWindow("Fake panel", "temperatureNote", "show");
    ClickOn(OrvixProbe::ControlBounds("Fake panel", "temperatureNote"));
    EXPECT_TRUE(EndsWith(OrvixProbe::ControlText("Fake panel", "details"), ": " + reason))
        << OrvixProbe::ControlText("Fake panel", "details");

    // Frames come, then the window's own view stops: within a second and a bit, no rate.
    WaitForText(
        "Fake panel", "frames", [](const std::string& t) { return !HasNoRate(t); },
        std::chrono::seconds(10));
    EXPECT_FALSE(HasNoRate(OrvixProbe::ControlText("Fake panel", "frames")));
    OrvixProbe::ActOnWindow("Fake panel", "stop", "click");
    const auto fell = WaitForText(
        "Fake panel", "frames", [](const std::string& t) { return HasNoRate(t); },
        std::chrono::seconds(5));
    EXPECT_TRUE(HasNoRate(OrvixProbe::ControlText("Fake panel", "frames")));
    EXPECT_LT(fell, std::chrono::milliseconds(1600));
    OrvixProbe::ActOnWindow("Fake panel", "start", "click");

    // Streaming again, the fake is killed: "Camera lost" within the README's bound.
    WaitForText(
        "Fake panel", "frames", [](const std::string& t) { return !HasNoRate(t); },
        std::chrono::seconds(10));
    ASSERT_TRUE(fake.Kill());
    const auto lost = WaitForText(
        "Fake panel", "state", [](const std::string& t) { return t == "Camera lost"; },
        std::chrono::seconds(15));
    EXPECT_EQ(OrvixProbe::ControlText("Fake panel", "state"), "Camera lost");
    const std::string status = OrvixProbe::ControlText("Fake panel", "status");
    EXPECT_NE(status.find("it no longer answers"), std::string::npos) << status;
    std::printf("kill to \"Camera lost\": %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(lost).count()));
    EXPECT_LT(lost, std::chrono::milliseconds(3000));
    dialog.Hide();
}

// Dialogs the host does not place open cascaded, each one off the last; none on top of another.
// The identity line shows the device's stream packet size: Aravis's fake keeps its own, having
// no test packet to search with, and a size the host set stands through the panel's stream.
TEST_F(ControlPanel, TheIdentityShowsTheDevicesPacketSize) {
    struct Case {
        const char* address;
        const char* serial;
        std::uint32_t hostSize;  // 0: none
        const char* shown;
    };
    constexpr Case kCases[] = {
        {"127.0.0.3", "ORVX-PKT-FAKE", 0, "Packet size 1400 bytes"},
        {"127.0.0.4", "ORVX-PKT-HOST", 1236, "Packet size 1236 bytes"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.serial);
        const OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, c.address, c.serial);
        ASSERT_TRUE(fake.Started());
        {
            auto camera = FakeBySerial(c.serial);
            ASSERT_NE(camera, nullptr);
            camera->Open();
            if (c.hostSize != 0) {
                dynamic_cast<Orvix::GigECamera&>(*camera).SetGevSCPSPacketSize(c.hostSize);
            }
            Orvix::CameraControlDlg dialog;
            ShowConnected(dialog, camera.get(), "Packet panel");
            WaitForText(
                "Packet panel", "frames", [](const std::string& t) { return !HasNoRate(t); },
                std::chrono::seconds(10));
            WaitForText(
                "Packet panel", "identity",
                [](const std::string& t) { return t.find("Packet size") != t.npos; },
                std::chrono::seconds(10));
            const std::string identity = OrvixProbe::ControlText("Packet panel", "identity");
            EXPECT_NE(identity.find(c.shown), std::string::npos) << identity;
            dialog.Hide();
        }
    }
}

TEST_F(ControlPanel, NewDialogsOpenCascaded) {
    Orvix::Camera camera(1);
    std::vector<std::unique_ptr<Orvix::CameraControlDlg>> dialogs;
    std::vector<Geometry> at;
    for (int i = 0; i < 3; ++i) {
        dialogs.push_back(std::make_unique<Orvix::CameraControlDlg>());
        const std::string title = "Cascade " + std::to_string(i);
        at.push_back(Where(ShowConnected(*dialogs.back(), &camera, title).topLevel));
    }
    for (std::size_t i = 1; i < at.size(); ++i) {
        EXPECT_EQ(at[i].x, at[i - 1].x + 24) << i;
        EXPECT_EQ(at[i].y, at[i - 1].y + 24) << i;
    }
    // Shown again, a dialog's window comes back where it was.
    dialogs[1]->Hide();
    dialogs[1]->Show();
    const Geometry again = Where(OrvixProbe::WaitForWindow("Cascade 1").topLevel);
    EXPECT_EQ(again.x, at[1].x);
    EXPECT_EQ(again.y, at[1].y);
    for (auto& d : dialogs) {
        d->Hide();
    }
}

TEST_F(ControlPanel, SetPlacementIsWhereTheWindowAppears) {
    Orvix::Camera camera(1);
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    dialog.SetTitle("Placed");
    dialog.SetPlacement(40, 30, 800, 600);
    dialog.Show();
    auto window = OrvixProbe::WaitForWindow("Placed");
    Geometry g = Where(window.topLevel);
    EXPECT_EQ(g.x, 40);
    EXPECT_EQ(g.y, 30);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);

    // A shown window moves at once; a modal session opens there too.
    dialog.SetPlacement(10, 20, 900, 650);
    OrvixProbe::SettleWindows();
    g = Where(window.topLevel);
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 20);
    EXPECT_EQ(g.width, 900);
    EXPECT_EQ(g.height, 650);
    std::thread host([&] {
        OrvixProbe::AttachCurrentThread();
        dialog.ShowModal();
    });
    const auto modal = OrvixProbe::WaitForWindow("Placed", window.number);
    g = Where(modal.topLevel);
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 20);
    OrvixProbe::ActOnWindow("Placed", "", "close");
    host.join();

    struct Bad {
        int x, y, width, height;
    };
    for (const Bad& b : {Bad{0, 0, 0, 100}, Bad{0, 0, 100, -1}, Bad{40000, 0, 100, 100},
                         Bad{0, -40000, 100, 100}, Bad{0, 0, 100, 40000}}) {
        EXPECT_THROW(dialog.SetPlacement(b.x, b.y, b.width, b.height), std::invalid_argument);
    }
}

// Over a parent window, the dialog's window is centred on it.
TEST_F(ControlPanel, ADialogOverAParentIsCentredOnIt) {
    Orvix::Camera camera(1);
    Orvix::CameraControlDlg owner;
    owner.SetTitle("Owner");
    owner.SetPlacement(300, 200, 400, 300);
    owner.Show();
    const auto ownerWindow = OrvixProbe::WaitForWindow("Owner");
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    dialog.SetTitle("Owned");
    dialog.Show(reinterpret_cast<void*>(ownerWindow.topLevel));
    const Geometry g = Where(OrvixProbe::WaitForWindow("Owned").topLevel);
    EXPECT_EQ(g.x + g.width / 2, 300 + 200);
    EXPECT_EQ(g.y + g.height / 2, 200 + 150);
    dialog.Hide();
    owner.Hide();
}

// The host hears of the person's closing once, and of each change that took with the value the
// camera then has; a host's Hide is no closing.
TEST_F(ControlPanel, TheHostHearsOfClosingAndChanges) {
    Orvix::Camera camera(5);
    Orvix::CameraControlDlg dialog;
    std::atomic<int> closed{0};
    std::mutex mutex;
    std::vector<std::string> changes;
    dialog.OnClosed([&] { ++closed; });
    dialog.OnSettingChanged([&](std::string_view feature, std::string_view value) {
        const std::lock_guard<std::mutex> lock(mutex);
        changes.push_back(std::string(feature) + "=" + std::string(value));
    });
    auto window = ShowConnected(dialog, &camera, "Heard");
    dialog.Hide();
    dialog.Show();
    // The same window, kept while hidden.
    EXPECT_EQ(OrvixProbe::WaitForWindow("Heard").number, window.number);

    OrvixProbe::ActOnWindow("Heard", "exposure", "set", "3210");
    // Below the quick page's fold, so checked as the person's scrolled click would.
    OrvixProbe::ActOnWindow("Heard", "reverseX", "set", "1");
    const auto count = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return changes.size();
    };
    ASSERT_TRUE(Eventually([&] { return count() >= 2; }))
        << count() << " status " << OrvixProbe::ControlText("Heard", "status") << " exposure "
        << camera.GetExposureTime() << " rx " << camera.GetReverseX();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(changes[0], "ExposureTime=" + camera.GetFeatureText("ExposureTime"));
        EXPECT_EQ(camera.GetExposureTime(), 3210);
        EXPECT_EQ(changes[1], "ReverseX=true");
    }
    // The host's own change is none of the person's.
    camera.SetGain(2);
    OrvixProbe::SettleWindows();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(closed, 0) << "Hide is no closing";

    ClickOn(OrvixProbe::ControlBounds("Heard", "close"));
    EXPECT_TRUE(Eventually([&] { return closed > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(dialog.IsVisible());
}

// A callback may call the dialog back and even destroy it; destroyed right after a change, the
// dialog's callbacks never run once its destructor has returned.
TEST_F(ControlPanel, DestroyingTheDialogInOrRightAfterACallbackIsSafe) {
    Orvix::Camera camera(6);
    {
        auto dialog = std::make_unique<Orvix::CameraControlDlg>();
        std::atomic<bool> done{false};
        dialog->OnClosed([&] {
            EXPECT_FALSE(dialog->IsVisible());
            dialog->Disconnect();
            dialog.reset();
            done = true;
        });
        ShowConnected(*dialog, &camera, "Destroyed inside");
        OrvixProbe::ActOnWindow("Destroyed inside", "", "close");
        ASSERT_TRUE(Eventually([&] { return done.load(); }));
        EXPECT_EQ(dialog, nullptr);
    }
    {
        std::atomic<int> calls{0};
        auto dialog = std::make_unique<Orvix::CameraControlDlg>();
        dialog->OnSettingChanged([&](std::string_view, std::string_view) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++calls;
        });
        ShowConnected(*dialog, &camera, "Destroyed after");
        OrvixProbe::ActOnWindow("Destroyed after", "gamma", "set", "1.5");
        OrvixProbe::ActOnWindow("Destroyed after", "blackLevel", "set", "4");
        dialog->Hide();
        dialog.reset();
        const int atDestruction = calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(calls, atDestruction);
    }
}

}  // namespace

namespace {

using namespace OrvixWindowTest;

class StreamAndFormats : public WindowTest {};

// "resent R missing M" as the packets label shows them; false for anything else.
bool ParsePackets(const std::string& text, long long& resent, long long& missing) {
    return std::sscanf(text.c_str(), "resent %lld missing %lld", &resent, &missing) == 2;
}

// The packets label follows the camera library's counts for a GigE Vision camera, and stays
// empty for a camera without packets; the pixel-format list is the device's own, so a format
// only the device offers can be chosen and reaches it.
TEST_F(StreamAndFormats, PacketCountsAndTheDevicesPixelFormats) {
    OrvixTest::FakeCameraProcess fake(ORVIX_CAMERA_HELPER, "127.0.0.3", "ORVX-FORMATS");
    ASSERT_TRUE(fake.Started());
    auto camera = FakeBySerial("ORVX-FORMATS");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    auto* gige = dynamic_cast<Orvix::GigECamera*>(camera.get());
    ASSERT_NE(gige, nullptr);
    {
        Orvix::CameraControlDlg dialog;
        ShowConnected(dialog, camera.get(), "Formats");
        long long resent = -1, missing = -1;
        WaitForText(
            "Formats", "packets",
            [&](const std::string& t) { return ParsePackets(t, resent, missing); },
            std::chrono::seconds(10));
        const std::string shown = OrvixProbe::ControlText("Formats", "packets");
        ASSERT_TRUE(ParsePackets(shown, resent, missing)) << shown;
        // Read by the session at most a second before; the counts only grow.
        const Orvix::StreamStatistics now = gige->GetStreamStatistics();
        ASSERT_TRUE(now.hasPacketCounts);
        EXPECT_LE(static_cast<std::uint64_t>(resent), now.packetsResent);
        EXPECT_LE(static_cast<std::uint64_t>(missing), now.packetsMissing);

        // Not in the window's own short list: offered because the device lists it.
        OrvixProbe::ActOnWindow("Formats", "pixelFormat", "set", "BayerRG8");
        EXPECT_EQ(camera->GetPixelFormat(), "BayerRG8");
        EXPECT_EQ(OrvixProbe::ControlText("Formats", "pixelFormat"), "BayerRG8");
        const auto shownBefore = OrvixProbe::ControlText("Formats", "frames");
        WaitForText(
            "Formats", "frames", [&](const std::string& t) { return t != shownBefore; },
            std::chrono::seconds(5));
        EXPECT_EQ(OrvixProbe::ControlText("Formats", "image"), "") << "the frame was refused";
        OrvixProbe::ActOnWindow("Formats", "pixelFormat", "set", "Mono8");
        EXPECT_EQ(camera->GetPixelFormat(), "Mono8");
        dialog.Hide();
    }
    camera.reset();
    fake.Kill();

    Orvix::Camera simulated(2);
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &simulated, "No packets");
    WaitForText(
        "No packets", "kind", [](const std::string& t) { return t.find("Reading") == t.npos; },
        std::chrono::seconds(10));
    OrvixProbe::SettleWindows();
    EXPECT_EQ(OrvixProbe::ControlText("No packets", "packets"), "");
    dialog.Hide();
}

}  // namespace

namespace {

using namespace OrvixWindowTest;

class LossWithThePanel : public WindowTest {};

long long Milliseconds(Clock::duration duration) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// With the host grabbing and the panel shown, a camera that stops answering is told to the host
// and in the window as soon as without the panel; once it answers again, the window's Reconnect
// opens it again with its settings given back, and the host's acquisition stays the host's.
TEST_F(LossWithThePanel, TheLossIsToldInTimeAndTheWindowReconnects) {
    const char* kTitle = "Lost and back";
    auto fake = std::make_unique<OrvixTest::FakeCameraProcess>(ORVIX_CAMERA_HELPER, "127.0.0.6",
                                                               "ORVX-BACK");
    ASSERT_TRUE(fake->Started());
    auto camera = FakeBySerial("ORVX-BACK");
    ASSERT_NE(camera, nullptr);
    camera->Open();
    camera->SetExposureTime(2345);
    camera->AcquisitionStart();
    std::atomic<bool> hostLost{false};
    Clock::time_point hostLostAt;
    std::thread host([&] {
        try {
            for (;;) {
                camera->GrabFrame(std::chrono::seconds(10));
            }
        } catch (const Orvix::DeviceLost&) {
            hostLostAt = Clock::now();
            hostLost = true;
        } catch (const std::exception&) {
        }
    });
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, camera.get(), kTitle);
    WaitForText(
        kTitle, "frames", [](const std::string& t) { return !HasNoRate(t); },
        std::chrono::seconds(10));

    ASSERT_TRUE(fake->Kill());
    const auto killed = Clock::now();
    const auto shown = WaitForText(
        kTitle, "state", [](const std::string& t) { return t == "Camera lost"; },
        std::chrono::seconds(15));
    host.join();
    ASSERT_TRUE(hostLost);
    std::printf(
        "kill to the host's DeviceLost: %lld ms, to the window's \"Camera lost\": %lld ms\n",
        Milliseconds(hostLostAt - killed), Milliseconds(shown));
    EXPECT_EQ(OrvixProbe::ControlText(kTitle, "state"), "Camera lost");
    EXPECT_LT(hostLostAt - killed, std::chrono::milliseconds(3000));
    EXPECT_LT(shown, std::chrono::milliseconds(3000));

    // Not back yet: Reconnect says so, and the window stays lost, ready to try again.
    ASSERT_TRUE(OrvixProbe::ControlVisible(kTitle, "reconnect"));
    OrvixProbe::ActOnWindow(kTitle, "reconnect", "click");
    WaitForText(
        kTitle, "status",
        [](const std::string& t) { return t.find("does not answer yet") != t.npos; },
        std::chrono::seconds(15));
    EXPECT_EQ(OrvixProbe::ControlText(kTitle, "state"), "Camera lost");
    ASSERT_TRUE(Eventually([&] { return OrvixProbe::ControlVisible(kTitle, "reconnect"); }));

    // Back at the same address: the window opens it again and its settings are given back.
    fake = std::make_unique<OrvixTest::FakeCameraProcess>(ORVIX_CAMERA_HELPER, "127.0.0.6",
                                                          "ORVX-BACK");
    ASSERT_TRUE(fake->Started());
    OrvixProbe::ActOnWindow(kTitle, "reconnect", "click");
    WaitForText(
        kTitle, "state", [](const std::string& t) { return t == "Live"; },
        std::chrono::seconds(15));
    EXPECT_EQ(OrvixProbe::ControlText(kTitle, "state"), "Live");
    const std::string status = OrvixProbe::ControlText(kTitle, "status");
    EXPECT_EQ(status.find("Reconnected"), 0u) << status;
    EXPECT_TRUE(camera->IsOpen());
    EXPECT_FALSE(camera->IsAcquiring());
    EXPECT_DOUBLE_EQ(camera->GetExposureTime(), 2345);
    WaitForText(
        kTitle, "frames", [](const std::string& t) { return !HasNoRate(t); },
        std::chrono::seconds(10));
    EXPECT_FALSE(HasNoRate(OrvixProbe::ControlText(kTitle, "frames")));
    EXPECT_FALSE(OrvixProbe::ControlVisible(kTitle, "reconnect"));
    dialog.Hide();
}

}  // namespace
