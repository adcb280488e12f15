// The view entries that read the frame a view holds, on a simulated camera: nothing before the
// first frame, then the converted picture, one raw pixel, the histogram and the snapshot files,
// in the simulated camera's formats including the packed and Bayer ones.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "OrvixCamera.h"
#include "entry/OrvixCameraEntry.h"

namespace {

class ViewFrame : public testing::Test {
  protected:
    void SetUp() override {
        camera = std::make_unique<Orvix::Camera>(1);
        camera->Open();
        camera->SetWidth(64);
        camera->SetHeight(32);
        camera->SetAcquisitionFrameRate(200);
        ASSERT_EQ(
            OrvixCamera_Bind(camera.get(), OrvixCameraKindCamera, &token, error, sizeof error), 0)
            << error;
        ASSERT_EQ(OrvixCamera_OpenView(token, &view, error, sizeof error), 0) << error;
    }
    void TearDown() override {
        OrvixCamera_CloseView(view);
        OrvixCamera_Unbind(token);
    }

    // Waits for the view's next frame, which it then holds.
    OrvixFrameInfo Next() {
        OrvixFrameInfo info{};
        for (int i = 0; i < 50 && info.size == 0; ++i) {
            EXPECT_EQ(OrvixCamera_ViewNext(view, 100, nullptr, 0, &info, error, sizeof error), 0)
                << error;
        }
        EXPECT_GT(info.size, 0) << "no frame came";
        return info;
    }

    std::unique_ptr<Orvix::Camera> camera;
    std::uint64_t token = 0, view = 0;
    char error[256] = {};
};

TEST_F(ViewFrame, NothingIsHeldBeforeTheFirstFrame) {
    std::vector<std::uint32_t> out(4, 7);
    const OrvixViewRegion region{0, 0, 64, 32, 2, 2, 0};
    OrvixFrameInfo info{};
    info.size = 99;
    EXPECT_EQ(OrvixCamera_ViewConvert(view, &region, out.data(), 4, &info, error, sizeof error), 0);
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(out, std::vector<std::uint32_t>(4, 7));
    EXPECT_EQ(OrvixCamera_ViewSave(view, "unused.png", 0, &info, error, sizeof error), -1);
    EXPECT_NE(std::string(error).find("no frame"), std::string::npos) << error;
    EXPECT_EQ(
        OrvixCamera_ViewConvert(view + 1000, &region, out.data(), 4, &info, error, sizeof error),
        -3);
}

// The simulated picture brightens to the right: the left column of the converted frame is
// darker than the right one, in every format, and the raw pixel has the format's depth.
TEST_F(ViewFrame, ConvertsAndReadsTheHeldFrameInEachFormat) {
    const struct {
        const char* format;
        std::uint32_t bits, count;
        const char* channels;  // of pixel (0, 1): a green site for BayerRG8
    } cases[] = {
        {"Mono8", 8, 1, "L"},    {"Mono16", 16, 1, "L"},  {"RGB8", 8, 3, "RGB"},
        {"BayerRG8", 8, 1, "G"}, {"Mono12p", 12, 1, "L"},
    };
    camera->AcquisitionStart();  // the host's own: the view streams beside it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        camera->AcquisitionStop();
        camera->SetPixelFormat(c.format);
        camera->AcquisitionStart();
        OrvixFrameInfo info = Next();
        while (std::string(info.pixelFormat) != c.format) info = Next();
        std::vector<std::uint32_t> out(64 * 32);
        const OrvixViewRegion whole{0, 0, 64, 32, 64, 32, 0};
        ASSERT_EQ(
            OrvixCamera_ViewConvert(view, &whole, out.data(), static_cast<std::int64_t>(out.size()),
                                    &info, error, sizeof error),
            0)
            << error;
        EXPECT_EQ(std::string(info.pixelFormat), c.format);
        // Red follows the picture in every format; the moving square (at full level) may be
        // in the way of a frame or two.
        const auto red = [&](std::size_t i) { return (out[i] >> 16) & 0xFF; };
        for (int again = 0; again < 20 && (red(31 * 64) == 255 || red(31 * 64 + 63) == 255);
             ++again) {
            Next();
            ASSERT_EQ(OrvixCamera_ViewConvert(view, &whole, out.data(),
                                              static_cast<std::int64_t>(out.size()), &info, error,
                                              sizeof error),
                      0)
                << error;
        }
        EXPECT_LT(red(31 * 64 + 0), red(31 * 64 + 63)) << "bottom row, left and right";

        // Too small a target is refused, and so is a rectangle outside the frame.
        EXPECT_EQ(OrvixCamera_ViewConvert(view, &whole, out.data(), 10, &info, error, sizeof error),
                  -1);
        const OrvixViewRegion outside{60, 0, 8, 8, 8, 8, 0};
        EXPECT_EQ(OrvixCamera_ViewConvert(view, &outside, out.data(),
                                          static_cast<std::int64_t>(out.size()), &info, error,
                                          sizeof error),
                  -1);
        EXPECT_NE(std::string(error).find("outside the frame"), std::string::npos) << error;

        OrvixPixelValue pixel{};
        ASSERT_EQ(OrvixCamera_ViewPixel(view, 1, 0, &pixel, &info, error, sizeof error), 0)
            << error;
        EXPECT_EQ(pixel.bits, c.bits);
        EXPECT_EQ(pixel.count, c.count);
        EXPECT_EQ(std::string(pixel.channels), c.channels);
        EXPECT_EQ(OrvixCamera_ViewPixel(view, 64, 0, &pixel, &info, error, sizeof error), -1);

        auto histogram = std::make_unique<OrvixHistogram>();
        ASSERT_EQ(OrvixCamera_ViewHistogram(view, histogram.get(), &info, error, sizeof error), 0)
            << error;
        std::uint64_t counted = 0;
        for (std::uint32_t ch = 0; ch < histogram->count; ++ch) {
            for (const std::uint64_t bin : histogram->bins[ch]) counted += bin;
        }
        // A Bayer site counts in its own colour only; an RGB pixel in all three.
        EXPECT_EQ(counted, 64u * 32u * (std::string(c.format) == "RGB8" ? 3u : 1u));
    }
    camera->AcquisitionStop();
}

