// The playback entries on a recording of a simulated camera: each frame's index line and chunks,
// its pixels converted and read as a view's are, the delay to the next frame, and the failures
// an unknown handle, a frame beyond the count or a directory without a recording give. The
// recording's files are only read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "OrvixCamera.h"
#include "entry/OrvixCameraEntryPlayback.h"
#include "entry/PlaybackTiming.h"

namespace {

namespace fs = std::filesystem;
using Orvix::Detail::Entry::kFallbackFrameMilliseconds;
using Orvix::Detail::Entry::kLongestFrameMilliseconds;
using Orvix::Detail::Entry::NextFrameMilliseconds;

// Checks the calls that play a recording back. The delay rule is tested alone, on a table of
// timestamps in nanoseconds. For the rest, the fixture records four frames of a simulated camera
// into a temporary directory and also opens them through Orvix::OpenRecording, which gives the
// values to compare with. A playback is opened by path and gives a handle; frame data, converted
// pixels, single pixel values and delays are then asked for by handle and frame index until the
// handle is closed.
constexpr std::uint64_t kMs = 1000000;

TEST(PlaybackTiming, TheHostsTimesThenTheDevicesThenAFixedRate) {
    // A zero timestamp means missing, not an early time: in the third row the host's times do
    // increase, yet the device's 20 ms is expected.
    const struct {
        const char* what;
        std::uint64_t hostFrom, hostTo, deviceFrom, deviceTo;
        std::int32_t milliseconds;
    } kCases[] = {
        {"the host's times apart", 1000 * kMs, 1033 * kMs, 5 * kMs, 6 * kMs, 33},
        {"rounded to the nearest", 1000 * kMs, 1000 * kMs + 16600000, 0, 0, 17},
        {"host missing: the device's", 0, 1033 * kMs, 5 * kMs, 25 * kMs, 20},
        {"host not increasing: the device's", 1033 * kMs, 1033 * kMs, 5 * kMs, 25 * kMs, 20},
        {"host going back: the device's", 1033 * kMs, 1000 * kMs, 5 * kMs, 25 * kMs, 20},
        {"both missing", 0, 0, 0, 0, kFallbackFrameMilliseconds},
        {"neither increasing", 9 * kMs, 9 * kMs, 7 * kMs, 3 * kMs, kFallbackFrameMilliseconds},
        {"closer than a millisecond", 1000 * kMs, 1000 * kMs + 200000, 0, 0, 1},
        {"a long pause cut", 1000 * kMs, 3600000 * kMs, 0, 0, kLongestFrameMilliseconds},
    };
    for (const auto& c : kCases) {
        // Traced: 16600000 ns is 16.6 ms and gives 17; 200000 ns is 0.2 ms, which would round to 0
        // but gives 1; a pause of 3599 s gives the longest delay allowed.
        EXPECT_EQ(NextFrameMilliseconds(c.hostFrom, c.hostTo, c.deviceFrom, c.deviceTo),
                  c.milliseconds)
            << c.what;
    }
}

// Every file's size and time, to see that reading changed none.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Files(const fs::path& dir) {
    // Keyed by file name, so comparing two of these maps also shows a file added or removed.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        files[e.path().filename().string()] = {e.file_size(), e.last_write_time()};
    }
    return files;
}

class Playback : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "orvix-playback-XXXXXX";
        // mkdtemp writes the real name over the X's in place, so it needs the string's own
        // writable buffer, and pattern holds the path of the new directory only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_base = pattern;
        m_dir = (m_base / "take").string();
        // Lives only within SetUp. The recorder is declared later and so is destroyed before the
        // camera it records; the tests then work from the directory and m_recording.
        Orvix::Camera camera(2);
        camera.Open();
        camera.SetWidth(64);
        camera.SetHeight(32);
        camera.SetPixelFormat("Mono8");
        camera.SetAcquisitionFrameRate(50);
        camera.SetChunkEnabled("FrameID", true);
        camera.SetChunkEnabled("ExposureTime", true);
        Orvix::RecordingOptions options;
        // The limit ends the recording by itself, which is what Wait waits for. At 50 frames a
        // second four frames take about 80 ms, so the 20 s is only a bound for a stuck run.
        options.frameLimit = 4;
        auto recorder = Orvix::StartRecording(camera, m_dir, options);
        ASSERT_TRUE(recorder->Wait(std::chrono::seconds(20)));
        ASSERT_EQ(recorder->Stop().framesWritten, 4u);
        m_recording = Orvix::OpenRecording(m_dir);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed cleanup here instead of throwing out of
        // TearDown.
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }

    fs::path m_base;
    std::string m_dir;
    Orvix::Recording m_recording;
    char error[512] = {};
};

