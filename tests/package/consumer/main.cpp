// A host built against the installed package only.
#include <cstdio>

#include "OrvixCamera.h"
#include "OrvixGUI.h"

int main() {
    try {
        Orvix::GigECamera camera;
        Orvix::CameraControlDlg dialog;
        dialog.Connect(&camera);
        dialog.Show();
        std::printf("visible=%s\n", dialog.IsVisible() ? "true" : "false");
        return dialog.IsVisible() ? 0 : 1;
    } catch (const Orvix::ManagedException& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
