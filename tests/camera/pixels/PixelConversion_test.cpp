// Frames of every pixel format the converter knows, turned into BGRA screen pixels: exact output
// at 1:1, bit order of the packed formats, Bayer colour placement, YUV to RGB, depth scaling,
// nearest-neighbour scaling and the frames it refuses; the row routines at 1:1 and whole-number
// steps beside the per-pixel loop on random frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pixels/PixelConversion.h"
#include "pixels/PixelConversionDetail.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

// Takes red, green, blue in that order. The name fits the bytes in memory on a little-endian
// machine: blue, green, red, alpha. Each argument has to fit in 8 bits, or it runs into the
// channel above.
constexpr std::uint32_t Bgra(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}
constexpr std::uint32_t Gray(std::uint32_t v) { return Bgra(v, v, v); }

// A value of `bits` bits scaled to 8, rounded to nearest.
std::uint32_t Scaled(std::uint32_t value, unsigned bits) {
    // The largest value of the depth, 4095 for 12 bits, maps to 255. 0x800 gives 2048 * 255 / 4095
    // = 127.53 and rounds to 128. The sum is done in floating point so that it checks the
    // converter's arithmetic by another way.
    const double top = static_cast<double>((1u << bits) - 1);
    return static_cast<std::uint32_t>(std::lround(value * 255.0 / top));
}

// Sends each value low byte first, so 0x3FF becomes FF 03.
Bytes Le16(const std::vector<std::uint16_t>& values) {
    Bytes out;
    for (std::uint16_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

// One conversion: a frame, a target size and the pixels wanted, row by row over the target. The
// refusal cases further down use it as well and leave expected empty.
struct Case {
    std::string label;
    std::string format;
    std::uint32_t width, height;
    Bytes data;
    std::uint32_t targetWidth, targetHeight;
    Pixels expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

// Returns no pixels when the conversion is refused, with the reason in why. The caller can tell
// this from success because its targets have at least one pixel. The fill 0x12345678 shows a pixel
// the converter left out, as its top byte is not the 0xFF of an opaque pixel.
Pixels Convert(const Case& c, std::string* why) {
    Pixels out(std::size_t{c.targetWidth} * c.targetHeight, 0x12345678u);
    if (!Orvix::ConvertToBgra(c.data.data(), c.data.size(), c.width, c.height, c.format,
                              c.targetWidth, c.targetHeight, out.data(), why)) {
        return {};
    }
    return out;
}

class PixelConversion : public testing::TestWithParam<Case> {};

TEST_P(PixelConversion, GivesTheExpectedPixels) {
    const Case& c = GetParam();
    std::string why;
    const Pixels out = Convert(c, &why);
    ASSERT_FALSE(out.empty()) << why;
    // Has to stop the test on a mismatch: the loop below indexes expected with out's positions.
    ASSERT_EQ(out.size(), c.expected.size());
    // Compared one by one so that a failure names the pixel: index 5 at a width of 4 is column 1
    // of row 1. The switch to hex comes after the position, which stays decimal.
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], c.expected[i])
            << c.label << ": pixel " << i % c.targetWidth << "," << i / c.targetWidth << std::hex
            << " is 0x" << out[i] << ", expected 0x" << c.expected[i];
    }
}

// Mono8 frame of 4x4 whose value at (x, y) is 10 * (4y + x).
Bytes Ramp() {
    Bytes out;
    // The last value is 150, so nothing wraps.
    for (std::uint8_t i = 0; i < 16; ++i) out.push_back(static_cast<std::uint8_t>(i * 10));
    return out;
}
// The pixels a scaled ramp should show, given the source column read for each target column and
// the same for rows. RampAt({1, 3}, {1, 3}) gives the greys 50, 70, 130 and 150.
Pixels RampAt(const std::vector<std::uint32_t>& xs, const std::vector<std::uint32_t>& ys) {
    Pixels out;
    for (std::uint32_t y : ys) {
        for (std::uint32_t x : xs) out.push_back(Gray(10 * (4 * y + x)));
    }
    return out;
}

