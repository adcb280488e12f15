// What the camera library adds to Aravis. Each case does the same work twice in one run: through
// the camera object or the library's discovery, and, as its baseline, with Aravis directly.
// Fake GigE Vision cameras in this process stand for the devices; the whole run must happen in a
// private network namespace with only loopback (scripts/bench starts it in one).
#include <arv.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaseTable.h"
#include "OrvixCamera.h"

namespace {

using namespace OrvixBench;
using Clock = std::chrono::steady_clock;

// One fake for the camera object, one for the baseline: a device has one controller at a time.
constexpr const char* kLibraryFake = "127.0.0.2";
constexpr const char* kBaselineFake = "127.0.0.3";
// The Grab cases run for this long and the GrabFrame and HostFrames cases for half of it. At 30
// fps that is about 300 frames in ten seconds and about 150 in five.
constexpr double kGrabSeconds = 10.0;
// 1,310,720 bytes, one byte for each pixel. It has to agree with the size and format that main and
// Streaming set: Grab's result is compared with it, and the baseline's buffers are allocated from
// it.
constexpr std::size_t kFrameBytes = std::size_t{1280} * 1024;  // Mono8

// Lives on main's stack for the whole run. The raw pointers each stand for one GObject reference
// that main releases itself; the library's camera is owned by its unique_ptr.
struct Rig {
    std::vector<ArvGvFakeCamera*> fakes;
    std::unique_ptr<Orvix::Camera> camera;
    ArvCamera* direct = nullptr;
};
// Benchmark functions get only their State, so they reach the connected cameras through this
// pointer. It owns nothing and is null until main has configured both cameras, which must happen
// before the benchmarks run.
Rig* g_rig = nullptr;

// The baseline's connection, set up as the library sets up its own.
ArvCamera* OpenDirect(const char* address) {
    GError* error = nullptr;
    ArvCamera* camera = arv_camera_new(address, &error);
    if (camera == nullptr) {
        std::fprintf(stderr, "cannot open %s: %s\n", address, error->message);
        // Ending the process here means callers get a non-null camera and need no check, including
        // the host threads that call this. The code 2 matches main's exit when it finds no library
        // camera; 1 is left for a missed limit.
        std::exit(2);
    }
    // The device is borrowed from the camera: it is not released separately and is valid only
    // while the camera is held. The camera's reference passes to the caller, who must unref it.
    ArvDevice* device = arv_camera_get_device(camera);
    // With these policies on, Aravis checks a value's range and a feature's access mode as part of
    // an access. A baseline without them would do less work per read or write than the connection
    // it is compared with.
    arv_device_set_range_check_policy(device, ARV_RANGE_CHECK_POLICY_ENABLE);
    arv_device_set_access_check_policy(device, ARV_ACCESS_CHECK_POLICY_ENABLE);
    return camera;
}

// The direct camera's counterpart of the four settings main makes on the library's camera. A
// change to either set has to be made in both, and in kFrameBytes, or the two sides stream
// different frames.
void Streaming(ArvDevice* device) {
    arv_device_set_integer_feature_value(device, "Width", 1280, nullptr);
    arv_device_set_integer_feature_value(device, "Height", 1024, nullptr);
    arv_device_set_string_feature_value(device, "PixelFormat", "Mono8", nullptr);
    arv_device_set_float_feature_value(device, "AcquisitionFrameRate", 30.0, nullptr);
}

void BM_FeatureRead_Library(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(g_rig->camera->GetExposureTime());
    }
}
void BM_FeatureRead_Aravis(benchmark::State& state) {
    ArvDevice* device = arv_camera_get_device(g_rig->direct);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            arv_device_get_float_feature_value(device, "ExposureTimeAbs", nullptr));
    }
}
void BM_FeatureWrite_Library(benchmark::State& state) {
    double value = 1000.0;
    for (auto _ : state) {
        g_rig->camera->SetExposureTime(value);
        // Alternating between 1000 and 2000 makes each write change the value, so neither side can
        // gain from a write that changes nothing. The exact comparison works because value only
        // ever holds one of these two literals.
        value = value == 1000.0 ? 2000.0 : 1000.0;
    }
}
void BM_FeatureWrite_Aravis(benchmark::State& state) {
    ArvDevice* device = arv_camera_get_device(g_rig->direct);
    double value = 1000.0;
    for (auto _ : state) {
        arv_device_set_float_feature_value(device, "ExposureTimeAbs", value, nullptr);
        value = value == 1000.0 ? 2000.0 : 1000.0;
    }
}

