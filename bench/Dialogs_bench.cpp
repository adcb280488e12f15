// What the library adds to a crossing. Each case calls the same stand-in component member twice in
// one run: through the library, and, as its baseline, through the runtime's fastest native entry
// (an unmanaged thunk, the target taken from a strong GC handle), so that only the library's own
// work differs. The table at the end pairs them.
#include <benchmark/benchmark.h>

#include <mono/metadata/object.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "BaselineRuntime.h"
#include "CaseTable.h"
#include "ComponentProbe.h"
#include "OrvixCamera.h"
#include "OrvixGUI.h"

namespace {

using namespace OrvixBench;

using Action = void (*)(MonoException**);
using Getter = MonoObject* (*)(MonoException**);
using Counter = int32_t (*)(MonoException**);
using ObjectAction = void (*)(MonoObject*, MonoException**);
using Predicate = MonoBoolean (*)(MonoObject*, MonoException**);
using IntMember = void (*)(MonoObject*, int32_t, MonoException**);
using StringMember = void (*)(MonoObject*, MonoString*, MonoException**);
using ObjectMember = void (*)(MonoObject*, MonoObject*, MonoException**);
using PointerMember = void (*)(MonoObject*, intptr_t, MonoException**);
using ArrayMember = MonoArray* (*)(MonoObject*, MonoException**);
using CopyText = MonoString* (*)(intptr_t, int32_t, MonoException**);
using CopyGuids = void (*)(MonoArray*, intptr_t, int32_t, MonoException**);
using StringGetter = MonoObject* (*)(MonoString*, MonoException**);
using Ask = MonoObject* (*)(MonoObject*, MonoObject*, MonoException**);
using Lookup = MonoBoolean (*)(MonoString*, MonoException**);

constexpr const char* kGui = "OrvixCameraControld_v110";
constexpr const char* kManaged = "OrvixManagedd_v110";
constexpr int kSelected = 100000;
constexpr std::size_t kTitleBytes = 32;
constexpr const char* kUnreferenced =
    "System.Xml.Linq, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
constexpr const char* kReferenced =
    "OrvixManagedd_v110, Version=" ORVIX_ASSEMBLY_VERSION ", Culture=neutral, PublicKeyToken=null";
constexpr const char* kMissing = "OrvixNoSuchModule, Version=1.0.0.0";

// The runtime's entries that the baselines call, and the state they share. Set up once the
// library has loaded the component modules.
struct World {
    MonoDomain* domain;
    MonoClass* controlDialog;
    Constructor constructControl;
    Predicate isVisible;
    IntMember showParented;
    StringMember setTitle;
    ObjectMember connect;
    MonoClass* gigECamera;
    Constructor constructGigE;
    PointerMember setCamera;
    MonoClass* selectionDialog;
    Constructor constructSelection;
    Predicate showModal;
    ArrayMember selectedGuids;
    CopyText ptrToStringUni;
    Getter takeJournal;

    CopyGuids copyGuids;
    Action subscribe;
    Getter subscriptions;
    ObjectAction setSubscriptions;
    Counter countSubscriptions;
    Ask ask;
    Lookup failLookup;
    Action collect;

    Handle original;                          // the event's list before the bench touched it
    std::map<int, Handle> librarySubscribed;  // exactly N subscriptions of the library's handler
    Handle libraryBackToBack1000;             // 1000 of them, made one after the other
    Handle plainSubscribed1000;               // exactly 1 000 plain subscriptions
    Handle libraryHandler, nullHandler, knownModuleHandler;
    Handle unreferencedRequest, referencedRequest;
    Handle missingName;
};

World* g_world = nullptr;

MonoString* Text(const std::string& text) { return mono_string_new(g_world->domain, text.c_str()); }

// Set-up and bookkeeping calls; the timed baselines spell their calls out.
template <class Fn, class... Args>
auto Call(Fn thunk, Args... args) {
    MonoException* raised = nullptr;
    if constexpr (std::is_void_v<decltype(thunk(args..., &raised))>) {
        thunk(args..., &raised);
        Check(raised);
    } else {
        auto result = thunk(args..., &raised);
        Check(raised);
        return result;
    }
}

void SetSubscriptions(const Handle& list) { Call(g_world->setSubscriptions, list.Target()); }

int CountSubscriptions() { return Call(g_world->countSubscriptions); }

// The stand-ins journal every call. Emptied now and then, outside the timing, so that the list
// does not grow through a run.
class Journal {
  public:
    void Tick(benchmark::State& state) {
        if (++m_calls % 1024 == 0) {
            state.PauseTiming();
            Empty();
            state.ResumeTiming();
        }
    }
    static void Empty() { Call(g_world->takeJournal); }

