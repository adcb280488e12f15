// Recordings of simulated cameras: every frame written and read back as it came, beside the
// host's acquisition and a view, frames that do not fit counted, the directory refused, a full
// disk or a file size limit stopping with what came before readable, the limits, and a group of
// cameras in one index.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrvixCamera.h"
#include "recording/RecordingHooks.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::unique_ptr<Orvix::Camera> SmallCamera(const char* format = "Mono8",
                                           double framesPerSecond = 100.0) {
    auto camera = std::make_unique<Orvix::Camera>(7);
    camera->Open();
    camera->SetWidth(64);
    camera->SetHeight(48);
    camera->SetPixelFormat(format);
    camera->SetAcquisitionFrameRate(framesPerSecond);
    return camera;
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Bytes(const Orvix::Frame& frame) {
    return {frame.Data(), frame.Data() + frame.Size()};
}

// A condition that the recording's own thread makes true; the bound only ends a failing test.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Frame ids of each written frame in order: strictly rising, and the ids passed over are the
// frames the report counts as not written.
void ExpectIdsAccountFor(const Orvix::Recording& recording, const Orvix::RecordingReport& report) {
    std::uint64_t missing = 0;
    for (std::size_t i = 1; i < recording.Count(); ++i) {
        const std::uint64_t before = recording.Entry(i - 1).frameId;
        const std::uint64_t id = recording.Entry(i).frameId;
        ASSERT_GT(id, before) << "frame " << i;
        EXPECT_GE(recording.Entry(i).timestamp, recording.Entry(i - 1).timestamp);
        missing += id - before - 1;
    }
    EXPECT_EQ(missing, report.framesDropped);
}

class Recording : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "orvix-recording-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string Dir(const std::string& name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

// Each format, and the pixel formats it keeps exactly: what the host grabbed of each frame is what
// the recording reads back, while a view reads too.
TEST_F(Recording, EveryFrameReadsBackAsTheHostAndAViewGotIt) {
    struct Row {
        Orvix::RecordingFormat format;
        const char* pixelFormat;
        // What Read gives: the camera's format for raw, the file's otherwise.
        const char* readFormat;
        // Whether the file keeps the frame's bytes (a demosaiced Bayer frame is RGB).
        bool exact;
    };
    const Row rows[] = {
        {Orvix::RecordingFormat::Raw, "Mono8", "Mono8", true},
        {Orvix::RecordingFormat::Raw, "Mono12p", "Mono12p", true},
        {Orvix::RecordingFormat::Png, "Mono8", "Mono8", true},
        {Orvix::RecordingFormat::Png, "Mono16", "Mono16", true},
        {Orvix::RecordingFormat::Png, "RGB8", "RGB8", true},
        {Orvix::RecordingFormat::Png, "BayerRG8", "RGB8", false},
        {Orvix::RecordingFormat::Tiff, "Mono8", "Mono8", true},
        {Orvix::RecordingFormat::Tiff, "Mono16", "Mono16", true},
        {Orvix::RecordingFormat::Tiff, "RGB8", "RGB8", true},
        {Orvix::RecordingFormat::Tiff, "BayerRG8", "RGB8", false},
    };
    constexpr std::uint64_t kFrames = 12;
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pixelFormat) + " as format " +
                     std::to_string(static_cast<int>(row.format)));
        const std::string dir = Dir("r" + std::to_string(n++));
        // At 50 fps the host may fall 160 ms behind before its queue drops a frame.
        auto camera = SmallCamera(row.pixelFormat, 50.0);
        camera->AcquisitionStart();
        auto view = camera->OpenLiveView();
        Orvix::RecordingOptions options;
        options.format = row.format;
        options.frameLimit = kFrames;
        auto recorder = Orvix::StartRecording(*camera, dir, options);
        std::map<std::uint64_t, std::vector<std::uint8_t>> grabbed;
        std::vector<std::uint64_t> hostIds;
        const auto grab = [&] {
            const Orvix::Frame frame = camera->GrabFrame(5s);
            hostIds.push_back(frame.FrameId());
            grabbed[frame.FrameId()] = Bytes(frame);
            view->Next(0ms);
        };
        while (!recorder->Wait(0ms)) grab();
        const Orvix::RecordingReport report = recorder->Stop();
        EXPECT_EQ(report.end, Orvix::RecordingEnd::FrameLimit);
        EXPECT_EQ(report.framesWritten, kFrames);
        // The host lost none of its frames to the recording, nor the view its newest.
        for (std::size_t i = 1; i < hostIds.size(); ++i) {
            EXPECT_EQ(hostIds[i], hostIds[i - 1] + 1) << "host frame " << i;
        }
        EXPECT_EQ(camera->GetDroppedFrameCount(), 0u);
        EXPECT_TRUE(view->Next(5s));

        const Orvix::Recording recording = Orvix::OpenRecording(dir);
        EXPECT_EQ(recording.Format(), row.format);
        ASSERT_EQ(recording.Count(), kFrames);
        // The host's queue still holds the last frames recorded.
        while (hostIds.back() < recording.Entry(kFrames - 1).frameId) grab();
        ExpectIdsAccountFor(recording, report);
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < recording.Count(); ++i) {
            const Orvix::RecordedFrame& entry = recording.Entry(i);
            const Orvix::Frame frame = recording.Read(i);
            EXPECT_EQ(entry.index, i);
            EXPECT_EQ(entry.camera, 0u);
            EXPECT_EQ(entry.pixelFormat, row.pixelFormat);
            EXPECT_EQ(frame.FrameId(), entry.frameId);
            EXPECT_EQ(frame.Timestamp(), entry.timestamp);
            EXPECT_EQ(frame.PixelFormat(), row.readFormat);
            EXPECT_EQ(frame.Width(), 64u);
            EXPECT_EQ(frame.Height(), 48u);
            EXPECT_EQ(fs::file_size(fs::path(dir) / entry.file) >= entry.size, true);
            bytes += entry.size;
            const auto host = grabbed.find(entry.frameId);
            ASSERT_NE(host, grabbed.end()) << "frame id " << entry.frameId << " never grabbed";
            if (row.exact) {
                EXPECT_EQ(Bytes(frame), host->second) << "frame " << i;
            } else {
                EXPECT_EQ(frame.Size(), 64u * 48u * 3u);
            }
        }
        EXPECT_EQ(report.bytesWritten, bytes);
        EXPECT_THROW(recording.Read(kFrames), std::out_of_range);
    }
}

