// A host program using the camera library and both dialogs: it lists the cameras discovery
// finds (or, with none, asks for five simulated ones), lets the user pick in the selection
// dialog, makes and opens the chosen camera, and connects a control dialog to it. It says what
// happened after each step. With a display (DISPLAY set) the dialogs open windows: the modal ones
// wait until you close them. Without one it opts in to the console picker when run in a terminal,
// and otherwise goes on with the first camera listed without asking; either way it says that the
// control dialog cannot be shown.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvix/OrvixCamera.h>
#include <orvix/OrvixGUI.h>

namespace {

// Says what the host just did.
void Step(const std::string& what) {
    std::printf("%s\n", what.c_str());
    std::fflush(stdout);
}

const char* KindOf(Orvix::Transport transport) {
    switch (transport) {
        case Orvix::Transport::GigEVision:
            return "GigE Vision camera";
        case Orvix::Transport::USB3Vision:
            return "USB3 Vision camera";
        case Orvix::Transport::Simulated:
            break;
    }
    return "simulated camera";
}

// Whether the dialogs open windows: as the component decides, DISPLAY is set and not empty.
bool DisplayPresent() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

std::vector<Orvix::CameraInfo> ListCameras() {
    std::printf("Looking for cameras (GigE Vision discovery takes about a second)...\n");
    std::fflush(stdout);
    std::vector<Orvix::CameraInfo> cameras = Orvix::EnumerateCameras();
    if (cameras.empty()) {
        std::printf(
            "No camera answered, so the demo asks the camera library for five simulated "
            "cameras.\n");
        Orvix::SetSimulatedCameraCount(5);
        cameras = Orvix::EnumerateCameras();
    }
    std::printf("Found %zu cameras:\n", cameras.size());
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const Orvix::CameraInfo& info = cameras[i];
        // Models often begin with their vendor's name already.
        const std::string name =
            info.model.rfind(info.vendor, 0) == 0 ? info.model : info.vendor + " " + info.model;
        std::printf("  %zu) a %s, %s, serial %s%s%s, identifier %s\n", i + 1,
                    KindOf(info.transport), name.c_str(), info.serial.c_str(),
                    info.address.empty() ? "" : " at ", info.address.c_str(),
                    Orvix::ToString(info.guid).c_str());
    }
    return cameras;
}

// The first camera the user picked, if they confirmed a selection; without anyone to ask, the
// first camera listed.
std::optional<Orvix::ZetGuid> PickCamera(const std::vector<Orvix::CameraInfo>& cameras) {
    const bool display = DisplayPresent();
    if (!display && isatty(STDIN_FILENO) == 0) {
        if (cameras.empty()) {
            std::printf("No camera was found.\n");
            return std::nullopt;
        }
        std::printf(
            "\nThere is no display and standard input is not a terminal, so the demo shows no "
            "picker and goes on with the first camera listed, %s.\n",
            Orvix::ToString(cameras.front().guid).c_str());
        return cameras.front().guid;
    }
    Orvix::CameraSelectionDlg selection;
    selection.SetTitle("Pick the camera to use");
    if (display) {
        std::printf("\nA window lists the cameras: check one, then press OK (or Cancel).\n");
    } else {
        std::printf("\nPick a camera below.\n");
    }
    std::vector<Orvix::ZetGuid> guids(8);
    auto count = static_cast<unsigned int>(guids.size());
    bool confirmed = false;
    std::fflush(stdout);
    selection.ShowModal(&confirmed, guids.data(), &count);
    if (!confirmed || count == 0) {
        std::printf("No camera was chosen.\n");
        return std::nullopt;
    }
    std::printf("You chose %u camera%s; the demo goes on with the first, %s.\n", count,
                count == 1 ? "" : "s", Orvix::ToString(guids[0]).c_str());
    return guids[0];
}

void DriveControlDialog(Orvix::Camera& camera) {
    auto* dialog = new Orvix::CameraControlDlg();
    Step("\nMade a control dialog.");
    dialog->Connect(&camera);
    Step("Connected the control dialog to the camera.");
    dialog->SetTitle("Camera control");
    if (DisplayPresent()) {
        dialog->Show();
        Step(std::string("Showed it; it is ") +
             (dialog->IsVisible() ? "visible." : "not visible."));
        Step("The window is modal now: change the settings, then close it.");
        dialog->ShowModal();
        Step("Showed it modally, and that session has ended.");
        dialog->Hide();
        Step(std::string("Hid it; it is ") + (dialog->IsVisible() ? "visible." : "not visible."));
    } else {
        try {
            dialog->Show();
        } catch (const Orvix::ManagedException& e) {
            Step("It cannot be shown: " + e.Message());
        }
    }
    std::printf("The camera's exposure time is now %.0f us and its gain %.1f.\n",
                camera.GetExposureTime(), camera.GetGain());
    delete dialog;
    Step("Destroyed the control dialog.");
}

}  // namespace

int main() {
    // The demo takes picks at the console when there is no display; a host opts in to that.
    setenv("ORVIX_CONSOLE_PICKER", "1", 0);
    try {
        const std::optional<Orvix::ZetGuid> chosen = PickCamera(ListCameras());
        if (!chosen) {
            std::printf("The demo ends here.\n");
            return 0;
        }
        std::unique_ptr<Orvix::Camera> camera = Orvix::CreateCamera(*chosen);
        const bool gige = dynamic_cast<Orvix::GigECamera*>(camera.get()) != nullptr;
        std::printf("Made a %s object for %s, serial %s.\n", gige ? "GigECamera" : "Camera",
                    camera->GetDeviceModelName().c_str(), camera->GetDeviceSerialNumber().c_str());
        camera->Open();
        std::printf("Opened it: exposure time %.0f us, gain %.1f (from %.1f to %.1f).\n",
                    camera->GetExposureTime(), camera->GetGain(), camera->GetGainMin(),
                    camera->GetGainMax());
        DriveControlDialog(*camera);
        camera->Close();
        std::printf("Closed the camera. Done.\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo failed: %s\n", e.what());
        return 1;
    }
}