void BM_Discovery_Library(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Orvix::EnumerateCameras());
    }
}
// What discovery's list holds, read with Aravis directly.
void BM_Discovery_Aravis(benchmark::State& state) {
    for (auto _ : state) {
        // The index calls below read the list built here. Without the refresh, the loop would time
        // only reading an old list and not the search of the network.
        arv_update_device_list();
        std::vector<std::string> fields;
        for (unsigned i = 0; i < arv_get_n_devices(); ++i) {
            for (const char* field : {arv_get_device_vendor(i), arv_get_device_model(i),
                                      arv_get_device_serial_nbr(i), arv_get_device_address(i)}) {
                // A missing field comes back as null, which std::string cannot be built from, so
                // it is stored as an empty string. The copies give the baseline a list that owns
                // its text, which the next refresh cannot change.
                fields.emplace_back(field != nullptr ? field : "");
            }
        }
        benchmark::DoNotOptimize(fields);
    }
}

void BM_Grab_Library(benchmark::State& state) {
    Orvix::Camera& camera = *g_rig->camera;
    // Allocated once, outside the timed work, and overwritten by successive grabs.
    std::vector<std::uint8_t> frame(kFrameBytes);
    for (auto _ : state) {
        camera.AcquisitionStart();
        // Only the growth of this count is reported, so incomplete frames counted earlier do not
        // matter. If it reads 3 here and 5 at the end, with one short grab, the counter becomes 5
        // - 3 + 1 = 3.
        const std::uint64_t incomplete = camera.GetIncompleteFrameCount();
        std::size_t frames = 0;
        std::size_t short_frames = 0;
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < kGrabSeconds) {
            // A grab that returns anything but the full 1,310,720 bytes counts as short. It still
            // counts as a frame in the rate, and is added to the incomplete figure afterwards.
            short_frames += camera.Grab(frame.data(), frame.size()) != frame.size() ? 1 : 0;
            ++frames;
        }
        // The time is measured, not taken as ten seconds, because the last grab can end after the
        // deadline: 300 frames in 10.02 s are 29.94 fps. It is read before the stop, so stopping
        // does not lower the rate.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        camera.AcquisitionStop();
        state.counters["fps"] = static_cast<double>(frames) / seconds;
        state.counters["incomplete"] =
            static_cast<double>(camera.GetIncompleteFrameCount() - incomplete + short_frames);
    }
}
void BM_Grab_Aravis(benchmark::State& state) {
    ArvCamera* camera = g_rig->direct;
    for (auto _ : state) {
        ArvStream* stream = arv_camera_create_stream(camera, nullptr, nullptr, nullptr);
        // A fixed receive buffer of 4,194,304 bytes, room for about three of these frames before
        // packet overhead. The final nullptr ends the property list and must stay last.
        g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                     "socket-buffer-size", 4 * 1024 * 1024, nullptr);
        // The stream takes ownership of the buffers and can fill only those it has been given, so
        // they are queued before acquisition starts. Eight of them cover about 267 ms at 30 fps if
        // this loop is held up.
        for (int i = 0; i < 8; ++i) {
            arv_stream_push_buffer(stream, arv_buffer_new_allocate(kFrameBytes));
        }
        arv_camera_start_acquisition(camera, nullptr);
        std::size_t frames = 0;
        std::size_t incomplete = 0;
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < kGrabSeconds) {
            // The timeout is in microseconds, so this waits at most two seconds. A null result
            // ends the loop early, and the rate is then worked out over the time that really
            // passed.
            ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
            if (buffer == nullptr) {
                break;
            }
            if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS) {
                ++frames;
            } else {
                ++incomplete;
            }
            // Gives the buffer back to the stream, which may refill it at once, so it must not be
            // touched after this. Without the push, the stream would run out of buffers after
            // eight frames.
            arv_stream_push_buffer(stream, buffer);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        arv_camera_stop_acquisition(camera, nullptr);
        g_object_unref(stream);
        state.counters["fps"] = static_cast<double>(frames) / seconds;
        state.counters["incomplete"] = static_cast<double>(incomplete);
    }
}