TEST_F(ViewFrame, SavesTheHeldFrame) {
    camera->SetPixelFormat("Mono12p");
    const OrvixFrameInfo got = Next();
    const auto dir =
        std::filesystem::temp_directory_path() / ("view-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    OrvixFrameInfo info{};
    ASSERT_EQ(OrvixCamera_ViewSave(view, (dir / "f.raw").c_str(), 1, &info, error, sizeof error), 0)
        << error;
    EXPECT_EQ(info.frameId, got.frameId);
    std::ifstream in(dir / "f.raw", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header =
        "ORVIX RAW FRAME\nwidth 64\nheight 32\nformat Mono12p\nbytes 3072\n\n";
    EXPECT_EQ(all.substr(0, header.size()), header);
    EXPECT_EQ(all.size(), header.size() + 3072);
    ASSERT_EQ(OrvixCamera_ViewSave(view, (dir / "f.png").c_str(), 0, &info, error, sizeof error), 0)
        << error;
    EXPECT_GT(std::filesystem::file_size(dir / "f.png"), 64u * 32u * 2u);
    EXPECT_EQ(
        OrvixCamera_ViewSave(view, (dir / "no" / "f.png").c_str(), 0, &info, error, sizeof error),
        -1);
    EXPECT_NE(std::string(error).find("cannot write"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

// The panel reads the held frame's chunks by the names of the camera's chunk selector: the value
// of each the frame carries, none for one it does not or before a frame is held.
TEST_F(ViewFrame, TellsTheHeldFramesChunkValues) {
    double value = -1;
    std::int32_t carried = 7;
    OrvixFrameInfo info{};
    EXPECT_EQ(OrvixCamera_ViewChunk(view, "FrameID", &value, &carried, &info, error, sizeof error),
              0)
        << error;
    EXPECT_EQ(carried, 0);
    EXPECT_EQ(info.size, 0);
    camera->SetExposureTime(1500.0);
    camera->SetChunkEnabled("ExposureTime", true);
    camera->SetChunkEnabled("FrameID", true);
    // Frames made before the change may still be in the view's backlog.
    for (int i = 0; i < 20 && carried == 0; ++i) {
        Next();
        ASSERT_EQ(
            OrvixCamera_ViewChunk(view, "FrameID", &value, &carried, &info, error, sizeof error), 0)
            << error;
    }
    ASSERT_EQ(carried, 1);
    EXPECT_EQ(value, static_cast<double>(info.frameId));
    const struct {
        const char* chunk;
        std::int32_t carried;
    } cases[] = {{"ExposureTime", 1}, {"Gain", 0}, {"NoSuchChunk", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(
            OrvixCamera_ViewChunk(view, c.chunk, &value, &carried, &info, error, sizeof error), 0)
            << error;
        EXPECT_EQ(carried, c.carried);
        if (carried != 0) {
            EXPECT_EQ(value, 1500.0);
        }
    }
    EXPECT_EQ(OrvixCamera_ViewChunk(view, nullptr, &value, &carried, &info, error, sizeof error),
              -1);
    EXPECT_EQ(
        OrvixCamera_ViewChunk(view + 1000, "FrameID", &value, &carried, &info, error, sizeof error),
        -3);
}

}  // namespace
