// A host program using both dialogs: it picks cameras in the selection dialog, then connects a
// standard and a GigE camera to a control dialog and drives it. After each step it prints what
// reached the stand-in dialog component.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <vector>

#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

void PrintJournal(const char* step) {
    std::printf("%s\n", step);
    for (const auto& line : OrvixProbe::TakeJournal()) {
        std::printf("    reached the component: %s\n", line.c_str());
    }
}

void PickCameras() {
    Orvix::CameraSelectionDlg selection;
    selection.SetTitle("Pick the cameras to use");
    if (isatty(STDIN_FILENO) == 0) {
        // No one at a terminal: the stand-in dialog takes a scripted answer of three cameras.
        OrvixProbe::ScriptConfirmGenerated(3);
    }
    std::vector<Orvix::ZetGuid> guids(4);
    unsigned int count = static_cast<unsigned int>(guids.size());
    bool confirmed = false;
    std::fflush(stdout);
    selection.ShowModal(&confirmed, guids.data(), &count);
    std::printf("selection: confirmed=%s count=%u\n", confirmed ? "true" : "false",
                confirmed ? count : 0u);
    if (confirmed) {
        for (unsigned int i = 0; i < count && i < guids.size(); ++i) {
            const auto& g = guids[i];
            std::printf("    {%08x-%08x-%08x-%08x}\n", g.value[0], g.value[1], g.value[2],
                        g.value[3]);
        }
    }
    PrintJournal("selection dialog:");
}

void Describe(int id) {
    std::printf("    state: %s\n", OrvixProbe::DescribeControlDialog(id).c_str());
}

void DriveControlDialog() {
    Orvix::Camera camera(42);
    Orvix::GigECamera gige(7);
    const int id = OrvixProbe::ComponentCounter("CameraControlDialog", "Created") + 1;
    auto* dialog = new Orvix::CameraControlDlg();
    PrintJournal("constructed a control dialog");

    dialog->Connect(&camera);
    std::printf("connected a Camera whose Camera part is at %p\n", static_cast<void*>(&camera));
    PrintJournal("");
    Describe(id);

    dialog->Connect(&gige);
    std::printf("connected a GigECamera whose GigECamera part is at %p\n",
                static_cast<void*>(&gige));
    PrintJournal("");
    Describe(id);

    dialog->SetTitle("Camera control \xB5s");
    PrintJournal("set the title");

    dialog->Show();
    std::printf("shown without parent: IsVisible() = %s\n", dialog->IsVisible() ? "true" : "false");
    PrintJournal("");
    Describe(id);

    dialog->Show(reinterpret_cast<void*>(0x1234));
    std::printf("shown with parent 0x1234: IsVisible() = %s\n",
                dialog->IsVisible() ? "true" : "false");
    PrintJournal("");
    Describe(id);

    dialog->ShowModal(reinterpret_cast<void*>(0x1234));
    std::printf("shown modally with parent 0x1234: IsVisible() = %s\n",
                dialog->IsVisible() ? "true" : "false");
    PrintJournal("");

    dialog->Show();
    dialog->Hide();
    std::printf("shown, then hidden: IsVisible() = %s\n", dialog->IsVisible() ? "true" : "false");
    PrintJournal("");
    Describe(id);

    delete dialog;
    PrintJournal("destroyed the dialog (nothing reaches the component)");
}

}  // namespace

int main() {
    try {
        PickCameras();
        DriveControlDialog();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo failed: %s\n", e.what());
        return 1;
    }
}