// CPU time of the whole process, summed over its threads, so it includes receiving threads and the
// fakes and can grow faster than the wall clock. Only the difference of two readings is used; 2 s
// and 500,000,000 ns give 2.5.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Frames at the fake's top rate, without a copy: the camera's GrabFrame against Aravis's own
// pop and push. Process CPU per frame (both sides' fakes run in this process alike).
void BM_GrabFrame_Library(benchmark::State& state) {
    Orvix::Camera& camera = *g_rig->camera;
    // Set once for the whole case and put back to 30 at its end. The HostFrames cases run later on
    // this same camera and set no rate of their own, so they depend on that.
    camera.SetAcquisitionFrameRate(1000.0);
    for (auto _ : state) {
        camera.AcquisitionStart();
        std::size_t frames = 0;
        const double cpu = ProcessCpuSeconds();
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < kGrabSeconds / 2) {
            // The frame lives for one pass of the loop, so the host holds at most one at a time.
            // Passing its data pointer to DoNotOptimize forces the pointer to be obtained but
            // reads no pixels.
            const Orvix::Frame frame = camera.GrabFrame(std::chrono::seconds(2));
            benchmark::DoNotOptimize(frame.Data());
            frames += frame.IsComplete() ? 1 : 0;
        }
        // CPU seconds turned into microseconds and shared among the complete frames: 1.2 s over
        // 3,000 frames gives 400. It is read before AcquisitionStop, so the cost of stopping is
        // left out.
        state.counters["us_per_frame"] =
            (ProcessCpuSeconds() - cpu) * 1e6 / static_cast<double>(frames);
        state.counters["fps"] = static_cast<double>(frames) /
                                std::chrono::duration<double>(Clock::now() - start).count();
        camera.AcquisitionStop();
    }
    camera.SetAcquisitionFrameRate(30.0);
}
void BM_GrabFrame_Aravis(benchmark::State& state) {
    ArvCamera* camera = g_rig->direct;
    ArvDevice* device = arv_camera_get_device(camera);
    arv_device_set_float_feature_value(device, "AcquisitionFrameRate", 1000.0, nullptr);
    for (auto _ : state) {
        ArvStream* stream = arv_camera_create_stream(camera, nullptr, nullptr, nullptr);
        g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                     "socket-buffer-size", 4 * 1024 * 1024, nullptr);
        // The queue length is tied to the library's own constant, so the baseline's depth follows
        // when that changes. Allocation comes before the first CPU reading and is not charged to
        // the frames.
        for (std::size_t i = 0; i < Orvix::Camera::kQueuedFrames + 8; ++i) {
            arv_stream_push_buffer(stream, arv_buffer_new_allocate(kFrameBytes));
        }
        arv_camera_start_acquisition(camera, nullptr);
        std::size_t frames = 0;
        const double cpu = ProcessCpuSeconds();
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < kGrabSeconds / 2) {
            ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
            if (buffer == nullptr) {
                break;
            }
            std::size_t size = 0;
            benchmark::DoNotOptimize(arv_buffer_get_data(buffer, &size));
            frames += arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS ? 1 : 0;
            arv_stream_push_buffer(stream, buffer);
        }
        state.counters["us_per_frame"] =
            (ProcessCpuSeconds() - cpu) * 1e6 / static_cast<double>(frames);
        state.counters["fps"] = static_cast<double>(frames) /
                                std::chrono::duration<double>(Clock::now() - start).count();
        arv_camera_stop_acquisition(camera, nullptr);
        g_object_unref(stream);
    }
    // Returns the direct camera to the rate Streaming gave it, as the library's case does for its
    // own camera.
    arv_device_set_float_feature_value(device, "AcquisitionFrameRate", 30.0, nullptr);
}

