// The control dialog's window on a real X server: what it shows, what the person's input does to
// the host's camera, and how Show, ShowModal, Hide, IsVisible and parent handles map to it.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "WindowTesting.h"

namespace {

using namespace OrvixWindowTest;

class ControlWindow : public WindowTest {};

// Derives the id the next dialog will get from the count created so far: with 4 created it returns
// 5. Call it directly before constructing the dialog in question, since any other dialog created
// in between would take that id.
int NextControlDialogId() {
    return OrvixProbe::ComponentCounter("CameraControlDialog", "Created") + 1;
}

// Runs the blocking ShowModal on a thread of its own, so the test thread stays free to work the
// window. The dialog and the flag are captured by reference and must outlive the thread. The
// caller passes in an empty std::thread and has to join it, because destroying or overwriting a
// joinable one terminates the process.
void ShowModalOnAnotherThread(Orvix::CameraControlDlg& dialog, std::atomic<bool>& done,
                              std::thread& thread, void* parent = nullptr) {
    thread = std::thread([&dialog, &done, parent] {
        OrvixProbe::AttachCurrentThread();
        // Without a parent the overload that takes no argument is called, so the tests cover both
        // forms of ShowModal.
        if (parent != nullptr) {
            dialog.ShowModal(parent);
        } else {
            dialog.ShowModal();
        }
        // Set only once ShowModal has returned, so false means the session is still running. It is
        // atomic because the test thread may read it before the join.
        done = true;
    });
}

TEST_F(ControlWindow, ShowsTheTitleTheCameraAndItsSettings) {
    Orvix::GigECamera camera(7);
    camera.SetExposureTime(2500);
    camera.SetGain(3.5);
    Orvix::CameraControlDlg dialog;
    const auto window = ShowConnected(dialog, &camera, "Camera control");
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(MapState(window.topLevel), "IsViewable");
    EXPECT_EQ(Property(window.topLevel, "_NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"Camera control\"");
    EXPECT_EQ(OrvixProbe::ControlText("Camera control", "kind"),
              "Simulated GigE camera: Orvix GC1290");
    EXPECT_EQ(OrvixProbe::ControlText("Camera control", "identity"),
              "Serial 21040007   IP 192.168.10.17   Packet size 1500 bytes   " +
                  Orvix::ToString(camera.GetGuid()));
    EXPECT_EQ(OrvixProbe::ControlText("Camera control", "exposure"), "2500");
    EXPECT_EQ(OrvixProbe::ControlText("Camera control", "gain"), "3.5");
    EXPECT_NE(OrvixProbe::LoadedModulePath("System.Windows.Forms"), "");

    ExpectShowsWindow(Screenshot("control-dialog"), window.client, 16);
    EXPECT_EQ(window.client.width, 1000);
    EXPECT_EQ(window.client.height, 700);

    // Hidden, the window is kept, unmapped; the next Show shows the same one again, with what
    // the host changed meanwhile.
    const int opened = OrvixProbe::WindowsOpened();
    dialog.Hide();
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(MapState(window.topLevel), "IsUnMapped");
    // The exposure goes from 2500 to 3100 and the title changes while the window is unmapped, so
    // the checks below fail if the window comes back with the values it was hidden with.
    camera.SetExposureTime(3100);
    dialog.SetTitle("Camera control again");
    dialog.Show();
    const auto again = OrvixProbe::WaitForWindow("Camera control again");
    // The unchanged count and the equal X id together show reuse: a rebuilt window would raise the
    // first and change the second.
    EXPECT_EQ(OrvixProbe::WindowsOpened(), opened);
    EXPECT_EQ(again.topLevel, window.topLevel);
    EXPECT_EQ(MapState(window.topLevel), "IsViewable");
    EXPECT_EQ(OrvixProbe::ControlText("Camera control again", "exposure"), "3100");
}

// X input typed into the window changes the host's camera; the modal session ends when the
// window is closed, and only then does ShowModal return.
TEST_F(ControlWindow, InputChangesTheHostsCameraAndShowModalReturnsOnClose) {
    Orvix::Camera camera(3);
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    // The title has to be set before the session starts, because the test finds the window by it.
    dialog.SetTitle("Modal control");
    std::atomic<bool> returned{false};
    std::thread host;
    ShowModalOnAnotherThread(dialog, returned, host);

    // ShowModal runs on the other thread and may not have put its window up yet, so nothing can be
    // clicked before this wait ends.
    const auto window = OrvixProbe::WaitForWindow("Modal control");
    ClickOn(OrvixProbe::ControlBounds("Modal control", "exposure"));
    // Ctrl+A selects the old text so that the typed digits replace it instead of being inserted
    // into it.
    Xdo("key ctrl+a type 4321");
    // Tab takes the focus out of the field before the camera is read, so the test does not require
    // each keystroke to reach the camera.
    Xdo("key Tab");
    EXPECT_EQ(camera.GetExposureTime(), 4321);

    ClickOn(OrvixProbe::ControlBounds("Modal control", "gain"));
    Xdo("key ctrl+a type 6.5");
    Xdo("key Tab");
    EXPECT_EQ(camera.GetGain(), 6.5);
    // Entering the gain must leave the exposure entered before it alone.
    EXPECT_EQ(OrvixProbe::ControlText("Modal control", "exposure"), "4321");
    // Two finished edits must not end the session, so this check has to come before the click on
    // the close button.
    EXPECT_FALSE(returned);

    ClickOn(OrvixProbe::ControlBounds("Modal control", "close"));
    // The join waits until the flag is set; reading it straight after the click would race with
    // the host thread. If the session failed to end, the test would hang here.
    host.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(dialog.IsVisible());
    // Each modal session has a window of its own, gone when the session ends.
    EXPECT_EQ(MapState(window.topLevel), "BadWindow");
    // Closing the window keeps the edits; it does not roll them back.
    EXPECT_EQ(camera.GetExposureTime(), 4321);
    EXPECT_EQ(camera.GetGain(), 6.5);
}

// A modal session started while the window is shown modeless gets a window of its own, which
// takes input like any other.
TEST_F(ControlWindow, ShowModalWhileShownTakesInput) {
    Orvix::GigECamera camera(6);
    Orvix::CameraControlDlg dialog;
    const auto modeless = ShowConnected(dialog, &camera, "Reused control");
    std::atomic<bool> returned{false};
    std::thread host;
    ShowModalOnAnotherThread(dialog, returned, host);

    // Both windows carry the same title, so the modeless window's number is passed to get the one
    // opened after it.
    const auto modal = OrvixProbe::WaitForWindow("Reused control", modeless.number);
    // BadWindow means the server no longer knows the id: the modeless window was destroyed,
    // whereas a hidden one would report IsUnMapped.
    EXPECT_EQ(MapState(modeless.topLevel), "BadWindow");
    EXPECT_EQ(MapState(modal.topLevel), "IsViewable");
    EXPECT_TRUE(OrvixProbe::ControlEnabled("Reused control", "exposure"));
    ClickOn(OrvixProbe::ControlBounds("Reused control", "exposure"));
    Xdo("key ctrl+a type 3000");
    Xdo("key Tab");
    EXPECT_EQ(camera.GetExposureTime(), 3000);
    ClickOn(OrvixProbe::ControlBounds("Reused control", "close"));
    host.join();
    EXPECT_TRUE(returned);
}

TEST_F(ControlWindow, EscapeEndsTheModalSession) {
    Orvix::GigECamera camera(1);
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    dialog.SetTitle("Escape control");
    std::atomic<bool> returned{false};
    std::thread host;
    ShowModalOnAnotherThread(dialog, returned, host);

    const auto window = OrvixProbe::WaitForWindow("Escape control");
    // The pointer goes 200 right and 160 down from the client area's corner, so for a corner at
    // 50,40 it lands on 250,200. That puts it inside the window, which matters where the X focus
    // follows the pointer. No button is pressed, so Escape alone can end the session.
    Xdo("mousemove " + std::to_string(window.client.x + 200) + " " +
        std::to_string(window.client.y + 160) + " key Escape");
    host.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(dialog.IsVisible());
}

// The track bar and the gain field are worked from the window thread while the window is
// modeless; the host reads each change at once.
TEST_F(ControlWindow, ModelessChangesReachTheHostLive) {
    Orvix::GigECamera camera(2);
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, "Live control");

    // The bar counts tenths of a gain unit: position 125 gives a gain of 12.5. The gain field has
    // to follow the bar as well.
    OrvixProbe::ActOnWindow("Live control", "gainBar", "set", "125");
    EXPECT_EQ(camera.GetGain(), 12.5);
    EXPECT_EQ(OrvixProbe::ControlText("Live control", "gain"), "12.5");
    OrvixProbe::ActOnWindow("Live control", "exposure", "set", "80000");
    EXPECT_EQ(camera.GetExposureTime(), 80000);

    // What the host changes shows when the dialog is shown again.
    camera.SetExposureTime(777);
    // The window is still visible here, so this Show opens nothing and has to refresh the fields
    // from the camera.
    dialog.Show();
    EXPECT_EQ(OrvixProbe::ControlText("Live control", "exposure"), "777");
    EXPECT_TRUE(dialog.IsVisible());
}

TEST_F(ControlWindow, ClosingAModelessWindowMakesItInvisibleAndShowOpensItAgain) {
    Orvix::Camera camera(8);
    // Taken before the dialog is constructed, as the count would already include it afterwards.
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, "Closable control");
    const int opened = OrvixProbe::WindowsOpened();

