// Recordings beside the plainest way to put the same frames on disk: a camera recorded at the
// fake's top rate against Aravis's own pop, write(2) and push on a fake of its own, and eight
// cameras recorded at once. Fake GigE Vision cameras in this process stand for the devices; the
// run must happen in a private network namespace with only loopback (scripts/bench starts it in
// one). The files go to a directory of their own under ORVIX_BENCH_DIR (the current directory
// unless set), removed afterwards: the local disk, not a memory file system.
#include <arv.h>
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaseTable.h"
#include "OrvixCamera.h"

namespace {

using namespace OrvixBench;
using Clock = std::chrono::steady_clock;

constexpr const char* kLibraryFake = "127.0.0.2";
constexpr const char* kBaselineFake = "127.0.0.3";
constexpr double kSeconds = 5.0;
constexpr std::size_t kFrameBytes = std::size_t{1280} * 1024;  // Mono8
constexpr int kCameras = 8;
std::string EightAddress(int i) { return "127.0.0." + std::to_string(20 + i); }

std::string g_root;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string FreshDirectory(const std::string& name) {
    const std::string dir = g_root + "/" + name;
    std::filesystem::remove_all(dir);
    return dir;
}

// The frames a recording did not write for that reason; every reason is said on stderr.
double Dropped(const Orvix::RecordingReport& report, const std::string& reason) {
    double count = 0;
    for (const Orvix::RecordingDrop& drop : report.drops) {
        if (drop.reason == reason) count = static_cast<double>(drop.count);
    }
    return count;
}

void Set(ArvDevice* device, std::int64_t width, std::int64_t height, double rate) {
    arv_device_set_integer_feature_value(device, "Width", width, nullptr);
    arv_device_set_integer_feature_value(device, "Height", height, nullptr);
    arv_device_set_string_feature_value(device, "PixelFormat", "Mono8", nullptr);
    arv_device_set_float_feature_value(device, "AcquisitionFrameRate", rate, nullptr);
}

// 1280x1024 Mono8 at the fake's top rate, recorded raw: process CPU per frame written, and the
// frames not written.
void BM_Record_Library(benchmark::State& state) {
    std::unique_ptr<Orvix::Camera> camera = CameraAt(kLibraryFake);
    if (!camera) {
        state.SkipWithError("no fake");
        return;
    }
    camera->Open();
    camera->SetWidth(1280);
    camera->SetHeight(1024);
    camera->SetPixelFormat("Mono8");
    camera->SetAcquisitionFrameRate(1000.0);
    for (auto _ : state) {
        const std::string dir = FreshDirectory("record");
        Orvix::RecordingOptions options;
        options.timeLimit = std::chrono::milliseconds(static_cast<int>(kSeconds * 1000));
        const double cpu = ProcessCpuSeconds();
        auto recorder = Orvix::StartRecording(*camera, dir, options);
        recorder->Wait(std::chrono::seconds(60));
        const Orvix::RecordingReport report = recorder->Stop();
        const double used = ProcessCpuSeconds() - cpu;
        for (const Orvix::RecordingDrop& drop : report.drops) {
            std::fprintf(stderr, "not written: %llu (%s)\n",
                         static_cast<unsigned long long>(drop.count), drop.reason.c_str());
        }
        state.counters["us_per_frame"] =
            used * 1e6 / static_cast<double>(std::max<std::uint64_t>(report.framesWritten, 1));
        state.counters["fps"] = static_cast<double>(report.framesWritten) / kSeconds;
        state.counters["disk_behind"] = Dropped(report, "the disk did not keep up");
        state.counters["incomplete"] = Dropped(report, "the transport delivered it incomplete");
        state.counters["MB_per_s"] = static_cast<double>(report.bytesWritten) / kSeconds / 1e6;
        std::filesystem::remove_all(dir);
    }
    camera->Close();
}

// The same frames through Aravis alone, each written with write(2) to one file as it comes, on the
// thread that pops them: the plainest recording there is.
void BM_Record_WriteLoop(benchmark::State& state) {
    GError* error = nullptr;
    ArvCamera* camera = arv_camera_new(kBaselineFake, &error);
    if (camera == nullptr) {
        state.SkipWithError(error->message);
        return;
    }
    Set(arv_camera_get_device(camera), 1280, 1024, 1000.0);
    for (auto _ : state) {
        const std::string dir = FreshDirectory("write");
        std::filesystem::create_directories(dir);
        const int fd = ::open((dir + "/frames.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ArvStream* stream = arv_camera_create_stream(camera, nullptr, nullptr, nullptr);
        g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                     "socket-buffer-size", 4 * 1024 * 1024, nullptr);
        for (std::size_t i = 0; i < Orvix::Camera::kQueuedFrames + 8; ++i) {
            arv_stream_push_buffer(stream, arv_buffer_new_allocate(kFrameBytes));
        }
        std::size_t frames = 0;
        std::size_t bytes = 0;
        const double cpu = ProcessCpuSeconds();
        arv_camera_start_acquisition(camera, nullptr);
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < kSeconds) {
            ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
            if (buffer == nullptr) break;
            if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS) {
                std::size_t size = 0;
                const void* data = arv_buffer_get_data(buffer, &size);
                if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
                    ++frames;
                    bytes += size;
                }
            }
            arv_stream_push_buffer(stream, buffer);
        }
        arv_camera_stop_acquisition(camera, nullptr);
        g_object_unref(stream);
        ::fsync(fd);
        ::close(fd);
        const double used = ProcessCpuSeconds() - cpu;
        state.counters["us_per_frame"] =
            used * 1e6 / static_cast<double>(std::max<std::size_t>(frames, 1));
        state.counters["fps"] = static_cast<double>(frames) / kSeconds;
        state.counters["MB_per_s"] = static_cast<double>(bytes) / kSeconds / 1e6;
        std::filesystem::remove_all(dir);
    }
    g_object_unref(camera);
}