// The host's frames at 30 fps with a live view read beside them (the control panel's live image,
// its drawing aside), against the host alone.
void HostFrames(benchmark::State& state, bool viewing) {
    Orvix::Camera& camera = *g_rig->camera;
    for (auto _ : state) {
        camera.AcquisitionStart();
        // Declared before the thread that captures it by reference, and the thread is joined
        // before this goes out of scope. It is atomic because the host thread writes it while the
        // reader polls it.
        std::atomic<bool> stop{false};
        std::thread reader;
        if (viewing) {
            reader = std::thread([&] {
                // The view is opened, read and destroyed on the reader's own thread. Next gets a
                // 50 ms limit so that the loop comes back to test stop even when no frame arrives.
                auto view = camera.OpenLiveView();
                while (!stop) {
                    benchmark::DoNotOptimize(view->Next(std::chrono::milliseconds(50)));
                }
            });
        }
        std::size_t frames = 0;
        const double cpu = ProcessCpuSeconds();
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < kGrabSeconds / 2) {
            frames += camera.GrabFrame(std::chrono::seconds(2)).IsComplete() ? 1 : 0;
        }
        // The figures are taken while the reader is still running. Waiting for it to finish would
        // otherwise add time and CPU that belong to no frame.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["us_per_frame"] =
            (ProcessCpuSeconds() - cpu) * 1e6 / static_cast<double>(frames);
        state.counters["fps"] = static_cast<double>(frames) / seconds;
        stop = true;
        // Without a view there is no thread to join. With one, the join is required before the
        // std::thread is destroyed, and it also means the view is gone before acquisition stops.
        if (reader.joinable()) {
            reader.join();
        }
        camera.AcquisitionStop();
    }
}
void BM_HostFrames_WithView(benchmark::State& state) { HostFrames(state, true); }
void BM_HostFrames_Alone(benchmark::State& state) { HostFrames(state, false); }

// Eight cameras streaming at once, through the library and then through Aravis alone: frames
// lost (incomplete, or dropped because a host fell behind) on either road.
constexpr int kCameras = 8;
std::string EightAddress(int i) { return "127.0.0." + std::to_string(20 + i); }

// No pixel format is set here or in the library's case. The baseline's buffers of 640 * 480 =
// 307,200 bytes hold one byte per pixel, so both cases count on an 8-bit format being in force on
// the fakes.
void EightSmall(ArvDevice* device) {
    arv_device_set_integer_feature_value(device, "Width", 640, nullptr);
    arv_device_set_integer_feature_value(device, "Height", 480, nullptr);
    arv_device_set_float_feature_value(device, "AcquisitionFrameRate", 30.0, nullptr);
}

void BM_EightCameras_Library(benchmark::State& state) {
    std::vector<std::unique_ptr<Orvix::Camera>> cameras;
    // Discovery lists the other fakes too, so cameras are picked by address. The number found is
    // reported as a counter and checked in Limits, since a run with fewer cameras could lose
    // nothing and still not be the test intended.
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        for (int i = 0; i < kCameras; ++i) {
            if (info.address == EightAddress(i)) {
                cameras.push_back(Orvix::CreateCamera(info.guid));
            }
        }
    }
    for (auto _ : state) {
        std::atomic<std::size_t> frames{0};
        std::atomic<std::size_t> lost{0};
        std::vector<std::thread> hosts;
        for (auto& camera : cameras) {
            // Opened in the loop because the host thread closes it at the end of its run. Closing
            // also frees the fake for the Aravis case, which has to become its controller.
            camera->Open();
            camera->SetWidth(640);
            camera->SetHeight(480);
            camera->SetAcquisitionFrameRate(30.0);
            // The thread gets its own copy of the pointer, while the vector keeps the camera alive
            // past the join. The counters are captured by reference and are atomic because the
            // hosts add to them together.
            hosts.emplace_back([&, c = camera.get()] {
                c->AcquisitionStart();
                const auto start = Clock::now();
                while (std::chrono::duration<double>(Clock::now() - start).count() < 5.0) {
                    (c->GrabFrame(std::chrono::seconds(2)).IsComplete() ? frames : lost) += 1;
                }
                // Adds the frames that never reached GrabFrame to those that reached it
                // incomplete. It is read once, after the loop, so the library's running count is
                // not added repeatedly.
                lost += c->GetDroppedFrameCount();
                c->AcquisitionStop();
                c->Close();
            });
        }
        for (std::thread& host : hosts) {
            host.join();
        }
        state.counters["cameras"] = static_cast<double>(cameras.size());
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["lost"] = static_cast<double>(lost);
    }
}
void BM_EightCameras_Aravis(benchmark::State& state) {
    for (auto _ : state) {
        std::atomic<std::size_t> frames{0};
        std::atomic<std::size_t> lost{0};
        std::vector<std::thread> hosts;
        for (int i = 0; i < kCameras; ++i) {
            // The index is captured by value because the loop goes on changing it while the
            // threads start. Each thread opens, streams and releases its own camera.
            hosts.emplace_back([&, i] {
                ArvCamera* camera = OpenDirect(EightAddress(i).c_str());
                EightSmall(arv_camera_get_device(camera));
                ArvStream* stream = arv_camera_create_stream(camera, nullptr, nullptr, nullptr);
                g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                             "socket-buffer-size", 4 * 1024 * 1024, nullptr);
                for (std::size_t b = 0; b < Orvix::Camera::kQueuedFrames + 8; ++b) {
                    arv_stream_push_buffer(stream, arv_buffer_new_allocate(640 * 480));
                }
                arv_camera_start_acquisition(camera, nullptr);
                const auto start = Clock::now();
                while (std::chrono::duration<double>(Clock::now() - start).count() < 5.0) {
                    ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
                    if (buffer == nullptr) {
                        break;
                    }
                    (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS ? frames : lost) +=
                        1;
                    arv_stream_push_buffer(stream, buffer);
                }
                arv_camera_stop_acquisition(camera, nullptr);
                // The stream goes first, taking its queued buffers with it, and then the camera,
                // which gives up control of the fake.
                g_object_unref(stream);
                g_object_unref(camera);
            });
        }
        for (std::thread& host : hosts) {
            host.join();
        }
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["lost"] = static_cast<double>(lost);
    }
}

