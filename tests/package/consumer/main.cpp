// A host built against the installed package only, in a directory that holds no component module:
// constructing the dialogs proves the library found its modules beside itself.
#include <cstdio>
#include <cstring>

#include <orvix/OrvixCamera.h>
#include <orvix/OrvixGUI.h>

int main() {
    if (std::strcmp(Orvix::LibraryVersion(), ORVIXGUI_VERSION_STRING) != 0) {
        std::printf("library %s, headers %s\n", Orvix::LibraryVersion(), ORVIXGUI_VERSION_STRING);
        return 1;
    }
    try {
        Orvix::GigECamera camera;
        Orvix::CameraControlDlg control;
        control.Connect(&camera);
        control.SetTitle("Installed host");
        control.Show();
        const bool visible = control.IsVisible();
        control.Hide();

        // No user is there to pick, so the picker is cancelled and the count stays as it was.
        Orvix::CameraSelectionDlg selection;
        selection.SetTitle("Installed host");
        bool confirmed = true;
        Orvix::ZetGuid ids[4] = {};
        unsigned int count = 4;
        selection.ShowModal(&confirmed, ids, &count);

        std::printf("control visible=%s hidden=%s selection confirmed=%s count=%u\n",
                    visible ? "true" : "false", control.IsVisible() ? "false" : "true",
                    confirmed ? "true" : "false", count);
        return visible && !control.IsVisible() && !confirmed && count == 4 ? 0 : 1;
    } catch (const Orvix::ManagedException& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
