// The camera watch beside Aravis's own discovery, in one run: what a watch costs on an idle host
// (process CPU over a few seconds, scaled to a minute), and how long a fake camera that starts
// takes to be told (Arrived) beside a loop of arv_update_device_list at the same period. Fake
// GigE Vision cameras in this process; the run must happen in a private network namespace with
// only loopback (scripts/bench starts it in one).
#include <arv.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "CaseTable.h"
#include "OrvixCamera.h"

namespace {

using namespace OrvixBench;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPeriod = 1000ms;
constexpr auto kIdleSpan = 5s;
constexpr const char* kFakeAddress = "127.0.0.4";

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Aravis's discovery every period on a thread of its own, as a host without the library would
// watch; `seen` is called after each round with whether the address was listed.
class AravisLoop {
  public:
    template <typename Seen>
    explicit AravisLoop(Seen seen) {
        m_thread = std::thread([this, seen] {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_stop) {
                const auto started = Clock::now();
                lock.unlock();
                arv_update_device_list();
                bool listed = false;
                for (unsigned i = 0; i < arv_get_n_devices(); ++i) {
                    const char* address = arv_get_device_address(i);
                    listed = listed || (address != nullptr && std::string(address) == kFakeAddress);
                }
                seen(listed);
                lock.lock();
                m_wake.wait_until(lock, started + kPeriod, [this] { return m_stop; });
            }
        });
    }
    ~AravisLoop() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    AravisLoop(const AravisLoop&) = delete;
    AravisLoop& operator=(const AravisLoop&) = delete;

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// Idle: no camera comes or goes; everything the process spends is the watch's.
template <typename Start>
void MeasureIdle(benchmark::State& state, Start start) {
    for (auto _ : state) {
        auto running = start();
        // Past the first round, which announces what is there.
        std::this_thread::sleep_for(kPeriod + 1s);
        const double before = ProcessCpuSeconds();
        const auto from = Clock::now();
        std::this_thread::sleep_for(kIdleSpan);
        const double spent = ProcessCpuSeconds() - before;
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        running.reset();
        state.counters["cpu_ms_per_minute"] = spent * 1e3 * 60.0 / seconds;
    }
}

void BM_WatchIdle_Library(benchmark::State& state) {
    MeasureIdle(state, [] {
        return Orvix::WatchCameras([](const Orvix::CameraInfo&, Orvix::CameraEvent) {}, kPeriod);
    });
}

void BM_WatchIdle_Aravis(benchmark::State& state) {
    MeasureIdle(state, [] { return std::make_unique<AravisLoop>([](bool) {}); });
}

// Set once the fake is heard of, for the measuring thread to wait on.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    bool listed = false;
    Clock::time_point when;
    void Set(bool now) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (now && !listed) {
                when = Clock::now();
            }
            listed = now;
        }
        changed.notify_all();
    }
    void Wait(bool value) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, 10s, [&] { return listed == value; });
    }
};

// From the fake's start to its being heard of, then its departure awaited; the fake starts at a
// different point of the period each time.
template <typename Start>
void MeasureArrival(benchmark::State& state, Heard& heard, Start start) {
    auto running = start();
    std::this_thread::sleep_for(kPeriod + 1s);
    int round = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(kPeriod * (++round % 5) / 5);
        const auto started = Clock::now();
        ArvGvFakeCamera* fake = arv_gv_fake_camera_new(kFakeAddress, "ORVX-BENCH");
        heard.Wait(true);
        state.SetIterationTime(std::chrono::duration<double>(heard.when - started).count());
        g_object_unref(fake);
        heard.Wait(false);
    }
    running.reset();
}

void BM_Arrival_Library(benchmark::State& state) {
    Heard heard;
    MeasureArrival(state, heard, [&heard] {
        return Orvix::WatchCameras(
            [&heard](const Orvix::CameraInfo& info, Orvix::CameraEvent event) {
                if (info.serial == "ORVX-BENCH") {
                    heard.Set(event == Orvix::CameraEvent::Arrived);
                }
            },
            kPeriod);
    });
}

void BM_Arrival_Aravis(benchmark::State& state) {
    Heard heard;
    MeasureArrival(state, heard, [&heard] {
        return std::make_unique<AravisLoop>([&](bool l) { heard.Set(l); });
    });
}

std::vector<Case> RegisterCases() {
    for (auto* idle : {benchmark::RegisterBenchmark("BM_WatchIdle_Library", BM_WatchIdle_Library),
                       benchmark::RegisterBenchmark("BM_WatchIdle_Aravis", BM_WatchIdle_Aravis)}) {
        idle->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);
    }
    for (auto* arrival : {benchmark::RegisterBenchmark("BM_Arrival_Library", BM_Arrival_Library),
                          benchmark::RegisterBenchmark("BM_Arrival_Aravis", BM_Arrival_Aravis)}) {
        arrival->Iterations(5)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    return {
        {"watch on an idle host, period 1 s: process CPU ms per minute",
         {"BM_WatchIdle_Library", "cpu_ms_per_minute"},
         {"BM_WatchIdle_Aravis", "cpu_ms_per_minute"},
         0},
        {"a fake's start to the watch's Arrived, period 1 s",
         {"BM_Arrival_Library", ""},
         {"BM_Arrival_Aravis", ""},
         0},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = OrvixBench::StartOnLoopbackOnly(&argc, argv); status != 0) {
        return status;
    }
    const std::vector<Case> cases = RegisterCases();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintTable(cases, {});
    benchmark::Shutdown();
    return met ? 0 : 1;
}
