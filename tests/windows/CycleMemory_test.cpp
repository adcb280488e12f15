// Memory over many shown control dialog cycles: construct, connect to a simulated camera, Show,
// Hide, disconnect, destroy. A hidden window's resources go when it is hidden, so after a
// warm-up neither the process's resident memory nor the managed heap after a full collection
// may grow by more than a little per cycle. What each dialog does keep is the resolver's
// subscription (a few bytes); one window's controls and their records in the
// toolkit's X driver come to some 60 kB of managed heap and several times that resident.
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/image.h>
#include <mono/metadata/object.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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

// GC.GetTotalMemory through the runtime's invoke, which (unlike mono_gc_get_used_size) may be
// called from a thread the library left GC-safe.
std::int64_t ManagedHeapAfterCollection() {
    OrvixProbe::CollectFully();
    MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
    MonoMethod* total = mono_class_get_method_from_name(gc, "GetTotalMemory", 1);
    mono_bool collect = 0;  // done above
    void* args[] = {&collect};
    MonoObject* used = mono_runtime_invoke(total, nullptr, args, nullptr);
    return *static_cast<std::int64_t*>(mono_object_unbox(used));
}

int Count(MonoObject* collection) {
    MonoMethod* count = mono_property_get_get_method(
        mono_class_get_property_from_name(mono_object_get_class(collection), "Count"));
    MonoObject* boxed = mono_runtime_invoke(count, collection, nullptr, nullptr);
    return *static_cast<int*>(mono_object_unbox(boxed));
}

// A static field of one of the toolkit's classes; null when there is no such class or field.
MonoObject* ToolkitStatic(const char* type, const char* name) {
    OrvixProbe::AttachCurrentThread();
    MonoImage* forms = mono_image_loaded("System.Windows.Forms");
    MonoClass* owner =
        forms == nullptr ? nullptr : mono_class_from_name(forms, "System.Windows.Forms", type);
    MonoClassField* field =
        owner == nullptr ? nullptr : mono_class_get_field_from_name(owner, name);
    if (field == nullptr) {
        return nullptr;
    }
    MonoObject* value = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_get_root_domain(), owner), field, &value);
    return value;
}

// Entries in the table in which the toolkit's X driver finds its record of an X window (two
// per window: the whole window and its client area).
int ToolkitWindowRecords() {
    MonoObject* table = ToolkitStatic("Hwnd", "windows");
    return table == nullptr ? -1 : Count(table);
}