// The index holds what each frame carried: the host's time it was complete and its chunks, the
// same the host's frame of that id has.
TEST_F(Recording, TheIndexHoldsEachFramesHostTimeAndChunks) {
    auto camera = SmallCamera("Mono8", 50.0);
    camera->SetChunkEnabled("FrameID", true);
    camera->SetChunkEnabled("ExposureTime", true);
    camera->AcquisitionStart();
    Orvix::RecordingOptions options;
    options.frameLimit = 6;
    const std::string dir = Dir("chunks");
    auto recorder = Orvix::StartRecording(*camera, dir, options);
    std::map<std::uint64_t, Orvix::Frame> grabbed;
    while (!recorder->Wait(0ms)) {
        const Orvix::Frame frame = camera->GrabFrame(5s);
        grabbed[frame.FrameId()] = frame;
    }
    ASSERT_EQ(recorder->Stop().framesWritten, 6u);
    const Orvix::Recording recording = Orvix::OpenRecording(dir);
    ASSERT_EQ(recording.Count(), 6u);
    for (std::size_t i = 0; i < recording.Count(); ++i) {
        const Orvix::RecordedFrame& entry = recording.Entry(i);
        SCOPED_TRACE(entry.frameId);
        while (grabbed.count(entry.frameId) == 0) {
            const Orvix::Frame frame = camera->GrabFrame(5s);
            grabbed[frame.FrameId()] = frame;
        }
        const Orvix::Frame& host = grabbed.at(entry.frameId);
        EXPECT_EQ(entry.hostTimestamp, host.HostTimestamp());
        const std::vector<std::pair<std::string, double>> chunks = {
            {"ExposureTime", *host.Chunk("ExposureTime")},
            {"FrameID", static_cast<double>(entry.frameId)}};
        EXPECT_EQ(entry.chunks, chunks);
    }
}

