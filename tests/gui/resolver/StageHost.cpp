// A host program for the relocation tests, which run it against copies of the library placed in
// directories of their choosing. It reports each step as one line:
//   "ok <file the dialog component module came from>" or "error <step>: <type>: <message>".
// Usage: orvix_stage_host [<copy from> <copy to>]
//        orvix_stage_host --camera
// With a pair of files it tries once, copies the file, and tries again. With --camera it reads the
// connected camera's model name through the component, "camera <name>", instead.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

bool Attempt(bool readCamera = false) {
    const char* step = "construct";
    try {
        Orvix::GigECamera camera;
        Orvix::CameraControlDlg dialog;
        step = "connect";
        dialog.Connect(&camera);
        if (readCamera) {
            step = "camera";
            // The only dialog this process made.
            const int id = OrvixProbe::ComponentCounter("CameraControlDialog", "Created");
            std::printf("camera %s\n", OrvixProbe::ReadCameraText(id, "DeviceModelName").c_str());
            return true;
        }
        std::printf("ok %s\n", OrvixProbe::LoadedModulePath("OrvixCameraControld_v110").c_str());
        return true;
    } catch (const Orvix::ManagedException& e) {
        std::printf("error %s: %s\n", step, e.what());
        return false;
    } catch (const std::runtime_error& e) {
        std::printf("error %s: %s\n", step, e.what());
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--camera") {
        return Attempt(true) ? 0 : 1;
    }
    const bool ok = Attempt();
    if (argc == 3) {
        std::filesystem::copy_file(argv[1], argv[2],
                                   std::filesystem::copy_options::overwrite_existing);
        return Attempt() ? 0 : 1;
    }
    return ok ? 0 : 1;
}