    ClickOn(OrvixProbe::ControlBounds("Closable control", "close"));
    EXPECT_FALSE(dialog.IsVisible());
    // The dialog's own description, looked up by id, must agree with what IsVisible reports.
    EXPECT_NE(OrvixProbe::DescribeControlDialog(id).find("visible=false"), std::string::npos);

    dialog.Show();
    const auto second = OrvixProbe::WaitForWindow("Closable control");
    EXPECT_TRUE(dialog.IsVisible());
    // The window the person closed is kept and shown again.
    EXPECT_EQ(OrvixProbe::WindowsOpened(), opened);
    EXPECT_EQ(MapState(second.topLevel), "IsViewable");
}

TEST_F(ControlWindow, SetTitleRetitlesTheOpenWindow) {
    Orvix::CameraControlDlg dialog;
    dialog.SetTitle("Before");
    dialog.Show();
    const auto window = OrvixProbe::WaitForWindow("Before");
    // The byte B5 is the micro sign in Latin-1, and the window's title must carry it as the UTF-8
    // pair C2 B5. The hex escape ends at the "s" only because that is not a hex digit; a letter
    // from a to f there would be read as part of it.
    dialog.SetTitle("After \xB5s");
    OrvixProbe::WaitForWindow("After \xC2\xB5s");
    // Read from the id found under the old title, which shows that the same window was renamed and
    // not replaced.
    EXPECT_EQ(Property(window.topLevel, "_NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"After \xC2\xB5s\"");
}

TEST_F(ControlWindow, DisconnectLeavesNothingToChange) {
    Orvix::GigECamera camera(4);
    Orvix::Camera other(6);
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, "Rebound control");
    // Establishes that the field starts out enabled, so that its being disabled below is the
    // effect of Disconnect.
    EXPECT_TRUE(OrvixProbe::ControlEnabled("Rebound control", "exposure"));

    dialog.Disconnect();
    EXPECT_EQ(OrvixProbe::ControlText("Rebound control", "kind"), "No camera connected");
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Rebound control", "exposure"));
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Rebound control", "gainBar"));

    // Connecting a camera of another class to the open window must change the description and
    // enable the controls again, without another Show.
    dialog.Connect(&other);
    EXPECT_EQ(OrvixProbe::ControlText("Rebound control", "kind"), "Simulated camera: Orvix C1280");
    EXPECT_TRUE(OrvixProbe::ControlEnabled("Rebound control", "gain"));
    OrvixProbe::ActOnWindow("Rebound control", "gain", "set", "2");
    EXPECT_EQ(other.GetGain(), 2);
    // The first camera still has the gain it started with, so the edit went to the newly connected
    // one alone.
    EXPECT_EQ(camera.GetGain(), 0);
}

