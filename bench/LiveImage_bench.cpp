// The control window's live image, under an X server: a simulated camera's 1280x1024 Mono8
// frames at 30 fps shown by the control dialog, beside a bare Windows Forms picture box fed the
// same camera's frames in the same run. Reported: the frames per second shown, and the process's
// CPU time per shown frame. Needs DISPLAY (scripts/bench starts an Xvfb server for it).
#include <benchmark/benchmark.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "BaselineRuntime.h"
#include "CaseTable.h"
#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

using OrvixBench::Case;
using OrvixBench::LimitCase;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Live image bench";
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr auto kWarmUp = 2s;
constexpr auto kMeasured = 10s;

// Counts the CPU time of all the process's threads, so the camera's work and the window's are
// included, not just the measuring thread's.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Uses the steady clock, so a change of the system's time during a run cannot distort the
// interval.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Measures the frames that `shown` counts over kMeasured, after kWarmUp.
template <class Shown>
void Measure(benchmark::State& state, Shown shown) {
    std::this_thread::sleep_for(kWarmUp);
    // Frames, CPU and wall time are read in the same order before and after the sleep, so the
    // three intervals cover nearly the same span. `shown` must return a running total, since only
    // the difference counts.
    const long frames0 = shown();
    const double cpu0 = CpuSeconds();
    const double wall0 = WallSeconds();
    std::this_thread::sleep_for(kMeasured);
    const long frames = shown() - frames0;
    const double cpu = CpuSeconds() - cpu0;
    const double wall = WallSeconds() - wall0;
    // Both benchmarks are registered with UseManualTime, so the iteration's time must be set here;
    // it leaves the warm-up out.
    state.SetIterationTime(wall);
    state.counters["fps"] = static_cast<double>(frames) / wall;
    // For example, 300 frames and 1.5 s of CPU give 1.5e9 / 300 = 5,000,000 ns per frame. With no
    // frame shown the value is 0, which avoids a division by zero.
    state.counters["cpu_ns_per_frame"] = frames > 0 ? cpu * 1e9 / static_cast<double>(frames) : 0;
}

// Not owned: points to the camera in main, which is set up before the benchmarks run and closed
// after them.
Orvix::Camera* g_camera = nullptr;

// "Frames N   F fps" under the window's image.
long WindowFrames() {
    // Parsing starts after the first space and stops at the next non-digit, so "Frames 120   30
    // fps" gives 120. Without a space, find returns npos, npos + 1 wraps to 0, and parsing starts
    // at the beginning of the text.
    const std::string text = OrvixProbe::ControlText(kTitle, "frames");
    return std::strtol(text.c_str() + text.find(' ') + 1, nullptr, 10);
}

// The window must exist before Measure starts, as WindowFrames reads its count from the window
// found by title. The dialog is hidden and disconnected before it is destroyed at the end of the
// iteration.
void LibraryLiveImage(benchmark::State& state) {
    for (auto _ : state) {
        Orvix::CameraControlDlg dialog;
        dialog.Connect(g_camera);
        dialog.SetTitle(kTitle);
        dialog.Show();
        OrvixProbe::WaitForWindow(kTitle);
        Measure(state, WindowFrames);
        dialog.Hide();
        dialog.Disconnect();
    }
}

// Entry points of the managed baseline. Each signature must match its managed method, plus a last
// MonoException** that hands back a managed exception; callers pass it to Check after the call.
struct Baseline {
    using Start = void (*)(int64_t, int32_t, int32_t, MonoException**);
    using Stop = void (*)(MonoException**);
    using Shown = int64_t (*)(MonoException**);
    Start start;
    Stop stop;
    Shown shown;
};
Baseline g_baseline{};

void BaselineLiveImage(benchmark::State& state) {
    for (auto _ : state) {
        // Unlike LibraryLiveImage, this one starts and stops acquisition itself: frames flow
        // before the picture box starts and end only after it has stopped. The camera goes across
        // to managed code as a plain 64-bit integer, so nothing there keeps it alive.
        g_camera->AcquisitionStart();
        MonoException* raised = nullptr;
        g_baseline.start(reinterpret_cast<int64_t>(g_camera), kWidth, kHeight, &raised);
        OrvixBench::Check(raised);
        Measure(state, [] {
            MonoException* failed = nullptr;
            const int64_t shown = g_baseline.shown(&failed);
            OrvixBench::Check(failed);
            return static_cast<long>(shown);
        });
        g_baseline.stop(&raised);
        OrvixBench::Check(raised);
        g_camera->AcquisitionStop();
    }
}

}  // namespace

// Returns 2 when the bench cannot be set up, 1 when a target in the table is missed and 0 when all
// are met.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "orvix_live_bench needs a display (scripts/bench starts one)\n");
        return 2;
    }
    Orvix::Camera camera;
    camera.Open();
    camera.SetPixelFormat("Mono8");
    camera.SetOffsetX(0);
    camera.SetOffsetY(0);
    camera.SetWidth(kWidth);
    camera.SetHeight(kHeight);
    camera.SetAcquisitionFrameRate(30);
    g_camera = &camera;
    {
        // Starts the runtime and loads the component modules, through the library.
        Orvix::CameraControlDlg first;
        // The dialog is never shown and is gone at the end of this block, before anything is
        // measured.
        first.Connect(&camera);
    }
    // Has to follow the block above, which starts the runtime, and come before this thread's own
    // Mono calls below.
    OrvixProbe::AttachCurrentThread();
    if (mono_domain_assembly_open(OrvixBench::Domain(), ORVIX_LIVE_BASELINE) == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", ORVIX_LIVE_BASELINE);
        return 2;
    }
    MonoClass* baseline = OrvixBench::ClassIn("OrvixLiveBaseline", "OrvixBench", "LiveBaseline");
    // The numbers are the managed methods' parameter counts, without the exception pointer: Start
    // takes the camera, width and height.
    g_baseline = {OrvixBench::Thunk<Baseline::Start>(baseline, "Start", 3),
                  OrvixBench::Thunk<Baseline::Stop>(baseline, "Stop", 0),
                  OrvixBench::Thunk<Baseline::Shown>(baseline, "get_Shown", 0)};

    const std::string name = "Live image, 1280x1024 Mono8 at 30 fps";
    // One iteration already takes 12 s, warm-up included, so the count is fixed instead of letting
    // the benchmark library choose it.
    benchmark::RegisterBenchmark((name + "/library").c_str(), LibraryLiveImage)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark((name + "/baseline").c_str(), BaselineLiveImage)
        ->Iterations(1)
        ->UseManualTime();
    OrvixBench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names and counter keys here must be those registered above and set in Measure. The limit
    // of 29 sits just under the camera's 30 fps, and 1e9 leaves the upper end open in practice.
    const bool met = reporter.PrintTable(
        {Case{"Live image, CPU time per shown frame, beside a bare picture box",
              {name + "/library", "cpu_ns_per_frame"},
              {name + "/baseline", "cpu_ns_per_frame"},
              1.2}},
        {},
        {LimitCase{"Live image, frames per second shown", {name + "/library", "fps"}, 29, 1e9}});
    benchmark::Shutdown();
    camera.Close();
    return met ? 0 : 1;
}
