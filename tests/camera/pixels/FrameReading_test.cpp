// What the live image reads from a frame besides its screen pixels: a rectangle shown mirrored,
// flipped or turned, clipped pixels marked, one pixel's raw value, the histogram, the whole
// frame at its own depth, and the snapshot files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/FrameFiles.h"
#include "pixels/PixelConversion.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

// The multiplication copies one byte into red, green and blue: 10 becomes 0x0A0A0A, and the top
// byte makes it opaque. v has to stay at 255 or below; 256 would give 0xFF010100, which is no
// grey.
constexpr std::uint32_t Gray(std::uint32_t v) { return 0xFF000000u | (v * 0x010101u); }
constexpr std::uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// Low byte first, the order the formats of more than 8 bits are fed in here: 0x0ABC becomes BC 0A.
Bytes Le16(const std::vector<std::uint16_t>& values) {
    Bytes out;
    for (std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

// Mono8 4x3, value 10 * (4y + x) + 10: no pixel at 0 or 255.
Bytes Grid() {
    Bytes out;
    // The largest value is 10 * 11 + 10 = 120, so the cast back from int loses nothing.
    for (std::uint8_t i = 0; i < 12; ++i) out.push_back(static_cast<std::uint8_t>(10 * i + 10));
    return out;
}
// The screen pixel expected for the grid's site (x, y). It has to follow the formula in Grid():
// G(3, 2) is the last byte, 10 * 11 + 10 = 120.
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y) { return Gray(10 * (4 * y + x) + 10); }

// One rectangle of the 4x3 grid and what it should look like on the target. The target size is the
// size after turning, so a quarter turn of 4x3 asks for 3x4, and expected runs row by row over
// that turned target.
struct RegionCase {
    std::string label;
    Orvix::SourceRect source;
    std::uint32_t targetWidth, targetHeight, flags;
    Pixels expected;
};
// GoogleTest finds this by the argument's type and prints the label for a failing case instead of
// the raw bytes of the struct.
void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.label; }

class ConvertRegion : public testing::TestWithParam<RegionCase> {};

TEST_P(ConvertRegion, ShowsTheRectangleTurnedAsAsked) {
    const RegionCase& c = GetParam();
    const Bytes frame = Grid();
    // The braces widen the width to size_t before the multiplication, so the product is not
    // computed in 32 bits.
    Pixels out(std::size_t{c.targetWidth} * c.targetHeight);
    std::string why;
    // An ASSERT, since comparing pixels after a refused conversion would only add noise to the
    // reason printed here.
    ASSERT_TRUE(Orvix::ConvertRegionToBgra(frame.data(), frame.size(), 4, 3, "Mono8", c.source,
                                           c.targetWidth, c.targetHeight, c.flags, out.data(),
                                           &why))
        << why;
    EXPECT_EQ(out, c.expected);
}

using Orvix::ConvertFlip, Orvix::ConvertMirror, Orvix::ConvertRotate90;