  private:
    std::uint64_t m_calls = 0;
};

MonoObject* NewControlComponent() { return New(g_world->controlDialog, g_world->constructControl); }

// --- One forwarded member ----------------------------------------------------------------------

void LibraryIsVisible(benchmark::State& state) {
    Orvix::CameraControlDlg dialog;
    Journal journal;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dialog.IsVisible());
        journal.Tick(state);
    }
}

void BaselineIsVisible(benchmark::State& state) {
    const Handle component(NewControlComponent());
    Journal journal;
    for (auto _ : state) {
        MonoException* raised = nullptr;
        benchmark::DoNotOptimize(g_world->isVisible(component.Target(), &raised));
        Check(raised);
        journal.Tick(state);
    }
}

// A host thread that runs the batches of calls handed to it, one at a time, and times each.
class HostThread {
  public:
    // `setUp` runs first on the new thread; its calls attach the thread.
    explicit HostThread(std::function<void()> setUp)
        : m_thread([this, setUp = std::move(setUp)] { Run(setUp); }) {}
    ~HostThread() {
        Hand(nullptr);
        m_thread.join();
    }
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    // Runs `batch` on this thread and returns how long it took, in seconds.
    double Time(const std::function<void()>& batch) {
        Hand(&batch);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_batch == nullptr; });
        return m_seconds;
    }

  private:
    void Hand(const std::function<void()>* batch) {
        std::lock_guard lock(m_mutex);
        m_batch = batch;
        m_stop = batch == nullptr;
        m_changed.notify_all();
    }

    void Run(const std::function<void()>& setUp) {
        setUp();
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_batch != nullptr || m_stop; });
            if (m_stop) {
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            (*m_batch)();
            m_seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            m_batch = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void()>* m_batch = nullptr;
    bool m_stop = false;
    double m_seconds = 0;
    std::thread m_thread;
};

constexpr int kBatch = 256;

// Batches of calls go to two host threads in turn, each attached by its first call before the
// timing: every timed call comes from a thread the runtime already knows, and the threads take
// turns rather than contend. Each iteration is one batch, timed on its thread.
void AlternatingThreads(benchmark::State& state, const std::function<void(int)>& attach,
                        const std::function<void(int)>& batch) {
    HostThread threads[2] = {HostThread([&] { attach(0); }), HostThread([&] { attach(1); })};
    const std::function<void()> work[2] = {[&] { batch(0); }, [&] { batch(1); }};
    int turn = 0;
    for (auto _ : state) {
        state.SetIterationTime(threads[turn].Time(work[turn]));
        turn ^= 1;
        Journal::Empty();
    }
}

void LibraryIsVisibleThreads(benchmark::State& state) {
    std::unique_ptr<Orvix::CameraControlDlg> dialogs[2];
    AlternatingThreads(
        state,
        [&](int thread) {
            dialogs[thread] = std::make_unique<Orvix::CameraControlDlg>();
            dialogs[thread]->IsVisible();
        },
        [&](int thread) {
            Orvix::CameraControlDlg& dialog = *dialogs[thread];
            for (int i = 0; i < kBatch; ++i) {
                benchmark::DoNotOptimize(dialog.IsVisible());
            }
        });
}

void BaselineIsVisibleThreads(benchmark::State& state) {
    std::unique_ptr<Handle> components[2];
    AlternatingThreads(
        state,
        [&](int thread) {
            Domain();
            components[thread] = std::make_unique<Handle>(NewControlComponent());
        },
        [&](int thread) {
            const Handle& component = *components[thread];
            for (int i = 0; i < kBatch; ++i) {
                MonoException* raised = nullptr;
                benchmark::DoNotOptimize(g_world->isVisible(component.Target(), &raised));
                Check(raised);
            }
        });
}

void* const kParent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5A17));

void LibraryShowParented(benchmark::State& state) {
    Orvix::CameraControlDlg dialog;
    Journal journal;
    for (auto _ : state) {
        dialog.Show(kParent);
        journal.Tick(state);
    }
}

void BaselineShowParented(benchmark::State& state) {
    const Handle component(NewControlComponent());
    Journal journal;
    for (auto _ : state) {
        MonoException* raised = nullptr;
        g_world->showParented(component.Target(), 0x5A17, &raised);
        Check(raised);
        journal.Tick(state);
    }
}