TEST_F(ControlWindow, NoCameraShowsAnEmptyWindow) {
    Orvix::CameraControlDlg dialog;
    // A null camera is accepted: the window opens all the same, with its controls disabled.
    ShowConnected(dialog, nullptr, "Empty control");
    EXPECT_EQ(OrvixProbe::ControlText("Empty control", "kind"), "No camera connected");
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Empty control", "gain"));
}

// A parent that is a window on the server owns the dialog's window; any other handle is only
// recorded.
TEST_F(ControlWindow, AParentWindowOwnsTheWindow) {
    Orvix::CameraControlDlg owner;
    owner.SetTitle("Owner");
    owner.Show();
    const auto ownerWindow = OrvixProbe::WaitForWindow("Owner");
    // The handle is the X window id itself carried in a pointer type, not the address of an
    // object.
    const auto parent = reinterpret_cast<void*>(ownerWindow.topLevel);

    // Taken after the owner is constructed, because the owner is a control dialog too and counts
    // towards the id.
    const int id = NextControlDialogId();
    Orvix::CameraControlDlg dialog;
    dialog.SetTitle("Owned");
    dialog.Show(parent);
    const auto window = OrvixProbe::WaitForWindow("Owned");
    EXPECT_EQ(Property(window.topLevel, "WM_TRANSIENT_FOR"),
              "WM_TRANSIENT_FOR(WINDOW): window id # " + Hex(ownerWindow.topLevel));
    // The description prints the handle as an int, so the id is narrowed the same way before
    // comparing.
    EXPECT_NE(OrvixProbe::DescribeControlDialog(id).find(
                  "parent=" + std::to_string(static_cast<int>(ownerWindow.topLevel))),
              std::string::npos);

    // Showing without a parent drops the earlier one: the property is removed from the same
    // window.
    dialog.Show();
    EXPECT_EQ(Property(window.topLevel, "WM_TRANSIENT_FOR"), "WM_TRANSIENT_FOR:  not found.");

    // 0x1234 is 4660 in decimal, the form the description below uses. The handle is recorded
    // there, yet the window gets no owner and is shown normally.
    dialog.Show(reinterpret_cast<void*>(0x1234));
    EXPECT_TRUE(dialog.IsVisible());
    EXPECT_EQ(Property(window.topLevel, "WM_TRANSIENT_FOR"), "WM_TRANSIENT_FOR:  not found.");
    EXPECT_NE(OrvixProbe::DescribeControlDialog(id).find("parent=4660"), std::string::npos);
}

