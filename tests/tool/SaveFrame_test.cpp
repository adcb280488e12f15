// Orvix::SaveFrame on a simulated camera's frames: PNG and raw files as the tool writes them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "OrvixCamera.h"

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, which the size checks in the tests then catch.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes with the most significant first, as PNG stores its integers: 00 00 00 40 gives
// 64. The caller must make sure that at + 3 is inside the string.
std::uint32_t Big32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed, and its
        // extended sign bits would overwrite the higher bytes.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Sets the format before acquisition starts and stops it before returning, so one test can call
// this again with another format. Callers use the frame after the stop.
Orvix::Frame FrameOf(Orvix::Camera& camera, const char* format) {
    camera.SetPixelFormat(format);
    camera.AcquisitionStart();
    Orvix::Frame frame = camera.GrabFrame(std::chrono::seconds(5));
    camera.AcquisitionStop();
    return frame;
}

class SaveFrame : public testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::path(testing::TempDir()) /
                ("save-frame-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_camera.Open();
        // The PNG and raw tests expect this 64 by 48 size as literal numbers, so change them
        // together.
        m_camera.SetWidth(64);
        m_camera.SetHeight(48);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
    Orvix::Camera m_camera{1};
};

TEST_F(SaveFrame, PngHoldsTheFramesSizeDepthAndColour) {
    struct Case {
        const char* format;
        int depth;
        int colourType;  // 0 grey, 2 RGB
    };
    // PNG has no 12-bit depth, so Mono12p is expected at 16 bits. BayerRG8 has one sample per
    // pixel but is expected as RGB.
    for (const Case& c : {Case{"Mono8", 8, 0}, Case{"Mono16", 16, 0}, Case{"RGB8", 8, 2},
                          Case{"BayerRG8", 8, 2}, Case{"Mono12p", 16, 0}}) {
        const Orvix::Frame frame = FrameOf(m_camera, c.format);
        ASSERT_TRUE(frame) << c.format;
        const auto path = m_dir / (std::string(c.format) + ".png");
        Orvix::SaveFrame(frame, path.string(), Orvix::FrameFileFormat::Png);
        const std::string png = FileText(path);
        // 33 is the 8-byte signature plus the 25-byte IHDR chunk: length 4, type 4, data 13,
        // checksum 4. Stopping here on a short file keeps the fixed offsets below, up to 25,
        // within the string.
        ASSERT_GT(png.size(), 33u) << c.format;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << c.format;
        EXPECT_EQ(png.substr(12, 4), "IHDR") << c.format;
        EXPECT_EQ(Big32(png, 16), 64u) << c.format;
        EXPECT_EQ(Big32(png, 20), 48u) << c.format;
        EXPECT_EQ(static_cast<unsigned char>(png[24]), c.depth) << c.format;
        EXPECT_EQ(static_cast<unsigned char>(png[25]), c.colourType) << c.format;
    }
}

TEST_F(SaveFrame, RawHoldsTheHeaderThenTheFramesBytes) {
    const Orvix::Frame frame = FrameOf(m_camera, "Mono16");
    const auto path = m_dir / "frame.raw";
    Orvix::SaveFrame(frame, path.string(), Orvix::FrameFileFormat::Raw);
    const std::string header = "ORVIX RAW FRAME\nwidth 64\nheight 48\nformat Mono16\nbytes " +
                               std::to_string(frame.Size()) + "\n\n";
    const std::string raw = FileText(path);
    // Checked first and fatally, because substr throws when its start lies beyond the end of a
    // short file.
    ASSERT_EQ(raw.size(), header.size() + frame.Size());
    EXPECT_EQ(raw.substr(0, header.size()), header);
    EXPECT_EQ(raw.substr(header.size()),
              std::string(reinterpret_cast<const char*>(frame.Data()), frame.Size()));
}

TEST_F(SaveFrame, RefusalsNameThePathAndLeaveWhatItHeld) {
    const Orvix::Frame frame = FrameOf(m_camera, "Mono8");
    EXPECT_THROW(Orvix::SaveFrame(Orvix::Frame(), (m_dir / "empty.png").string(),
                                  Orvix::FrameFileFormat::Png),
                 std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "empty.png"));
    // Two targets that cannot be written: an existing directory, and a file whose parent directory
    // does not exist.
    for (const auto& path : {m_dir, m_dir / "missing" / "frame.png"}) {
        try {
            Orvix::SaveFrame(frame, path.string(), Orvix::FrameFileFormat::Png);
            ADD_FAILURE() << "wrote " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_dir));
}

}  // namespace
