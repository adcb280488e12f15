// Throughput of the pixel format conversion to BGRA screen pixels. Two groups, reported only:
// - Compare/<format>/<size>/<who>: whole frames at 1:1, the library beside OpenCV and libyuv
//   doing the same conversion in the same run (when they were found at build time);
// - <format>/<size>: every format from a 1280x1024 frame at 1:1 and halved, and display sizes.
// Each row gives MB/s of source bytes, megapixels of target a second and the time a megapixel
// takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixels/PixelConversion.h"

#ifdef ORVIX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef ORVIX_BENCH_LIBYUV
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#endif

namespace {

// Measures how fast frames of random bytes become BGRA pixels, in the library and, where built in,
// in OpenCV and libyuv. The library and the other converters have a timing loop each, of the same
// shape, and both hand their sizes to one function that sets the rates, so the rows compare
// directly. The entry point builds the benchmarks from tables of formats and sizes, then parses
// the command line and runs them. Source frames and target buffers are allocated outside the timed
// loops.
constexpr std::uint32_t kWidth = 1280, kHeight = 1024;

struct Format {
    const char* name;
    // Fractional because packed formats share bytes between pixels: four 10-bit pixels take 5
    // bytes, which is 1.25 each.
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

std::vector<std::uint8_t> RandomFrame(std::size_t bytes) {
    // The buffer is one byte longer than asked for, so its size() is not the frame's byte count;
    // the callers keep that count themselves for the rates.
    std::vector<std::uint8_t> frame(bytes + 1);
    std::mt19937 random(1);
    for (std::uint8_t& byte : frame) byte = static_cast<std::uint8_t>(random());
    return frame;
}

// Takes the amounts of a single iteration, as the counter flags multiply by the iteration count
// and divide by the time. A 1280x1024 Mono8 frame is 1.31072 MB, so at 1 ms an iteration the first
// counter shows about 1311 MB/s.
void Report(benchmark::State& state, double sourceBytes, double targetPixels) {
    state.counters["MB/s"] =
        benchmark::Counter(sourceBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MP/s"] =
        benchmark::Counter(targetPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // The inverted rate: the same megapixels as above, given as seconds for each one.
    state.counters["s/MP"] =
        benchmark::Counter(targetPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
}

void Convert(benchmark::State& state, const Format& format, std::uint32_t width,
             std::uint32_t height, std::uint32_t targetWidth, std::uint32_t targetHeight) {
    // For Mono12p at 1280x1024 this is 1.5 x 1310720 = 1966080 bytes.
    const auto bytes = static_cast<std::size_t>(format.bytesPerPixel * width * height);
    const std::vector<std::uint8_t> frame = RandomFrame(bytes);
    std::vector<std::uint32_t> out(std::size_t{targetWidth} * targetHeight);
    std::string why;
    for (auto _ : state) {
        if (!Orvix::ConvertToBgra(frame.data(), frame.size(), width, height, format.name,
                                  targetWidth, targetHeight, out.data(), &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Source and target are counted apart because they differ when scaling: halving a 1280x1024
    // frame still reads all its bytes but makes only 640x512 pixels.
    Report(state, static_cast<double>(bytes), static_cast<double>(out.size()));
}

// One whole-frame conversion by another library: source bytes in, BGRA out.
using Other = std::function<void(const std::uint8_t* source, std::uint8_t* bgra, int width,
                                 int height, std::vector<std::uint8_t>& scratch)>;

void ConvertOther(benchmark::State& state, double bytesPerPixel, std::uint32_t width,
                  std::uint32_t height, const Other& other) {
    const auto bytes = static_cast<std::size_t>(bytesPerPixel * width * height);
    const std::vector<std::uint8_t> frame = RandomFrame(bytes);
    std::vector<std::uint32_t> out(std::size_t{width} * height);
    // Kept across iterations, so a converter that needs an intermediate buffer allocates it in the
    // first one and reuses it afterwards.
    std::vector<std::uint8_t> scratch;
    for (auto _ : state) {
        other(frame.data(), reinterpret_cast<std::uint8_t*>(out.data()), static_cast<int>(width),
              static_cast<int>(height), scratch);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Report(state, static_cast<double>(bytes), static_cast<double>(out.size()));
}

struct Comparison {
    const char* format;
    double bytesPerPixel;
    Other opencv;  // empty when OpenCV has no such conversion or was not found
    Other libyuv;
    const char* note;  // how far the other libraries' conversions differ, when they do
};

std::vector<Comparison> Comparisons() {
    // The converters below are filled in by position in this list, so a row added or moved here
    // means changing those indices too.
    std::vector<Comparison> list = {
        {"Mono8", 1, {}, {}, nullptr},
        {"Mono16", 2, {}, {}, "libyuv's 16 to 8 bits truncates (v >> 8) where the library rounds"},
        {"BayerRG8", 1, {}, {}, "libyuv has no Bayer conversion in this version"},
        {"RGB8", 3, {}, {}, nullptr},
        {"BGR8", 3, {}, {}, nullptr},
        {"YUV422_8",
         2,
         {},
         {},
         "OpenCV converts BT.601 limited range (not like-for-like); libyuv runs YUY2ToI422 then "
         "I422ToARGBMatrix with its full-range BT.601 constants"},
    };
#ifdef ORVIX_BENCH_OPENCV
    // Keeps OpenCV from spreading a conversion over several threads, which would make its times
    // depend on the number of cores.
    cv::setNumThreads(1);
    const auto cvt = [](int sourceType, int code) {
        // The type and code are captured by value, because the returned function is called long
        // after this one has ended.
        return [sourceType, code](const std::uint8_t* s, std::uint8_t* d, int w, int h,
                                  std::vector<std::uint8_t>&) {
            // The Mat only wraps the caller's memory and copies nothing. Its constructor takes a
            // non-const pointer, hence the cast; the source is only read.
            const cv::Mat src(h, w, sourceType, const_cast<std::uint8_t*>(s));
            // The target already has the size and type that cvtColor produces, so OpenCV writes
            // into this memory. With a mismatch it would allocate a new buffer and leave the
            // caller's pixels untouched.
            cv::Mat dst(h, w, CV_8UC4, d);
            cv::cvtColor(src, dst, code);
        };
    };
    list[0].opencv = cvt(CV_8UC1, cv::COLOR_GRAY2BGRA);
    list[1].opencv = [](const std::uint8_t* s, std::uint8_t* d, int w, int h,
                        std::vector<std::uint8_t>& scratch) {
        scratch.resize(std::size_t(w) * std::size_t(h));
        const cv::Mat src(h, w, CV_16UC1, const_cast<std::uint8_t*>(s));
        cv::Mat gray(h, w, CV_8UC1, scratch.data());
        cv::Mat dst(h, w, CV_8UC4, d);
        // Done in two steps, first to 8 bits and then to BGRA. The factor is 1/257, so 65535
        // becomes 255 and 511, at 1.99, rounds to 2.
        cv::convertScaleAbs(src, gray, 255.0 / 65535.0);
        cv::cvtColor(gray, dst, cv::COLOR_GRAY2BGRA);
    };
    // OpenCV names a Bayer pattern by the second row's second and third sites: its BayerBG is
    // GenICam's BayerRG (checked on a 4x4 frame of one red site).
    list[2].opencv = cvt(CV_8UC1, cv::COLOR_BayerBG2BGRA);
    list[3].opencv = cvt(CV_8UC3, cv::COLOR_RGB2BGRA);
    list[4].opencv = cvt(CV_8UC3, cv::COLOR_BGR2BGRA);
    list[5].opencv = cvt(CV_8UC2, cv::COLOR_YUV2BGRA_YUY2);
#endif
#ifdef ORVIX_BENCH_LIBYUV
    list[0].libyuv = [](const std::uint8_t* s, std::uint8_t* d, int w, int h,
                        std::vector<std::uint8_t>&) { libyuv::J400ToARGB(s, w, d, w * 4, w, h); };
    list[1].libyuv = [](const std::uint8_t* s, std::uint8_t* d, int w, int h,
                        std::vector<std::uint8_t>& scratch) {
        scratch.resize(std::size_t(w) * std::size_t(h));
        // The strides count elements, so w serves both the 16-bit source and the 8-bit target. A
        // scale of 256 keeps the high byte: 511 becomes 1.
        libyuv::Convert16To8Plane(reinterpret_cast<const std::uint16_t*>(s), w, scratch.data(), w,
                                  256, w, h);
        libyuv::J400ToARGB(scratch.data(), w, d, w * 4, w, h);
    };
    // libyuv's RAW is R, G, B in memory, its RGB24 B, G, R.
    list[3].libyuv = [](const std::uint8_t* s, std::uint8_t* d, int w, int h,
                        std::vector<std::uint8_t>&) {
        libyuv::RAWToARGB(s, w * 3, d, w * 4, w, h);
    };
    list[4].libyuv = [](const std::uint8_t* s, std::uint8_t* d, int w, int h,
                        std::vector<std::uint8_t>&) {
        libyuv::RGB24ToARGB(s, w * 3, d, w * 4, w, h);
    };
    list[5].libyuv = [](const std::uint8_t* s, std::uint8_t* d, int w, int h,
                        std::vector<std::uint8_t>& scratch) {
        // The intermediate is planar 4:2:2: a full plane of Y, then U and V at half width, two
        // bytes a pixel in all. At 1280x960 that is 1228800 bytes of Y and 614400 each of U and V.
        // The half-width strides rely on an even width, which both compared sizes have.
        const std::size_t plane = std::size_t(w) * std::size_t(h);
        scratch.resize(plane * 2);
        std::uint8_t* y = scratch.data();
        std::uint8_t* u = y + plane;
        std::uint8_t* v = u + plane / 2;
        libyuv::YUY2ToI422(s, w * 2, y, w, u, w / 2, v, w / 2, w, h);
        libyuv::I422ToARGBMatrix(y, w, u, w / 2, v, w / 2, d, w * 4, &libyuv::kYuvJPEGConstants, w,
                                 h);
    };
#endif
    return list;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef ORVIX_BENCH_OPENCV
    std::fprintf(stderr, "OpenCV was not found at build time: no OpenCV rows\n");
#endif
#ifndef ORVIX_BENCH_LIBYUV
    std::fprintf(stderr, "libyuv was not found at build time: no libyuv rows\n");
#endif
    static const std::vector<Comparison> comparisons = Comparisons();
    for (const Comparison& c : comparisons) {
        if (c.note) std::fprintf(stderr, "%s: %s\n", c.format, c.note);
        for (const auto& [w, h] : {std::pair{1280u, 960u}, std::pair{2048u, 2048u}}) {
            const std::string prefix = std::string("Compare/") + c.format + "/" +
                                       std::to_string(w) + "x" + std::to_string(h) + "/";
            // RegisterBenchmark copies its extra arguments, so this local may end with the loop;
            // the name inside it points to a string literal.
            const Format format{c.format, c.bytesPerPixel};
            benchmark::RegisterBenchmark((prefix + "Orvix").c_str(), Convert, format, w, h, w, h)
                ->Unit(benchmark::kMicrosecond);
            // An empty std::function tests false; registering it anyway would throw when the
            // benchmark called it.
            if (c.opencv) {
                benchmark::RegisterBenchmark((prefix + "OpenCV").c_str(), ConvertOther,
                                             c.bytesPerPixel, w, h, c.opencv)
                    ->Unit(benchmark::kMicrosecond);
            }
            if (c.libyuv) {
                benchmark::RegisterBenchmark((prefix + "libyuv").c_str(), ConvertOther,
                                             c.bytesPerPixel, w, h, c.libyuv)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    for (const Format& format : kFormats) {
        // The name carries the target size, so the two rows of Mono8 are Mono8/1280x1024 and
        // Mono8/640x512; the source is the full frame in both.
        for (const std::uint32_t divisor : {1u, 2u}) {
            const std::string name = std::string(format.name) + "/" +
                                     std::to_string(kWidth / divisor) + "x" +
                                     std::to_string(kHeight / divisor);
            benchmark::RegisterBenchmark(name.c_str(), Convert, format, kWidth, kHeight,
                                         kWidth / divisor, kHeight / divisor)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // A display's size: a 1280x960 frame shown at 600x450, not a whole-number scale.
    for (const char* name : {"Mono8", "Mono16", "BayerRG8", "BayerRG12", "RGB8", "YUV422_8"}) {
        // The table is searched for the name to get its bytes per pixel. A name that is not in it
        // registers nothing and gives no message.
        for (const Format& format : kFormats) {
            if (std::string(format.name) != name) continue;
            benchmark::RegisterBenchmark((std::string(name) + "/1280x960->600x450").c_str(),
                                         Convert, format, 1280u, 960u, 600u, 450u)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    // Bayer at the control window's fitted size of a 1280x1024 frame (the live bench's 600x438
    // image area) and at a quarter.
    for (const auto& [name, bytes] : {std::pair{"BayerRG8", 1.0}, std::pair{"BayerRG12", 2.0}}) {
        const Format format{name, bytes};
        // Fitting 1024 rows into 438 scales the 1280 columns to 547.5, cut to 547, so the two
        // directions differ slightly in scale; 320x256 is exactly a quarter each way.
        for (const auto& [w, h] : {std::pair{547u, 438u}, std::pair{320u, 256u}}) {
            benchmark::RegisterBenchmark(
                (std::string(name) + "/1280x1024->" + std::to_string(w) + "x" + std::to_string(h))
                    .c_str(),
                Convert, format, kWidth, kHeight, w, h)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistake, and the run
    // stops before any measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