TEST_F(ControlWindow, AParentWindowOwnsTheModalWindow) {
    Orvix::CameraControlDlg owner;
    owner.SetTitle("Modal owner");
    owner.Show();
    const auto ownerWindow = OrvixProbe::WaitForWindow("Modal owner");

    Orvix::CameraControlDlg dialog;
    dialog.SetTitle("Modal owned");
    std::atomic<bool> returned{false};
    std::thread host;
    ShowModalOnAnotherThread(dialog, returned, host, reinterpret_cast<void*>(ownerWindow.topLevel));
    const auto window = OrvixProbe::WaitForWindow("Modal owned");
    EXPECT_EQ(Property(window.topLevel, "WM_TRANSIENT_FOR"),
              "WM_TRANSIENT_FOR(WINDOW): window id # " + Hex(ownerWindow.topLevel));
    OrvixProbe::ActOnWindow("Modal owned", "close", "click");
    host.join();
    EXPECT_TRUE(returned);
}

// The host destroying the dialog does not close its window, but the window lets go of the
// camera, which the host may destroy next.
TEST_F(ControlWindow, DestroyingTheDialogLeavesTheWindowWithoutTheCamera) {
    // Both objects are held by unique_ptr so that the test can destroy the dialog first and the
    // camera later, while the window is still open.
    auto camera = std::make_unique<Orvix::GigECamera>(5);
    auto dialog = std::make_unique<Orvix::CameraControlDlg>();
    ShowConnected(*dialog, camera.get(), "Orphaned control");
    const int finalized = OrvixProbe::ComponentCounter("CameraControlDialog", "Finalized");

    dialog.reset();
    OrvixProbe::CollectFully();
    // Compares for growth and not for an exact count, since one collection may also finalize
    // dialogs left by earlier tests. It is an assertion because the checks below mean nothing
    // until this dialog has been finalized.
    ASSERT_GT(OrvixProbe::ComponentCounter("CameraControlDialog", "Finalized"), finalized);
    OrvixProbe::SettleWindows();
    OrvixProbe::WaitForWindow("Orphaned control");
    EXPECT_EQ(OrvixProbe::ControlText("Orphaned control", "kind"), "No camera connected");
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Orphaned control", "exposure"));
    camera.reset();

    OrvixProbe::ActOnWindow("Orphaned control", "close", "click");
    OrvixProbe::SettleWindows();
    // With its dialog gone, a closed window is not kept for another Show, so looking up its
    // controls throws.
    EXPECT_THROW(OrvixProbe::ControlText("Orphaned control", "kind"), std::runtime_error);
}

