// What the library does to the host's threads, in whichever suspend mode the runtime runs: the
// library's own (the environment names none) or the one the host chose (MONO_THREADS_SUSPEND set
// by the test's registration). After a dialog call a host thread's own waits run their full
// length and a thread that blocks every signal holds no collection up, unless the host chose a
// mode that signals attached threads; and identifiers copied out while collections run elsewhere
// arrive whole in every mode.
#include <dlfcn.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/profiler.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DialogTesting.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

// The library asks the runtime for the address of a selection's elements before it reads them,
// through its import table, so this definition in the executable comes first and lets a test act
// at that moment: `t_atElements` runs, when the calling thread set it, before the runtime's own
// answer.
namespace {
thread_local std::function<void()> t_atElements;
}

extern "C" char* mono_array_addr_with_size(MonoArray* array, int size, uintptr_t index) {
    static const auto next = reinterpret_cast<char* (*)(MonoArray*, int, uintptr_t)>(
        dlsym(RTLD_NEXT, "mono_array_addr_with_size"));
    if (t_atElements) {
        const auto act = std::exchange(t_atElements, nullptr);
        act();
    }
    return next(array, size, index);
}

namespace {

using namespace std::chrono_literals;

// A word that the collector's world-stopped event reads, when set.
std::atomic<const std::uint32_t*> g_watched{nullptr};
std::atomic<std::uint32_t> g_watchedAtCollection{0};
std::atomic<bool> g_watchedSeen{false};

void OnGcEvent(MonoProfiler*, MonoProfilerGCEvent event, uint32_t, mono_bool) {
    const std::uint32_t* watched = g_watched.load();
    if (event == MONO_GC_EVENT_POST_STOP_WORLD && watched != nullptr && !g_watchedSeen.load()) {
        g_watchedAtCollection.store(std::atomic_ref<const std::uint32_t>(*watched).load());
        g_watchedSeen.store(true);
    }
}

// The mode the host chose, or empty for the library's own.
std::string HostMode() {
    const char* mode = std::getenv("MONO_THREADS_SUSPEND");
    return mode == nullptr ? std::string() : std::string(mode);
}

// Whether collections stop attached threads in GC-safe mode with a signal.
bool ModeSignalsAttachedThreads() {
    const std::string mode = HostMode();
    return mode == "hybrid" || mode == "preemptive";
}

// Collects over and over on a thread of its own until stopped.
class BackgroundCollections {
  public:
    BackgroundCollections()
        : m_thread([this] {
              OrvixProbe::AttachCurrentThread();
              while (!m_stop.load()) {
                  mono_gc_collect(0);
                  m_collections.fetch_add(1);
              }
          }) {}
    ~BackgroundCollections() {
        m_stop.store(true);
        m_thread.join();
    }
    BackgroundCollections(const BackgroundCollections&) = delete;
    BackgroundCollections& operator=(const BackgroundCollections&) = delete;

    long Count() const { return m_collections.load(); }

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_collections{0};
    std::thread m_thread;
};

// One use of each dialog, as a host thread makes it before going back to its own work.
void UseDialogs() {
    Orvix::Camera camera;
    Orvix::CameraControlDlg control;
    control.Connect(&camera);
    control.SetTitle("threads");
    EXPECT_FALSE(control.IsVisible());
    Orvix::CameraSelectionDlg selection;
    OrvixProbe::ScriptCancel();
    bool confirmed = true;
    unsigned count = 0;
    selection.ShowModal(&confirmed, nullptr, &count);
    EXPECT_FALSE(confirmed);
}

struct Interruptions {
    int nanosleep = 0;   // times one 300 ms nanosleep came back early
    int poll = 0;        // times a 300 ms poll gave EINTR
    unsigned sleep = 0;  // seconds left unslept by sleep(1)
    long collections = 0;
};

Interruptions WaitWhileOthersCollect() {
    Interruptions seen;
    BackgroundCollections collections;
    // Time spent stopped does not count as slept, so under back-to-back collections an
    // interrupted sleep would hardly advance: the wall clock bounds the retries.
    const auto sleepEnd = std::chrono::steady_clock::now() + 2s;
    timespec request{0, 300'000'000};
    timespec remaining{};
    while (nanosleep(&request, &remaining) == -1 && errno == EINTR &&
           std::chrono::steady_clock::now() < sleepEnd) {
        ++seen.nanosleep;
        request = remaining;
    }
    const auto pollEnd = std::chrono::steady_clock::now() + 300ms;
    for (auto now = std::chrono::steady_clock::now(); now < pollEnd;
         now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pollEnd - now);
        if (poll(nullptr, 0, static_cast<int>(left.count()) + 1) == -1 && errno == EINTR) {
            ++seen.poll;
        }
    }
    seen.sleep = sleep(1);
    seen.collections = collections.Count();
    return seen;
}

