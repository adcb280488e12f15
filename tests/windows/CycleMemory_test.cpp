// Memory over many shown control dialog cycles: construct, connect to a simulated camera, Show,
// Hide, disconnect, destroy. A hidden window is kept for its dialog's next Show and goes with
// the dialog object, so after a warm-up neither the process's resident memory nor the managed
// heap after a full collection may grow by more than a little per cycle. What each dialog does
// keep is the resolver's subscription (a few bytes); one window's controls and their records in
// the toolkit's X driver come to some 60 kB of managed heap and several times that resident.
#include <dlfcn.h>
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
#include "WindowTesting.h"

namespace {

using OrvixWindowTest::ShowConnected;
using OrvixWindowTest::WindowTest;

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

int Cycles(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    return text == nullptr ? fallback : std::atoi(text);
}

// Construct, connect, show until drawn, hide, disconnect, destroy.
void ShownCycle(Orvix::CameraBase& camera) {
    const int before = OrvixProbe::WindowsOpened();
    Orvix::CameraControlDlg dialog;
    ShowConnected(dialog, &camera, "Cycled control", before);
    dialog.Hide();
    dialog.Disconnect();
}

class CycleMemory : public WindowTest {};

// The lowest managed heap of full collections each after one more shown cycle. The runtime scans
// thread stacks conservatively, and now and then a stale word keeps one or two large arrays
// (about 510 kB each: frame and image buffers) of recent cycles alive, for several collections in
// a row, most often on a loaded machine; the lowest reading is the one that kept none.
struct Floor {
    std::int64_t heap = 0;  // bytes
    std::string samples;
};

constexpr int kFloorCycles = 9;

Floor HeapFloor(Orvix::CameraBase& camera) {
    Floor floor;
    for (int i = 0; i < kFloorCycles; ++i) {
        ShownCycle(camera);
        OrvixProbe::TakeJournal();  // the stand-in journals every call
        const std::int64_t heap = ManagedHeapAfterCollection();
        floor.heap = i == 0 ? heap : std::min(floor.heap, heap);
        floor.samples += " " + std::to_string(heap);
    }
    return floor;
}

void RunCycles(Orvix::CameraBase& camera, int cycles) {
    for (int i = 0; i < cycles; ++i) {
        ShownCycle(camera);
        if (i % 100 == 99) {
            OrvixProbe::TakeJournal();
        }
    }
}

// 1,000 shown cycles after 200 of warm-up, in two halves, with no collection forced within them
// (ORVIX_SHOWN_CYCLES sets another count). Each cycle's window goes when its dialog object does,
// so neither resident memory nor the managed heap after a full collection may grow by more than
// a little per cycle. A leak grows the heap in both halves; a buffer kept by a stale stack word
// at one reading shows in one half only, so the lesser half's growth is the one bounded.
TEST_F(CycleMemory, ShownDialogCyclesKeepMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    // The bound is the plain build's; the sanitizers' shown cycles are
    // ShownCyclesEachShowTheirWindowAndLeaveNone.
    GTEST_SKIP() << "memory bounds are measured in the plain build";
#endif
    const int cycles = Cycles("ORVIX_SHOWN_CYCLES", 1000);
    ASSERT_GE(cycles, 2);
    const int half = cycles / 2;
    constexpr int kWarmUp = 200;
    Orvix::GigECamera camera(7);
    RunCycles(camera, kWarmUp);
    const Floor first = HeapFloor(camera);
    const long firstResident = ResidentKilobytes();
    const int opened = OrvixProbe::WindowsOpened();
    RunCycles(camera, half);
    const Floor middle = HeapFloor(camera);
    RunCycles(camera, half);
    const long lastResident = ResidentKilobytes();
    const Floor last = HeapFloor(camera);
    // Every cycle did show a window of its own, and none is left.
    EXPECT_EQ(OrvixProbe::WindowsOpened(), opened + 2 * (half + kFloorCycles));
    EXPECT_EQ(OrvixProbe::WindowsAlive(), 0);
    EXPECT_EQ(OrvixProbe::ThreadViolations(), "");

    const double perCycle =
        static_cast<double>(std::min(middle.heap - first.heap, last.heap - middle.heap)) / half;
    const long residentGrowth = lastResident - firstResident;
    std::printf(
        "%d cycles: managed heap %lld -> %lld -> %lld bytes (%.1f per cycle in the lesser half), "
        "resident %ld -> %ld kB\n",
        2 * half, static_cast<long long>(first.heap), static_cast<long long>(middle.heap),
        static_cast<long long>(last.heap), perCycle, firstResident, lastResident);
    EXPECT_LE(perCycle, 50.0) << "heaps, first:" << first.samples << "; middle:" << middle.samples
                              << "; last:" << last.samples;
    EXPECT_LE(residentGrowth, 10 * 1024);
}

// The toolkit leaves objects of the drawing library to the finalizer thread (a Graphics of every
// new form, a StringFormat of every text measure). They are freed on the window thread, before it
// next draws, never on the finalizer's, which would race the window thread inside the drawing
// library.
TEST_F(CycleMemory, WhatTheToolkitLeavesToTheFinalizerIsFreedOnTheWindowThread) {
    using Count = unsigned long long (*)();
    const auto deferred = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "OrvixDrawing_Deferred"));
    const auto pending = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "OrvixDrawing_Pending"));
    ASSERT_NE(deferred, nullptr);
    ASSERT_NE(pending, nullptr);
    Orvix::GigECamera camera(5);
    ShownCycle(camera);
    const unsigned long long before = deferred();
    ShownCycle(camera);
    OrvixProbe::CollectFully();
    EXPECT_GT(deferred(), before);
    const unsigned long long queued = pending();
    EXPECT_GT(queued, 0U);
    // The next window's first paint frees them.
    ShownCycle(camera);
    EXPECT_LT(pending(), queued);
    EXPECT_EQ(OrvixProbe::ThreadViolations(), "");
}