// ImageMagick, where installed, reads the TIFF files as the images they are.
TEST_F(Recording, TiffFilesAreReadByAnotherReader) {
    if (std::system("command -v identify >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    for (const char* format : {"Mono8", "Mono16", "RGB8"}) {
        SCOPED_TRACE(format);
        const std::string dir = Dir(format);
        auto camera = SmallCamera(format);
        Orvix::RecordingOptions options;
        options.format = Orvix::RecordingFormat::Tiff;
        options.frameLimit = 1;
        auto recorder = Orvix::StartRecording(*camera, dir, options);
        ASSERT_TRUE(recorder->Wait(30s));
        recorder->Stop();
        const std::string out = dir + "/identify.txt";
        ASSERT_EQ(std::system(("identify -format '%w %h %z %[channels]' " + dir +
                               "/frame-000001.tif >" + out + " 2>&1")
                                  .c_str()),
                  0)
            << FileText(out);
        const std::string said = FileText(out);
        const bool deep = std::string(format) == "Mono16";
        EXPECT_EQ(said.rfind(deep ? "64 48 16 " : "64 48 8 ", 0), 0u) << said;
        EXPECT_NE(said.find(std::string(format) == "RGB8" ? "srgb" : "gray"), std::string::npos)
            << said;
    }
}

// The camera was not acquiring: the recording streams it, and a host that starts its own
// acquisition meanwhile keeps it streaming once the recording stops.
TEST_F(Recording, StreamsAnIdleCameraAndLeavesTheHostsAcquisition) {
    auto camera = SmallCamera();
    Orvix::RecordingOptions options;
    options.frameLimit = 5;
    auto recorder = Orvix::StartRecording(*camera, Dir("idle"), options);
    ASSERT_TRUE(recorder->Wait(30s));
    EXPECT_FALSE(camera->IsAcquiring());
    camera->AcquisitionStart();
    EXPECT_EQ(recorder->Stop().framesWritten, 5u);
    EXPECT_TRUE(camera->GrabFrame(5s));
    EXPECT_TRUE(camera->GrabFrame(5s));
    EXPECT_EQ(Orvix::OpenRecording(Dir("idle")).Count(), 5u);
}

// A writer held back fills the queue: the frames that do not fit are counted with their reason,
// never taken from the host, and the frames written around them are whole.
TEST_F(Recording, FramesTheWriterCannotTakeAreCounted) {
    for (const std::size_t queueBytes : {std::size_t{0}, std::size_t{64 * 48 * 3}}) {
        SCOPED_TRACE("queue bytes " + std::to_string(queueBytes));
        const std::string dir = Dir("slow" + std::to_string(queueBytes));
        auto camera = SmallCamera("Mono8", 200.0);
        Orvix::RecordingOptions options;
        options.queueBytes = queueBytes;
        auto recorder = Orvix::StartRecording(*camera, dir, options);
        Orvix::Detail::HoldRecordingWriter(*recorder, true);
        // A frame may have been written, or be under way, before the hold.
        const std::uint64_t before = recorder->Progress().framesWritten;
        ASSERT_TRUE(Eventually([&] { return recorder->Progress().framesDropped >= 10; }));
        EXPECT_LE(recorder->Progress().framesWritten, before + 1);
        Orvix::Detail::HoldRecordingWriter(*recorder, false);
        const std::uint64_t droppedWhileHeld = recorder->Progress().framesDropped;
        ASSERT_TRUE(Eventually([&] { return recorder->Progress().framesWritten > 20; }));
        const Orvix::RecordingReport report = recorder->Stop();
        EXPECT_EQ(report.end, Orvix::RecordingEnd::Asked);
        EXPECT_GE(report.framesDropped, droppedWhileHeld);
        ASSERT_FALSE(report.drops.empty());
        EXPECT_EQ(report.drops[0].reason, "the disk did not keep up");
        EXPECT_EQ(report.drops[0].count, report.framesDropped);
        const Orvix::Recording recording = Orvix::OpenRecording(dir);
        EXPECT_EQ(recording.Count(), report.framesWritten);
        ExpectIdsAccountFor(recording, report);
        // The frames before the first gap: those written before the hold and what the queue held
        // meanwhile, its bound by bytes (three frames) or by frames (sixteen).
        std::size_t gap = 1;
        while (gap < recording.Count() &&
               recording.Entry(gap).frameId == recording.Entry(gap - 1).frameId + 1) {
            ++gap;
        }
        const std::size_t bound = queueBytes != 0 ? 3 : 16;
        EXPECT_GE(gap, before + bound);
        EXPECT_LE(gap, before + 1 + bound);
        for (std::size_t i = 0; i < recording.Count(); ++i) {
            EXPECT_EQ(recording.Read(i).Size(), 64u * 48u);
        }
    }
}

// A recorder destroyed without Stop stops: what its queue held is written, and its files are
// closed whole.
TEST_F(Recording, DestroyingTheRecorderWritesWhatWaitsAndStops) {
    auto camera = SmallCamera("Mono8", 200.0);
    auto recorder = Orvix::StartRecording(*camera, Dir("destroyed"));
    Orvix::Detail::HoldRecordingWriter(*recorder, true);
    const std::uint64_t before = recorder->Progress().framesWritten;
    ASSERT_TRUE(Eventually([&] { return recorder->Progress().framesDropped >= 1; }));
    const std::uint64_t written = recorder->Progress().framesWritten;
    recorder.reset();
    const Orvix::Recording recording = Orvix::OpenRecording(Dir("destroyed"));
    // Sixteen frames waited; one may have been under way when the hold came.
    EXPECT_GE(recording.Count(), before + 16);
    EXPECT_LE(recording.Count(), written + 16);
    for (std::size_t i = 0; i < recording.Count(); ++i) {
        EXPECT_EQ(recording.Read(i).Size(), 64u * 48u);
    }
}

TEST_F(Recording, ADirectoryThatHoldsAnythingIsRefused) {
    auto camera = SmallCamera();
    fs::create_directories(Dir("full"));
    std::ofstream(Dir("full") + "/mine.txt") << "kept";
    std::ofstream(Dir("plain")) << "a file";
    struct Row {
        std::string path;
        bool refused;
    };
    const Row rows[] = {
        {Dir("full"), true},
        {Dir("plain"), true},
        {Dir("empty"), false},
        {Dir("missing/deeper"), false},
    };
    fs::create_directories(Dir("empty"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        if (row.refused) {
            EXPECT_THROW(Orvix::StartRecording(*camera, row.path), std::invalid_argument);
        } else {
            auto recorder = Orvix::StartRecording(*camera, row.path);
            recorder->Stop();
            EXPECT_TRUE(fs::exists(row.path + "/index.txt"));
            EXPECT_NO_THROW(Orvix::OpenRecording(row.path));
        }
    }
    EXPECT_EQ(FileText(Dir("full") + "/mine.txt"), "kept");
    EXPECT_EQ(fs::directory_iterator(Dir("full"))->path().filename(), "mine.txt");
    EXPECT_EQ(FileText(Dir("plain")), "a file");
    camera->Close();
    EXPECT_THROW(Orvix::StartRecording(*camera, Dir("closed")), std::logic_error);
    EXPECT_FALSE(fs::exists(Dir("closed")));
}

// What a full disk or a file size limit leaves: the frames written before the failure, each
// whole, the index listing exactly them, and the report saying why.
void ExpectStoppedByTheDisk(const std::string& dir, Orvix::Camera& camera, Orvix::RecordingEnd end,
                            const char* error) {
    Orvix::RecordingOptions options;
    auto recorder = Orvix::StartRecording(camera, dir, options);
    ASSERT_TRUE(recorder->Wait(30s));
    const Orvix::RecordingReport report = recorder->Stop();
    EXPECT_EQ(report.end, end);
    EXPECT_NE(report.detail.find(error), std::string::npos) << report.detail;
    EXPECT_GT(report.framesWritten, 0u);
    EXPECT_GE(report.framesDropped, 1u);
    const Orvix::Recording recording = Orvix::OpenRecording(dir);
    ASSERT_EQ(recording.Count(), report.framesWritten);
    EXPECT_EQ(fs::file_size(dir + "/frames.raw"), report.bytesWritten);
    for (std::size_t i = 0; i < recording.Count(); ++i) {
        EXPECT_EQ(recording.Read(i).Size(), 64u * 48u);
        EXPECT_EQ(recording.Entry(i).offset, i * 64u * 48u);
    }
}

// RLIMIT_FSIZE makes a write beyond it fail with EFBIG once SIGXFSZ is ignored, which only this
// test's process does.
TEST_F(Recording, AFileSizeLimitStopsWithTheFramesSoFarReadable) {
    auto camera = SmallCamera();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{64 * 48 * 10 + 100, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ExpectStoppedByTheDisk(Dir("limited"), *camera, Orvix::RecordingEnd::WriteError,
                           "File too large");
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_EQ(Orvix::OpenRecording(Dir("limited")).Count(), 10u);
}

// Run by the next test only, on a small tmpfs of a private mount namespace.
TEST(RecordingOnASmallDisk, DISABLED_FillsIt) {
    const char* dir = std::getenv("ORVIX_SMALL_DISK");
    ASSERT_NE(dir, nullptr);
    auto camera = SmallCamera();
    ExpectStoppedByTheDisk(std::string(dir) + "/recording", *camera, Orvix::RecordingEnd::DiskFull,
                           "No space left on device");
}

TEST_F(Recording, AFullDiskStopsWithTheFramesSoFarReadable) {
    if (std::system("unshare -m true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no private mount namespace can be made here";
    }
    const std::string disk = Dir("disk");
    fs::create_directories(disk);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string out = Dir("child.txt");
    const std::string command =
        "unshare -m --propagation private sh -c 'mount -t tmpfs -o size=256k tmpfs \"$0\" || "
        "exit 77; ORVIX_SMALL_DISK=\"$0\" exec \"$1\" --gtest_also_run_disabled_tests "
        "--gtest_filter=RecordingOnASmallDisk.DISABLED_FillsIt' " +
        disk + " " + self + " >" + out + " 2>&1";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << FileText(out);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << FileText(out);
    EXPECT_NE(FileText(out).find("[  PASSED  ] 1 test"), std::string::npos) << FileText(out);
}

TEST_F(Recording, EndsAtItsTimeLimit) {
    auto camera = SmallCamera();
    Orvix::RecordingOptions options;
    options.timeLimit = 300ms;
    auto recorder = Orvix::StartRecording(*camera, Dir("timed"), options);
    ASSERT_TRUE(recorder->Wait(30s));
    const Orvix::RecordingReport progress = recorder->Progress();
    EXPECT_EQ(progress.end, Orvix::RecordingEnd::TimeLimit);
    const Orvix::RecordingReport report = recorder->Stop();
    EXPECT_EQ(report.end, Orvix::RecordingEnd::TimeLimit);
    EXPECT_EQ(report.framesWritten, progress.framesWritten);
    EXPECT_GT(report.framesWritten, 0u);
    const Orvix::Recording recording = Orvix::OpenRecording(Dir("timed"));
    ASSERT_EQ(recording.Count(), report.framesWritten);
    const std::uint64_t span =
        recording.Entry(recording.Count() - 1).hostTimestamp - recording.Entry(0).hostTimestamp;
    EXPECT_LT(span, 300'000'000u) << "a frame after the limit was written";
}

// Several cameras, one index: each frame names its camera, and each camera has its frame limit.
TEST_F(Recording, AGroupRecordsIntoOneIndex) {
    auto first = SmallCamera();
    auto second = std::make_unique<Orvix::Camera>(8);
    second->Open();
    second->SetWidth(32);
    second->SetHeight(16);
    Orvix::RecordingOptions options;
    options.frameLimit = 6;
    auto recorder = Orvix::StartRecording({first.get(), second.get()}, Dir("group"), options);
    ASSERT_TRUE(recorder->Wait(30s));
    const Orvix::RecordingReport report = recorder->Stop();
    EXPECT_EQ(report.end, Orvix::RecordingEnd::FrameLimit);
    EXPECT_EQ(report.framesWritten, 12u);
    const Orvix::Recording recording = Orvix::OpenRecording(Dir("group"));
    ASSERT_EQ(recording.Count(), 12u);
    std::map<std::uint32_t, std::vector<std::uint64_t>> ids;
    for (std::size_t i = 0; i < recording.Count(); ++i) {
        const Orvix::RecordedFrame& entry = recording.Entry(i);
        ids[entry.camera].push_back(entry.frameId);
        EXPECT_EQ(entry.width, entry.camera == 0 ? 64u : 32u);
        EXPECT_EQ(recording.Read(i).Size(), entry.camera == 0 ? 64u * 48u : 32u * 16u);
    }
    ASSERT_EQ(ids.size(), 2u);
    for (const auto& [camera, cameraIds] : ids) {
        EXPECT_EQ(cameraIds.size(), 6u) << "camera " << camera;
        for (std::size_t i = 1; i < cameraIds.size(); ++i)
            EXPECT_GT(cameraIds[i], cameraIds[i - 1]);
    }
    EXPECT_THROW(Orvix::StartRecording({first.get(), first.get()}, Dir("twice")),
                 std::invalid_argument);
    EXPECT_THROW(Orvix::StartRecording(std::vector<Orvix::Camera*>{}, Dir("none")),
                 std::invalid_argument);
}

TEST_F(Recording, EndsWhenItsCameraIsDestroyed) {
    auto camera = SmallCamera();
    auto recorder = Orvix::StartRecording(*camera, Dir("gone"));
    ASSERT_TRUE(Eventually([&] { return recorder->Progress().framesWritten >= 3; }));
    camera.reset();
    ASSERT_TRUE(recorder->Wait(30s));
    const Orvix::RecordingReport report = recorder->Stop();
    EXPECT_EQ(report.end, Orvix::RecordingEnd::CameraLost);
    EXPECT_NE(report.detail.find("destroyed"), std::string::npos) << report.detail;
    EXPECT_EQ(Orvix::OpenRecording(Dir("gone")).Count(), report.framesWritten);
}

// The index as a reader finds it: chunk values as many as each line has, comments passed over,
// a last line cut short left out, and lines that are no frame's refused with their number.
TEST_F(Recording, TheIndexIsReadLineByLine) {
    const std::string dir = Dir("made");
    fs::create_directories(dir);
    { std::ofstream(dir + "/frames.raw", std::ios::binary) << std::string(12, 'x'); }
    const std::string head =
        "# orvix recording 1 raw\n# index camera frame_id timestamp host_timestamp ...\n";
    std::ofstream(dir + "/index.txt")
        << head << "0 0 5 1000 2000 Mono8 2 2 frames.raw 0 4\n"
        << "1 1 6 1100 2100 Mono8 2 2 frames.raw 4 4 ExposureTime=5000 Gain=1.5\n"
        << "2 0 7 1200 2200 Mono8 2 2 frames.raw 8 4 Ti";
    const Orvix::Recording recording = Orvix::OpenRecording(dir);
    ASSERT_EQ(recording.Count(), 2u);
    EXPECT_TRUE(recording.Entry(0).chunks.empty());
    ASSERT_EQ(recording.Entry(1).chunks.size(), 2u);
    EXPECT_EQ(recording.Entry(1).chunks[0].first, "ExposureTime");
    EXPECT_EQ(recording.Entry(1).chunks[0].second, 5000.0);
    EXPECT_EQ(recording.Entry(1).chunks[1].second, 1.5);
    EXPECT_EQ(recording.Entry(1).camera, 1u);
    EXPECT_EQ(recording.Entry(1).hostTimestamp, 2100u);
    EXPECT_EQ(Bytes(recording.Read(1)), std::vector<std::uint8_t>(4, 'x'));

    const struct {
        const char* text;
        const char* says;
    } bad[] = {
        {"", "line 1 is missing"},
        {"# orvix recording 2 raw\n", "line 1 does not name"},
        {"# orvix recording 1 jpeg\n", "line 1 names no known format"},
        {"# orvix recording 1 raw\n0 0 5 1000\n", "line 2 is not a frame's"},
        {"# orvix recording 1 raw\n0 0 5 1 2 Mono8 2 2 ../x 0 4\n", "line 2 names a file"},
        {"# orvix recording 1 raw\n0 0 5 1 2 Mono8 2 2 frames.raw 0 4 Gain\n",
         "line 2 has a chunk"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.text);
        std::ofstream(dir + "/index.txt") << row.text;
        try {
            Orvix::OpenRecording(dir);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(Orvix::OpenRecording(Dir("nothing")), std::runtime_error);
}

// The README's script reads a raw recording as the library does.
TEST_F(Recording, TheReadmeScriptReadsTheIndex) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no python3";
    }
    const std::string readme = FileText(ORVIX_README);
    const std::string marker = "<!-- recording-index-reader -->\n```python\n";
    const std::size_t start = readme.find(marker);
    ASSERT_NE(start, std::string::npos) << "the README has no index reader";
    const std::size_t body = start + marker.size();
    const std::string script = readme.substr(body, readme.find("```\n", body) - body);
    std::ofstream(Dir("read.py")) << script;

    auto camera = SmallCamera();
    Orvix::RecordingOptions options;
    options.frameLimit = 8;
    auto recorder = Orvix::StartRecording(*camera, Dir("raw"), options);
    ASSERT_TRUE(recorder->Wait(30s));
    recorder->Stop();
    const std::string out = Dir("read.txt");
    ASSERT_EQ(std::system(("python3 " + Dir("read.py") + " " + Dir("raw") + " >" + out).c_str()),
              0);
    std::ostringstream expected;
    const Orvix::Recording recording = Orvix::OpenRecording(Dir("raw"));
    for (std::size_t i = 0; i < recording.Count(); ++i) {
        const Orvix::RecordedFrame& entry = recording.Entry(i);
        const Orvix::Frame frame = recording.Read(i);
        std::uint64_t sum = 0;
        for (std::size_t b = 0; b < frame.Size(); ++b) sum += frame.Data()[b];
        expected << entry.index << ' ' << entry.camera << ' ' << entry.frameId << ' '
                 << entry.timestamp << ' ' << entry.pixelFormat << ' ' << entry.width << 'x'
                 << entry.height << ' ' << frame.Size() << ' ' << sum << '\n';
    }
    EXPECT_EQ(FileText(out), expected.str());
}

}  // namespace