// GrabFrame loops without a copy, one host thread a camera, against Aravis's own pop and push
// loops on as many cameras set up alike: process CPU per frame (every fake runs in this process,
// on both sides alike).
struct RoadRow {
    // The name is appended to both benchmarks' names and is also used to look up their results, so
    // it has to be unique among the rows. It is plain text: changing a number in a row does not
    // change it.
    const char* name;
    std::int64_t width;
    std::int64_t height;
    const char* format;
    double rate;  // the fake's top rate for 1000
    int cameras;
};
constexpr RoadRow kRoads[] = {
    {"640x480_Mono8_top_1", 640, 480, "Mono8", 1000, 1},
    {"2048x2048_Mono8_top_1", 2048, 2048, "Mono8", 1000, 1},
    {"1280x1024_Mono16_top_1", 1280, 1024, "Mono16", 1000, 1},
    {"1280x1024_BayerRG8_top_1", 1280, 1024, "BayerRG8", 1000, 1},
    {"2048x2048_BayerRG8_30_1", 2048, 2048, "BayerRG8", 30, 1},
    {"1280x1024_Mono8_30_1", 1280, 1024, "Mono8", 30, 1},
    {"640x480_Mono8_top_4", 640, 480, "Mono8", 1000, 4},
    {"640x480_Mono8_30_8", 640, 480, "Mono8", 30, 8},
    {"1280x1024_Mono16_30_8", 1280, 1024, "Mono16", 30, 8},
    {"640x480_BayerRG8_30_16", 640, 480, "BayerRG8", 30, 16},
};
constexpr int kRoadFakes = 16;
constexpr double kRoadSeconds = 3.0;
std::string RoadAddress(int i) { return "127.0.0." + std::to_string(20 + i); }

// Sizes the baseline's buffers: 1280x1024 in Mono16 needs 2,621,440 bytes, in BayerRG8 half of
// that. A format with another pixel size must be added here before a row uses it. The std::string
// makes the comparison one of text, not of pointers.
std::int64_t BytesPerPixel(const char* format) { return std::string(format) == "Mono16" ? 2 : 1; }

