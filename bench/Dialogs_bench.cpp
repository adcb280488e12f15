// What a host pays per call: a dialog's construction, one forwarded member, a title, a selection.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"
#include "dialogs/TitleWidening.h"

namespace {

void ConstructAndDestroyControlDialog(benchmark::State& state) {
    for (auto _ : state) {
        Orvix::CameraControlDlg dialog;
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(ConstructAndDestroyControlDialog);

void IsVisibleRoundTrip(benchmark::State& state) {
    Orvix::CameraControlDlg dialog;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dialog.IsVisible());
    }
}
BENCHMARK(IsVisibleRoundTrip);

void ConnectGigECamera(benchmark::State& state) {
    Orvix::CameraControlDlg dialog;
    Orvix::GigECamera camera;
    for (auto _ : state) {
        dialog.Connect(&camera);
    }
    OrvixProbe::TakeJournal();
}
BENCHMARK(ConnectGigECamera);

void SetTitle(benchmark::State& state) {
    Orvix::CameraControlDlg dialog;
    const std::string title(static_cast<std::size_t>(state.range(0)), 'T');
    for (auto _ : state) {
        dialog.SetTitle(title.c_str());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    OrvixProbe::TakeJournal();
}
BENCHMARK(SetTitle)->Arg(16)->Arg(1 << 20);

void WidenTitle(benchmark::State& state) {
    const std::string title(static_cast<std::size_t>(state.range(0)), '\xB5');
    for (auto _ : state) {
        benchmark::DoNotOptimize(Orvix::WidenTitle(title.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(WidenTitle)->Arg(16)->Arg(1 << 20);

// The scripted answer is prepared outside the timing; ShowModal and the copy-out are timed.
void SelectionCopyOut(benchmark::State& state) {
    Orvix::CameraSelectionDlg dialog;
    const auto selected = static_cast<int>(state.range(0));
    std::vector<Orvix::ZetGuid> buffer(static_cast<std::size_t>(selected));
    for (auto _ : state) {
        state.PauseTiming();
        OrvixProbe::ScriptConfirmGenerated(selected);
        state.ResumeTiming();
        bool confirmed = false;
        auto count = static_cast<unsigned>(buffer.size());
        dialog.ShowModal(&confirmed, buffer.data(), &count);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * selected);
    OrvixProbe::TakeJournal();
}
BENCHMARK(SelectionCopyOut)->Arg(8)->Arg(100000);

}  // namespace
