// The live image's other work on a 1280x1024 frame: a part zoomed 4x into a 600x440 view, the
// whole frame fitted turned a quarter, clipped pixels marked, the histogram, and a PNG snapshot.
// Reported only: the time each takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "files/FrameFiles.h"
#include "pixels/PixelConversion.h"

namespace {

// Times single operations on one camera frame: converting a region for display, computing a
// histogram and saving a PNG. The frame and the result buffers are made before the timed loop, so
// their allocation is not measured. The entry point registers each case with its format name and
// that format's bytes per pixel, which must agree because the frame's size is computed from them.
constexpr std::uint32_t kWidth = 1280, kHeight = 1024;

std::vector<std::uint8_t> Frame(std::size_t bytesPerPixel) {
    std::vector<std::uint8_t> frame(bytesPerPixel * kWidth * kHeight);
    std::mt19937 random(1);
    // The generator has a fixed seed, so every run works on the same bytes and results can be
    // compared between runs.
    for (std::uint8_t& byte : frame) byte = static_cast<std::uint8_t>(random());
    return frame;
}

void Region(benchmark::State& state, const char* format, std::size_t bytesPerPixel,
            Orvix::SourceRect source, std::uint32_t width, std::uint32_t height,
            std::uint32_t flags) {
    const auto frame = Frame(bytesPerPixel);
    // Widening to size_t before multiplying keeps the pixel count from wrapping at 32 bits.
    std::vector<std::uint32_t> out(std::size_t{width} * height);
    std::string why;
    for (auto _ : state) {
        if (!Orvix::ConvertRegionToBgra(frame.data(), frame.size(), kWidth, kHeight, format, source,
                                        width, height, flags, out.data(), &why)) {
            state.SkipWithError(why.c_str());
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            break;
        }
        benchmark::DoNotOptimize(out.data());
        // Together with the line above, this makes the compiler treat the pixels as read, so the
        // writes cannot be dropped.
        benchmark::ClobberMemory();
    }
}

void Histogram(benchmark::State& state, const char* format, std::size_t bytesPerPixel) {
    const auto frame = Frame(bytesPerPixel);
    auto histogram = std::make_unique<Orvix::Histogram>();
    std::string why;
    for (auto _ : state) {
        if (!Orvix::ComputeHistogram(frame.data(), frame.size(), kWidth, kHeight, format,
                                     histogram.get(), &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(histogram.get());
    }
}

void Png(benchmark::State& state, const char* format, std::size_t bytesPerPixel) {
    const auto frame = Frame(bytesPerPixel);
    const auto file = std::filesystem::temp_directory_path() / "orvix-frame-reading-bench.png";
    std::string why;
    for (auto _ : state) {
        // Each iteration overwrites the same file, so the time includes writing it and not only
        // the encoding.
        if (!Orvix::SaveFramePng(file.string(), frame.data(), frame.size(), kWidth, kHeight, format,
                                 &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    // Also reached after a failed save; removing a file that does not exist is not an error.
    std::filesystem::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
    // The source part is 150x110, and four times that is the 600x440 target.
    benchmark::RegisterBenchmark("Mono8/zoomed 4x", Region, "Mono8", 1,
                                 Orvix::SourceRect{400, 300, 150, 110}, 600, 440, 0);
    benchmark::RegisterBenchmark("BayerRG8/zoomed 4x", Region, "BayerRG8", 1,
                                 Orvix::SourceRect{400, 300, 150, 110}, 600, 440, 0);
    // Turned a quarter, the frame is 1024x1280. Fitting 1280 into 440 scales by 0.34375, and 1024
    // times that is 352.
    benchmark::RegisterBenchmark("Mono8/fit turned", Region, "Mono8", 1,
                                 Orvix::SourceRect{0, 0, kWidth, kHeight}, 352, 440,
                                 Orvix::ConvertRotate90);
    // Unturned, the height sets the scale: 440/1024 of 1280 gives a width of 550.
    benchmark::RegisterBenchmark("Mono12/fit clipped marked", Region, "Mono12", 2,
                                 Orvix::SourceRect{0, 0, kWidth, kHeight}, 550, 440,
                                 Orvix::ConvertMarkClipped);
    benchmark::RegisterBenchmark("Mono8/histogram", Histogram, "Mono8", 1);
    benchmark::RegisterBenchmark("BayerRG12/histogram", Histogram, "BayerRG12", 2);
    benchmark::RegisterBenchmark("Mono8/PNG snapshot", Png, "Mono8", 1);
    benchmark::RegisterBenchmark("BayerRG12/PNG snapshot", Png, "BayerRG12", 2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
