// A host run against the library staged beside component modules that have only the members of
// the components' contract. Each line it prints is flushed at once, so that it keeps its place
// among the lines the components print.
// Usage: orvix_contract_host control-camera | control-gige | selection | placement | on-closed |
//                            on-setting-changed | cameras
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void SayVisible(Orvix::CameraControlDlg& dialog) {
    Say(std::string("visible ") + (dialog.IsVisible() ? "true" : "false"));
}

// A member the component may lack: its failure is reported and the case goes on.
void Refused(const std::function<void()>& call) {
    try {
        call();
        Say("no exception");
    } catch (const Orvix::ManagedException& e) {
        Say(std::string("threw ") + e.what());
    }
}

void SayGuids(const std::vector<Orvix::ZetGuid>& guids, unsigned int count) {
    Say("count " + std::to_string(count));
    for (unsigned int i = 0; i < count && i < guids.size(); ++i) {
        char text[64];
        std::snprintf(text, sizeof text,
                      "guid %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32,
                      guids[i].value[0], guids[i].value[1], guids[i].value[2], guids[i].value[3]);
        Say(text);
    }
}

void Control(Orvix::CameraBase& camera) {
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    dialog.SetTitle("Camera 1");
    dialog.Show();
    SayVisible(dialog);
    dialog.Hide();
    SayVisible(dialog);
    dialog.Show(reinterpret_cast<void*>(std::uintptr_t{0x1234}));
    SayVisible(dialog);
    dialog.Hide();
    dialog.ShowModal();
    dialog.ShowModal(reinterpret_cast<void*>(std::uintptr_t{0x5678}));
    dialog.Disconnect();
}

// After a refused call the dialog still shows and hides.
void StillWorks(Orvix::CameraControlDlg& dialog) {
    dialog.Show();
    SayVisible(dialog);
    dialog.Hide();
    SayVisible(dialog);
}

void Selection(Orvix::CameraSelectionDlg& dialog) {
    bool confirmed = false;
    std::vector<Orvix::ZetGuid> guids(3, Orvix::ZetGuid{{0, 0, 0, 0}});
    unsigned int count = static_cast<unsigned int>(guids.size());
    dialog.ShowModal(&confirmed, guids.data(), &count);
    Say(std::string("confirmed ") + (confirmed ? "true" : "false"));
    SayGuids(guids, count);
    // A capacity of one: the number selected, one identifier copied.
    std::vector<Orvix::ZetGuid> one(1, Orvix::ZetGuid{{0, 0, 0, 0}});
    count = 1;
    dialog.GetSelectedCameraGuids(one.data(), &count);
    SayGuids(one, count);
}

int Run(const std::string& which) {
    if (which == "control-camera") {
        Orvix::Camera camera(3);
        Control(camera);
    } else if (which == "control-gige") {
        Orvix::GigECamera camera(7);
        Control(camera);
    } else if (which == "selection") {
        Orvix::CameraSelectionDlg dialog;
        dialog.SetTitle("Pick");
        Selection(dialog);
    } else if (which == "placement") {
        Orvix::CameraControlDlg dialog;
        Refused([&] { dialog.SetPlacement(10, 20, 300, 200); });
        StillWorks(dialog);
    } else if (which == "on-closed") {
        Orvix::CameraControlDlg dialog;
        Refused([&] { dialog.OnClosed([] {}); });
        Refused([&] { dialog.OnClosed([] {}); });
        StillWorks(dialog);
    } else if (which == "on-setting-changed") {
        Orvix::CameraControlDlg dialog;
        Refused([&] { dialog.OnSettingChanged([](std::string_view, std::string_view) {}); });
        StillWorks(dialog);
    } else if (which == "cameras") {
        Orvix::CameraSelectionDlg dialog;
        Refused([&] { dialog.SetCameras({}); });
        Selection(dialog);
    } else {
        Say("unknown case " + which);
        return 2;
    }
    Say("done");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        Say("usage: orvix_contract_host <case>");
        return 2;
    }
    try {
        return Run(argv[1]);
    } catch (const std::exception& e) {
        Say(std::string("failed ") + e.what());
        return 1;
    }
}
