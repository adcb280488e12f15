// Shared pieces of the tests that drive the dialog windows on an X server: X input through
// xdotool, window properties through xprop and xwininfo, screenshots through ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ComponentProbe.h"
#include "DialogTesting.h"
#include "OrvixGUI.h"
#include "ShellRun.h"

namespace OrvixWindowTest {

using Run = OrvixTest::ShellRun;

// Runs a shell command to its end and returns its exit status and standard output.
inline Run Shell(const std::string& command) { return OrvixTest::RunShell(command); }

inline std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Every window test starts as a dialog test does, and needs a display.
class WindowTest : public OrvixTest::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(OrvixProbe::WindowsEnabled()) << "these tests need DISPLAY";
    }
};

// Connects the dialog to the camera (or to none), titles it, shows it, and waits for a window of
// that title newer than the one numbered newerThan.
inline OrvixProbe::WindowInfo ShowConnected(Orvix::CameraControlDlg& dialog,
                                            Orvix::CameraBase* camera, const std::string& title,
                                            int newerThan = 0) {
    dialog.Connect(camera);
    dialog.SetTitle(title.c_str());
    dialog.Show();
    return OrvixProbe::WaitForWindow(title, newerThan);
}

// A selection window says it is searching until discovery has filled its list.
inline void WaitForCameras(const std::string& title) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (OrvixProbe::ControlText(title, "identity").find("found") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "discovery never finished";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// X input events through the server, then waits until the windows have acted on them.
inline void Xdo(const std::string& arguments) {
    const Run run = Shell("xdotool " + arguments + " 2>&1");
    ASSERT_EQ(run.status, 0) << "xdotool " << arguments << ": " << run.output;
    OrvixProbe::SettleWindows();
}

// A left click in the middle of a control.
inline void ClickOn(const OrvixProbe::Rect& r) {
    Xdo("mousemove " + std::to_string(r.x + r.width / 2) + " " +
        std::to_string(r.y + r.height / 2) + " click 1");
}

// One property of a window as xprop prints it, e.g. "_NET_WM_NAME(UTF8_STRING) = \"abc\"".
inline std::string Property(unsigned long window, const std::string& name) {
    return Trimmed(Shell("xprop -id " + std::to_string(window) + " " + name + " 2>&1").output);
}

// "IsViewable", "IsUnMapped" or "IsUnviewable", from the server's own view of the window;
// "BadWindow" when there is no such window.
inline std::string MapState(unsigned long window) {
    const std::string out = Shell("xwininfo -id " + std::to_string(window) + " 2>&1").output;
    const auto at = out.find("Map State: ");
    if (at == std::string::npos) {
        return out.find("No such window") != std::string::npos ? "BadWindow" : out;
    }
    return out.substr(at + 11, out.find('\n', at) - at - 11);
}

inline std::string Hex(unsigned long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// What ImageMagick says of an image, e.g. Format(file, "%[fx:standard_deviation]").
inline std::string Format(const std::filesystem::path& image, const std::string& format,
                          const std::string& operations = "") {
    return Trimmed(Shell("convert '" + image.string() + "' " + operations + " -format '" + format +
                         "' info: 2>&1")
                       .output);
}

inline std::string Crop(const OrvixProbe::Rect& r) {
    return "-crop " + std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
           std::to_string(r.x) + "+" + std::to_string(r.y) + " +repage";
}

// The whole screen as the server shows it, once every window has drawn what it was asked to.
inline std::filesystem::path Screenshot(const std::string& name) {
    OrvixProbe::SettleWindows();
    const std::filesystem::path dir = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(dir);
    const auto file = dir / (name + ".png");
    const Run run = Shell("import -window root '" + file.string() + "' 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    return file;
}

// Checks that the screenshot shows the window and nothing but it on an empty screen: the part
// that differs from the background is exactly the window's client area, the header band has
// its colour, and the window holds drawn detail (text, controls), not one flat colour. Saves
// the window's own part beside the screenshot as <name>-window.png.
inline void ExpectShowsWindow(const std::filesystem::path& shot, const OrvixProbe::Rect& client,
                              int minimumColours) {
    const std::string box = std::to_string(client.width) + "x" + std::to_string(client.height) +
                            "+" + std::to_string(client.x) + "+" + std::to_string(client.y);
    EXPECT_EQ(Format(shot, "%@"), box) << "the non-background part is not the window";
    EXPECT_EQ(Format(shot, "%[pixel:p{" + std::to_string(client.x + 4) + "," +
                               std::to_string(client.y + 4) + "}]"),
              "srgb(31,78,121)");

    auto window = shot;
    window.replace_filename(shot.stem().string() + "-window.png");
    const Run crop = Shell("convert '" + shot.string() + "' " + Crop(client) + " '" +
                           window.string() + "' 2>&1");
    ASSERT_EQ(crop.status, 0) << crop.output;
    EXPECT_GT(std::stod(Format(window, "%[fx:standard_deviation]")), 0.05);
    EXPECT_GE(std::stoi(Format(window, "%k")), minimumColours);
}

// One selection dialog's ShowModal on a host thread of its own, as a host's UI code would make it.
struct SelectionSession {
    Orvix::CameraSelectionDlg& dialog;
    bool confirmed = false;
    std::vector<Orvix::ZetGuid> guids = std::vector<Orvix::ZetGuid>(8);
    unsigned count = 8;
    std::atomic<bool> returned{false};
    std::thread thread;

    explicit SelectionSession(Orvix::CameraSelectionDlg& d) : dialog(d) {
        thread = std::thread([this] {
            OrvixProbe::AttachCurrentThread();
            dialog.ShowModal(&confirmed, guids.data(), &count);
            returned = true;
        });
    }
    void Join() { thread.join(); }
    // A window that does not close when it should fails the test instead of hanging it.
    void Join(const std::string& title) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!returned && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!returned) {
            ADD_FAILURE() << title
                          << " did not close: " << OrvixProbe::ControlText(title, "details");
            OrvixProbe::ActOnWindow(title, "", "close");
        }
        thread.join();
    }
};

}  // namespace OrvixWindowTest