// Halving takes the source pixel under each target pixel's centre: 4 wide to 2 gives columns 1 and
// 3, 2 high to 1 gives row 1, hence G(1, 1) and G(3, 1). The quarter turn back is the clockwise
// turn followed by half a turn, so its top row is the right column read top down. Every grid value
// is different, so one pixel in the wrong place fails the case.
INSTANTIATE_TEST_SUITE_P(
    Grid, ConvertRegion,
    testing::ValuesIn(std::vector<RegionCase>{
        {"whole",
         {0, 0, 4, 3},
         4,
         3,
         0,
         {G(0, 0), G(1, 0), G(2, 0), G(3, 0), G(0, 1), G(1, 1), G(2, 1), G(3, 1), G(0, 2), G(1, 2),
          G(2, 2), G(3, 2)}},
        {"rectangle 1:1", {1, 1, 2, 2}, 2, 2, 0, {G(1, 1), G(2, 1), G(1, 2), G(2, 2)}},
        {"rectangle zoomed 2x",
         {2, 1, 2, 1},
         4,
         2,
         0,
         {G(2, 1), G(2, 1), G(3, 1), G(3, 1), G(2, 1), G(2, 1), G(3, 1), G(3, 1)}},
        {"rectangle halved", {0, 0, 4, 2}, 2, 1, 0, {G(1, 1), G(3, 1)}},
        {"mirrored", {0, 0, 4, 1}, 4, 1, ConvertMirror, {G(3, 0), G(2, 0), G(1, 0), G(0, 0)}},
        {"flipped", {1, 0, 1, 3}, 1, 3, ConvertFlip, {G(1, 2), G(1, 1), G(1, 0)}},
        {"half a turn",
         {0, 0, 2, 2},
         2,
         2,
         ConvertMirror | ConvertFlip,
         {G(1, 1), G(0, 1), G(1, 0), G(0, 0)}},
        // Clockwise: the left column, read bottom up, becomes the top row.
        {"quarter turn",
         {0, 0, 4, 3},
         3,
         4,
         ConvertRotate90,
         {G(0, 2), G(0, 1), G(0, 0), G(1, 2), G(1, 1), G(1, 0), G(2, 2), G(2, 1), G(2, 0), G(3, 2),
          G(3, 1), G(3, 0)}},
        {"quarter turn back",
         {0, 0, 4, 3},
         3,
         4,
         ConvertRotate90 | ConvertMirror | ConvertFlip,
         {G(3, 0), G(3, 1), G(3, 2), G(2, 0), G(2, 1), G(2, 2), G(1, 0), G(1, 1), G(1, 2), G(0, 0),
          G(0, 1), G(0, 2)}},
        {"quarter turn of a rectangle",
         {1, 1, 2, 2},
         2,
         2,
         ConvertRotate90,
         {G(1, 2), G(1, 1), G(2, 2), G(2, 1)}},
    }));

// The four rectangles are refused for different reasons: no width, a start one past the last
// column, 3 + 2 columns where there are 4, and 2 + 2 rows where there are 3. The last two begin
// inside the frame, so checking the origin alone would let them through.
TEST(ConvertRegionRefused, ARectangleOutsideTheFrame) {
    const Bytes frame = Grid();
    Pixels out(4, 7);
    std::string why;
    for (const Orvix::SourceRect& r :
         {Orvix::SourceRect{0, 0, 0, 1}, Orvix::SourceRect{4, 0, 1, 1},
          Orvix::SourceRect{3, 0, 2, 1}, Orvix::SourceRect{0, 2, 1, 2}}) {
        EXPECT_FALSE(Orvix::ConvertRegionToBgra(frame.data(), frame.size(), 4, 3, "Mono8", r, 2, 2,
                                                0, out.data(), &why));
        EXPECT_NE(why.find("outside the frame"), std::string::npos) << why;
    }
    // The fill value 7 has to survive all four calls: a refused rectangle writes nothing to the
    // target.
    EXPECT_EQ(out, Pixels(4, 7));
}

// A small frame converted whole at 1:1, so expected holds one entry for each source pixel in the
// same order.
struct ClippedCase {
    std::string label, format;
    std::uint32_t width, height;
    Bytes data;
    Pixels expected;
};
void PrintTo(const ClippedCase& c, std::ostream* os) { *os << c.label; }

class MarkClipped : public testing::TestWithParam<ClippedCase> {};

// The source rectangle is the whole frame and the target has its size, so no scaling can hide a
// marked pixel; the flag is the only thing that changes the colours.
TEST_P(MarkClipped, PaintsTheTopRedAndZeroBlue) {
    const ClippedCase& c = GetParam();
    Pixels out(std::size_t{c.width} * c.height);
    std::string why;
    ASSERT_TRUE(Orvix::ConvertRegionToBgra(c.data.data(), c.data.size(), c.width, c.height,
                                           c.format, {0, 0, c.width, c.height}, c.width, c.height,
                                           Orvix::ConvertMarkClipped, out.data(), &why))
        << why;
    EXPECT_EQ(out, c.expected);
}