// Runs `loop` on one thread a camera until the time is up; its frames, and the process CPU they
// took.
template <typename Loop>
void RoadRun(benchmark::State& state, int cameras, Loop loop) {
    std::atomic<std::size_t> frames{0};
    std::atomic<std::size_t> lost{0};
    std::vector<std::thread> hosts;
    const double cpu = ProcessCpuSeconds();
    // One deadline is fixed before any thread starts, so the hosts share it however late they are
    // scheduled. The cast is needed because a time point counted in double seconds does not
    // convert to Clock's own type.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(kRoadSeconds));
    for (int i = 0; i < cameras; ++i) {
        hosts.emplace_back([&, i] { loop(i, end, frames, lost); });
    }
    for (std::thread& host : hosts) {
        host.join();
    }
    // The lower bound of one keeps a run without a complete frame from dividing by zero. The first
    // CPU reading precedes the threads' creation and this one follows their joins, so both are
    // part of the cost.
    state.counters["us_per_frame"] =
        (ProcessCpuSeconds() - cpu) * 1e6 / static_cast<double>(std::max<std::size_t>(frames, 1));
    // The sum over the cameras, divided by the planned three seconds: eight cameras at 30 fps
    // deliver about 720 frames, which gives 240.
    state.counters["fps"] = static_cast<double>(frames) / kRoadSeconds;
    state.counters["lost"] = static_cast<double>(lost);
}

void BM_Road_Library(benchmark::State& state, RoadRow row) {
    std::vector<std::unique_ptr<Orvix::Camera>> cameras;
    for (const Orvix::CameraInfo& info : Orvix::EnumerateCameras()) {
        for (int i = 0; i < row.cameras; ++i) {
            if (info.address == RoadAddress(i)) {
                cameras.push_back(Orvix::CreateCamera(info.guid));
            }
        }
    }
    // The loop below indexes this vector by host number, so a missing camera would mean an access
    // past its end. Returning is allowed here because the benchmark loop has not begun.
    if (static_cast<int>(cameras.size()) != row.cameras) {
        state.SkipWithError("discovery did not find every fake");
        return;
    }
    for (auto& camera : cameras) {
        camera->Open();
        camera->SetWidth(row.width);
        camera->SetHeight(row.height);
        camera->SetPixelFormat(row.format);
        camera->SetAcquisitionFrameRate(row.rate);
    }
    for (auto _ : state) {
        // Started before RoadRun takes its first CPU reading, so the cost of starting up to 16
        // cameras is not counted in full against the frames.
        for (auto& camera : cameras) {
            camera->AcquisitionStart();
        }
        RoadRun(state, row.cameras, [&](int i, Clock::time_point end, auto& frames, auto& lost) {
            Orvix::Camera& camera = *cameras[static_cast<std::size_t>(i)];
            while (Clock::now() < end) {
                // An exception that left a thread's function would end the whole process. Caught
                // here, a timeout costs this camera the rest of its run while the other hosts go
                // on.
                try {
                    const Orvix::Frame frame = camera.GrabFrame(std::chrono::seconds(2));
                    benchmark::DoNotOptimize(frame.Data());
                    (frame.IsComplete() ? frames : lost) += 1;
                } catch (const Orvix::GrabTimeout&) {
                    // As Aravis's loop gives up on a pop that times out.
                    lost += 1;
                    break;
                }
            }
        });
        for (auto& camera : cameras) {
            camera->AcquisitionStop();
        }
    }
    for (auto& camera : cameras) {
        camera->Close();
    }
}

void BM_Road_Aravis(benchmark::State& state, RoadRow row) {
    std::vector<ArvCamera*> cameras;
    for (int i = 0; i < row.cameras; ++i) {
        ArvCamera* camera = OpenDirect(RoadAddress(i).c_str());
        ArvDevice* device = arv_camera_get_device(camera);
        arv_device_set_integer_feature_value(device, "Width", row.width, nullptr);
        arv_device_set_integer_feature_value(device, "Height", row.height, nullptr);
        arv_device_set_string_feature_value(device, "PixelFormat", row.format, nullptr);
        arv_device_set_float_feature_value(device, "AcquisitionFrameRate", row.rate, nullptr);
        cameras.push_back(camera);
    }
    // Every frame of the row has this size: 2048x2048 in Mono8 is 4,194,304 bytes. The product is
    // formed in 64 bits before the conversion.
    const auto payload =
        static_cast<std::size_t>(row.width * row.height * BytesPerPixel(row.format));
    for (auto _ : state) {
        std::vector<ArvStream*> streams;
        for (ArvCamera* camera : cameras) {
            ArvStream* stream = arv_camera_create_stream(camera, nullptr, nullptr, nullptr);
            g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                         "socket-buffer-size", 4 * 1024 * 1024, nullptr);
            for (std::size_t b = 0; b < Orvix::Camera::kQueuedFrames + 8; ++b) {
                arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
            }
            arv_camera_start_acquisition(camera, nullptr);
            // Kept in the same order as cameras, so one index names a camera and its stream both
            // in the host loops and in the teardown.
            streams.push_back(stream);
        }
        RoadRun(state, row.cameras, [&](int i, Clock::time_point end, auto& frames, auto& lost) {
            ArvStream* stream = streams[static_cast<std::size_t>(i)];
            while (Clock::now() < end) {
                ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
                if (buffer == nullptr) {
                    break;
                }
                std::size_t size = 0;
                benchmark::DoNotOptimize(arv_buffer_get_data(buffer, &size));
                (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS ? frames : lost) += 1;
                arv_stream_push_buffer(stream, buffer);
            }
        });
        // RoadRun has joined its threads by now, so no host is still using a stream. Acquisition
        // stops before the stream is released, and the next pass would build new streams.
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            arv_camera_stop_acquisition(cameras[i], nullptr);
            g_object_unref(streams[i]);
        }
    }
    for (ArvCamera* camera : cameras) {
        // Gives up control of the fakes. The next repetition calls this function afresh and opens
        // the same addresses again.
        g_object_unref(camera);
    }
}