class HostThreads : public OrvixTest::DialogTest {};

TEST_F(HostThreads, WaitsAfterADialogCallRunTheirFullLength) {
    Interruptions seen;
    std::thread host([&] {
        UseDialogs();
        seen = WaitWhileOthersCollect();
    });
    host.join();
    ASSERT_GT(seen.collections, 10) << "the collections did not run";
    if (ModeSignalsAttachedThreads()) {
        // The host's own choice stands, with what it brings.
        EXPECT_GT(seen.nanosleep + seen.poll, 0) << "mode " << HostMode();
    } else {
        EXPECT_EQ(seen.nanosleep, 0);
        EXPECT_EQ(seen.poll, 0);
        EXPECT_EQ(seen.sleep, 0u);
    }
}

TEST_F(HostThreads, ASignalMaskedThreadHoldsNoCollectionUp) {
    if (ModeSignalsAttachedThreads()) {
        GTEST_SKIP() << "the host chose " << HostMode()
                     << ", whose collections wait for every attached thread to take a signal";
    }
    std::promise<void> used;
    std::promise<void> release;
    std::thread host([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        UseDialogs();
        used.set_value();
        // Back in the host's own code, every signal blocked.
        release.get_future().wait();
    });
    used.get_future().wait();
    // A collection that waits for the masked thread stops every attached thread, this one too,
    // for good: the test's time limit catches that.
    std::thread collector([] {
        OrvixProbe::AttachCurrentThread();
        mono_gc_collect(mono_gc_max_generation());
    });
    collector.join();
    release.set_value();
    host.join();
}

// Whether this mode has GC-unsafe native code at all: with preemptive suspend every collection
// stops every attached thread with a signal and scans all it holds.
bool ModeHasUnsafeRegions() { return HostMode() != "preemptive"; }

// While the library holds a selection's array, a collection started elsewhere waits for it.
TEST_F(HostThreads, ACollectionWaitsWhileTheCopyOutHoldsTheArray) {
    if (!ModeHasUnsafeRegions()) {
        GTEST_SKIP() << "preemptive suspend scans every attached thread whole";
    }
    OrvixProbe::ScriptConfirmGenerated(4);
    std::atomic<bool> collected{false};
    bool collectedWhileHeld = true;
    std::thread collector;
    t_atElements = [&] {
        collector = std::thread([&] {
            OrvixProbe::AttachCurrentThread();
            mono_gc_collect(0);
            collected.store(true);
        });
        std::this_thread::sleep_for(300ms);
        collectedWhileHeld = collected.load();
    };
    Orvix::CameraSelectionDlg dialog;
    std::vector<Orvix::ZetGuid> buffer(4);
    bool confirmed = false;
    unsigned count = 4;
    dialog.ShowModal(&confirmed, buffer.data(), &count);
    collector.join();
    ASSERT_TRUE(confirmed);
    EXPECT_FALSE(collectedWhileHeld);
    EXPECT_EQ(buffer[3].value[3], OrvixProbe::GeneratedGuidWord(3, 3));
}