// For Mono12, 4094 * 255 / 4095 is 254.9 and rounds to 255, so a check on the scaled value would
// wrongly paint it red; the decision has to use the raw value. In the RGB8 case one channel at 255
// is enough for red, while the blue pixel has all three channels at 0.
INSTANTIATE_TEST_SUITE_P(
    Formats, MarkClipped,
    testing::ValuesIn(std::vector<ClippedCase>{
        {"Mono8", "Mono8", 3, 1, {0, 128, 255}, {kBlue, Gray(128), kRed}},
        // 4094 shows as 255 on screen but is not clipped.
        {"Mono12 by the raw value",
         "Mono12",
         3,
         1,
         Le16({4095, 4094, 0}),
         {kRed, Gray(255), kBlue}},
        {"RGB8 one channel at the top", "RGB8", 2, 1, {10, 255, 10, 0, 0, 0}, {kRed, kBlue}},
    }));

// The initialisers of expected read count, bits, values, channels: {1, 12, {0xABC}, "L"} is one
// channel of 12 bits.
struct PixelCase {
    std::string label, format;
    std::uint32_t width, height;
    Bytes data;
    std::uint32_t x, y;
    Orvix::PixelValue expected;
};
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.label; }

class ReadPixel : public testing::TestWithParam<PixelCase> {};

TEST_P(ReadPixel, GivesTheSensorsOwnValue) {
    const PixelCase& c = GetParam();
    Orvix::PixelValue v;
    std::string why;
    ASSERT_TRUE(Orvix::ReadPixel(c.data.data(), c.data.size(), c.width, c.height, c.format, c.x,
                                 c.y, &v, &why))
        << why;
    EXPECT_EQ(v.count, c.expected.count);
    EXPECT_EQ(v.bits, c.expected.bits);
    // Both sides are made into strings so that the text is compared and not two addresses.
    EXPECT_EQ(std::string(v.channels), std::string(c.expected.channels));
    // Only the first count values carry meaning, so the slots after them are left unchecked.
    for (unsigned i = 0; i < v.count; ++i) EXPECT_EQ(v.values[i], c.expected.values[i]) << i;
}

// Mono12p pixel (0, 1) is the third in the stream and starts at bit 24: byte 0xFF and the low half
// of 0x0F give 0xFFF. Mono10p pixel 3 starts at bit 30: the top two bits of 0x60 give 1, and 0x55
// moved up by two gives 0x154, together 0x155. Mono12Packed keeps the odd pixel's low four bits in
// the upper half of the shared byte: 0x12 and the 5 of 0x5C give 0x125. Colour channels come back
// in the order the channel text names, whatever their order in memory.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReadPixel,
    testing::ValuesIn(std::vector<PixelCase>{
        {"Mono8", "Mono8", 2, 2, {1, 2, 3, 4}, 1, 1, {1, 8, {4}, "L"}},
        {"Mono12", "Mono12", 2, 1, Le16({0xFFF, 0xABC}), 1, 0, {1, 12, {0xABC}, "L"}},
        {"Mono12p second row",
         "Mono12p",
         2,
         2,
         {0xBC, 0x3A, 0x12, 0xFF, 0x0F, 0x00},
         0,
         1,
         {1, 12, {0xFFF}, "L"}},
        {"Mono10p", "Mono10p", 4, 1, {0xFF, 0x03, 0x00, 0x60, 0x55}, 3, 0, {1, 10, {0x155}, "L"}},
        {"Mono12Packed odd", "Mono12Packed", 2, 1, {0xAB, 0x5C, 0x12}, 1, 0, {1, 12, {0x125}, "L"}},
        {"BayerRG8 red site", "BayerRG8", 2, 2, {10, 20, 30, 40}, 0, 0, {1, 8, {10}, "R"}},
        {"BayerRG8 blue site", "BayerRG8", 2, 2, {10, 20, 30, 40}, 1, 1, {1, 8, {40}, "B"}},
        {"BayerGB16 green",
         "BayerGB16",
         2,
         2,
         Le16({1000, 2000, 3000, 4000}),
         0,
         0,
         {1, 16, {1000}, "G"}},
        {"BayerBG10 red", "BayerBG10", 2, 2, Le16({1, 2, 3, 1023}), 1, 1, {1, 10, {1023}, "R"}},
        {"BGR8", "BGR8", 1, 1, {1, 2, 3}, 0, 0, {3, 8, {3, 2, 1}, "RGB"}},
        {"RGBa8", "RGBa8", 2, 1, {0, 0, 0, 0, 7, 8, 9, 10}, 1, 0, {3, 8, {7, 8, 9}, "RGB"}},
        {"YUYV second of the pair",
         "YUV422_8",
         2,
         1,
         {16, 100, 32, 200},
         1,
         0,
         {3, 8, {32, 100, 200}, "YUV"}},
        {"UYVY first of the pair",
         "YUV422_8_UYVY",
         2,
         1,
         {100, 16, 200, 32},
         0,
         0,
         {3, 8, {16, 100, 200}, "YUV"}},
    }));

