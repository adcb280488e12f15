// A host of the dialogs alone that calls no camera function: linked with --as-needed it holds no
// entry for the camera library, so the dialogs' library must find that beside itself.
#include <cstdio>

#include <orvix/OrvixGUI.h>

int main() {
    try {
        { Orvix::CameraControlDlg control; }
        std::printf("dialogs host: control dialog made and destroyed\n");
        return 0;
    } catch (const Orvix::ManagedException& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