TEST_F(Playback, EachFramesLineChunksPixelsAndDelay) {
    // Taken before the playback is opened and compared after it is closed, so opening and closing
    // are covered too.
    const auto before = Files(m_dir);
    std::uint64_t playback = 0, count = 0;
    ASSERT_EQ(OrvixCamera_PlaybackOpen(m_dir.c_str(), &playback, &count, error, sizeof error), 0)
        << error;
    ASSERT_EQ(count, m_recording.Count());
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const Orvix::RecordedFrame& line = m_recording.Entry(i);
        OrvixFrameInfo info{};
        std::uint64_t host = 0;
        // Has to hold the text of both enabled chunks, since a buffer that is too small is left
        // unwritten and the parsing below reads this one as a string.
        char chunks[256];
        std::int32_t needed = 0;
        ASSERT_EQ(OrvixCamera_PlaybackFrame(playback, i, &info, &host, chunks, sizeof chunks,
                                            &needed, error, sizeof error),
                  0)
            << error;
        EXPECT_EQ(info.frameId, line.frameId);
        EXPECT_EQ(info.timestamp, line.timestamp);
        EXPECT_EQ(host, line.hostTimestamp);
        EXPECT_EQ(info.width, 64u);
        EXPECT_EQ(info.height, 32u);
        EXPECT_STREQ(info.pixelFormat, "Mono8");
        // "<name>\t<value>" a line, read back as the index's numbers.
        std::istringstream lines(chunks);
        std::vector<std::pair<std::string, double>> read;
        std::string name;
        double value = 0;
        // The name ends at the tab and the number stops before the newline. ignore(1) then drops
        // that newline, which would otherwise become the first character of the next name.
        while (std::getline(lines, name, '\t') && lines >> value) {
            read.emplace_back(name, value);
            lines.ignore(1);
        }
        // Compares doubles exactly, so the text must carry enough digits to read back as the same
        // value.
        EXPECT_EQ(read, line.chunks) << chunks;
        EXPECT_EQ(needed, static_cast<std::int32_t>(std::string(chunks).size() + 1));

        // Mono8 shows as grey of its own value, and its raw pixel is the byte.
        const Orvix::Frame frame = m_recording.Read(i);
        std::vector<std::uint32_t> bgra(64 * 32);
        // The whole picture goes to an output of the same size, so index p means the same pixel in
        // bgra and in the frame's data.
        const OrvixViewRegion whole{0, 0, 64, 32, 64, 32, 0};
        // The buffer's size is given in pixels, here 64 * 32 = 2048, not in bytes.
        ASSERT_EQ(OrvixCamera_PlaybackConvert(playback, i, &whole, bgra.data(),
                                              static_cast<std::int64_t>(bgra.size()), &info, error,
                                              sizeof error),
                  0)
            << error;
        EXPECT_EQ(info.frameId, line.frameId);
        std::size_t same = 0;
        for (std::size_t p = 0; p < bgra.size(); ++p) {
            // Only the lowest byte of each converted pixel is compared. Counting the matches gives
            // one failure instead of up to 2048.
            same += (bgra[p] & 0xff) == frame.Data()[p] ? 1 : 0;
        }
        EXPECT_EQ(same, bgra.size());
        OrvixPixelValue pixel{};
        ASSERT_EQ(
            OrvixCamera_PlaybackPixel(playback, i, 40, 20, &pixel, &info, error, sizeof error), 0)
            << error;
        // Rows are 64 bytes with no padding, so column 40 of row 20 is byte 20 * 64 + 40 = 1320.
        EXPECT_EQ(pixel.values[0], frame.Data()[20 * 64 + 40]);

        std::int32_t delay = -1;
        if (i + 1 < count) {
            ASSERT_EQ(OrvixCamera_PlaybackDelay(playback, i, &delay, error, sizeof error), 0)
                << error;
            const std::uint64_t apart = m_recording.Entry(i + 1).hostTimestamp - line.hostTimestamp;
            // Adding half a millisecond before the division rounds to the nearest: 20600000 ns
            // gives 21. This follows the host's times only, so they must increase from frame to
            // frame.
            EXPECT_EQ(delay, static_cast<std::int32_t>((apart + kMs / 2) / kMs));
        } else {
            EXPECT_EQ(OrvixCamera_PlaybackDelay(playback, i, &delay, error, sizeof error), -1);
            EXPECT_NE(std::string(error).find("last"), std::string::npos) << error;
        }
    }
    OrvixCamera_PlaybackClose(playback);
    EXPECT_EQ(Files(m_dir), before) << "nothing of the recording was written";
}