// x = 2 is one past the last column of a frame 2 wide. The second call uses a valid position, so
// the format name is the only thing left to refuse.
TEST(ReadPixelRefused, OutsideTheFrameAndUnknownFormats) {
    const Bytes frame{1, 2, 3, 4};
    Orvix::PixelValue v;
    std::string why;
    EXPECT_FALSE(Orvix::ReadPixel(frame.data(), frame.size(), 2, 2, "Mono8", 2, 0, &v, &why));
    EXPECT_NE(why.find("outside"), std::string::npos) << why;
    EXPECT_FALSE(Orvix::ReadPixel(frame.data(), frame.size(), 2, 2, "Mono9", 0, 0, &v, &why));
    EXPECT_EQ(why, "not supported: Mono9");
}

// Red sites hold 0 and 255, green sites 5, 6, 7 and 8, blue sites 0 and 255. Each channel counts
// its own sites and nothing is interpolated, so the bins add up to the eight pixels of the frame.
TEST(Histogram, CountsEachBayerSiteInItsColour) {
    // BayerRG8 4x2: R G R G / G B G B.
    const Bytes frame{0, 5, 255, 6, 7, 0, 8, 255};
    auto h = std::make_unique<Orvix::Histogram>();
    std::string why;
    ASSERT_TRUE(
        Orvix::ComputeHistogram(frame.data(), frame.size(), 4, 2, "BayerRG8", h.get(), &why))
        << why;
    EXPECT_EQ(h->count, 3u);
    EXPECT_EQ(std::string(h->channels), "RGB");
    EXPECT_EQ(h->bins[0][0], 1u);
    EXPECT_EQ(h->bins[0][255], 1u);
    EXPECT_EQ(h->bins[1][5] + h->bins[1][6] + h->bins[1][7] + h->bins[1][8], 4u);
    // under counts values at 0 and over counts values at the format's top. Red and blue have one
    // of each; green stays within 5 to 8 and has none.
    EXPECT_EQ(h->under[0], 1u);
    EXPECT_EQ(h->over[0], 1u);
    EXPECT_EQ(h->under[1], 0u);
    EXPECT_EQ(h->over[1], 0u);
    EXPECT_EQ(h->under[2], 1u);
    EXPECT_EQ(h->over[2], 1u);
}