std::string Title() {
    std::string title(kTitleBytes, 'T');
    title[5] = '\xB5';
    return title;
}

void LibrarySetTitle(benchmark::State& state) {
    Orvix::CameraControlDlg dialog;
    const std::string title = Title();
    Journal journal;
    for (auto _ : state) {
        dialog.SetTitle(title.c_str());
        journal.Tick(state);
    }
}

// The baseline starts from the title already in UTF-16: widening it is the library's own work.
void BaselineSetTitle(benchmark::State& state) {
    const Handle component(NewControlComponent());
    const std::string narrow = Title();
    const std::u16string title(narrow.begin(), narrow.end());
    Journal journal;
    for (auto _ : state) {
        MonoException* raised = nullptr;
        MonoString* text = g_world->ptrToStringUni(reinterpret_cast<intptr_t>(title.data()),
                                                   static_cast<int32_t>(title.size()), &raised);
        Check(raised);
        g_world->setTitle(component.Target(), text, &raised);
        Check(raised);
        journal.Tick(state);
    }
}

void LibraryConnect(benchmark::State& state) {
    Orvix::CameraControlDlg dialog;
    Orvix::GigECamera camera;
    Journal journal;
    for (auto _ : state) {
        dialog.Connect(&camera);
        journal.Tick(state);
    }
}

// The three managed steps: a new wrapper, bound to the camera's GigE part, connected.
void BaselineConnect(benchmark::State& state) {
    const Handle component(NewControlComponent());
    Orvix::GigECamera camera;
    const auto address = reinterpret_cast<intptr_t>(&camera);
    Journal journal;
    for (auto _ : state) {
        MonoException* raised = nullptr;
        MonoObject* wrapper = mono_object_new(g_world->domain, g_world->gigECamera);
        g_world->constructGigE(wrapper, &raised);
        Check(raised);
        g_world->setCamera(wrapper, address, &raised);
        Check(raised);
        g_world->connect(component.Target(), wrapper, &raised);
        Check(raised);
        journal.Tick(state);
    }
}

// --- The selection's copy-out ------------------------------------------------------------------

// The scripted answer is made outside the timing.
void LibrarySelection(benchmark::State& state) {
    Orvix::CameraSelectionDlg dialog;
    std::vector<Orvix::ZetGuid> buffer(kSelected);
    for (auto _ : state) {
        state.PauseTiming();
        OrvixProbe::ScriptConfirmGenerated(kSelected);
        Journal::Empty();
        state.ResumeTiming();
        bool confirmed = false;
        auto count = static_cast<unsigned>(buffer.size());
        dialog.ShowModal(&confirmed, buffer.data(), &count);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kSelected);
}