TEST_F(Playback, FailuresSayWhatWasWrong) {
    // Starts at a nonzero value, so the 0 expected after the failed open proves that the call
    // cleared it.
    std::uint64_t playback = 7, count = 0;
    const std::string missing = (m_base / "nothing-here").string();
    EXPECT_EQ(OrvixCamera_PlaybackOpen(missing.c_str(), &playback, &count, error, sizeof error),
              -1);
    EXPECT_NE(std::string(error).find(missing), std::string::npos) << error;
    EXPECT_EQ(playback, 0u);
    EXPECT_EQ(OrvixCamera_PlaybackOpen(nullptr, &playback, &count, error, sizeof error), -1);

    ASSERT_EQ(OrvixCamera_PlaybackOpen(m_dir.c_str(), &playback, &count, error, sizeof error), 0)
        << error;
    OrvixFrameInfo info{};
    std::uint64_t host = 0;
    std::int32_t needed = 0, delay = 0;
    // Frames run from 0 to count - 1, so count is the first index refused, and with four frames
    // the message reads "no frame 4 of 4".
    EXPECT_EQ(OrvixCamera_PlaybackFrame(playback, count, &info, &host, nullptr, 0, &needed, error,
                                        sizeof error),
              -1);
    EXPECT_EQ(std::string(error),
              "no frame " + std::to_string(count) + " of " + std::to_string(count));
    // Too small a buffer gets nothing, and the size it needs.
    char small[2] = {'x', 'y'};
    // The status is still 0, so a caller learns that its text was not copied only by comparing
    // needed with its own size.
    ASSERT_EQ(OrvixCamera_PlaybackFrame(playback, 0, &info, &host, small, sizeof small, &needed,
                                        error, sizeof error),
              0);
    EXPECT_GT(needed, 2);
    EXPECT_EQ(small[0], 'x');
    std::uint32_t pixel = 0;
    // Starts at column 60 and is 8 wide, so it ends at 68, beyond the frame's 64 columns.
    const OrvixViewRegion outside{60, 0, 8, 1, 1, 1, 0};
    EXPECT_EQ(
        OrvixCamera_PlaybackConvert(playback, 0, &outside, &pixel, 1, &info, error, sizeof error),
        -1);
    const OrvixViewRegion large{0, 0, 64, 32, 64, 32, 0};
    // The region itself is valid but needs 2048 pixels. The call must refuse on the stated size of
    // 1 before writing, or it would run over the single pixel.
    EXPECT_EQ(
        OrvixCamera_PlaybackConvert(playback, 0, &large, &pixel, 1, &info, error, sizeof error),
        -1);
    EXPECT_NE(std::string(error).find("too small"), std::string::npos) << error;

    OrvixCamera_PlaybackClose(playback);
    // A handle already closed and a number not handed out here must fail alike.
    for (const std::uint64_t unknown : {playback, playback + 1000}) {
        EXPECT_EQ(OrvixCamera_PlaybackFrame(unknown, 0, &info, &host, nullptr, 0, &needed, error,
                                            sizeof error),
                  -1);
        EXPECT_STREQ(error, "unknown playback");
        EXPECT_EQ(OrvixCamera_PlaybackDelay(unknown, 0, &delay, error, sizeof error), -1);
        EXPECT_EQ(
            OrvixCamera_PlaybackConvert(unknown, 0, &large, &pixel, 1, &info, error, sizeof error),
            -1);
    }
    // A second close of the same handle must do nothing; there is no status to check.
    OrvixCamera_PlaybackClose(playback);
}

}  // namespace