std::vector<Case> RegisterCases() {
    benchmark::RegisterBenchmark("BM_FeatureRead_Library", BM_FeatureRead_Library);
    benchmark::RegisterBenchmark("BM_FeatureRead_Aravis", BM_FeatureRead_Aravis);
    benchmark::RegisterBenchmark("BM_FeatureWrite_Library", BM_FeatureWrite_Library);
    benchmark::RegisterBenchmark("BM_FeatureWrite_Aravis", BM_FeatureWrite_Aravis);
    for (auto* discovery :
         {benchmark::RegisterBenchmark("BM_Discovery_Library", BM_Discovery_Library),
          benchmark::RegisterBenchmark("BM_Discovery_Aravis", BM_Discovery_Aravis)}) {
        // A fixed count stops the benchmark library from raising the iterations until a minimum
        // time is filled; the five repetitions supply the separate samples.
        discovery->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);
    }
    // One long run each: the figure is the rate over ten seconds, not a time per iteration.
    for (auto* grab : {benchmark::RegisterBenchmark("BM_Grab_Library", BM_Grab_Library),
                       benchmark::RegisterBenchmark("BM_Grab_Aravis", BM_Grab_Aravis)}) {
        grab->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);
    }
    // These measure for a fixed time inside a single iteration and assign their counters there, so
    // a second iteration would overwrite the first one's figures. Registration order is run order,
    // which puts both GrabFrame cases ahead of the HostFrames cases on the same cameras.
    for (auto* grab :
         {benchmark::RegisterBenchmark("BM_GrabFrame_Library", BM_GrabFrame_Library),
          benchmark::RegisterBenchmark("BM_GrabFrame_Aravis", BM_GrabFrame_Aravis),
          benchmark::RegisterBenchmark("BM_HostFrames_WithView", BM_HostFrames_WithView),
          benchmark::RegisterBenchmark("BM_HostFrames_Alone", BM_HostFrames_Alone),
          benchmark::RegisterBenchmark("BM_EightCameras_Library", BM_EightCameras_Library),
          benchmark::RegisterBenchmark("BM_EightCameras_Aravis", BM_EightCameras_Aravis)}) {
        grab->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);
    }
    std::vector<Case> cases;
    for (const RoadRow& row : kRoads) {
        const std::string library = std::string("BM_Road_Library/") + row.name;
        const std::string aravis = std::string("BM_Road_Aravis/") + row.name;
        for (auto* road : {benchmark::RegisterBenchmark(library.c_str(), BM_Road_Library, row),
                           benchmark::RegisterBenchmark(aravis.c_str(), BM_Road_Aravis, row)}) {
            road->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
        }
        // The strings repeat the registered names and the counter that RoadRun sets, so a renaming
        // has to be made in both places.
        cases.push_back({std::string("GrabFrame loops, ") + row.name +
                             " (size, format, rate, cameras): process CPU per frame",
                         {library, "us_per_frame"},
                         {aravis, "us_per_frame"},
                         1.05});
    }
    std::vector<Case> rest = {
        {"GrabFrame at the top rate, no copy: process CPU per frame",
         {"BM_GrabFrame_Library", "us_per_frame"},
         {"BM_GrabFrame_Aravis", "us_per_frame"},
         1.05},
        {"host frames at 30 fps with a live view beside: process CPU per frame",
         {"BM_HostFrames_WithView", "us_per_frame"},
         {"BM_HostFrames_Alone", "us_per_frame"},
         1.1},
        {"feature read (ExposureTime)",
         {"BM_FeatureRead_Library", ""},
         {"BM_FeatureRead_Aravis", ""},
         1.1},
        {"feature write (ExposureTime, clamped)",
         {"BM_FeatureWrite_Library", ""},
         {"BM_FeatureWrite_Aravis", ""},
         1.1},
        {"discovery", {"BM_Discovery_Library", ""}, {"BM_Discovery_Aravis", ""}, 1.05},
        {"Grab 1280x1024 Mono8 at 30 fps: frames per second",
         {"BM_Grab_Library", "fps"},
         {"BM_Grab_Aravis", "fps"},
         0},
    };
    cases.insert(cases.end(), rest.begin(), rest.end());
    return cases;
}