// A 12-bit value falls into the bin of its upper eight bits, value / 16: 2048 goes to 128 and 4080
// to 255. Clipping is judged on the full value, so 15 shares bin 0 with 0 without counting as
// under.
TEST(Histogram, BinsADeepFormatByItsTopBitsAndClipsAtItsTop) {
    const Bytes frame = Le16({0, 15, 16, 4095, 4080, 2048});
    auto h = std::make_unique<Orvix::Histogram>();
    std::string why;
    ASSERT_TRUE(Orvix::ComputeHistogram(frame.data(), frame.size(), 6, 1, "Mono12", h.get(), &why))
        << why;
    EXPECT_EQ(h->count, 1u);
    EXPECT_EQ(h->bits, 12u);
    EXPECT_EQ(h->bins[0][0], 2u);    // 0 and 15
    EXPECT_EQ(h->bins[0][1], 1u);    // 16
    EXPECT_EQ(h->bins[0][255], 2u);  // 4080 and 4095
    EXPECT_EQ(h->bins[0][128], 1u);
    EXPECT_EQ(h->under[0], 1u);
    EXPECT_EQ(h->over[0], 1u);  // 4080 is not at the top
}

// Both calls fill the same DecodedFrame, so the second has to replace the one-channel result of
// the first. Values are interleaved: channel c of pixel i sits at i * channels + c.
TEST(DecodeFrame, KeepsTheDepthAndDemosaics) {
    Orvix::DecodedFrame d;
    std::string why;
    const Bytes mono = Le16({1023, 7});
    ASSERT_TRUE(Orvix::DecodeFrame(mono.data(), mono.size(), 2, 1, "Mono10", &d, &why)) << why;
    EXPECT_EQ(d.channels, 1u);
    EXPECT_EQ(d.bits, 10u);
    // The values stay as the frame holds them: 1023 is not stretched to 8 or 16 bits.
    EXPECT_EQ(d.values, (std::vector<std::uint16_t>{1023, 7}));

    // BayerRG16 2x2, R 1000, G 2000 and 4000, B 3000: every pixel gets R, the mean G, and B.
    const Bytes bayer = Le16({1000, 2000, 4000, 3000});
    ASSERT_TRUE(Orvix::DecodeFrame(bayer.data(), bayer.size(), 2, 2, "BayerRG16", &d, &why)) << why;
    EXPECT_EQ(d.channels, 3u);
    EXPECT_EQ(d.bits, 16u);
    // Four pixels of three channels. An ASSERT, since the lines below index up to 11.
    ASSERT_EQ(d.values.size(), 12u);
    EXPECT_EQ(d.values[0], 1000);
    // Left and right both mirror to 2000, up and down both to 4000: (2000 + 2000 + 4000 + 4000) /
    // 4 = 3000.
    EXPECT_EQ(d.values[1], 3000);  // the red site's green: its four neighbours, mirrored
    EXPECT_EQ(d.values[2], 3000);
    EXPECT_EQ(d.values[3 * 3 + 0], 1000);
    EXPECT_EQ(d.values[3 * 3 + 2], 3000);
    // Pixel 1 is the green site at (1, 0); averaging it with the other green would give 3000.
    EXPECT_EQ(d.values[1 * 3 + 1], 2000);  // a green site keeps its own
}

// The files, as another program reads them.
class FrameFiles : public testing::Test {
  protected:
    // The test's name is part of the path, so tests of this fixture do not write into each other's
    // directory. create_directories accepts one that is already there, so a leftover from an
    // interrupted run is no error.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("frame-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    // Runs after a failed or skipped test too, so the files never outlive it in normal use.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Asks ImageMagick about a file and returns what it prints. The info: output makes convert
    // print the format text instead of writing an image, the single quotes keep the shell away
    // from the braces, and 2>&1 puts an error message into the result, where the failed comparison
    // shows it.
    static std::string Magick(const std::filesystem::path& file, const std::string& format) {
        const std::string command =
            "convert '" + file.string() + "' -format '" + format + "' info: 2>&1";
        std::string out;
        // If the command cannot be started the result stays empty, which fails the caller's
        // comparison.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            // The size limits one read, not the answer: the loop appends pieces until the output
            // ends.
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        return out;
    }
    static bool HaveMagick() { return std::system("identify -version > /dev/null 2>&1") == 0; }

    std::filesystem::path dir;
};