// Showing and hiding again and again leaves nothing behind: each hidden or closed window is
// disposed with its pictures and session, whether or not the dialog lives on.
TEST_F(ControlWindow, HiddenAndClosedWindowsAreKeptUntilTheDialogGoes) {
    Orvix::Camera camera(2);
    camera.Open();
    // Baselines are taken first, so windows that earlier tests left alive do not disturb the
    // counts.
    const int alive = OrvixProbe::WindowsAlive();
    const int opened = OrvixProbe::WindowsOpened();
    {
        Orvix::CameraControlDlg dialog;
        dialog.Connect(&camera);
        dialog.SetTitle("Cycled control");
        for (int n = 0; n < 5; ++n) {
            dialog.Show();
            OrvixProbe::WaitForWindow("Cycled control");
            EXPECT_EQ(OrvixProbe::WindowsAlive(), alive + 1);
            // Rounds 0, 2 and 4 end with Hide, rounds 1 and 3 with a click on the close button;
            // both must leave the window in the same state.
            if (n % 2 == 0) {
                dialog.Hide();
            } else {
                OrvixProbe::ActOnWindow("Cycled control", "close", "click");
            }
            OrvixProbe::SettleWindows();
            EXPECT_FALSE(dialog.IsVisible()) << "round " << n;
            EXPECT_EQ(OrvixProbe::WindowsAlive(), alive + 1) << "round " << n;
            // A hidden window streams nothing from the host's camera.
            EXPECT_FALSE(camera.IsAcquiring()) << "round " << n;
        }
        // Five rounds have opened a single window between them.
        EXPECT_EQ(OrvixProbe::WindowsOpened(), opened + 1);
        // Shown once more so that Disconnect meets a visible window; the dialog is then destroyed
        // while hidden and without a camera.
        dialog.Show();
        OrvixProbe::WaitForWindow("Cycled control");
        dialog.Disconnect();
        dialog.Hide();
    }
    OrvixProbe::SettleWindows();
    // A window that is hidden when its dialog is destroyed goes with it, which brings the count
    // back to the baseline.
    EXPECT_EQ(OrvixProbe::WindowsAlive(), alive);
    EXPECT_FALSE(camera.IsAcquiring());
}

// The host destroys the camera while its window shows it: the window says so in words, and
// stays usable until it is closed.
TEST_F(ControlWindow, ACameraDestroyedWhileShownIsReportedGone) {
    // Both camera classes run through the same steps, held and destroyed through a pointer to the
    // base class. Dialog and window belong to one pass, so the title can be used again in the
    // next.
    for (const bool gige : {true, false}) {
        SCOPED_TRACE(gige ? "GigECamera" : "Camera");
        std::unique_ptr<Orvix::Camera> camera;
        if (gige) {
            camera = std::make_unique<Orvix::GigECamera>(3);
        } else {
            camera = std::make_unique<Orvix::Camera>(3);
        }
        camera->Open();
        Orvix::CameraControlDlg dialog;
        const auto window = ShowConnected(dialog, camera.get(), "Gone control");
        // The loop below stops at the first state other than "Live", so it proves something only
        // if the state starts as "Live".
        EXPECT_EQ(OrvixProbe::ControlText("Gone control", "state"), "Live");

        camera.reset();
        std::string state;
        // The change arrives with a delay, so the state is polled up to 100 times, 50 ms apart,
        // for about 5 seconds of waiting. If it never changes, the comparison after the loop
        // fails.
        for (int i = 0; i < 100; ++i) {
            OrvixProbe::SettleWindows();
            state = OrvixProbe::ControlText("Gone control", "state");
            if (state != "Live") {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(state, "The camera is gone: its object was destroyed");
        EXPECT_FALSE(OrvixProbe::ControlEnabled("Gone control", "exposure"));
        EXPECT_FALSE(OrvixProbe::ControlEnabled("Gone control", "start"));

        Xdo("windowmove " + std::to_string(window.topLevel) + " 10 20");
        // The move makes the earlier coordinates stale, so the window is looked up again for its
        // present client area.
        ExpectShowsWindow(Screenshot(gige ? "gone-gige" : "gone"),
                          OrvixProbe::WaitForWindow("Gone control").client, 16);
        ClickOn(OrvixProbe::ControlBounds("Gone control", "close"));
        OrvixProbe::SettleWindows();
        EXPECT_FALSE(dialog.IsVisible());
        // The dialog is still alive, so its closed window is only unmapped and not destroyed.
        EXPECT_EQ(MapState(window.topLevel), "IsUnMapped");
    }
}

}  // namespace