// Bounds on single counters, apart from the comparisons with a baseline: a rate may lie between
// 29.5 and 1000, while losses must be exactly zero and the camera count exactly eight. The zero
// bounds on Aravis's own runs show whether the machine itself kept up.
std::vector<LimitCase> Limits() {
    return {
        {"Grab through the camera: frames per second", {"BM_Grab_Library", "fps"}, 29.5, 1000},
        {"Grab through the camera: incomplete frames", {"BM_Grab_Library", "incomplete"}, 0, 0},
        {"Aravis directly: incomplete frames", {"BM_Grab_Aravis", "incomplete"}, 0, 0},
        {"eight cameras at once through the camera library: cameras",
         {"BM_EightCameras_Library", "cameras"},
         kCameras,
         kCameras},
        {"eight cameras at once through the camera library: frames lost",
         {"BM_EightCameras_Library", "lost"},
         0,
         0},
        {"eight cameras at once through Aravis alone: frames lost",
         {"BM_EightCameras_Aravis", "lost"},
         0,
         0},
        {"host frames with a live view beside: frames per second",
         {"BM_HostFrames_WithView", "fps"},
         29.5,
         1000},
    };
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before the first fake is created, so no fake opens a socket unless this has succeeded.
    if (const int status = OrvixBench::StartOnLoopbackOnly(&argc, argv); status != 0) {
        return status;
    }
    Rig rig;
    for (const char* address : {kLibraryFake, kBaselineFake}) {
        // The address serves both as the interface the fake listens on and as its serial number,
        // so the fakes can be told apart in discovery's list.
        rig.fakes.push_back(arv_gv_fake_camera_new(address, address));
    }
    // The eight cameras' fakes are the first of the roads' too.
    for (int i = 0; i < kRoadFakes; ++i) {
        const std::string address = RoadAddress(i);
        rig.fakes.push_back(arv_gv_fake_camera_new(address.c_str(), address.c_str()));
    }
    rig.camera = OrvixBench::CameraAt(kLibraryFake);
    if (!rig.camera) {
        return 2;
    }
    rig.camera->Open();
    // Both connections stay open for the whole run, so the feature and grab cases do not include
    // the cost of connecting.
    rig.direct = OpenDirect(kBaselineFake);
    Streaming(arv_camera_get_device(rig.direct));
    rig.camera->SetWidth(1280);
    rig.camera->SetHeight(1024);
    rig.camera->SetPixelFormat("Mono8");
    rig.camera->SetAcquisitionFrameRate(30.0);
    g_rig = &rig;

    const std::vector<Case> cases = RegisterCases();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintTable(cases, {}, Limits());
    benchmark::Shutdown();
    // The two cameras are let go while their fakes still run, so that closing a connection still
    // has a device to talk to. The fakes go last.
    rig.camera.reset();
    g_object_unref(rig.direct);
    for (ArvGvFakeCamera* fake : rig.fakes) {
        g_object_unref(fake);
    }
    // Zero when the table's limits were met and 1 when they were not; a 2 means that a camera
    // could not be reached.
    return met ? 0 : 1;
}
