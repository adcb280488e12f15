// Load and threads in one process: long runs of dialog lifecycles must not grow native memory or
// leave runtime handles or component objects behind, and unattached host threads may use dialogs
// at the same time while others raise failed module lookups.
#include <dlfcn.h>
#include <malloc.h>

#include <mono/metadata/object.h>
#include <cstddef>
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header does not ship with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

// The library's runtime handles, counted by interposing the runtime's entry points: the library
// calls them through its import table, so these definitions in the executable come first.
namespace {
std::atomic<long> g_handlesMade{0};
std::atomic<long> g_handlesFreed{0};

template <class Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" uint32_t mono_gchandle_new(MonoObject* target, mono_bool pinned) {
    static const auto next = Next<uint32_t (*)(MonoObject*, mono_bool)>("mono_gchandle_new");
    g_handlesMade.fetch_add(1, std::memory_order_relaxed);
    return next(target, pinned);
}

extern "C" void mono_gchandle_free(uint32_t handle) {
    static const auto next = Next<void (*)(uint32_t)>("mono_gchandle_free");
    g_handlesFreed.fetch_add(1, std::memory_order_relaxed);
    next(handle);
}

namespace {

long LiveHandles() { return g_handlesMade.load() - g_handlesFreed.load(); }

int Cycles(const char* variable, int fallback) {
    const char* text = std::getenv(variable);
    return text == nullptr ? fallback : std::atoi(text);
}

std::size_t NativeHeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator replaces malloc and keeps its own books.
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

void Cycle(Orvix::CameraBase& camera, const std::string& title) {
    Orvix::CameraControlDlg dialog;
    dialog.Connect(&camera);
    dialog.Show();
    dialog.SetTitle(title.c_str());
    dialog.Hide();
}

// Conservative stack scanning may keep the last few objects alive for a while.
constexpr int kStaleSlack = 16;

TEST(Load, LongRunOfLifecyclesLeavesNothingBehind) {
    const int cycles = Cycles("ORVIX_LOAD_CYCLES", 100000);
    Orvix::Camera camera(1);
    Orvix::GigECamera gige(2);
    const std::string title = "Load \xB5 test";
    const int subscriptionsBefore = OrvixProbe::ResolverSubscriptions();
    const int createdBefore = OrvixProbe::ComponentCounter("CameraControlDialog", "Created");

    constexpr int kWarmUp = 1000;
    for (int i = 0; i < kWarmUp; ++i) {
        Cycle(camera, title);
    }
    OrvixProbe::TakeJournal();
    const long handlesBefore = LiveHandles();
    const std::size_t heapBefore = NativeHeapInUse();

    for (int i = 0; i < cycles; ++i) {
        Cycle(i % 2 == 0 ? static_cast<Orvix::CameraBase&>(camera) : gige, title);
        if (i % 1000 == 999) {
            OrvixProbe::TakeJournal();  // the stand-in journals every call; keep it short
        }
    }
    OrvixProbe::TakeJournal();

    // The counting sees the library's handles (one per dialog at least), and all were freed.
    EXPECT_GE(g_handlesMade.load(), cycles);
    EXPECT_EQ(LiveHandles(), handlesBefore);
    const std::size_t heapAfter = NativeHeapInUse();
    const double growthPerCycle =
        heapAfter > heapBefore ? static_cast<double>(heapAfter - heapBefore) / cycles : 0.0;
    std::printf(
        "%d cycles: native heap %zu -> %zu bytes (%.3f bytes per cycle), %ld handles made\n",
        cycles, heapBefore, heapAfter, growthPerCycle, g_handlesMade.load());
    EXPECT_LT(growthPerCycle, 8.0) << "native heap " << heapBefore << " -> " << heapAfter;

    EXPECT_EQ(OrvixProbe::ResolverSubscriptions(), subscriptionsBefore + kWarmUp + cycles);
    const int created = OrvixProbe::ComponentCounter("CameraControlDialog", "Created");
    EXPECT_EQ(created, createdBefore + kWarmUp + cycles);
    for (int round = 0; round < 5; ++round) {
        OrvixProbe::CollectFully();
    }
    EXPECT_GE(OrvixProbe::ComponentCounter("CameraControlDialog", "Finalized"),
              created - kStaleSlack);
}

// Failing constructions and failing members, over and over: each failure frees what it took.
TEST(Load, RepeatedFailuresLeaveNoHandlesBehind) {
    constexpr int kRounds = 2000;
    const long handlesBefore = LiveHandles();
    const int subscriptionsBefore = OrvixProbe::ResolverSubscriptions();
    int failures = 0;

    OrvixProbe::ArmFault("CameraControlDialog..ctor");
    OrvixProbe::ArmFault("CameraSelectionDialog..ctor");
    for (int i = 0; i < kRounds; ++i) {
        try {
            Orvix::CameraControlDlg dialog;
        } catch (const Orvix::ManagedException&) {
            ++failures;
        }
        try {
            Orvix::CameraSelectionDlg dialog;
        } catch (const Orvix::ManagedException&) {
            ++failures;
        }
    }
    OrvixProbe::ClearFaults();

    Orvix::CameraControlDlg control;
    Orvix::Camera camera;
    for (const char* member : {"Connect", "Show", "SetTitle", "IsVisible"}) {
        OrvixProbe::ArmFault(std::string("CameraControlDialog.") + member);
    }
    for (int i = 0; i < kRounds; ++i) {
        const auto expectFailure = [&](auto&& call) {
            try {
                call();
            } catch (const Orvix::ManagedException&) {
                ++failures;
            }
        };
        expectFailure([&] { control.Connect(&camera); });
        expectFailure([&] { control.Show(); });
        expectFailure([&] { control.SetTitle("failing"); });
        expectFailure([&] { (void)control.IsVisible(); });
    }
    OrvixProbe::ClearFaults();
    OrvixProbe::TakeJournal();

    EXPECT_EQ(failures, kRounds * 6);
    // The one live dialog holds one handle; every failed construction freed its own.
    EXPECT_EQ(LiveHandles(), handlesBefore + 1);
    EXPECT_EQ(OrvixProbe::ResolverSubscriptions(), subscriptionsBefore + 2 * kRounds + 1);
    control.Show();
    EXPECT_TRUE(control.IsVisible());
}

TEST(Load, UnattachedHostThreadsShareTheRuntime) {
    const int cyclesPerThread = Cycles("ORVIX_THREAD_CYCLES", 300);
    constexpr int kDialogThreads = 8;
    constexpr int kLookupThreads = 2;
    std::atomic<int> wrong{0};
    std::atomic<int> failedLookups{0};
    std::atomic<int> dialogThreadsDone{0};
    const long handlesBefore = LiveHandles();

    std::vector<std::thread> threads;
    for (int t = 0; t < kDialogThreads; ++t) {
        threads.emplace_back([&, t] {
            Orvix::Camera camera(static_cast<std::uint32_t>(t));
            Orvix::GigECamera gige(static_cast<std::uint32_t>(100 + t));
            for (int i = 0; i < cyclesPerThread; ++i) {
                Orvix::CameraControlDlg control;
                control.Connect(i % 2 == 0 ? static_cast<Orvix::CameraBase*>(&camera) : &gige);
                control.SetTitle("thread");
                control.Show(reinterpret_cast<void*>(static_cast<std::uintptr_t>(t)));
                wrong += control.IsVisible() ? 0 : 1;
                control.Hide();
                wrong += control.IsVisible() ? 1 : 0;

                Orvix::CameraSelectionDlg selection;
                bool confirmed = true;
                unsigned count = 7;
                // Nothing scripted and no terminal: the stand-in cancels.
                selection.ShowModal(&confirmed, nullptr, &count);
                wrong += (confirmed || count != 7) ? 1 : 0;
            }
            ++dialogThreadsDone;
        });
    }
    for (int t = 0; t < kLookupThreads; ++t) {
        threads.emplace_back([&, t] {
            do {
                const std::string answer = OrvixProbe::LoadModule(
                    "NoSuchModule" + std::to_string(t) + ", Version=1.0.0.0");
                if (answer.rfind("System.IO.FileNotFoundException: ", 0) == 0) {
                    ++failedLookups;
                } else {
                    ++wrong;
                }
            } while (dialogThreadsDone.load() < kDialogThreads);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Nothing is scripted: whichever thread takes a journal line, it is thrown away at the end.
    OrvixProbe::TakeJournal();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(failedLookups.load(), kLookupThreads);
    EXPECT_EQ(LiveHandles(), handlesBefore);
}

// A host thread whose first call into the library is a member call on a dialog made elsewhere:
// the thread is attached before anything managed is touched, whichever member comes first.
TEST(Load, FreshHostThreadsCanCallDialogsMadeElsewhere) {
    Orvix::GigECamera camera;
    Orvix::CameraControlDlg control;
    Orvix::CameraSelectionDlg selection;
    auto doomed = std::make_unique<Orvix::CameraControlDlg>();
    bool confirmed = true;
    unsigned count = 3;
    OrvixProbe::TakeJournal();

    struct FirstCall {
        const char* name;
        std::function<void()> call;
        const char* lastCall;  // what reached the component last; empty for nothing
    };
    const std::vector<FirstCall> firstCalls = {
        {"Connect", [&] { control.Connect(&camera); }, "Connect(OrvixManaged.ManagedGigECamera"},
        {"SetTitle", [&] { control.SetTitle("fresh"); }, "SetTitle(len=5)"},
        {"Show", [&] { control.Show(); }, "Show()"},
        {"IsVisible", [&] { EXPECT_TRUE(control.IsVisible()); }, "IsVisible()"},
        {"Hide", [&] { control.Hide(); }, "Hide()"},
        {"ShowModal", [&] { control.ShowModal(); }, "ShowModal()"},
        {"Disconnect", [&] { control.Disconnect(); }, "Disconnect()"},
        {"selection SetTitle", [&] { selection.SetTitle("fresh"); }, "SetTitle(len=5)"},
        {"selection ShowModal", [&] { selection.ShowModal(&confirmed, nullptr, &count); },
         "ShowModal()"},
        {"destructor", [&] { doomed.reset(); }, ""},
    };
    for (const auto& [name, call, lastCall] : firstCalls) {
        SCOPED_TRACE(name);
        std::thread(call).join();
        const auto calls = OrvixTest::TakeCalls();
        if (*lastCall == '\0') {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back().rfind(lastCall, 0), 0u) << calls.back();
        }
    }
    // Nothing scripted and no terminal: the picker cancels and leaves the count alone.
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(count, 3u);
}

// A host thread that has used a dialog goes on with its own native code, which may block for as
// long as it likes; a collection that another thread starts meanwhile must not wait for it.
TEST(Load, HostThreadBlockedInItsOwnCodeDoesNotHoldUpCollections) {
    std::mutex mutex;
    std::condition_variable changed;
    bool used = false;
    bool released = false;
    std::thread host([&] {
        Orvix::CameraControlDlg dialog;  // attaches this thread
        dialog.Show();
        std::unique_lock lock(mutex);
        used = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return used; });
    }

    auto collection = std::async(std::launch::async, [] { OrvixProbe::CollectFully(); });
    // Milliseconds when the collection does not wait for the host thread; never otherwise.
    const bool finished =
        collection.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    host.join();
    collection.get();
    OrvixProbe::TakeJournal();
    EXPECT_TRUE(finished) << "the collection waited for a host thread blocked in its own code";
}

}  // namespace