// Shown cycles of one dialog show one window, kept while hidden, gone with the dialog object
// without waiting for a collection.
TEST_F(CycleMemory, AHiddenWindowIsKeptAndGoesWithItsDialog) {
    Orvix::GigECamera camera(5);
    const int opened = OrvixProbe::WindowsOpened();
    const int alive = OrvixProbe::WindowsAlive();
    {
        Orvix::CameraControlDlg dialog;
        dialog.Connect(&camera);
        for (int i = 0; i < 5; ++i) {
            const std::string title = "Kept control " + std::to_string(i);
            dialog.SetTitle(title.c_str());
            dialog.Show();
            OrvixProbe::WaitForWindow(title);
            dialog.Hide();
            EXPECT_FALSE(dialog.IsVisible());
        }
        EXPECT_EQ(OrvixProbe::WindowsOpened(), opened + 1);
        EXPECT_EQ(OrvixProbe::WindowsAlive(), alive + 1);
    }
    EXPECT_EQ(OrvixProbe::WindowsAlive(), alive);
    EXPECT_EQ(OrvixProbe::ThreadViolations(), "");
}

// The window thread's check names the thread that broke it.
TEST_F(CycleMemory, TheWindowThreadCheckNamesAnotherThread) {
    const std::string before = OrvixProbe::ThreadViolations();
    std::thread other([] {
        OrvixProbe::AttachCurrentThread();
        OrvixProbe::CheckWindowThreadHere("a test's bitmap");
    });
    other.join();
    const std::string after = OrvixProbe::ThreadViolations();
    ASSERT_GT(after.size(), before.size());
    EXPECT_NE(after.find("a test's bitmap on thread "), std::string::npos) << after;
    EXPECT_NE(after.find("not the window thread"), std::string::npos) << after;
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
            const OrvixProbe::WindowInfo window = ShowConnected(dialog, &camera, title, before);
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
    EXPECT_EQ(OrvixProbe::ThreadViolations(), "");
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