// The keyboard's input contexts: one for each X window that has had the focus.
int InputContexts() {
    MonoObject* keyboard = ToolkitStatic("XplatUIX11", "Keyboard");
    if (keyboard == nullptr) {
        return -1;
    }
    MonoClassField* field =
        mono_class_get_field_from_name(mono_object_get_class(keyboard), "xic_table");
    MonoObject* table = field == nullptr
                            ? nullptr
                            : mono_field_get_value_object(mono_get_root_domain(), field, keyboard);
    return table == nullptr ? -1 : Count(table);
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

struct Sample {
    std::int64_t heap = 0;  // bytes
    long resident = 0;      // kB
};

Sample Measure() {
    OrvixProbe::TakeJournal();  // the stand-in journals every call
    Sample sample;
    sample.heap = ManagedHeapAfterCollection();
    sample.resident = ResidentKilobytes();
    return sample;
}

// The lowest of a few samples: conservative stack scanning keeps the objects of a recent window
// or two alive for a while, some 530 kB each, in most samples (a heap of 5.25, 5.78 or 6.32 MB
// from one sample to the next, with no trend), which is no growth.
Sample Lowest(const std::vector<Sample>& samples, std::size_t from, std::size_t count) {
    Sample lowest = samples[from];
    for (std::size_t i = from; i < from + count; ++i) {
        lowest.heap = std::min(lowest.heap, samples[i].heap);
        lowest.resident = std::min(lowest.resident, samples[i].resident);
    }
    return lowest;
}

// 1,000 cycles by default, about two minutes: a shown cycle costs some 90 ms, most of it making
// the window's controls (ORVIX_SHOWN_CYCLES sets another count). Growth is measured after the
// first two fifths, over which the process's heaps reach their working size.
TEST_F(CycleMemory, ShownDialogCyclesKeepMemoryFlat) {
    const int cycles = Cycles(1000);
    const int warmUp = cycles * 2 / 5;
    constexpr int kEvery = 20;
    constexpr std::size_t kWindow = 5;
    ASSERT_GE(cycles - warmUp, 2 * static_cast<int>(kWindow) * kEvery);
    Orvix::GigECamera camera(7);
    const int opened = OrvixProbe::WindowsOpened();

    std::vector<Sample> samples;
    for (int i = 0; i < cycles; ++i) {
        if (i >= warmUp && (i - warmUp) % kEvery == 0) {
            samples.push_back(Measure());
        }
        ShownCycle(camera);
        if (i % 100 == 99) {
            OrvixProbe::TakeJournal();
        }
    }
    samples.push_back(Measure());

    // Every cycle did show a window of its own, and none is left.
    EXPECT_EQ(OrvixProbe::WindowsOpened(), opened + cycles);
    EXPECT_EQ(OrvixProbe::WindowsAlive(), 0);

    const Sample first = Lowest(samples, 0, kWindow);
    const Sample last = Lowest(samples, samples.size() - kWindow, kWindow);
    // Between the middles of the two windows of samples.
    const double apart = static_cast<double>(samples.size() - kWindow) * kEvery;
    const double heapPerCycle = static_cast<double>(last.heap - first.heap) / apart;
    const double residentPerCycle = (last.resident - first.resident) * 1024.0 / apart;
    std::printf(
        "cycles %d..%d: managed heap %lld -> %lld bytes (%.0f per cycle), resident %ld -> %ld kB "
        "(%.0f bytes per cycle)\n",
        warmUp, cycles, static_cast<long long>(first.heap), static_cast<long long>(last.heap),
        heapPerCycle, first.resident, last.resident, residentPerCycle);
    // While the toolkit kept its records of destroyed windows: about 78 kB and 136 kB. The heap's
    // bound allows for two windows' objects more at the end than at the start (some 2 kB a
    // cycle over these 520 cycles); what leaks less than that per window is caught by counting
    // (WindowRecords below).
    EXPECT_LT(heapPerCycle, 3072.0);
    EXPECT_LT(residentPerCycle, 24.0 * 1024);
}

// Many shown cycles in one process, each waiting until its window is on screen and drawn, for
// the sanitizers to watch the window, camera and finalizer threads at work on every one (the
// toolkit's drawing objects go in finalizers on another thread). 100 by default, some 10 s;
// ORVIX_SHOWN_RUN_CYCLES sets another count, as the sanitizer run does.
TEST_F(CycleMemory, ShownCyclesEachShowTheirWindowAndLeaveNone) {
    const char* text = std::getenv("ORVIX_SHOWN_RUN_CYCLES");
    const int cycles = text == nullptr ? 100 : std::atoi(text);
    ASSERT_GT(cycles, 0);
    Orvix::GigECamera camera(5);
    const char* title = "Shown cycle";
    const int opened = OrvixProbe::WindowsOpened();
    for (int i = 0; i < cycles; ++i) {
        const int before = OrvixProbe::WindowsOpened();
        {
            Orvix::CameraControlDlg dialog;
            dialog.Connect(&camera);
            dialog.SetTitle(title);
            dialog.Show();
            const OrvixProbe::WindowInfo window = OrvixProbe::WaitForWindow(title, before);
            ASSERT_GT(window.number, before) << "cycle " << i;
            ASSERT_TRUE(dialog.IsVisible()) << "cycle " << i;
            dialog.Hide();
            ASSERT_FALSE(dialog.IsVisible()) << "cycle " << i;
            dialog.Disconnect();
        }
        if (i % 100 == 99) {
            OrvixProbe::TakeJournal();  // the stand-in journals every call
        }
    }
    EXPECT_EQ(OrvixProbe::WindowsOpened(), opened + cycles);
    EXPECT_EQ(OrvixProbe::WindowsAlive(), 0);
}

// Each way a showing ends leaves the driver's window table and the keyboard's input contexts as
// they were: the window's own X windows, its controls', and those its tooltips and lists made on
// the way.
struct Ending {
    const char* name;
    void (*cycle)(Orvix::CameraBase& camera, const char* title);
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

const Ending kEndings[] = {
    {"Hidden",
     [](Orvix::CameraBase& camera, const char* title) {
         Orvix::CameraControlDlg dialog;
         dialog.Connect(&camera);
         dialog.SetTitle(title);
         dialog.Show();
         dialog.Hide();
     }},
    {"ClosedByThePerson",
     [](Orvix::CameraBase& camera, const char* title) {
         Orvix::CameraControlDlg dialog;
         dialog.Connect(&camera);
         dialog.SetTitle(title);
         dialog.Show();
         OrvixProbe::ActOnWindow(title, "", "close");
     }},
    {"ModalClosed",
     [](Orvix::CameraBase& camera, const char* title) {
         Orvix::CameraControlDlg dialog;
         dialog.Connect(&camera);
         dialog.SetTitle(title);
         const int before = OrvixProbe::WindowsOpened();
         std::thread host([&dialog] {
             OrvixProbe::AttachCurrentThread();
             dialog.ShowModal();
         });
         OrvixProbe::WaitForWindow(title, before);
         OrvixProbe::ActOnWindow(title, "close", "click");
         host.join();
     }},
    {"DestroyedWhileShownThenClosed",
     [](Orvix::CameraBase& camera, const char* title) {
         {
             Orvix::CameraControlDlg dialog;
             dialog.Connect(&camera);
             dialog.SetTitle(title);
             dialog.Show();
         }
         OrvixProbe::ActOnWindow(title, "", "close");
     }},
};

class WindowRecords : public CycleMemory, public testing::WithParamInterface<Ending> {};

TEST_P(WindowRecords, EndedShowingsLeaveNone) {
    Orvix::GigECamera camera(3);
    const char* title = GetParam().name;
    GetParam().cycle(camera, title);  // the first showing makes the toolkit's own windows
    const int before = ToolkitWindowRecords();
    ASSERT_GT(before, 0);
    const int contexts = InputContexts();
    ASSERT_GE(contexts, 0);
    const int opened = OrvixProbe::WindowsOpened();
    constexpr int kCycles = 5;
    for (int i = 0; i < kCycles; ++i) {
        GetParam().cycle(camera, title);
    }
    EXPECT_EQ(OrvixProbe::WindowsOpened(), opened + kCycles);
    EXPECT_EQ(OrvixProbe::WindowsAlive(), 0);
    EXPECT_EQ(ToolkitWindowRecords(), before);
    EXPECT_EQ(InputContexts(), contexts);
}

INSTANTIATE_TEST_SUITE_P(Endings, WindowRecords, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