// Nearest-neighbour scaling reads the source pixel under the target pixel's centre, (2i + 1) *
// source / (2 * target) rounded down. From 4 to 3 that is 4/6, 12/6 and 20/6, so columns 0, 2 and
// 3; from 4 to 1 it is column 2. From 4 to 2 it is columns 1 and 3, which in Mono12Packed are the
// odd pixels of their pairs.
std::vector<Case> MonoCases() {
    // The small values tell rounding from dropping bits: 0x00FF in Mono16 is 0.99 of a step and
    // shows as 1, where taking the high byte would give 0, while 0x0080 is 0.498 and shows as 0.
    return {
        {"Mono8", "Mono8", 4, 1, {0, 1, 128, 255}, 4, 1, {Gray(0), Gray(1), Gray(128), Gray(255)}},
        {"Mono10 full scale, low bits",
         "Mono10",
         4,
         1,
         Le16({0x3FF, 0x000, 0x200, 0x001}),
         4,
         1,
         {Gray(255), Gray(0), Gray(128), Gray(0)}},
        {"Mono12",
         "Mono12",
         4,
         1,
         Le16({0xFFF, 0x800, 0x7FF, 0x010}),
         4,
         1,
         {Gray(255), Gray(Scaled(0x800, 12)), Gray(Scaled(0x7FF, 12)), Gray(1)}},
        {"Mono14",
         "Mono14",
         4,
         1,
         Le16({0x3FFF, 0x2000, 0x0040, 0}),
         4,
         1,
         {Gray(255), Gray(128), Gray(1), Gray(0)}},
        {"Mono16",
         "Mono16",
         4,
         1,
         Le16({0xFFFF, 0x8000, 0x00FF, 0x0080}),
         4,
         1,
         {Gray(255), Gray(128), Gray(1), Gray(0)}},
        // Bits 0..9 pixel 0 (0x3FF), 10..19 pixel 1 (0), 20..29 pixel 2 (0x200), 30..39 pixel 3
        // (0x155), least significant bit first.
        {"Mono10p bit order",
         "Mono10p",
         4,
         1,
         {0xFF, 0x03, 0x00, 0x60, 0x55},
         4,
         1,
         {Gray(255), Gray(0), Gray(128), Gray(Scaled(0x155, 10))}},
        // Four pixels over two rows, the stream running on across the row's end.
        {"Mono12p bit order",
         "Mono12p",
         2,
         2,
         {0xBC, 0x3A, 0x12, 0xFF, 0x0F, 0x00},
         2,
         2,
         {Gray(Scaled(0xABC, 12)), Gray(Scaled(0x123, 12)), Gray(255), Gray(0)}},
        // Pairs 0xABC, 0x123 | 0xFFF, 0x000 | 0x800, 0x00F over 3x2: pixel 3 starts row 1 as the
        // odd one of a pair.
        {"Mono12Packed bit order",
         "Mono12Packed",
         3,
         2,
         {0xAB, 0x3C, 0x12, 0xFF, 0x0F, 0x00, 0x80, 0xF0, 0x00},
         3,
         2,
         {Gray(Scaled(0xABC, 12)), Gray(Scaled(0x123, 12)), Gray(255), Gray(0),
          Gray(Scaled(0x800, 12)), Gray(Scaled(0x00F, 12))}},
        {"Mono12Packed down to the odd pixels",
         "Mono12Packed",
         4,
         1,
         {0xAB, 0x3C, 0x12, 0xFF, 0x0F, 0x00},
         2,
         1,
         {Gray(Scaled(0x123, 12)), Gray(0)}},
        {"Mono10p down",
         "Mono10p",
         4,
         1,
         {0xFF, 0x03, 0x00, 0x60, 0x55},
         2,
         1,
         {Gray(0), Gray(Scaled(0x155, 10))}},
        {"Mono16 up",
         "Mono16",
         2,
         1,
         Le16({0xFFFF, 0}),
         4,
         2,
         {Gray(255), Gray(255), Gray(0), Gray(0), Gray(255), Gray(255), Gray(0), Gray(0)}},
        {"down 2:1 takes the samples nearest the centres", "Mono8", 4, 4, Ramp(), 2, 2,
         RampAt({1, 3}, {1, 3})},
        {"down 4:3 and 4:2", "Mono8", 4, 4, Ramp(), 3, 2, RampAt({0, 2, 3}, {1, 3})},
        {"up 1:2", "Mono8", 4, 4, Ramp(), 8, 8,
         RampAt({0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3})},
        {"to a single pixel", "Mono8", 4, 4, Ramp(), 1, 1, RampAt({2}, {2})},
    };
}