// Eight cameras of 640x480 Mono8 at 30 fps recorded at once into one recording.
void BM_RecordEight_Library(benchmark::State& state) {
    std::vector<std::unique_ptr<Orvix::Camera>> cameras;
    std::vector<Orvix::Camera*> recorded;
    for (int i = 0; i < kCameras; ++i) {
        cameras.push_back(CameraAt(EightAddress(i)));
        if (!cameras.back()) {
            state.SkipWithError("discovery did not find every fake");
            return;
        }
        cameras.back()->Open();
        // As the camera bench's eight: eight in-process fakes of 1280x1024 at 30 fps are more
        // than the fakes themselves can send.
        cameras.back()->SetWidth(640);
        cameras.back()->SetHeight(480);
        cameras.back()->SetPixelFormat("Mono8");
        cameras.back()->SetAcquisitionFrameRate(30.0);
        recorded.push_back(cameras.back().get());
    }
    for (auto _ : state) {
        const std::string dir = FreshDirectory("eight");
        Orvix::RecordingOptions options;
        options.timeLimit = std::chrono::milliseconds(static_cast<int>(kSeconds * 1000));
        const double cpu = ProcessCpuSeconds();
        auto recorder = Orvix::StartRecording(recorded, dir, options);
        recorder->Wait(std::chrono::seconds(60));
        const Orvix::RecordingReport report = recorder->Stop();
        const double used = ProcessCpuSeconds() - cpu;
        for (const Orvix::RecordingDrop& drop : report.drops) {
            std::fprintf(stderr, "not written: %llu (%s)\n",
                         static_cast<unsigned long long>(drop.count), drop.reason.c_str());
        }
        state.counters["cameras"] = static_cast<double>(cameras.size());
        state.counters["frames"] = static_cast<double>(report.framesWritten);
        // Each camera's rate from its first frame to its last: the cameras start one after the
        // other within the time limit.
        const Orvix::Recording recording = Orvix::OpenRecording(dir);
        std::vector<std::uint64_t> first(kCameras, 0), last(kCameras, 0), count(kCameras, 0);
        for (std::size_t i = 0; i < recording.Count(); ++i) {
            const Orvix::RecordedFrame& entry = recording.Entry(i);
            if (count[entry.camera]++ == 0) first[entry.camera] = entry.hostTimestamp;
            last[entry.camera] = entry.hostTimestamp;
        }
        double slowest = 1e9;
        for (int c = 0; c < kCameras; ++c) {
            const double span = static_cast<double>(last[c] - first[c]) * 1e-9;
            slowest =
                std::min(slowest, count[c] > 1 ? static_cast<double>(count[c] - 1) / span : 0.0);
        }
        state.counters["fps_per_camera"] = slowest;
        state.counters["disk_behind"] = Dropped(report, "the disk did not keep up");
        state.counters["incomplete"] = Dropped(report, "the transport delivered it incomplete");
        state.counters["us_per_frame"] =
            used * 1e6 / static_cast<double>(std::max<std::uint64_t>(report.framesWritten, 1));
        std::filesystem::remove_all(dir);
    }
    for (auto& camera : cameras) camera->Close();
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = StartOnLoopbackOnly(&argc, argv); status != 0) {
        return status;
    }
    const char* root = std::getenv("ORVIX_BENCH_DIR");
    std::string pattern = std::string(root != nullptr ? root : ".") + "/orvix-record-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    g_root = pattern;
    std::vector<ArvGvFakeCamera*> fakes;
    for (const char* address : {kLibraryFake, kBaselineFake}) {
        fakes.push_back(arv_gv_fake_camera_new(address, address));
    }
    for (int i = 0; i < kCameras; ++i) {
        const std::string address = EightAddress(i);
        fakes.push_back(arv_gv_fake_camera_new(address.c_str(), address.c_str()));
    }
    for (auto* bench :
         {benchmark::RegisterBenchmark("BM_Record_Library", BM_Record_Library),
          benchmark::RegisterBenchmark("BM_Record_WriteLoop", BM_Record_WriteLoop),
          benchmark::RegisterBenchmark("BM_RecordEight_Library", BM_RecordEight_Library)}) {
        bench->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
    }
    const std::vector<Case> cases = {
        {"recording 1280x1024 Mono8 at the top rate, raw: process CPU per frame written",
         {"BM_Record_Library", "us_per_frame"},
         {"BM_Record_WriteLoop", "us_per_frame"},
         1.1},
        {"recording 1280x1024 Mono8 at the top rate: frames per second",
         {"BM_Record_Library", "fps"},
         {"BM_Record_WriteLoop", "fps"},
         0},
    };
    const std::vector<LimitCase> limits = {
        {"recording at the top rate: frames the disk did not keep up with",
         {"BM_Record_Library", "disk_behind"},
         0,
         0},
        {"recording at the top rate: frames the transport delivered incomplete",
         {"BM_Record_Library", "incomplete"},
         0,
         0},
        {"eight cameras recorded at once: cameras",
         {"BM_RecordEight_Library", "cameras"},
         kCameras,
         kCameras},
        {"eight cameras recorded at once: frames the disk did not keep up with",
         {"BM_RecordEight_Library", "disk_behind"},
         0,
         0},
        // By the host's times of a camera's first and last frames, some 4 s apart: the
        // eight fakes share this process with the recording.
        {"eight cameras recorded at once: frames per second of the slowest camera",
         {"BM_RecordEight_Library", "fps_per_camera"},
         29.0,
         1000},
    };
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool met = reporter.PrintTable(cases, {}, limits);
    benchmark::Shutdown();
    for (ArvGvFakeCamera* fake : fakes) g_object_unref(fake);
    std::filesystem::remove_all(g_root);
    return met ? 0 : 1;
}
