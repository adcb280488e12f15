// A host program using both dialogs: it picks cameras in the selection dialog, then connects a
// standard and a GigE camera to a control dialog and drives it. After each step it prints what
// reached the stand-in dialog component. With a display (DISPLAY set) the dialogs open windows:
// the modal ones wait until you close them.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

// Prints what the host just did, then every call that reached the dialog component because of it.
void Step(const std::string& what) {
    std::printf("%s\n", what.c_str());
    for (const auto& line : OrvixProbe::TakeJournal()) {
        std::printf("    reached the component: %s\n", line.c_str());
    }
}

std::string Guid(const Orvix::ZetGuid& g) {
    char text[48];
    std::snprintf(text, sizeof text, "{%08x-%08x-%08x-%08x}", g.value[0], g.value[1], g.value[2],
                  g.value[3]);
    return text;
}

std::string Settings(const Orvix::CameraBase& camera) {
    char text[96];
    std::snprintf(text, sizeof text, "exposure time %.0f us, gain %.1f dB",
                  camera.GetExposureTime(), camera.GetGain());
    return text;
}

std::string Address(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Returns the first selected identifier, if the user confirmed a selection.
std::optional<Orvix::ZetGuid> PickCameras() {
    Orvix::CameraSelectionDlg selection;
    selection.SetTitle("Pick the cameras to use");
    Step("selection dialog: constructed, title set");
    if (OrvixProbe::WindowsEnabled()) {
        std::printf("(a window lists the cameras: check some, then press OK or Cancel)\n");
    } else if (isatty(STDIN_FILENO) == 0) {
        // No one at a terminal: the stand-in dialog takes a scripted answer of three cameras.
        OrvixProbe::ScriptConfirmGenerated(3);
        std::printf("(standard input is not a terminal: the selection is scripted)\n");
    }
    std::vector<Orvix::ZetGuid> guids(4);
    auto count = static_cast<unsigned int>(guids.size());
    bool confirmed = false;
    std::fflush(stdout);
    selection.ShowModal(&confirmed, guids.data(), &count);
    std::printf("ShowModal returned: confirmed=%s", confirmed ? "true" : "false");
    if (confirmed) {
        std::printf(" count=%u (buffer holds %zu)\n", count, guids.size());
        for (unsigned int i = 0; i < count && i < guids.size(); ++i) {
            std::printf("    %s\n", Guid(guids[i]).c_str());
        }
    } else {
        std::printf("\n");
    }
    Step("selection dialog: shown modally");
    if (!confirmed || count == 0) {
        return std::nullopt;
    }
    return guids[0];
}

void State(int id) {
    std::printf("    dialog state: %s\n", OrvixProbe::DescribeControlDialog(id).c_str());
}

void DriveControlDialog(const std::optional<Orvix::ZetGuid>& chosen) {
    // The first chosen camera stands in as the standard camera; the device index is taken from
    // its identifier's second word.
    Orvix::Camera camera(chosen ? chosen->value[1] : 42u);
    if (chosen) {
        std::printf("\nthe control dialog gets the first chosen camera %s\n",
                    Guid(*chosen).c_str());
    }
    Orvix::GigECamera gige(7);
    const int id = OrvixProbe::ComponentCounter("CameraControlDialog", "Created") + 1;
    auto* dialog = new Orvix::CameraControlDlg();
    Step("\ncontrol dialog: constructed");

    dialog->Connect(&camera);
    Step("Connect(Camera): its CameraBase part is at " +
         Address(static_cast<Orvix::CameraBase*>(&camera)) + ", its Camera part at " +
         Address(&camera));
    State(id);

    dialog->Connect(&gige);
    Step("Connect(GigECamera): its CameraBase part is at " +
         Address(static_cast<Orvix::CameraBase*>(&gige)) + ", its GigECamera part at " +
         Address(&gige));
    State(id);

    dialog->SetTitle("Camera control \xB5s");
    Step("SetTitle(\"Camera control \\xB5s\")");

    dialog->Show();
    Step(std::string("Show(), then IsVisible() = ") + (dialog->IsVisible() ? "true" : "false"));
    State(id);

    dialog->Show(reinterpret_cast<void*>(0x1234));
    Step(std::string("Show(parent 0x1234), then IsVisible() = ") +
         (dialog->IsVisible() ? "true" : "false"));
    State(id);

    const bool windows = OrvixProbe::WindowsEnabled();
    if (windows) {
        std::printf("(the window is modal now: change the settings, then close it)\n");
        std::fflush(stdout);
    }
    std::printf("the host's GigE camera before: %s\n", Settings(gige).c_str());
    dialog->ShowModal();
    Step(std::string("ShowModal(), then IsVisible() = ") +
         (dialog->IsVisible() ? "true" : "false"));
    std::printf("the host's GigE camera after: %s\n", Settings(gige).c_str());

    if (windows) {
        std::printf("(modal again, with a parent handle that is no window: close it)\n");
        std::fflush(stdout);
    }

    dialog->ShowModal(reinterpret_cast<void*>(0x1234));
    Step(std::string("ShowModal(parent 0x1234), then IsVisible() = ") +
         (dialog->IsVisible() ? "true" : "false"));

    dialog->Show();
    dialog->Hide();
    Step(std::string("Show(), Hide(), then IsVisible() = ") +
         (dialog->IsVisible() ? "true" : "false"));
    State(id);

    delete dialog;
    Step("destroyed: nothing reaches the component");
}

}  // namespace

int main() {
    try {
        DriveControlDialog(PickCameras());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo failed: %s\n", e.what());
        return 1;
    }
}
