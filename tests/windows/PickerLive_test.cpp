// The picker's list while it is open: fake GigE Vision cameras that start and stop are added and
// removed (or marked when checked), a camera that cannot be opened says why and cannot be
// confirmed, "Set address..." moves a camera on another subnet, and a host's own list is shown at
// once. In the private network namespace, beside the five simulated cameras the tests ask for.
#include <arpa/inet.h>
#include <arv.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DialogTesting.h"
#include "GvcpResponder.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "WindowTesting.h"

namespace {

using namespace OrvixWindowTest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PickerLive : public WindowTest {};

// The watch's period plus a discovery round, and room for a loaded machine.
constexpr auto kLimit = 5s;

// Splits the text of the "cameras" control at newlines, one entry per row, so an empty list gives
// an empty vector. Each call reads the window again, and a row number holds only until the list
// next changes.
std::vector<std::string> Rows(const std::string& title) {
    std::vector<std::string> rows;
    std::istringstream text(OrvixProbe::ControlText(title, "cameras"));
    for (std::string line; std::getline(text, line);) {
        rows.push_back(line);
    }
    return rows;
}

// The row that names `serial`, or -1.
int RowOf(const std::string& title, const std::string& serial) {
    const std::vector<std::string> rows = Rows(title);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // This is a substring match and the first hit wins, so no serial used here may be the
        // beginning of another one. "ORVX-PL" would already match the row of ORVX-PL1.
        if (rows[i].find("#" + serial) != std::string::npos) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Gives an empty string when no row names the serial, so a Contains check on it simply fails and a
// wait goes on polling.
std::string RowText(const std::string& title, const std::string& serial) {
    const int row = RowOf(title, serial);
    return row < 0 ? "" : Rows(title)[static_cast<std::size_t>(row)];
}

// Polls `done` on the calling thread every 20 ms. The condition is tested before the clock, so it
// runs at least once, and once more after the last sleep before the wait gives up.
bool WaitUntil(const std::function<bool()>& done, Clock::duration limit = kLimit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(PickerLive, CamerasThatComeAndGoFollowWhileTheSelectionStays) {
    Orvix::CameraSelectionDlg dialog;
    dialog.SetTitleUtf8("Live cameras");
    // Declared after the dialog, so it is destroyed first and the dialog outlives the session that
    // uses it.
    SelectionSession session(dialog);
    OrvixProbe::WaitForWindow("Live cameras");
    // The title heads the window's content, whatever a window manager draws.
    EXPECT_EQ(OrvixProbe::ControlText("Live cameras", "kind"), "Live cameras");
    WaitForCameras("Live cameras");
    // The baseline for the counts below: five simulated cameras, then six with the first fake.
    ASSERT_EQ(Rows("Live cameras").size(), 5u);
    // Row numbers start at 0, so this checks the second camera, the one expected when the
    // selection is confirmed at the end.
    OrvixProbe::ActOnWindow("Live cameras", "cameras", "set", "1");

    // Each fake camera gets a loopback address of its own, so several can answer discovery side by
    // side.
    ArvGvFakeCamera* comes = arv_gv_fake_camera_new("127.0.0.5", "ORVX-PL1");
    ASSERT_NE(comes, nullptr);
    ASSERT_TRUE(WaitUntil([] { return RowOf("Live cameras", "ORVX-PL1") >= 0; }))
        << OrvixProbe::ControlText("Live cameras", "cameras");
    EXPECT_EQ(Rows("Live cameras").size(), 6u);
    EXPECT_EQ(OrvixProbe::ControlText("Live cameras", "identity"),
              "6 cameras found; check any number of them");
    // The arrival kept what was checked.
    EXPECT_EQ(Rows("Live cameras")[1].substr(0, 4), "[x] ");

    ArvGvFakeCamera* checked = arv_gv_fake_camera_new("127.0.0.6", "ORVX-PL2");
    ASSERT_NE(checked, nullptr);
    ASSERT_TRUE(WaitUntil([] { return RowOf("Live cameras", "ORVX-PL2") >= 0; }));
    const int row = RowOf("Live cameras", "ORVX-PL2");
    // The value is the whole set of checked rows, not an addition to it, so row 1 has to be named
    // again. With the new camera in row 6 it would be "1,6".
    OrvixProbe::ActOnWindow("Live cameras", "cameras", "set", "1," + std::to_string(row));

    // Unchecked, it goes; checked, it stays, marked.
    g_object_unref(comes);
    // Dropping the only reference ends the fake camera. Both are stopped before either wait, and
    // each wait polls for its own row, so it does not matter which loss the list shows first.
    g_object_unref(checked);
    ASSERT_TRUE(WaitUntil([] { return RowOf("Live cameras", "ORVX-PL1") < 0; }))
        << OrvixProbe::ControlText("Live cameras", "cameras");
    ASSERT_TRUE(WaitUntil([] { return Contains(RowText("Live cameras", "ORVX-PL2"), "(gone)"); }))
        << OrvixProbe::ControlText("Live cameras", "cameras");
    EXPECT_EQ(RowText("Live cameras", "ORVX-PL2").substr(0, 4), "[x] ");
    EXPECT_EQ(Rows("Live cameras")[1].substr(0, 4), "[x] ");

    // A gone camera cannot be confirmed, and the window says why.
    OrvixProbe::ActOnWindow("Live cameras", "ok", "click");
    // The click must leave the dialog open, since the rest of the test goes on using it.
    EXPECT_FALSE(session.returned);
    EXPECT_TRUE(Contains(OrvixProbe::ControlText("Live cameras", "details"), "Cannot confirm"))
        << OrvixProbe::ControlText("Live cameras", "details");
    // Setting row 1 alone unchecks the gone camera, which is what lets the next click on OK
    // succeed.
    OrvixProbe::ActOnWindow("Live cameras", "cameras", "set", "1");
    OrvixProbe::ActOnWindow("Live cameras", "ok", "click");
    session.Join("Live cameras");
    EXPECT_TRUE(session.confirmed);
    ASSERT_EQ(session.count, 1u);
    // Row 1 counts from 0 and Camera numbers from 1, hence Camera(2).
    EXPECT_EQ(session.guids[0], Orvix::Camera(2).GetGuid());
}

TEST_F(PickerLive, ABusyCameraSaysSoAndCannotBeConfirmed) {
    // The fake has to be running before EnumerateCameras, or the loop below finds no match and
    // `holder` stays null.
    ArvGvFakeCamera* fake = arv_gv_fake_camera_new("127.0.0.7", "ORVX-PBUSY");
    ASSERT_NE(fake, nullptr);
    std::unique_ptr<Orvix::Camera> holder;
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        if (info.serial == "ORVX-PBUSY") {
            holder = Orvix::CreateCamera(info.guid);
        }
    }
    ASSERT_NE(holder, nullptr);
    // Opened before the dialog exists, so the camera is already held when the picker first finds
    // it.
    holder->Open();
    {
        // The inner scope ends the session and the dialog while `holder` still has the camera
        // open, so it is in use for as long as the picker lives.
        Orvix::CameraSelectionDlg dialog;
        dialog.SetTitle("Busy");
        SelectionSession session(dialog);
        OrvixProbe::WaitForWindow("Busy");
        WaitForCameras("Busy");
        ASSERT_TRUE(WaitUntil([] { return RowOf("Busy", "ORVX-PBUSY") >= 0; }));
        EXPECT_TRUE(Contains(RowText("Busy", "ORVX-PBUSY"), "(in use)"))
            << RowText("Busy", "ORVX-PBUSY");
        const int row = RowOf("Busy", "ORVX-PBUSY");
        ClickOn(OrvixProbe::ControlBounds("Busy", "cameras/" + std::to_string(row)));
        EXPECT_TRUE(
            Contains(OrvixProbe::ControlText("Busy", "details"), "in use: another application"))
            << OrvixProbe::ControlText("Busy", "details");
        OrvixProbe::ActOnWindow("Busy", "ok", "click");
        EXPECT_FALSE(session.returned);
        EXPECT_TRUE(Contains(OrvixProbe::ControlText("Busy", "details"), "Cannot confirm"));
        // The refused OK left the dialog open, so Cancel is what ends it before Join.
        OrvixProbe::ActOnWindow("Busy", "cancel", "click");
        session.Join("Busy");
        EXPECT_FALSE(session.confirmed);
    }
    // Let go of the camera while the fake behind it is still running, then stop the fake.
    holder.reset();
    g_object_unref(fake);
}

// The address after the interface's own.
std::string Next(const std::string& dotted) {
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, dotted.c_str(), &address), 1) << dotted;
    address.s_addr = htonl(ntohl(address.s_addr) + 1);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

TEST_F(PickerLive, SetAddressMovesACameraOnAnotherSubnetOntoTheInterfaceSubnet) {
    const OrvixCameraTest::GvcpResponder moved("127.0.0.8", "192.168.5.10", "255.255.255.0",
                                               "ORVX-PNET");
    // A second camera that also needs an address. It shows that the change reaches only the
    // selected one.
    const OrvixCameraTest::GvcpResponder other("127.0.0.9", "192.168.6.11", "255.255.255.0",
                                               "ORVX-POTHER",
                                               OrvixCameraTest::GvcpResponder::Answer::Whole, 0x59);
    ASSERT_TRUE(moved.Running());
    ASSERT_TRUE(other.Running());
    Orvix::CameraSelectionDlg dialog;
    dialog.SetTitle("Addresses");
    SelectionSession session(dialog);
    OrvixProbe::WaitForWindow("Addresses");
    WaitForCameras("Addresses");
    ASSERT_TRUE(WaitUntil([] { return RowOf("Addresses", "ORVX-PNET") >= 0; }));
    EXPECT_TRUE(Contains(RowText("Addresses", "ORVX-PNET"), "(on another subnet)"))
        << RowText("Addresses", "ORVX-PNET");
    EXPECT_FALSE(OrvixProbe::ControlEnabled("Addresses", "address")) << "nothing selected yet";
    // Selecting the row is what enables the "address" button, which was disabled just above.
    ClickOn(OrvixProbe::ControlBounds(
        "Addresses", "cameras/" + std::to_string(RowOf("Addresses", "ORVX-PNET"))));
    EXPECT_TRUE(Contains(OrvixProbe::ControlText("Addresses", "details"),
                         "on another subnet: its address 192.168.5.10"))
        << OrvixProbe::ControlText("Addresses", "details");
    ASSERT_TRUE(OrvixProbe::ControlEnabled("Addresses", "address"));

    OrvixProbe::ActOnWindow("Addresses", "address", "click");
    OrvixProbe::WaitForWindow("Set address");
    // The window names the interface that found the camera: "... on lo (127.0.0.1)". (With
    // several addresses on loopback, any of them may be the one that heard the answer first.)
    const std::string identity = OrvixProbe::ControlText("Set address", "identity");
    const auto open = identity.rfind(" on lo (");
    ASSERT_NE(open, std::string::npos) << identity;
    const std::string interfaceAddress = identity.substr(open + 8, identity.size() - open - 9);
    // The first free address after the interface's own on its subnet.
    EXPECT_EQ(OrvixProbe::ControlText("Set address", "address"), Next(interfaceAddress))
        << identity;
    EXPECT_EQ(OrvixProbe::ControlText("Set address", "mask"), "255.0.0.0");
    // Where the stand-in really answers, so that it can be heard at its new address.
    OrvixProbe::ActOnWindow("Set address", "address", "set", "127.0.0.8");
    OrvixProbe::ActOnWindow("Set address", "ok", "click");
    // The click only starts the change, so the responder's own count is polled to learn that the
    // request arrived.
    ASSERT_TRUE(WaitUntil([&] { return moved.Forced() == 1; }));
    EXPECT_EQ(other.Forced(), 0);
    ASSERT_TRUE(WaitUntil([] {
        // One copy of the row serves both checks, so the new address and the missing subnet mark
        // are seen in the same state of the list.
        const std::string row = RowText("Addresses", "ORVX-PNET");
        return Contains(row, "at 127.0.0.8") && !Contains(row, "another subnet");
    })) << RowText("Addresses", "ORVX-PNET");
    EXPECT_TRUE(Contains(RowText("Addresses", "ORVX-POTHER"), "(on another subnet)"));
    OrvixProbe::ActOnWindow("Addresses", "cancel", "click");
    session.Join("Addresses");
}

TEST_F(PickerLive, AHostsListIsShownAtOnceAndTheWatchUpdatesIt) {
    std::vector<Orvix::CameraInfo> cameras;
    for (std::uint32_t i = 1; i <= 5; ++i) {
        const Orvix::Camera camera(i);
        // GUID and serial come from the simulated cameras themselves, so these entries stand for
        // the same five devices that discovery finds, and five rows remain at the end.
        cameras.push_back(Orvix::CameraInfo{camera.GetGuid(), Orvix::Transport::Simulated, "Orvix",
                                            "C1280", camera.GetDeviceSerialNumber(), "", ""});
    }
    // One the host listed earlier that is not there any more.
    Orvix::CameraInfo left{{1, 2, 3, 4},
                           Orvix::Transport::GigEVision,
                           "Orvix",
                           "GC1290",
                           "ORVX-LEFT",
                           "127.0.0.4",
                           ""};
    left.state = Orvix::CameraState::Unreachable;
    left.reason = "no answer";
    cameras.push_back(left);
    Orvix::CameraSelectionDlg dialog;
    dialog.SetTitle("Handed");
    // Handed over before the session starts, so the rows are there when the window opens.
    dialog.SetCameras(cameras);
    SelectionSession session(dialog);
    OrvixProbe::WaitForWindow("Handed");
    // Sooner than any discovery round could end.
    ASSERT_TRUE(WaitUntil([] { return Rows("Handed").size() == 6; }, 500ms))
        << OrvixProbe::ControlText("Handed", "cameras");
    EXPECT_TRUE(Contains(RowText("Handed", "ORVX-LEFT"), "(unreachable)"));
    // The row is unchecked, so it is removed and not kept with a mark, as in the first test.
    EXPECT_TRUE(WaitUntil([] { return RowOf("Handed", "ORVX-LEFT") < 0; }))
        << "the watch's first round did not take it away";
    EXPECT_EQ(Rows("Handed").size(), 5u);
    // The removed camera was last in the list, so the others keep their numbers and row 4 is
    // Camera(5).
    OrvixProbe::ActOnWindow("Handed", "cameras", "set", "4");
    OrvixProbe::ActOnWindow("Handed", "ok", "click");
    session.Join("Handed");
    EXPECT_TRUE(session.confirmed);
    ASSERT_EQ(session.count, 1u);
    EXPECT_EQ(session.guids[0], Orvix::Camera(5).GetGuid());
}

}  // namespace
