// The selection dialog's window on a real X server: it lists the cameras discovery finds, and what
// the person checks and confirms there is what the host gets back.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "WindowTesting.h"

namespace {

using namespace OrvixWindowTest;

// The fixture adds nothing of its own: a name for the tests, with WindowTest's start-up and its
// demand for a display.
class SelectionWindow : public WindowTest {};

// The window lists what discovery finds: in the private network namespace the tests run in,
// only the five simulated cameras they ask for (ORVIX_SIMULATED_CAMERAS=5).
std::vector<Orvix::ZetGuid> Listed() {
    // The order matters as much as the contents: cameras are numbered from 1 but rows from 0, so
    // kListed[3] is camera 4, and the tests expect the window to list them in that order.
    std::vector<Orvix::ZetGuid> guids;
    for (std::uint32_t i = 1; i <= 5; ++i) {
        guids.push_back(Orvix::Camera(i).GetGuid());
    }
    return guids;
}
const std::vector<Orvix::ZetGuid> kListed = Listed();

std::string Unchecked() {
    std::string text;
    for (std::uint32_t i = 0; i < kListed.size(); ++i) {
        // One row is box, model, serial, three spaces, guid and a line break. Row 3 carries serial
        // 21030001 + 3 = 21030004, which the click test searches for.
        text += "[ ] Orvix C1280 (simulated) #" + std::to_string(21030001 + i) + "   " +
                Orvix::ToString(kListed[i]) + "\n";
    }
    return text;
}

bool Same(const Orvix::ZetGuid& a, const Orvix::ZetGuid& b) {
    return a.value[0] == b.value[0] && a.value[1] == b.value[1] && a.value[2] == b.value[2] &&
           a.value[3] == b.value[3];
}

TEST_F(SelectionWindow, ClickedCamerasAreWhatTheHostGets) {
    Orvix::CameraSelectionDlg dialog;
    dialog.SetTitle("Select cameras");
    // The session's thread calls ShowModal as soon as it is constructed, so the title has to be
    // set before this; WaitForWindow finds the window by it.
    SelectionSession session(dialog);

    const auto window = OrvixProbe::WaitForWindow("Select cameras");
    // GigE Vision discovery alone waits a second: the window is up long before its list.
    EXPECT_EQ(OrvixProbe::ControlText("Select cameras", "identity"), "Searching for cameras...");
    EXPECT_EQ(OrvixProbe::ControlText("Select cameras", "cameras"), "");
    // Polls until the identity text contains "found"; the rows read before that would still be
    // empty.
    WaitForCameras("Select cameras");
    EXPECT_EQ(OrvixProbe::ControlText("Select cameras", "identity"),
              "5 cameras found; check any number of them");
    EXPECT_EQ(Property(window.topLevel, "_NET_WM_NAME"),
              "_NET_WM_NAME(UTF8_STRING) = \"Select cameras\"");
    EXPECT_EQ(OrvixProbe::ControlText("Select cameras", "cameras"), Unchecked());
    // Rows are numbered from zero. The lower one is clicked second, so that click order and list
    // order differ and the result can tell them apart.
    ClickOn(OrvixProbe::ControlBounds("Select cameras", "cameras/3"));
    ClickOn(OrvixProbe::ControlBounds("Select cameras", "cameras/0"));
    const std::string checked = OrvixProbe::ControlText("Select cameras", "cameras");
    EXPECT_EQ(checked.substr(0, 4), "[x] ");
    EXPECT_NE(checked.find("[x] Orvix C1280 (simulated) #21030004"), std::string::npos);
    ExpectShowsWindow(Screenshot("selection-dialog"), window.client, 16);
    // Checking boxes must not end the dialog: the flag is set only once ShowModal has returned.
    EXPECT_FALSE(session.returned);

    ClickOn(OrvixProbe::ControlBounds("Select cameras", "ok"));
    // The session's confirmed, guids and count are plain fields written by its thread, so they are
    // read only after the join.
    session.Join();
    EXPECT_TRUE(session.confirmed);
    ASSERT_EQ(session.count, 2u);
    // In the order listed, not the order clicked.
    EXPECT_TRUE(Same(session.guids[0], kListed[0]));
    EXPECT_TRUE(Same(session.guids[1], kListed[3]));
    // A window that was merely hidden would still answer, with IsUnMapped.
    EXPECT_EQ(MapState(window.topLevel), "BadWindow") << "the window outlived its session";
}

TEST_F(SelectionWindow, CancelWritesOnlyTheFlag) {
    Orvix::CameraSelectionDlg dialog;
    dialog.SetTitle("Cancel me");
    SelectionSession session(dialog);
    OrvixProbe::WaitForWindow("Cancel me");
    WaitForCameras("Cancel me");
    // Two cameras are checked first, so a cancel that reported them would leave 2 in count instead
    // of the 8 the session passed in.
    OrvixProbe::ActOnWindow("Cancel me", "cameras", "set", "1,2");
    ClickOn(OrvixProbe::ControlBounds("Cancel me", "cancel"));
    session.Join();
    EXPECT_FALSE(session.confirmed);
    EXPECT_EQ(session.count, 8u);
}

TEST_F(SelectionWindow, EnterConfirmsAndEscapeCancels) {
    Orvix::CameraSelectionDlg dialog;
    dialog.SetTitle("Keys");
    {
        SelectionSession session(dialog);
        const auto window = OrvixProbe::WaitForWindow("Keys");
        WaitForCameras("Keys");
        OrvixProbe::ActOnWindow("Keys", "cameras", "set", "4");
        // Where the X focus is PointerRoot, keys go to the window under the pointer, so the
        // pointer is first moved inside the client area.
        Xdo("mousemove " + std::to_string(window.client.x + 20) + " " +
            std::to_string(window.client.y + 20) + " key Return");
        session.Join();
        EXPECT_TRUE(session.confirmed);
        ASSERT_EQ(session.count, 1u);
        EXPECT_TRUE(Same(session.guids[0], kListed[4]));
    }
    {
        SelectionSession session(dialog);
        const auto window = OrvixProbe::WaitForWindow("Keys");
        WaitForCameras("Keys");
        // Each session starts with nothing checked.
        EXPECT_EQ(OrvixProbe::ControlText("Keys", "cameras"), Unchecked());
        Xdo("mousemove " + std::to_string(window.client.x + 20) + " " +
            std::to_string(window.client.y + 20) + " key Escape");
        session.Join();
        EXPECT_FALSE(session.confirmed);
    }
}

TEST_F(SelectionWindow, ConfirmingNothingGivesNoCameras) {
    Orvix::CameraSelectionDlg dialog;
    dialog.SetTitle("Nothing");
    SelectionSession session(dialog);
    OrvixProbe::WaitForWindow("Nothing");
    // There is no wait for the cameras here: with nothing checked, the answer is the same whether
    // or not the search has ended.
    OrvixProbe::ActOnWindow("Nothing", "ok", "click");
    session.Join();
    EXPECT_TRUE(session.confirmed);
    // Zero together with a true flag is what sets this apart from a cancel, which leaves count as
    // it was.
    EXPECT_EQ(session.count, 0u);
}

// A scripted outcome answers at once, and no window opens for it.
TEST_F(SelectionWindow, AScriptAnswersWithoutAWindow) {
    Orvix::CameraSelectionDlg dialog;
    dialog.SetTitle("Scripted");
    const int opened = OrvixProbe::WindowsOpened();
    // This has to precede ShowModal, which runs on the test's own thread here; a real window would
    // block it with nobody to answer.
    OrvixProbe::ScriptConfirmGenerated(3);
    bool confirmed = false;
    // There is room for four but three are scripted, so count has to come down from 4 to 3.
    std::vector<Orvix::ZetGuid> guids(4);
    unsigned count = 4;
    dialog.ShowModal(&confirmed, guids.data(), &count);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(guids[2].value[1], OrvixProbe::GeneratedGuidWord(2, 1));
    EXPECT_EQ(OrvixProbe::WindowsOpened(), opened);
}

}  // namespace
