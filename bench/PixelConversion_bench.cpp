// Throughput of the pixel format conversion to BGRA screen pixels: a 1280x1024 frame of each
// format to a target of the same size and to one of half the width and height. Reported only:
// megapixels of target a second, and the time a megapixel takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "PixelConversion.h"

namespace {

constexpr std::uint32_t kWidth = 1280, kHeight = 1024;

// bytesPerPixel is fractional because packed formats share bytes between pixels: Mono10p puts 4
// pixels of 10 bits in 5 bytes, which is 1.25.
struct Format {
    const char* name;
    double bytesPerPixel;
};

constexpr Format kFormats[] = {
    {"Mono8", 1},     {"Mono10", 2},        {"Mono12", 2},    {"Mono14", 2},
    {"Mono16", 2},    {"Mono10p", 1.25},    {"Mono12p", 1.5}, {"Mono12Packed", 1.5},
    {"BayerRG8", 1},  {"BayerGR8", 1},      {"BayerGB8", 1},  {"BayerBG8", 1},
    {"BayerRG10", 2}, {"BayerRG12", 2},     {"BayerRG16", 2}, {"BayerBG16", 2},
    {"RGB8", 3},      {"BGR8", 3},          {"RGBa8", 4},     {"BGRa8", 4},
    {"YUV422_8", 2},  {"YUV422_8_UYVY", 2},
};

// The source is always the full frame; only the target size varies. The extra byte in the buffer
// makes up for any fraction the cast would cut off. The fixed seed gives each run the same input.
void Convert(benchmark::State& state, const Format& format, std::uint32_t targetWidth,
             std::uint32_t targetHeight) {
    std::vector<std::uint8_t> frame(
        static_cast<std::size_t>(format.bytesPerPixel * kWidth * kHeight + 1));
    std::mt19937 random(1);
    for (std::uint8_t& byte : frame) byte = static_cast<std::uint8_t>(random());
    std::vector<std::uint32_t> out(std::size_t{targetWidth} * targetHeight);
    std::string why;
    for (auto _ : state) {
        if (!Orvix::ConvertToBgra(frame.data(), frame.size(), kWidth, kHeight, format.name,
                                  targetWidth, targetHeight, out.data(), &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        // Keeps the compiler from dropping pixel writes that nothing here reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts target pixels, not source pixels: 1.31072 at full size and 0.32768 at half width and
    // height, though both read the same frame.
    const double megapixels = static_cast<double>(out.size()) / 1e6;
    // The flag multiplies the value by the iterations and divides by the elapsed time. At 1 ms per
    // conversion, 1.31072 megapixels give about 1311 MP/s; the second counter is the inverse,
    // about 0.00076 s/MP.
    state.counters["MP/s"] =
        benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["s/MP"] = benchmark::Counter(
        megapixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    // Registers 22 formats at two sizes, 44 benchmarks, named like "Mono8/1280x1024" and
    // "Mono8/640x512", so a name filter can pick a format or a size.
    for (const Format& format : kFormats) {
        for (const std::uint32_t divisor : {1u, 2u}) {
            const std::string name = std::string(format.name) + "/" +
                                     std::to_string(kWidth / divisor) + "x" +
                                     std::to_string(kHeight / divisor);
            benchmark::RegisterBenchmark(name.c_str(), Convert, format, kWidth / divisor,
                                         kHeight / divisor)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    // Arguments the benchmark library did not take are reported and end the run before anything is
    // measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