// A long copy-out lets a waiting collection run part way through, not only once it is done.
// What the copy-out has written is read while the world is stopped for the collection.
TEST_F(HostThreads, ALongCopyOutLetsACollectionRunBeforeItEnds) {
    if (!ModeHasUnsafeRegions()) {
        GTEST_SKIP() << "preemptive suspend does not wait for a thread to reach a safepoint";
    }
    constexpr unsigned kIdentifiers = 100'000;
    OrvixProbe::ScriptConfirmGenerated(kIdentifiers);
    const Orvix::ZetGuid unwritten{{0xdeadbeef, 0xdeadbeef, 0xdeadbeef, 0xdeadbeef}};
    std::vector<Orvix::ZetGuid> buffer(kIdentifiers, unwritten);
    std::thread collector;
    t_atElements = [&] {
        g_watched = &buffer.back().value[0];
        collector = std::thread([] {
            OrvixProbe::AttachCurrentThread();
            mono_gc_collect(0);
        });
        // Long enough for the collection to be waiting for this thread.
        std::this_thread::sleep_for(100ms);
    };
    Orvix::CameraSelectionDlg dialog;
    bool confirmed = false;
    unsigned count = kIdentifiers;
    dialog.ShowModal(&confirmed, buffer.data(), &count);
    collector.join();
    g_watched = nullptr;
    ASSERT_TRUE(confirmed);
    ASSERT_TRUE(g_watchedSeen.load()) << "no collection ran";
    EXPECT_EQ(g_watchedAtCollection.load(), unwritten.value[0])
        << "the collection waited for the whole copy-out";
    EXPECT_EQ(buffer.back().value[2], OrvixProbe::GeneratedGuidWord(kIdentifiers - 1, 2));
}

// Several host threads copy identifiers out while another collects: every word must be the one
// the component made, in whatever mode (the tiny nursery and the collector's clearing that the
// registration sets make a moved or freed object show).
TEST_F(HostThreads, IdentifiersCopiedOutWhileCollectionsRunArriveWhole) {
    constexpr unsigned kIdentifiers = 300;
    constexpr int kThreads = 12;
    const char* seconds = std::getenv("ORVIX_STRESS_SECONDS");
    const auto duration = std::chrono::seconds(seconds == nullptr ? 3 : std::atoi(seconds));

    std::vector<Orvix::ZetGuid> expected(kIdentifiers);
    for (unsigned i = 0; i < kIdentifiers; ++i) {
        for (int word = 0; word < 4; ++word) {
            expected[i].value[word] = OrvixProbe::GeneratedGuidWord(i, word);
        }
    }
    OrvixProbe::ScriptConfirmGeneratedAlways(kIdentifiers);

    std::atomic<long> wrongWords{0};
    std::atomic<long> selections{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> hosts;
    for (int t = 0; t < kThreads; ++t) {
        hosts.emplace_back([&] {
            Orvix::CameraSelectionDlg dialog;
            std::vector<Orvix::ZetGuid> buffer(kIdentifiers);
            while (!stop.load()) {
                bool confirmed = false;
                unsigned count = kIdentifiers;
                dialog.ShowModal(&confirmed, buffer.data(), &count);
                if (!confirmed || count != kIdentifiers) {
                    wrongWords.fetch_add(1);
                    continue;
                }
                for (unsigned i = 0; i < kIdentifiers; ++i) {
                    for (int word = 0; word < 4; ++word) {
                        if (buffer[i].value[word] != expected[i].value[word]) {
                            wrongWords.fetch_add(1);
                        }
                    }
                }
                selections.fetch_add(1);
            }
        });
    }
    {
        BackgroundCollections collections;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            OrvixProbe::TakeJournal();
        }
        stop.store(true);
        for (auto& host : hosts) {
            host.join();
        }
        EXPECT_GT(collections.Count(), 10);
    }
    EXPECT_GT(selections.load(), 100);
    EXPECT_EQ(wrongWords.load(), 0) << "in " << selections.load() << " selections";
}

}  // namespace

// A tiny nursery and the collector's clearing make an object that moved or was freed under native
// code show. Set as a host would, before the first dialog starts the runtime.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        setenv("MONO_GC_PARAMS", "nursery-size=64k", 0);
        setenv("MONO_GC_DEBUG", "debug-clear-at-tlab-creation", 0);
        Orvix::CameraControlDlg first;
        OrvixProbe::AttachCurrentThread();
        mono_profiler_set_gc_event_callback(mono_profiler_create(nullptr), &OnGcEvent);
    }
    return RUN_ALL_TESTS();
}