void BaselineSelection(benchmark::State& state) {
    const Handle component(New(g_world->selectionDialog, g_world->constructSelection));
    std::vector<Orvix::ZetGuid> buffer(kSelected);
    for (auto _ : state) {
        state.PauseTiming();
        OrvixProbe::ScriptConfirmGenerated(kSelected);
        Journal::Empty();
        state.ResumeTiming();
        MonoException* raised = nullptr;
        const bool confirmed = g_world->showModal(component.Target(), &raised) != 0;
        Check(raised);
        if (confirmed) {
            MonoArray* ids = g_world->selectedGuids(component.Target(), &raised);
            Check(raised);
            g_world->copyGuids(ids, reinterpret_cast<intptr_t>(buffer.data()),
                               static_cast<int32_t>(buffer.size()), &raised);
            Check(raised);
            benchmark::DoNotOptimize(mono_array_length(ids));
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kSelected);
}

// --- Construction beside the subscriptions already made ----------------------------------------

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Each iteration, with exactly `earlier` subscriptions in place each time, times three things:
// constructing and destroying a dialog; one plain subscription; and the same managed steps as the
// construction done through thunks (a plain subscription, the component object made and held by
// a GC handle, the handle freed). What runs just before a step changes its cost (the 80 KB copy
// of a subscription leaves the caches cold), hence the orders below. Each figure is the median
// over the iterations, kept as a counter: one page-fault burst or preemption would otherwise
// outweigh hundreds of these microsecond calls in a mean. At 10 000 subscriptions every one leaves
// a list of 80 KB behind, and the collections that garbage starts would land at random in the timed
// work: a full collection every 8 iterations, outside the timing, keeps the collector's work out of
// all three. It also keeps short the stand-in constructor's walk over its dialogs not yet
// collected.
void ConstructAfter(benchmark::State& state, int earlier) {
    const Handle& list = g_world->librarySubscribed.at(earlier);
    using Clock = std::chrono::steady_clock;
    const auto timed = [&list](auto work) {
        SetSubscriptions(list);
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    const auto construct = [] {
        Orvix::CameraControlDlg dialog;
        benchmark::DoNotOptimize(&dialog);
    };
    const auto subscribe = [] {
        MonoException* raised = nullptr;
        g_world->subscribe(&raised);
        Check(raised);
    };
    const auto direct = [] {
        MonoException* raised = nullptr;
        g_world->subscribe(&raised);
        Check(raised);
        const Handle component(NewControlComponent());
        benchmark::DoNotOptimize(component.Target());
    };
    // Each iteration runs the three in one of their six orders, drawn at random (the same draws
    // every run), so that each one follows each of the others, and a collection, equally often.
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                          {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    std::minstd_rand draw(1);
    std::vector<double> constructing, subscribing, directly;
    std::uint64_t done = 0;
    for (auto _ : state) {
        if (done % 8 == 0) {
            Call(g_world->collect);
            Journal::Empty();
        }
        double times[3] = {};
        const int* order = kOrders[draw() % 6];
        for (int step = 0; step < 3; ++step) {
            switch (order[step]) {
                case 0:
                    times[0] = timed(construct);
                    break;
                case 1:
                    times[1] = timed(subscribe);
                    break;
                default:
                    times[2] = timed(direct);
                    break;
            }
        }
        constructing.push_back(times[0]);
        subscribing.push_back(times[1]);
        directly.push_back(times[2]);
        state.SetIterationTime(times[0] * 1e-9);
        ++done;
    }
    state.counters["construction"] = Median(constructing);
    state.counters["subscription"] = Median(subscribing);
    state.counters["direct"] = Median(directly);
    SetSubscriptions(g_world->original);
}

// --- The resolver's handler --------------------------------------------------------------------

void AskHandler(benchmark::State& state, const Handle& handler, const Handle& request,
                bool answered) {
    for (auto _ : state) {
        MonoException* raised = nullptr;
        MonoObject* answer = g_world->ask(handler.Target(), request.Target(), &raised);
        Check(raised);
        if ((answer != nullptr) != answered) {
            Fail("the handler answered unexpectedly");
        }
    }
}

void LookupWithSubscriptions(benchmark::State& state, const Handle& list) {
    SetSubscriptions(list);
    MonoString* name = reinterpret_cast<MonoString*>(g_world->missingName.Target());
    for (auto _ : state) {
        if (Call(g_world->failLookup, name) == 0) {
            Fail("a lookup that should fail succeeded");
        }
    }
    SetSubscriptions(g_world->original);
}

// --- Set-up ------------------------------------------------------------------------------------

void SetUpWorld() {
    auto* w = new World{};
    g_world = w;
    w->domain = Domain();
    w->controlDialog = ClassIn(kGui, "OrvixManaged.Gui", "CameraControlDialog");
    w->constructControl = Thunk<Constructor>(w->controlDialog, ".ctor", 0);
    w->isVisible = Thunk<Predicate>(w->controlDialog, "IsVisible", 0);
    w->showParented = Thunk<IntMember>(w->controlDialog, "Show", 1);
    w->setTitle = Thunk<StringMember>(w->controlDialog, "SetTitle", 1);
    w->connect = Thunk<ObjectMember>(w->controlDialog, "Connect", 1);
    w->gigECamera = ClassIn(kManaged, "OrvixManaged", "ManagedGigECamera");
    w->constructGigE = Thunk<Constructor>(w->gigECamera, ".ctor", 0);
    w->setCamera = Thunk<PointerMember>(w->gigECamera, "SetCamera", 1);
    w->selectionDialog = ClassIn(kGui, "OrvixManaged.Gui", "CameraSelectionDialog");
    w->constructSelection = Thunk<Constructor>(w->selectionDialog, ".ctor", 0);
    w->showModal = Thunk<Predicate>(w->selectionDialog, "ShowModal", 0);
    w->selectedGuids = Thunk<ArrayMember>(w->selectionDialog, "GetSelectedCameraGuids", 0);
    w->ptrToStringUni = Thunk<CopyText>(
        ClassIn("mscorlib", "System.Runtime.InteropServices", "Marshal"), "PtrToStringUni", 2);
    w->takeJournal =
        Thunk<Getter>(ClassIn(kGui, "OrvixManaged.Gui", "ComponentJournal"), "Take", 0);

    MonoClass* baselines = LoadBaselines();
    w->copyGuids = Thunk<CopyGuids>(baselines, "CopyGuids", 3);
    w->subscribe = Thunk<Action>(baselines, "Subscribe", 0);
    w->subscriptions = Thunk<Getter>(baselines, "Subscriptions", 0);
    w->setSubscriptions = Thunk<ObjectAction>(baselines, "SetSubscriptions", 1);
    w->countSubscriptions = Thunk<Counter>(baselines, "CountSubscriptions", 0);
    w->ask = Thunk<Ask>(baselines, "Ask", 2);
    w->failLookup = Thunk<Lookup>(baselines, "FailLookup", 1);
    w->collect = Thunk<Action>(baselines, "Collect", 0);

    w->original = Handle(Call(w->subscriptions));
    w->libraryHandler = Handle(Call(Thunk<Getter>(baselines, "LibraryHandler", 0)));
    w->nullHandler = Handle(Call(Thunk<Getter>(baselines, "NullHandler", 0)));
    w->knownModuleHandler = Handle(Call(Thunk<StringGetter>(baselines, "KnownModuleHandler", 1),
                                        Text(OrvixProbe::LoadedModulePath(kManaged))));
    const auto request = Thunk<StringGetter>(baselines, "Request", 1);
    w->unreferencedRequest = Handle(Call(request, Text(kUnreferenced)));
    w->referencedRequest = Handle(Call(request, Text(kReferenced)));
    w->missingName = Handle(reinterpret_cast<MonoObject*>(Text(kMissing)));

    // Exactly N subscriptions of the library's handler, made by N real dialogs.
    Call(w->setSubscriptions, static_cast<MonoObject*>(nullptr));
    int made = 0;
    for (int earlier : {10, 1000, 10000}) {
        while (made < earlier) {
            Orvix::CameraControlDlg dialog;
            if (++made % 64 == 0) {
                Call(w->collect);
                Journal::Empty();
            }
        }
        if (CountSubscriptions() != earlier) {
            Fail("the library did not subscribe once per dialog");
        }
        w->librarySubscribed.emplace(earlier, Handle(Call(w->subscriptions)));
    }
    // The library's handler subscribed by its own code, back to back as the plain ones are, so
    // that the failed lookup compares the handlers rather than how the heap lies after that many
    // dialogs.
    const auto librarySubscribe = Thunk<Action>(
        ClassIn(ORVIX_OWN_BASE_NAME, "AssemblyResolver", "ResolveHandler"), "Subscribe", 0);
    Call(w->setSubscriptions, static_cast<MonoObject*>(nullptr));
    for (int i = 0; i < 1000; ++i) {
        Call(librarySubscribe);
    }
    w->libraryBackToBack1000 = Handle(Call(w->subscriptions));
    Call(w->setSubscriptions, static_cast<MonoObject*>(nullptr));
    for (int i = 0; i < 1000; ++i) {
        Call(w->subscribe);
    }
    w->plainSubscribed1000 = Handle(Call(w->subscriptions));
    SetSubscriptions(w->original);
    Journal::Empty();
}

void Register(const std::string& name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name.c_str(), fn);
}

std::vector<Case> RegisterCases() {
    Register("IsVisible/library", LibraryIsVisible);
    Register("IsVisible/baseline", BaselineIsVisible);
    benchmark::RegisterBenchmark("IsVisible, alternating threads/library", LibraryIsVisibleThreads)
        ->UseManualTime();
    benchmark::RegisterBenchmark("IsVisible, alternating threads/baseline",
                                 BaselineIsVisibleThreads)
        ->UseManualTime();
    Register("Show(void*)/library", LibraryShowParented);
    Register("Show(void*)/baseline", BaselineShowParented);
    Register("SetTitle, 32 bytes/library", LibrarySetTitle);
    Register("SetTitle, 32 bytes/baseline", BaselineSetTitle);
    Register("Connect, GigE/library", LibraryConnect);
    Register("Connect, GigE/baseline", BaselineConnect);
    // Each iteration first scripts 100 000 new identifiers, outside the timing but not quickly.
    benchmark::RegisterBenchmark("Selection, 100000 identifiers/library", LibrarySelection)
        ->Iterations(200);
    benchmark::RegisterBenchmark("Selection, 100000 identifiers/baseline", BaselineSelection)
        ->Iterations(200);
    for (int earlier : {10, 10000}) {
        benchmark::RegisterBenchmark(("Construct+destroy after " + std::to_string(earlier)).c_str(),
                                     ConstructAfter, earlier)
            ->UseManualTime()
            ->Iterations(2000);
    }
    benchmark::RegisterBenchmark("Handler, unreferenced name/library", [](benchmark::State& s) {
        AskHandler(s, g_world->libraryHandler, g_world->unreferencedRequest, false);
    });
    benchmark::RegisterBenchmark("Handler, unreferenced name/baseline", [](benchmark::State& s) {
        AskHandler(s, g_world->nullHandler, g_world->unreferencedRequest, false);
    });
    benchmark::RegisterBenchmark(
        "Handler, referenced loaded name/library", [](benchmark::State& s) {
            AskHandler(s, g_world->libraryHandler, g_world->referencedRequest, true);
        });
    benchmark::RegisterBenchmark(
        "Handler, referenced loaded name/baseline", [](benchmark::State& s) {
            AskHandler(s, g_world->knownModuleHandler, g_world->referencedRequest, true);
        });
    benchmark::RegisterBenchmark(
        "Failed lookup, 1000 subscriptions/library",
        [](benchmark::State& s) { LookupWithSubscriptions(s, g_world->libraryBackToBack1000); });
    benchmark::RegisterBenchmark(
        "Failed lookup, 1000 subscriptions/baseline",
        [](benchmark::State& s) { LookupWithSubscriptions(s, g_world->plainSubscribed1000); });

    const auto pair = [](const std::string& label, const std::string& name, double target,
                         double perUnit = 1) {
        return Case{label, {name + "/library", ""}, {name + "/baseline", ""}, target, perUnit};
    };
    const auto construction = [](const std::string& label, const std::string& name,
                                 const char* baseline) {
        return Case{label, {name, "construction"}, {name, baseline}, 0, 1};
    };
    return {
        pair("IsVisible()", "IsVisible", 1.1),
        pair("IsVisible(), two attached threads taking turns", "IsVisible, alternating threads",
             1.15, kBatch),
        pair("Show(void*)", "Show(void*)", 1.2),
        pair("SetTitle, 32-byte title", "SetTitle, 32 bytes", 1.2),
        pair("Connect, GigE camera", "Connect, GigE", 1.2),
        pair("Selection ShowModal, per identifier (100 000)", "Selection, 100000 identifiers", 1.25,
             kSelected),
        construction("Construct+destroy after 10, beside one +=", "Construct+destroy after 10",
                     "subscription"),
        construction("Construct+destroy after 10 000, beside one +=",
                     "Construct+destroy after 10000", "subscription"),
        construction("Construct+destroy after 10, beside its steps direct",
                     "Construct+destroy after 10", "direct"),
        construction("Construct+destroy after 10 000, beside its steps direct",
                     "Construct+destroy after 10000", "direct"),
        pair("Handler answer, unreferenced name", "Handler, unreferenced name", 0),
        pair("Handler answer, referenced loaded name", "Handler, referenced loaded name", 0),
        // Every failed assembly lookup in the host's process asks each subscription once.
        pair("Failed lookup, 1 000 subscriptions, beside empty handlers",
             "Failed lookup, 1000 subscriptions", 1.1),
    };
}

std::vector<ShareCase> Shares() {
    const std::string early = "Construct+destroy after 10";
    const std::string late = "Construct+destroy after 10000";
    return {
        {"Library share (construction - one +=), 10 000 vs 10",
         {early, "construction"},
         {early, "subscription"},
         {late, "construction"},
         {late, "subscription"},
         1.2},
        {"Same share of the steps done direct, 10 000 vs 10",
         {early, "direct"},
         {early, "subscription"},
         {late, "direct"},
         {late, "subscription"},
         0},
    };
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    // With a display the stand-ins open windows; what is measured here is the crossing, with the
    // stand-ins window-less.
    unsetenv("DISPLAY");
    setenv("ORVIX_TEST_HEADLESS", "1", 1);
    {
        // Starts the runtime and loads both component modules, through the library.
        Orvix::CameraControlDlg control;
        Orvix::GigECamera camera;
        control.Connect(&camera);
        Orvix::CameraSelectionDlg selection;
    }
    SetUpWorld();
    const std::vector<Case> cases = RegisterCases();
    const std::vector<ShareCase> shares = Shares();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintTable(cases, shares);
    benchmark::Shutdown();
    return met ? 0 : 1;
}