std::vector<Case> ColourCases() {
    // Each four bytes are Y, U, Y, V and make two pixels sharing U and V. For 76, 85, 76, 255 red
    // is 76 + 1.402 * (255 - 128) = 254, while green and blue come out at about 0.
    const Bytes yuyv{128, 128, 255, 128, 76, 85, 76, 255, 29, 255, 29, 107};
    // The same six pixels with the chroma byte first: U, Y, V, Y.
    const Bytes uyvy{128, 128, 128, 255, 85, 76, 255, 76, 255, 29, 107, 29};
    // 254 and not 255, because the whole-number Y, U and V cannot hold pure red or blue exactly.
    const Pixels yuv{Gray(128),       Gray(255),       Bgra(254, 0, 0),
                     Bgra(254, 0, 0), Bgra(0, 0, 254), Bgra(0, 0, 254)};
    // A 2x2 frame taken down to one pixel reads column 1 of row 1, the last three bytes. Going
    // from 6 to 3, the YUV case reads columns 1, 3 and 5, the second pixel of each pair, which has
    // to find its chroma in bytes lying before and after its own Y.
    return {
        {"RGB8",
         "RGB8",
         2,
         1,
         {10, 20, 30, 40, 50, 60},
         2,
         1,
         {Bgra(10, 20, 30), Bgra(40, 50, 60)}},
        {"BGR8",
         "BGR8",
         2,
         1,
         {10, 20, 30, 40, 50, 60},
         2,
         1,
         {Bgra(30, 20, 10), Bgra(60, 50, 40)}},
        {"RGBa8 drops alpha",
         "RGBa8",
         2,
         1,
         {10, 20, 30, 0, 40, 50, 60, 7},
         2,
         1,
         {Bgra(10, 20, 30), Bgra(40, 50, 60)}},
        {"BGRa8 drops alpha",
         "BGRa8",
         2,
         1,
         {10, 20, 30, 0, 40, 50, 60, 7},
         2,
         1,
         {Bgra(30, 20, 10), Bgra(60, 50, 40)}},
        {"RGB8 down",
         "RGB8",
         2,
         2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         1,
         1,
         {Bgra(10, 11, 12)}},
        {"YUV422_8", "YUV422_8", 6, 1, yuyv, 6, 1, yuv},
        {"YUV422_8_UYVY", "YUV422_8_UYVY", 6, 1, uyvy, 6, 1, yuv},
        {"YUV422_8 down takes the odd pixel with its pair's chroma",
         "YUV422_8",
         6,
         1,
         yuyv,
         3,
         1,
         {Gray(255), Bgra(254, 0, 0), Bgra(0, 0, 254)}},
        {"YUV422_8_UYVY up",
         "YUV422_8_UYVY",
         2,
         1,
         {128, 100, 128, 200},
         4,
         1,
         {Gray(100), Gray(100), Gray(200), Gray(200)}},
    };
}

// A Bayer frame of one colour: each site holds its own channel's value.
Bytes BayerField(unsigned redX, unsigned redY, unsigned bits, std::uint16_t r, std::uint16_t g,
                 std::uint16_t b, unsigned width = 4, unsigned height = 4) {
    std::vector<std::uint16_t> values;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // Red sites repeat every two columns and rows, so only the parity counts. With red at
            // (1, 0), site (3, 2) matches in both and is red, (0, 1) matches in neither and is
            // blue, and (0, 0) matches in one and is green.
            const bool redColumn = ((x ^ redX) & 1) == 0, redRow = ((y ^ redY) & 1) == 0;
            values.push_back(redRow && redColumn ? r : (!redRow && !redColumn ? b : g));
        }
    }
    // At 8 bits the values are at most 255, so each one becomes a single byte without loss.
    if (bits == 8) return {values.begin(), values.end()};
    return Le16(values);
}

