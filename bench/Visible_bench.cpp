// IsVisible of a control dialog whose window is shown, and shown then hidden, beside an empty
// managed member through a thunk, with the component modules as they ship (no test hooks):
// scripts/bench runs it against an installed copy of the library. Also the resident memory over
// 200 000 calls. Needs a display.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BaselineRuntime.h"
#include "CaseTable.h"
#include "LoadedAssembly.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

using Visible = MonoBoolean (*)(MonoException**);
Visible g_baseline = nullptr;
Orvix::Camera* g_camera = nullptr;
constexpr long kMemoryCalls = 200000;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

void LibraryIsVisible(benchmark::State& state, bool hidden) {
    Orvix::CameraControlDlg dialog;
    dialog.Connect(g_camera);
    dialog.Show();
    if (!dialog.IsVisible()) {
        state.SkipWithError("the window is not shown after Show returned");
        return;
    }
    if (hidden) {
        dialog.Hide();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(dialog.IsVisible());
    }
    // Calls beyond the timing, for the memory they leave.
    const long before = ResidentKiB();
    for (long i = 0; i < kMemoryCalls; ++i) {
        benchmark::DoNotOptimize(dialog.IsVisible());
    }
    state.counters["rss_growth_kib"] = static_cast<double>(ResidentKiB() - before);
    dialog.Hide();
    dialog.Disconnect();
}

void BaselineIsVisible(benchmark::State& state) {
    for (auto _ : state) {
        MonoException* raised = nullptr;
        benchmark::DoNotOptimize(g_baseline(&raised));
        OrvixBench::Check(raised);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "orvix_visible_bench needs a display (scripts/bench starts one)\n");
        return 2;
    }
    Orvix::Camera camera;
    camera.Open();
    g_camera = &camera;
    {
        // Starts the runtime and loads the component modules, through the library.
        Orvix::CameraControlDlg first;
        first.Connect(&camera);
    }
    OrvixBench::Domain();
    // The shipped module has no journal: a figure taken with the tests' module would be theirs.
    MonoAssembly* dialogs = OrvixProbe::FindLoaded("OrvixCameraControld_v110");
    if (dialogs == nullptr ||
        mono_class_from_name(mono_assembly_get_image(dialogs), "OrvixManaged.Gui",
                             "ComponentJournal") != nullptr) {
        std::fprintf(stderr,
                     "orvix_visible_bench: run it against the installed library, whose "
                     "component modules have no test hooks\n");
        return 2;
    }
    if (mono_domain_assembly_open(OrvixBench::Domain(), ORVIX_LIVE_BASELINE) == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", ORVIX_LIVE_BASELINE);
        return 2;
    }
    g_baseline = OrvixBench::Thunk<Visible>(
        OrvixBench::ClassIn("OrvixLiveBaseline", "OrvixBench", "LiveBaseline"), "Visible", 0);

    const std::string visible = "IsVisible, the window ";
    benchmark::RegisterBenchmark((visible + "shown/library").c_str(), LibraryIsVisible, false);
    benchmark::RegisterBenchmark((visible + "hidden/library").c_str(), LibraryIsVisible, true);
    benchmark::RegisterBenchmark((visible + "shown/baseline").c_str(), BaselineIsVisible);
    benchmark::RegisterBenchmark((visible + "hidden/baseline").c_str(), BaselineIsVisible);
    OrvixBench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintTable(
        {OrvixBench::Case{"IsVisible with the window shown, beside an empty member through a thunk",
                          {visible + "shown/library", ""},
                          {visible + "shown/baseline", ""},
                          1.2},
         OrvixBench::Case{
             "IsVisible with the window hidden, beside an empty member through a thunk",
             {visible + "hidden/library", ""},
             {visible + "hidden/baseline", ""},
             1.2}},
        {},
        {OrvixBench::LimitCase{"IsVisible shown: resident memory growth over 200 000 calls (KiB)",
                               {visible + "shown/library", "rss_growth_kib"},
                               -1e9,
                               256}});
    benchmark::Shutdown();
    camera.Close();
    return met ? 0 : 1;
}