// Formats of 8 bits are written as 8-bit PNG and Mono12 as 16-bit. Its 4095 has to come out as
// full white: stored in 16 bits without scaling it would read as about 16 of 255. The Bayer frame
// lights only the red sites of the first row, so a red corner and an srgb channel list show that
// it was demosaiced.
TEST_F(FrameFiles, PngOfEightAndSixteenBits) {
    if (!HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    // Each frame is 4x2, so data holds eight pixels: 8 bytes, 8 values of 16 bits, or 24 bytes for
    // RGB8.
    struct {
        const char* format;
        Bytes data;
        const char* depth;    // ImageMagick's %z
        const char* colours;  // %[channels]
        const char* topLeft;  // %[pixel:p{0,0}]
    } cases[] = {
        {"Mono8", Bytes{0, 64, 128, 255, 1, 2, 3, 4}, "8", "gray", "gray(0)"},
        {"Mono12", Le16({4095, 0, 0, 0, 0, 0, 0, 0}), "16", "gray", "gray(255)"},
        {"RGB8", Bytes(24, 200), "8", "srgb", "srgb(200,200,200)"},
        {"BayerRG8", Bytes{255, 0, 255, 0, 0, 0, 0, 0}, "8", "srgb", "srgb(255,0,0)"},
    };
    for (const auto& c : cases) {
        // Adds the format to each failure in the loop, which the line number alone would not tell.
        SCOPED_TRACE(c.format);
        const auto file = dir / (std::string(c.format) + ".png");
        std::string why;
        ASSERT_TRUE(
            Orvix::SaveFramePng(file.string(), c.data.data(), c.data.size(), 4, 2, c.format, &why))
            << why;
        EXPECT_EQ(Magick(file, "%wx%h %z"), std::string("4x2 ") + c.depth);
        // Only the start is compared, so anything the tool prints after the channel name does not
        // matter.
        EXPECT_EQ(Magick(file, "%[channels]").substr(0, std::string(c.colours).size()), c.colours);
        EXPECT_EQ(Magick(file, "%[pixel:p{0,0}]"), c.topLeft);
    }
}

// Four 12-bit pixels take 48 bits, the 6 bytes given. Among them are 0 and 10, which a write that
// stops at a null or translates line ends would damage.
TEST_F(FrameFiles, RawKeepsTheBytesAfterItsHeader) {
    const Bytes frame{1, 2, 3, 0, 255, 10};
    const auto file = dir / "frame.raw";
    std::string why;
    ASSERT_TRUE(
        Orvix::SaveFrameRaw(file.string(), frame.data(), frame.size(), 2, 2, "Mono12p", &why))
        << why;
    std::ifstream in(file, std::ios::binary);
    // istreambuf_iterator hands over every byte; istream_iterator would skip whitespace, the byte
    // 10 included.
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "ORVIX RAW FRAME\nwidth 2\nheight 2\nformat Mono12p\nbytes 6\n\n";
    // An ASSERT, so that the split at the header's length below stays inside the string.
    ASSERT_EQ(all.size(), header.size() + frame.size());
    EXPECT_EQ(all.substr(0, header.size()), header);
    EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(header.size()), all.end()), frame);
}

// An unknown format has to be refused before the file is created, so no empty PNG is left behind.
// The raw frame is complete, 4 bytes for 2x2 Mono8, which leaves the missing directory as the
// reason; the function does not create it.
TEST_F(FrameFiles, RefusesWhatItCannotWrite) {
    const Bytes frame(4, 0);
    std::string why;
    EXPECT_FALSE(Orvix::SaveFramePng((dir / "x.png").string(), frame.data(), frame.size(), 2, 2,
                                     "Coord3D_A8", &why));
    EXPECT_EQ(why, "not supported: Coord3D_A8");
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
    EXPECT_FALSE(Orvix::SaveFrameRaw((dir / "missing" / "x.raw").string(), frame.data(),
                                     frame.size(), 2, 2, "Mono8", &why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
}

}  // namespace