// A field of one colour has to come out as that colour at each pixel, since averaging equal values
// changes nothing. This leaves the pattern as the thing under test: reading a site as the wrong
// channel changes the colour, whatever the size of the target.
std::vector<Case> BayerCases() {
    struct Pattern {
        const char* name;
        unsigned redX, redY;
    };
    // redX and redY give red's place in the 2x2 cell. The name spells the cell's first row, so GB
    // has red below its first green, at (0, 1).
    const Pattern patterns[] = {{"RG", 0, 0}, {"GR", 1, 0}, {"GB", 0, 1}, {"BG", 1, 1}};
    std::vector<Case> cases;
    for (const Pattern& p : patterns) {
        for (unsigned bits : {8u, 10u, 12u, 16u}) {
            const std::string format = std::string("Bayer") + p.name + std::to_string(bits);
            const auto top = static_cast<std::uint16_t>((1u << bits) - 1);
            const Pixels red(16, Bgra(255, 0, 0)), blue(16, Bgra(0, 0, 255));
            cases.push_back({format + " red", format, 4, 4,
                             BayerField(p.redX, p.redY, bits, top, 0, 0), 4, 4, red});
            cases.push_back({format + " blue", format, 4, 4,
                             BayerField(p.redX, p.redY, bits, 0, 0, top), 4, 4, blue});
            // Three different levels, so that exchanged channels show. For 8 bits they are 255,
            // 127 and 51.
            const auto g = static_cast<std::uint16_t>(top / 2),
                       b = static_cast<std::uint16_t>(top / 5);
            cases.push_back({format + " mixed", format, 4, 4,
                             BayerField(p.redX, p.redY, bits, top, g, b), 4, 4,
                             Pixels(16, Bgra(255, Scaled(g, bits), Scaled(b, bits)))});
            cases.push_back({format + " red down", format, 4, 4,
                             BayerField(p.redX, p.redY, bits, top, 0, 0), 2, 2,
                             Pixels(4, Bgra(255, 0, 0))});
            // With 5 columns and 3 rows the last ones have no neighbour beyond them and the
            // pattern ends in the middle of a cell.
            cases.push_back({format + " odd size", format, 5, 3,
                             BayerField(p.redX, p.redY, bits, top, g, b, 5, 3), 5, 3,
                             Pixels(15, Bgra(255, Scaled(g, bits), Scaled(b, bits)))});
            // Going from 4x4 to 7x5 is no whole-number step in either direction.
            cases.push_back({format + " blue up", format, 4, 4,
                             BayerField(p.redX, p.redY, bits, 0, 0, top), 7, 5,
                             Pixels(35, Bgra(0, 0, 255))});
        }
    }
    return cases;
}

