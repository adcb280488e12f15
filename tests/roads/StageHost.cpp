// A host program for the relocation tests, which run it against copies of the library placed in
// directories of their choosing. It reports each step as one line:
//   "ok <file the dialog component module came from>" or "error <step>: <type>: <message>".
// Usage: orvix_stage_host [<copy from> <copy to>]
// With a pair of files it tries once, copies the file, and tries again.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

bool Attempt() {
    const char* step = "construct";
    try {
        Orvix::GigECamera camera;
        Orvix::CameraControlDlg dialog;
        step = "connect";
        dialog.Connect(&camera);
        std::printf("ok %s\n", OrvixProbe::LoadedModulePath("OrvixCameraControld_v110").c_str());
        return true;
    } catch (const Orvix::ManagedException& e) {
        std::printf("error %s: %s\n", step, e.what());
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool ok = Attempt();
    if (argc == 3) {
        std::filesystem::copy_file(argv[1], argv[2],
                                   std::filesystem::copy_options::overwrite_existing);
        return Attempt() ? 0 : 1;
    }
    return ok ? 0 : 1;
}
