// Memory over many shown control dialog cycles: construct, connect to a simulated camera, Show,
// Hide, disconnect, destroy. A hidden window's resources go when it is hidden, so after a
// warm-up neither the process's resident memory nor the managed heap after a full collection
// may grow by more than a little per cycle. What each dialog does keep is the resolver's
// subscription (about a hundred bytes); one window's controls and their records in the
// toolkit's X driver come to some 60 kB of managed heap and several times that resident.
#include <mono/metadata/mono-gc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

// Kilobytes resident, from the kernel's own account.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

std::int64_t ManagedHeapAfterCollection() {
    OrvixProbe::CollectFully();
    return mono_gc_get_used_size();
}

int Cycles(int fallback) {
    const char* text = std::getenv("ORVIX_SHOWN_CYCLES");
    return text == nullptr ? fallback : std::atoi(text);
}

void ShownCycle(Orvix::CameraBase& camera) {
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    dialog.SetTitle("Cycled control");
    dialog.Show();
    dialog.Hide();
    dialog.Disconnect();
}

class CycleMemory : public OrvixTest::DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(OrvixProbe::WindowsEnabled()) << "these tests need DISPLAY";
    }
};

// 500 cycles by default, about 45 seconds: a shown cycle costs some 90 ms, most of it making the
// window's controls. ORVIX_SHOWN_CYCLES=1000 runs more.
TEST_F(CycleMemory, ShownDialogCyclesKeepMemoryFlat) {
    const int cycles = Cycles(500);
    const int warmUp = cycles / 5;
    ASSERT_GT(cycles - warmUp, 0);
    Orvix::GigECamera camera(7);
    const int opened = OrvixProbe::WindowsOpened();

    long residentBefore = 0;
    std::int64_t heapBefore = 0;
    for (int i = 0; i < cycles; ++i) {
        if (i == warmUp) {
            OrvixProbe::TakeJournal();
            heapBefore = ManagedHeapAfterCollection();
            residentBefore = ResidentKilobytes();
        }
        ShownCycle(camera);
        if (i % 100 == 99) {
            OrvixProbe::TakeJournal();  // the stand-in journals every call; keep it short
        }
    }
    OrvixProbe::TakeJournal();
    const std::int64_t heapAfter = ManagedHeapAfterCollection();
    const long residentAfter = ResidentKilobytes();

    // Every cycle did show a window of its own, and none is left.
    EXPECT_EQ(OrvixProbe::WindowsOpened(), opened + cycles);
    EXPECT_EQ(OrvixProbe::WindowsAlive(), 0);

    const int measured = cycles - warmUp;
    const double heapPerCycle = static_cast<double>(heapAfter - heapBefore) / measured;
    const double residentPerCycle = (residentAfter - residentBefore) * 1024.0 / measured;
    std::printf(
        "cycles %d..%d: managed heap %lld -> %lld bytes (%.0f per cycle), resident %ld -> %ld kB "
        "(%.0f bytes per cycle)\n",
        warmUp, cycles, static_cast<long long>(heapBefore), static_cast<long long>(heapAfter),
        heapPerCycle, residentBefore, residentAfter, residentPerCycle);
    EXPECT_LT(heapPerCycle, 1024.0);
    EXPECT_LT(residentPerCycle, 16.0 * 1024);
}

}  // namespace