// Widths past the 16 pixels the row routines take at a time, odd and not a multiple of 16.
std::vector<Case> RowCases() {
    std::vector<Case> cases;
    // Bytes 0, k, 2k and so on, cut to 8 bits.
    const auto ramp = [](std::uint32_t n, std::uint32_t k) {
        Bytes out;
        for (std::uint32_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(i * k));
        return out;
    };
    {
        Pixels expected;
        for (std::uint32_t i = 0; i < 37; ++i) expected.push_back(Gray((i * 7) & 0xFF));
        // 37 is two blocks of 16 and five pixels over, so both the block code and the rest of the
        // row are covered.
        cases.push_back({"Mono8 1:1, 37 wide", "Mono8", 37, 1, ramp(37, 7), 37, 1, expected});
        Pixels half;
        // At 2:1 the centre rule picks the odd columns, 1, 3, up to 35, which makes the 18 pixels
        // of the target.
        for (std::uint32_t i = 1; i < 37; i += 2) half.push_back(Gray((i * 7) & 0xFF));
        cases.push_back({"Mono8 2:1, 36 wide", "Mono8", 36, 1, ramp(36, 7), 18, 1, half});
    }
    for (unsigned bits : {10u, 12u, 14u, 16u}) {
        std::vector<std::uint16_t> values;
        Pixels expected, half;
        const std::uint32_t top = (1u << bits) - 1;
        for (std::uint32_t i = 0; i < 35; ++i) {
            // The step of 997 spreads the 35 values over the range, wrapping at the depth: in 10
            // bits the first ones are 0, 997 and 970.
            const std::uint32_t v = i * 997u % (top + 1);
            // Sets those of the top four bits that lie above the depth: 0xF000 for 10 and 12 bits,
            // 0xC000 for 14, none for 16. The expected pixels are built from v alone, so the
            // converter has to ignore them.
            values.push_back(static_cast<std::uint16_t>(v | (~top & 0xF000u)));  // high bits set
            expected.push_back(Gray(Scaled(v, bits)));
            if (i % 2 == 1) half.push_back(Gray(Scaled(v, bits)));
        }
        const std::string format = "Mono" + std::to_string(bits);
        cases.push_back({format + " 1:1, 35 wide, bits above the depth", format, 35, 1,
                         Le16(values), 35, 1, expected});
        // Drops the last value to leave an even width of 34. Its index is 34, so half never held
        // it and already has the 17 odd pixels.
        values.pop_back();
        cases.push_back({format + " 2:1", format, 34, 1, Le16(values), 17, 1, half});
    }
    {
        Bytes rgb;
        Pixels asRgb, asBgr, halfRgb;
        for (std::uint32_t i = 0; i < 19; ++i) {
            // Red, green and blue run at different rates, so a pixel taken from the wrong place or
            // with its channels shuffled does not match.
            const auto r = static_cast<std::uint8_t>(i * 3), g = static_cast<std::uint8_t>(i * 5),
                       b = static_cast<std::uint8_t>(255 - i);
            rgb.insert(rgb.end(), {r, g, b});
            asRgb.push_back(Bgra(r, g, b));
            // The same bytes read as BGR8: the first byte of a pixel is then its blue.
            asBgr.push_back(Bgra(b, g, r));
            if (i % 2 == 1) halfRgb.push_back(Bgra(r, g, b));
        }
        cases.push_back({"RGB8 1:1, 19 wide", "RGB8", 19, 1, rgb, 19, 1, asRgb});
        cases.push_back({"BGR8 1:1, 19 wide", "BGR8", 19, 1, rgb, 19, 1, asBgr});
        // Cut to 18 whole pixels so that the step to 9 is exactly 2; the odd pixels in halfRgb end
        // at 17 and stay valid.
        rgb.resize(18 * 3);
        cases.push_back({"RGB8 2:1", "RGB8", 18, 1, rgb, 9, 1, halfRgb});
    }
    {
        // Nine pairs of the six pixels YUV422_8 above: 18 wide, past one block of eight pixels.
        const Bytes yuyv{128, 128, 255, 128, 76, 85, 76, 255, 29, 255, 29, 107};
        const Pixels yuv{Gray(128),       Gray(255),       Bgra(254, 0, 0),
                         Bgra(254, 0, 0), Bgra(0, 0, 254), Bgra(0, 0, 254)};
        Bytes frame;
        Pixels expected, half;
        // Each copy is three whole pairs, so joining them does not shift the chroma of the pixels
        // that follow.
        for (int i = 0; i < 3; ++i) {
            frame.insert(frame.end(), yuyv.begin(), yuyv.end());
            expected.insert(expected.end(), yuv.begin(), yuv.end());
        }
        for (std::size_t i = 1; i < expected.size(); i += 2) half.push_back(expected[i]);
        cases.push_back({"YUV422_8 1:1, 18 wide", "YUV422_8", 18, 1, frame, 18, 1, expected});
        cases.push_back({"YUV422_8 2:1, 18 wide", "YUV422_8", 18, 1, frame, 9, 1, half});
    }
    // One-colour Bayer fields wider than a block, edges included.
    for (const char* pattern : {"RG", "GR", "GB", "BG"}) {
        // Derives the same places as the table in BayerCases: RG gives 0, 0, GR gives 1, 0, GB
        // gives 0, 1 and BG gives 1, 1. When green comes first, the second letter tells whether
        // red is in this row or the next.
        const unsigned redX = pattern[0] == 'G' ? (pattern[1] == 'R' ? 1 : 0) : (pattern[0] == 'B');
        const unsigned redY = pattern[0] == 'G' ? (pattern[1] == 'B' ? 1 : 0) : (pattern[0] == 'B');
        for (unsigned bits : {8u, 12u}) {
            const std::string format = std::string("Bayer") + pattern + std::to_string(bits);
            const auto top = static_cast<std::uint16_t>((1u << bits) - 1);
            const auto g = static_cast<std::uint16_t>(top / 3),
                       b = static_cast<std::uint16_t>(top / 7);
            // The field has one colour, so all 35 * 3 pixels are equal and the first can stand for
            // the smaller target below.
            const Pixels mixed(35 * 3, Bgra(255, Scaled(g, bits), Scaled(b, bits)));
            cases.push_back({format + " 1:1, 35 wide", format, 35, 3,
                             BayerField(redX, redY, bits, top, g, b, 35, 3), 35, 3, mixed});
            // 34x4 to 17x2 keeps the step at 2 in both directions, and 17 target pixels still go
            // past one block of 16.
            cases.push_back({format + " 2:1, 34 wide", format, 34, 4,
                             BayerField(redX, redY, bits, top, g, b, 34, 4), 17, 2,
                             Pixels(17 * 2, mixed[0])});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Mono, PixelConversion, testing::ValuesIn(MonoCases()));
INSTANTIATE_TEST_SUITE_P(Rows, PixelConversion, testing::ValuesIn(RowCases()));
INSTANTIATE_TEST_SUITE_P(Colour, PixelConversion, testing::ValuesIn(ColourCases()));
INSTANTIATE_TEST_SUITE_P(Bayer, PixelConversion, testing::ValuesIn(BayerCases()));

// One lit red site at (2, 2) of a BayerRG8 frame, spread bilinearly and mirrored at the edges.
TEST(PixelConversionBayer, SpreadsOneRedSiteBilinearly) {
    Bytes frame(16, 0);
    // Column 2 and row 2 are both even, which in the RG pattern is a red site.
    frame[2 * 4 + 2] = 200;
    Pixels out(16);
    std::string why;
    ASSERT_TRUE(
        Orvix::ConvertToBgra(frame.data(), frame.size(), 4, 4, "BayerRG8", 4, 4, out.data(), &why))
        << why;
    const auto red = [&](unsigned x, unsigned y) { return (out[y * 4 + x] >> 16) & 0xFF; };
    EXPECT_EQ(red(2, 2), 200u);  // the site itself
    // (0 + 200) / 2, from the red sites at (0, 2) and (2, 2).
    EXPECT_EQ(red(1, 2), 100u);  // green beside it: half of left and right
    // Column 4 does not exist and mirrors about column 3 to column 2, so both halves are 200.
    // Repeating the edge pixel instead would read a green site as red.
    EXPECT_EQ(red(3, 2), 200u);  // green at the edge: its right mirrors to the lit site
    EXPECT_EQ(red(2, 1), 100u);  // green above: half of up and down
    // Of the red sites at (0, 0), (2, 0), (0, 2) and (2, 2) only the last is lit: 200 / 4 = 50.
    EXPECT_EQ(red(1, 1), 50u);   // blue: a quarter of its diagonals
    EXPECT_EQ(red(3, 3), 200u);  // blue in the corner: all diagonals mirror to the lit site
    EXPECT_EQ(red(0, 0), 0u);
    // The mask leaves out red and checks the rest at once: alpha 0xFF, green and blue 0.
    for (std::uint32_t pixel : out) EXPECT_EQ(pixel & 0xFF00FFFFu, 0xFF000000u);  // no G, no B
}

// Every format on random frames, at 1:1, whole-number steps and others, whole and in source
// rectangles (odd offsets among them): the row routines give what the per-pixel loop gives.
TEST(PixelConversionRows, MatchThePerPixelLoopOnRandomFrames) {
    const char* formats[] = {
        "Mono8",     "Mono10",       "Mono12",    "Mono14",    "Mono16",    "Mono10p",
        "Mono12p",   "Mono12Packed", "BayerRG8",  "BayerGR8",  "BayerGB8",  "BayerBG8",
        "BayerRG10", "BayerGR10",    "BayerGB10", "BayerBG10", "BayerRG12", "BayerGR12",
        "BayerGB12", "BayerBG12",    "BayerRG16", "BayerGR16", "BayerGB16", "BayerBG16",
        "RGB8",      "BGR8",         "RGBa8",     "BGRa8",     "YUV422_8",  "YUV422_8_UYVY"};
    struct Size {
        std::uint32_t width, height;
    };
    // The widths lie on and around multiples of 16, so rows without a remainder, with one pixel
    // over and with one missing all occur. The smallest frames are narrower than a block.
    const Size sizes[] = {{2, 2},  {4, 3},  {16, 2}, {17, 3}, {18, 5},
                          {31, 4}, {33, 7}, {48, 3}, {70, 6}, {130, 9}};
    // A fixed seed, and mt19937 yields the same sequence everywhere, so a failure comes back on
    // the next run.
    std::mt19937 random(7);
    for (const char* format : formats) {
        for (const Size& size : sizes) {
            // Four bytes a pixel is enough for the widest format listed, RGBa8; the others read
            // only the front part of the buffer.
            Bytes frame(std::size_t{size.width} * size.height * 4 + 4);
            for (std::uint8_t& byte : frame) byte = static_cast<std::uint8_t>(random());
            const bool yuv = std::string(format).rfind("YUV", 0) == 0;
            std::vector<Orvix::SourceRect> rects = {{0, 0, size.width, size.height}};
            // The smaller frames are used whole only, as the rectangles below take up to three
            // columns off. An odd x or y starts a rectangle in the middle of a Bayer cell, a YUV
            // pair or a shared byte of the packed formats.
            if (size.width > 4 && size.height > 2) {
                rects.push_back({1, 1, size.width - 2, size.height - 1});
                rects.push_back({2, 0, size.width - 3, 2});
                rects.push_back({3, 1, size.width / 2, size.height - 1});
            }
            for (const Orvix::SourceRect& rect : rects) {
                // Whole-number steps, one a pixel short of them, and targets larger than the
                // source (a sampled row then repeats source pixels).
                std::vector<std::pair<std::uint32_t, std::uint32_t>> targets;
                for (const std::uint32_t divisor : {1u, 2u, 3u, 4u}) {
                    for (const bool odd : {false, true}) {
                        // The lower limit of 1 is needed for small rectangles, where 2 / 3 would
                        // give a target without pixels. For a rectangle 48 wide the targets are
                        // 48, 47, 24, 23, 16, 15, 12 and 11.
                        const std::uint32_t whole = std::max(1u, rect.width / divisor);
                        targets.emplace_back(odd && whole > 1 ? whole - 1 : whole,
                                             std::max(1u, rect.height / divisor));
                    }
                }
                targets.emplace_back(rect.width * 2, rect.height * 2);
                targets.emplace_back(rect.width * 3 / 2 + 1, rect.height * 3 / 2);
                for (const auto& [tw, th] : targets) {
                    for (const std::uint32_t flags : {0u, 8u}) {
                        Pixels fast(std::size_t{tw} * th), slow(fast.size());
                        std::string why;
                        // YUV formats may be refused here, as some of the sizes have an odd width;
                        // for the other formats a refusal fails the test.
                        ASSERT_TRUE(Orvix::ConvertRegionToBgra(
                                        frame.data(), frame.size(), size.width, size.height, format,
                                        rect, tw, th, flags, fast.data(), &why) ||
                                    yuv)
                            << format << ": " << why;
                        // A YUV frame of odd width is refused, so there are no pixels to compare.
                        if (yuv && size.width % 2 != 0) continue;
                        // The reference result: the same frame, rectangle, target and flags
                        // through the plain loop. A change in what a conversion means has to be
                        // made in both.
                        ASSERT_TRUE(Orvix::Detail::ConvertRegionToBgraPerPixel(
                            frame.data(), frame.size(), size.width, size.height, format, rect, tw,
                            th, flags, slow.data(), &why))
                            << format << ": " << why;
                        for (std::size_t i = 0; i < fast.size(); ++i) {
                            // Stops at the first difference, as one wrong routine would otherwise
                            // report thousands of pixels.
                            ASSERT_EQ(fast[i], slow[i])
                                << format << " " << size.width << "x" << size.height << " from "
                                << rect.x << "," << rect.y << " " << rect.width << "x"
                                << rect.height << " to " << tw << "x" << th << " flags " << flags
                                << ": pixel " << i % tw << "," << i / tw;
                        }
                    }
                }
            }
        }
    }
}

// The arithmetic scaling to 8 bits agrees with rounding for every value of every depth, through
// the row routines (whole rows of 1:1) against the per-pixel loop's tables.
TEST(PixelConversionRows, ScaleEveryValueOfEveryDepth) {
    for (unsigned bits : {10u, 12u, 14u, 16u}) {
        // For 16 bits this makes a frame 65536 wide and one row high.
        const std::uint32_t count = 1u << bits;
        std::vector<std::uint16_t> values(count);
        // The value equals the column, so at 1:1 output pixel v shows how v was scaled.
        for (std::uint32_t v = 0; v < count; ++v) values[v] = static_cast<std::uint16_t>(v);
        const Bytes frame = Le16(values);
        Pixels out(count);
        std::string why;
        const std::string format = "Mono" + std::to_string(bits);
        ASSERT_TRUE(Orvix::ConvertToBgra(frame.data(), frame.size(), count, 1, format, count, 1,
                                         out.data(), &why))
            << why;
        for (std::uint32_t v = 0; v < count; ++v) {
            ASSERT_EQ(out[v], Gray(Scaled(v, bits))) << format << " value " << v;
        }
    }
}

// The names accepted have to match exactly: lower case "mono8" is not known, nor is an empty name.
TEST(PixelConversionFormats, KnowsEveryListedFormat) {
    for (const char* name :
         {"Mono8",     "Mono10",       "Mono12",    "Mono14",    "Mono16",    "Mono10p",
          "Mono12p",   "Mono12Packed", "BayerRG8",  "BayerGR8",  "BayerGB8",  "BayerBG8",
          "BayerRG10", "BayerGR10",    "BayerGB10", "BayerBG10", "BayerRG12", "BayerGR12",
          "BayerGB12", "BayerBG12",    "BayerRG16", "BayerGR16", "BayerGB16", "BayerBG16",
          "RGB8",      "BGR8",         "RGBa8",     "BGRa8",     "YUV422_8",  "YUV422_8_UYVY"}) {
        EXPECT_TRUE(Orvix::CanConvertToBgra(name)) << name;
    }
    EXPECT_FALSE(Orvix::CanConvertToBgra("mono8"));
    EXPECT_FALSE(Orvix::CanConvertToBgra(""));
}

// A frame that has to be refused. The label inside frame stays empty because this struct has its
// own.
struct Refusal {
    std::string label;
    Case frame;
    std::string why;  // text the reason contains
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

class PixelConversionRefused : public testing::TestWithParam<Refusal> {};

TEST_P(PixelConversionRefused, SaysWhyAndLeavesTheTargetAlone) {
    const Refusal& r = GetParam();
    const Case& c = r.frame;
    // At least one pixel even when the target size is zero: an empty vector may hand out a null
    // pointer, and the refusal could then be about the buffer instead of the size.
    Pixels out(std::max<std::size_t>(std::size_t{c.targetWidth} * c.targetHeight, 1), 0x12345678u);
    std::string why;
    EXPECT_FALSE(Orvix::ConvertToBgra(c.data.data(), c.data.size(), c.width, c.height, c.format,
                                      c.targetWidth, c.targetHeight, out.data(), &why));
    // Only a part of the message is looked for, so the wording around it can change.
    EXPECT_NE(why.find(r.why), std::string::npos) << why;
    // A refusal has to come before the first write, so the fill is still there in full.
    for (std::uint32_t pixel : out) EXPECT_EQ(pixel, 0x12345678u);
}

// Each short frame lacks exactly one byte. Packed sizes round up: three Mono12Packed pixels are 36
// bits and need 5 bytes. The one-column Bayer frame and the YUV frame of odd width have all their
// bytes, so only their shape can be the reason; the unknown formats get 64 bytes for the same
// purpose.
INSTANTIATE_TEST_SUITE_P(
    Frames, PixelConversionRefused,
    testing::ValuesIn(std::vector<Refusal>{
        {"unknown format",
         {"", "Coord3D_ABC32f", 1, 1, Bytes(64), 1, 1, {}},
         "not supported: Coord3D_ABC32f"},
        {"empty format name", {"", "", 1, 1, Bytes(64), 1, 1, {}}, "not supported: "},
        {"zero width", {"", "Mono8", 0, 4, Bytes(16), 4, 4, {}}, "no pixels"},
        {"zero height", {"", "Mono8", 4, 0, Bytes(16), 4, 4, {}}, "no pixels"},
        {"zero target width", {"", "Mono8", 4, 4, Bytes(16), 0, 4, {}}, "target has no pixels"},
        {"zero target height", {"", "Mono8", 4, 4, Bytes(16), 4, 0, {}}, "target has no pixels"},
        {"short Mono8",
         {"", "Mono8", 4, 4, Bytes(15), 4, 4, {}},
         "needs 16 bytes, the frame has 15"},
        {"short Mono16", {"", "Mono16", 4, 4, Bytes(31), 4, 4, {}}, "needs 32 bytes"},
        {"short Mono10p", {"", "Mono10p", 4, 1, Bytes(4), 4, 1, {}}, "needs 5 bytes"},
        {"short Mono12Packed", {"", "Mono12Packed", 3, 1, Bytes(4), 3, 1, {}}, "needs 5 bytes"},
        {"short RGBa8", {"", "RGBa8", 2, 2, Bytes(15), 2, 2, {}}, "needs 16 bytes"},
        {"short YUV422_8", {"", "YUV422_8", 2, 2, Bytes(7), 2, 2, {}}, "needs 8 bytes"},
        {"short BayerBG12", {"", "BayerBG12", 2, 2, Bytes(7), 2, 2, {}}, "needs 8 bytes"},
        {"Bayer one column", {"", "BayerRG8", 1, 4, Bytes(4), 1, 4, {}}, "at least 2x2"},
        {"YUV odd width", {"", "YUV422_8_UYVY", 3, 1, Bytes(6), 3, 1, {}}, "even width"},
    }));

// The size and format are valid in the first two calls, so the null pointer is what gets refused,
// and the message has to say which one it was.
TEST(PixelConversionRefusedBuffers, Null) {
    std::uint8_t frame[4] = {};
    std::uint32_t out[4] = {};
    std::string why;
    EXPECT_FALSE(Orvix::ConvertToBgra(nullptr, 4, 2, 2, "Mono8", 2, 2, out, &why));
    EXPECT_NE(why.find("no frame data"), std::string::npos) << why;
    EXPECT_FALSE(Orvix::ConvertToBgra(frame, 4, 2, 2, "Mono8", 2, 2, nullptr, &why));
    EXPECT_NE(why.find("no target buffer"), std::string::npos) << why;
    // The reason is optional: with no string to put it in, the call still returns false.
    EXPECT_FALSE(Orvix::ConvertToBgra(frame, 4, 2, 2, "Nope", 2, 2, out, nullptr));
}

}  // namespace
