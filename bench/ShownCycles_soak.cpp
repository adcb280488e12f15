// Shown control dialog cycles for as long as a shift: construct, connect, Show until drawn,
// Hide, disconnect, destroy, again and again, on a simulated camera or on an Aravis fake GigE
// Vision camera in this process, with the live image painted through shared memory or by the
// toolkit. It prints a line every 100 cycles and one when done; a death or a hang is what it exists
// to find, so scripts/soak runs it in child processes and watches them. Needs DISPLAY, and for the
// fake a private network namespace with 127.0.0.2 on loopback. Usage: orvix_cycle_soak
// simulated|gige shared|toolkit CYCLES
#include <arv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CaseTable.h"
#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

constexpr const char* kTitle = "Soaked control";
constexpr const char* kFakeAddress = "127.0.0.2";

void Cycle(Orvix::CameraBase& camera, const char* painter) {
    Orvix::CameraControlDlg dialog;
    const int before = OrvixProbe::WindowsOpened();
    dialog.Connect(&camera);
    dialog.SetTitle(kTitle);
    dialog.Show();
    OrvixProbe::WaitForWindow(kTitle, before);
    OrvixProbe::ActOnWindow(kTitle, "image", "painter", painter);
    OrvixProbe::SettleWindows();
    dialog.Hide();
    dialog.Disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s simulated|gige shared|toolkit CYCLES\n", argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const char* painter = argv[2];
    const int cycles = std::atoi(argv[3]);
    ArvGvFakeCamera* fake = nullptr;
    std::unique_ptr<Orvix::CameraBase> camera;
    if (kind == "gige") {
        int only = 1;  // the program's name: no flags of Google Benchmark's
        if (OrvixBench::StartOnLoopbackOnly(&only, argv) != 0) {
            return 2;
        }
        fake = arv_gv_fake_camera_new(kFakeAddress, "SOAK0001");
        std::unique_ptr<Orvix::Camera> found = OrvixBench::CameraAt(kFakeAddress);
        if (found == nullptr) {
            return 2;
        }
        found->Open();
        camera = std::move(found);
    } else {
        camera = std::make_unique<Orvix::GigECamera>(7);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < cycles; ++i) {
        Cycle(*camera, painter);
        if (i % 100 == 99) {
            // What the watchdog reads as progress.
            std::printf("%d cycles so far\n", i + 1);
            std::fflush(stdout);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "done: %d cycles (%s camera, %s painting) in %.0f s, %.1f ms a cycle; windows alive %d; "
        "thread checks: %s\n",
        cycles, kind.c_str(), painter, seconds, seconds * 1000 / cycles, OrvixProbe::WindowsAlive(),
        OrvixProbe::ThreadViolations().empty() ? "held" : "broken");
    camera.reset();
    if (fake != nullptr) {
        g_object_unref(fake);
    }
    std::fflush(stdout);
    // The runtime is never shut down; nothing of it is left to run at exit.
    std::_Exit(0);
}
