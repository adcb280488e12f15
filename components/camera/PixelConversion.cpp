/*
 * Converts raw camera frames of a fixed set of named pixel formats to 32-bit BGRA, and reads
 * single pixels, histograms and full-depth values from them. Calls that take a frame first pass
 * through Checked, which finds the format in a constant table and compares the buffer's size with
 * what the format needs; the kernels and RawAt check no bounds and rely on that. A conversion
 * works out beforehand which source column and row each target pixel samples, so cropping, scaling
 * and mirroring live in two index lists, and then runs the kernel for the format's memory layout.
 * The lookup tables are the only shared state, built once on first use and constant afterwards.
 */
#include "PixelConversion.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Orvix {
namespace {

// Names how pixels lie in memory, which selects the kernel. A new kind needs its case in
// NeededBytes, RawAt and Run: without one, NeededBytes gives 0 and a buffer of any size would pass
// the check.
enum class Kind {
    Mono8,
    MonoUnpacked,  // 16-bit little-endian containers
    MonoPacked,    // PFNC "p": a little-endian bit stream
    Mono12Packed,  // GigE Vision
    Bayer8,
    BayerUnpacked,
    Rgb,  // 3 or 4 bytes a pixel
    Yuv422,
};

struct Format {
    std::string_view name;
    Kind kind;
    // Significant bits of a value, not the size of its container: Mono10 has 10 bits in two bytes.
    // Masks, scale tables and the clipping limit 2^bits - 1 all derive from it.
    unsigned bits = 8;
    // Bayer: where red is in the 2x2 tile. Rgb: byte offsets of R, G, B and the stride. Yuv422:
    // the offsets of Y0, U and V in a four-byte pair.
    unsigned a = 0, b = 0, c = 0, d = 0;
};

// The numbers after the depth are a, b, c and d. BayerGR8 has 1, 0: red is in the second column of
// the first row. BGR8 has 2, 1, 0, 3: red is the third of three bytes. Mono12p and Mono12Packed
// have the same depth but different bit orders, so they differ in kind.
constexpr std::array kFormats{
    Format{"Mono8", Kind::Mono8},
    Format{"Mono10", Kind::MonoUnpacked, 10},
    Format{"Mono12", Kind::MonoUnpacked, 12},
    Format{"Mono14", Kind::MonoUnpacked, 14},
    Format{"Mono16", Kind::MonoUnpacked, 16},
    Format{"Mono10p", Kind::MonoPacked, 10},
    Format{"Mono12p", Kind::MonoPacked, 12},
    Format{"Mono12Packed", Kind::Mono12Packed, 12},
    Format{"BayerRG8", Kind::Bayer8, 8, 0, 0},
    Format{"BayerGR8", Kind::Bayer8, 8, 1, 0},
    Format{"BayerGB8", Kind::Bayer8, 8, 0, 1},
    Format{"BayerBG8", Kind::Bayer8, 8, 1, 1},
    Format{"BayerRG10", Kind::BayerUnpacked, 10, 0, 0},
    Format{"BayerGR10", Kind::BayerUnpacked, 10, 1, 0},
    Format{"BayerGB10", Kind::BayerUnpacked, 10, 0, 1},
    Format{"BayerBG10", Kind::BayerUnpacked, 10, 1, 1},
    Format{"BayerRG12", Kind::BayerUnpacked, 12, 0, 0},
    Format{"BayerGR12", Kind::BayerUnpacked, 12, 1, 0},
    Format{"BayerGB12", Kind::BayerUnpacked, 12, 0, 1},
    Format{"BayerBG12", Kind::BayerUnpacked, 12, 1, 1},
    Format{"BayerRG16", Kind::BayerUnpacked, 16, 0, 0},
    Format{"BayerGR16", Kind::BayerUnpacked, 16, 1, 0},
    Format{"BayerGB16", Kind::BayerUnpacked, 16, 0, 1},
    Format{"BayerBG16", Kind::BayerUnpacked, 16, 1, 1},
    Format{"RGB8", Kind::Rgb, 8, 0, 1, 2, 3},
    Format{"BGR8", Kind::Rgb, 8, 2, 1, 0, 3},
    Format{"RGBa8", Kind::Rgb, 8, 0, 1, 2, 4},
    Format{"BGRa8", Kind::Rgb, 8, 2, 1, 0, 4},
    Format{"YUV422_8", Kind::Yuv422, 8, 0, 1, 3},
    Format{"YUV422_8_UYVY", Kind::Yuv422, 8, 1, 0, 2},
};

// An exact, case-sensitive match. The pointer goes into the constant table and stays valid for the
// whole run; null means the name is unknown.
const Format* Find(std::string_view name) {
    for (const Format& format : kFormats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

// The bytes a frame of `pixels` pixels needs.
std::uint64_t NeededBytes(const Format& format, std::uint64_t pixels) {
    // Rows are taken to follow each other without padding, which the kernels assume as well.
    switch (format.kind) {
        case Kind::Mono8:
        case Kind::Bayer8:
            return pixels;
        case Kind::MonoUnpacked:
        case Kind::BayerUnpacked:
        case Kind::Yuv422:
            return pixels * 2;
        case Kind::MonoPacked:
            // Rounded up to whole bytes for the entire frame, not for each row: three 10-bit
            // pixels are 30 bits and need 4 bytes.
            return (pixels * format.bits + 7) / 8;
        case Kind::Mono12Packed:
            // An odd last pixel needs two of its group's three bytes, so 3 pixels take (9 + 1) / 2
            // = 5 bytes.
            return (pixels * 3 + 1) / 2;
        case Kind::Rgb:
            return pixels * format.d;
    }
    return 0;
}

// Scaling of a `Bits`-deep value to 8 bits, rounded: the largest value gives 255.
template <unsigned Bits>
const std::uint8_t* ScaleTable() {
    // One table for each depth, built by the first call that needs it; C++ lets only one thread do
    // so. It has an entry for every value of that depth, so a masked value can index it unchecked.
    static const std::vector<std::uint8_t> table = [] {
        constexpr std::uint32_t top = (1u << Bits) - 1;
        std::vector<std::uint8_t> t(std::size_t{1} << Bits);
        for (std::uint32_t v = 0; v <= top; ++v) {
            // Adding half of `top` rounds to nearest: for 10 bits, 512 gives (130560 + 511) / 1023
            // = 128. Even 65535 * 255 fits 32 bits.
            t[v] = static_cast<std::uint8_t>((v * 255u + top / 2) / top);
        }
        return t;
    }();
    return table.data();
}

// The default serves 8-bit formats. Its table maps every value to itself, so the Bayer kernel can
// scale without a special case.
const std::uint8_t* ScaleTableFor(unsigned bits) {
    switch (bits) {
        case 10:
            return ScaleTable<10>();
        case 12:
            return ScaleTable<12>();
        case 14:
            return ScaleTable<14>();
        case 16:
            return ScaleTable<16>();
        default:
            return ScaleTable<8>();
    }
}

constexpr std::uint32_t Bgra(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Blue is in the lowest byte, so on a little-endian machine the bytes lie as B, G, R, A. Alpha
    // is always 255. Each argument has to be at most 255, or it spills into the next channel.
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}
// The multiplication copies the value into all three channels: 0x80 becomes 0x808080 below the
// alpha.
constexpr std::uint32_t Gray(std::uint32_t v) { return 0xFF000000u | (v * 0x010101u); }

// The source index nearest to the centre of each of `target` samples over `source` pixels from
// `first`, in reverse order when `reversed`.
std::vector<std::uint32_t> Samples(std::uint32_t first, std::uint32_t source, std::uint32_t target,
                                   bool reversed) {
    // Shrinking 4 pixels to 2 picks 1 and 3; growing 2 to 4 picks 0, 0, 1, 1; equal sizes give
    // every index once. The quotient stays below `source`, so no index leaves the range. The
    // 64-bit terms keep the product from overflowing.
    std::vector<std::uint32_t> at(target);
    for (std::uint32_t t = 0; t < target; ++t) {
        // Reversing changes where a sample is stored, not which ones are chosen, so a mirrored
        // image shows exactly the same source pixels.
        at[reversed ? target - 1 - t : t] =
            first + static_cast<std::uint32_t>((std::uint64_t{2} * t + 1) * source /
                                               (std::uint64_t{2} * target));
    }
    return at;
}

// What a kernel needs for one run. Width and height are those of the whole frame and give the row
// stride, even when a smaller rectangle is converted. `xs` and `ys` hold frame coordinates, one
// for each target column and row, and `out` has room for targetWidth * targetHeight pixels.
struct Job {
    const std::uint8_t* data;
    std::uint32_t width, height, targetWidth, targetHeight;
    std::uint32_t* out;
    std::vector<std::uint32_t> xs, ys;
};

void Mono8(const Job& job) {
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        // Widened before multiplying, because the offset in a large frame can exceed 32 bits.
        const std::uint8_t* row = job.data + std::size_t{job.ys[ty]} * job.width;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        const std::uint32_t* xs = job.xs.data();
        for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) out[tx] = Gray(row[xs[tx]]);
    }
}

void MonoUnpacked(const Job& job, unsigned bits) {
    const std::uint8_t* scale = ScaleTableFor(bits);
    // Bits above the depth are dropped. A 10-bit table has 1024 entries while its container can
    // hold 65535, so an unmasked value could index past the end.
    const std::uint32_t mask = (1u << bits) - 1;
    // Byte offsets of the sampled columns are the same for every row, so they are worked out once.
    std::vector<std::size_t> cols(job.targetWidth);
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) cols[tx] = std::size_t{job.xs[tx]} * 2;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        const std::uint8_t* row = job.data + std::size_t{job.ys[ty]} * job.width * 2;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
            const std::uint8_t* p = row + cols[tx];
            out[tx] = Gray(scale[(p[0] | (std::uint32_t{p[1]} << 8)) & mask]);
        }
    }
}

// Pixel n starts at bit n * bits of a little-endian stream; for 10 and 12 bits it lies within
// the two bytes from its first.
void MonoPacked(const Job& job, unsigned bits) {
    const std::uint8_t* scale = ScaleTableFor(bits);
    const std::uint32_t mask = (1u << bits) - 1;
    std::vector<std::uint64_t> cols(job.targetWidth);
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx)
        cols[tx] = std::uint64_t{job.xs[tx]} * bits;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        // Rows do not start on byte borders. With 10 bits and a width of 5, row 1 starts at bit
        // 50, which is bit 2 of byte 6.
        const std::uint64_t rowBit = std::uint64_t{job.ys[ty]} * job.width * bits;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
            const std::uint64_t bit = rowBit + cols[tx];
            const std::uint8_t* p = job.data + (bit >> 3);
            // A 10-bit pixel starts at bit 0, 2, 4 or 6 of its byte and a 12-bit one at 0 or 4, so
            // each reaches into the next byte. The second read therefore stays inside the frame
            // even for the last pixel. A depth of 14 could need a third byte.
            const std::uint32_t word = p[0] | (std::uint32_t{p[1]} << 8);
            out[tx] = Gray(scale[(word >> (bit & 7)) & mask]);
        }
    }
}

// Pixel pairs in three bytes: byte 0 holds the even pixel's bits 11..4, byte 2 the odd one's;
// byte 1's low nibble is the even pixel's bits 3..0, its high nibble the odd one's.
void Mono12Packed(const Job& job) {
    const std::uint8_t* scale = ScaleTable<12>();
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        const std::uint64_t rowStart = std::uint64_t{job.ys[ty]} * job.width;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
            const std::uint64_t n = rowStart + job.xs[tx];
            // Pairs are counted through the whole frame, so with an odd width every second row
            // starts on the odd half of a pair. Bytes AB DC EF hold the even pixel 0xABC and the
            // odd one 0xEFD.
            const std::size_t odd = n & 1;
            const std::uint8_t* p = job.data + (n >> 1) * 3;
            const std::uint32_t value =
                (std::uint32_t{p[odd * 2]} << 4) | ((std::uint32_t{p[1]} >> (odd * 4u)) & 0xFu);
            out[tx] = Gray(scale[value]);
        }
    }
}

// One sampled column of a Bayer frame: its target index and the sample indices left of, at and
// right of it, edges mirrored (which keeps the colour of the tile).
struct BayerColumn {
    std::uint32_t tx, left, at, right;
};

struct Read8 {
    std::uint32_t operator()(const std::uint8_t* row, std::uint32_t x) const { return row[x]; }
};
struct Read16 {
    // The format's 2^bits - 1, so that a value read from 16 bits can index the scale table.
    std::uint32_t mask;
    std::uint32_t operator()(const std::uint8_t* row, std::uint32_t x) const {
        const std::uint8_t* p = row + std::size_t{x} * 2;
        return (p[0] | (std::uint32_t{p[1]} << 8)) & mask;
    }
};

// A green site is named after its row because that decides its neighbours: on a red row red lies
// left and right and blue above and below, on a blue row the other way round.
enum class Site { Red, GreenOnRedRow, GreenOnBlueRow, Blue };

// Handles the columns of one row that show the same colour. The site is a template argument, so
// the choice is made at compile time and not for every pixel. Averages are taken at the frame's
// own depth and scaled to 8 bits last, which keeps rounding errors small.
template <Site S, typename Read>
void BayerRun(const std::vector<BayerColumn>& cols, const std::uint8_t* up, const std::uint8_t* mid,
              const std::uint8_t* down, Read read, const std::uint8_t* scale, std::uint32_t* out) {
    for (const BayerColumn& col : cols) {
        const std::uint32_t c = read(mid, col.at);
        std::uint32_t r = 0, g = 0, b = 0;
        if constexpr (S == Site::Red || S == Site::Blue) {
            // The direct neighbours of a red or blue site are green and its diagonal ones have the
            // opposite colour. Adding 2 before dividing by 4 rounds to nearest: 10, 11, 11, 11
            // give 45 >> 2 = 11.
            const std::uint32_t cross = (read(mid, col.left) + read(mid, col.right) +
                                         read(up, col.at) + read(down, col.at) + 2) >>
                                        2;
            const std::uint32_t diagonal = (read(up, col.left) + read(up, col.right) +
                                            read(down, col.left) + read(down, col.right) + 2) >>
                                           2;
            g = cross;
            r = S == Site::Red ? c : diagonal;
            b = S == Site::Red ? diagonal : c;
        } else {
            // A green site has just two neighbours of each other colour, so the rounding term is
            // 1.
            const std::uint32_t across = (read(mid, col.left) + read(mid, col.right) + 1) >> 1;
            const std::uint32_t upDown = (read(up, col.at) + read(down, col.at) + 1) >> 1;
            g = c;
            r = S == Site::GreenOnRedRow ? across : upDown;
            b = S == Site::GreenOnRedRow ? upDown : across;
        }
        // Stored by the column's own target index, since a run visits only some of the row's
        // columns and, when mirrored, from right to left.
        out[col.tx] = Bgra(scale[r], scale[g], scale[b]);
    }
}

template <typename Read>
void Bayer(const Job& job, const Format& format, Read read, std::size_t rowBytes) {
    const std::uint8_t* scale = ScaleTableFor(format.bits);
    const std::uint32_t redX = format.a, redY = format.b;
    // Columns split by whether they share red's column parity.
    std::vector<BayerColumn> cols[2];
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
        const std::uint32_t x = job.xs[tx];
        // Column 0 takes column 1 as its left neighbour, and the last column takes the one before
        // it as its right. Repeating the edge pixel itself would put the wrong colour there. This
        // needs at least two columns, which Checked requires. Neighbours may lie outside the
        // source rectangle, so a crop has the same colours at its edges as the full image.
        const std::uint32_t left = x == 0 ? 1 : x - 1;
        const std::uint32_t right = x + 1 < job.width ? x + 1 : x - 1;
        // Group 0 shares red's column parity. With red in odd columns (redX 1), column 3 gives 3 ^
        // 1 = 2, an even number, and goes to group 0.
        cols[(x ^ redX) & 1].push_back({tx, left, x, right});
    }
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        const std::uint32_t y = job.ys[ty];
        const std::uint32_t above = y == 0 ? 1 : y - 1;
        const std::uint32_t below = y + 1 < job.height ? y + 1 : y - 1;
        const std::uint8_t* up = job.data + std::size_t{above} * rowBytes;
        const std::uint8_t* mid = job.data + std::size_t{y} * rowBytes;
        const std::uint8_t* down = job.data + std::size_t{below} * rowBytes;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        // On a red row group 0 is red and group 1 green; on the other rows group 0 is green and
        // group 1 blue. The two runs together fill the target row.
        if (((y ^ redY) & 1) == 0) {
            BayerRun<Site::Red>(cols[0], up, mid, down, read, scale, out);
            BayerRun<Site::GreenOnRedRow>(cols[1], up, mid, down, read, scale, out);
        } else {
            BayerRun<Site::GreenOnBlueRow>(cols[0], up, mid, down, read, scale, out);
            BayerRun<Site::Blue>(cols[1], up, mid, down, read, scale, out);
        }
    }
}

void Rgb(const Job& job, const Format& format) {
    // For the four-byte formats the stride skips the fourth byte; it is not read, and the result
    // is opaque.
    const std::size_t stride = format.d;
    std::vector<std::size_t> cols(job.targetWidth);
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) cols[tx] = job.xs[tx] * stride;
    const std::size_t r = format.a, g = format.b, b = format.c;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        const std::uint8_t* row = job.data + std::size_t{job.ys[ty]} * job.width * stride;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
            const std::uint8_t* p = row + cols[tx];
            out[tx] = Bgra(p[r], p[g], p[b]);
        }
    }
}

// BT.601 full range in 16-bit fixed point.
constexpr std::int32_t kRv = 91881;   // 1.402
constexpr std::int32_t kGu = 22554;   // 0.344136
constexpr std::int32_t kGv = 46802;   // 0.714136
// The factor times 65536, rounded: 1.772 * 65536 = 116129.8.
constexpr std::int32_t kBu = 116130;  // 1.772

constexpr std::uint32_t Clamp8(std::int32_t v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0, 255));
}

// Each chroma value's share of R, G and B, and a clamp to 0..255 over every sum they can give.
struct YuvTables {
    // Red and blue are finished whole numbers, since each depends on one chroma value. The green
    // shares keep their 16 fraction bits, so that their sum is rounded just once.
    std::array<std::int32_t, 256> red, blue, greenU, greenV;
    std::array<std::uint8_t, 1024> clamp;  // index: value + kClampOffset
};
// Sums run from 0 - 227 (blue at U 0) to 255 + 225 (blue at U 255), so indices lie between 157 and
// 864 of the table's 1024.
constexpr std::int32_t kClampOffset = 384;

const YuvTables& Yuv() {
    static const YuvTables tables = [] {
        YuvTables t{};
        for (std::int32_t c = 0; c < 256; ++c) {
            const auto i = static_cast<std::size_t>(c);
            // Chroma is centred on 128, which gives 0. Adding 32768, a half, before the shift
            // rounds to nearest: V 255 gives 178 for 178.05, and V 0 gives -179 for -179.45.
            t.red[i] = (kRv * (c - 128) + 32768) >> 16;
            t.blue[i] = (kBu * (c - 128) + 32768) >> 16;
            t.greenU[i] = kGu * (c - 128);
            // The half for rounding is added here and not in greenU, or their sum would contain it
            // twice.
            t.greenV[i] = kGv * (c - 128) + 32768;
        }
        for (std::int32_t v = 0; v < 1024; ++v) {
            t.clamp[static_cast<std::size_t>(v)] =
                static_cast<std::uint8_t>(Clamp8(v - kClampOffset));
        }
        return t;
    }();
    return tables;
}

void Yuv422(const Job& job, const Format& format) {
    struct Column {
        std::uint32_t y, u, v;
    };
    std::vector<Column> cols(job.targetWidth);
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
        const std::uint32_t x = job.xs[tx];
        // Two pixels share U and V in four bytes. Column 5 belongs to the pair at byte 8: in
        // YUV422_8 its Y is at 8 + 0 + 2 = 10, U at 9 and V at 11; in UYVY they are at 11, 8 and
        // 10.
        const std::uint32_t pair = (x & ~1u) * 2;
        cols[tx] = {pair + format.a + (x & 1) * 2, pair + format.b, pair + format.c};
    }
    const YuvTables& t = Yuv();
    // Points at the entry for 0, so that negative sums can be used as an index directly.
    const std::uint8_t* clamp = t.clamp.data() + kClampOffset;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        const std::uint8_t* row = job.data + std::size_t{job.ys[ty]} * job.width * 2;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
            const Column& col = cols[tx];
            const std::int32_t y = row[col.y];
            const std::uint8_t u = row[col.u], v = row[col.v];
            const std::uint32_t r = clamp[y + t.red[v]];
            // Green falls as chroma rises, so the combined share is subtracted, after the shift
            // that rounds it.
            const std::uint32_t g = clamp[y - ((t.greenU[u] + t.greenV[v]) >> 16)];
            const std::uint32_t b = clamp[y + t.blue[u]];
            out[tx] = Bgra(r, g, b);
        }
    }
}

// Always returns false, so that a check can refuse in one statement; callers that return a pointer
// follow it with nullptr. `why` may be null.
bool Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

// The format, when the frame is one it can read; otherwise null and the reason.
const Format* Checked(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                      std::uint32_t height, std::string_view pixelFormat, std::string* why) {
    const Format* format = Find(pixelFormat);
    if (!format) return Refuse(why, "not supported: " + std::string(pixelFormat)), nullptr;
    // A frame without pixels needs 0 bytes and would pass the size check below.
    if (width == 0 || height == 0) return Refuse(why, "the frame has no pixels"), nullptr;
    if (!data) return Refuse(why, "no frame data"), nullptr;
    const std::uint64_t needed = NeededBytes(*format, std::uint64_t{width} * height);
    // A larger buffer is accepted and the bytes behind the image are ignored.
    if (size < needed) {
        Refuse(why, std::string(pixelFormat) + " at " + std::to_string(width) + "x" +
                        std::to_string(height) + " needs " + std::to_string(needed) +
                        " bytes, the frame has " + std::to_string(size));
        return nullptr;
    }
    const bool bayer = format->kind == Kind::Bayer8 || format->kind == Kind::BayerUnpacked;
    // With a single column or row, a mirrored neighbour would be index 1, which does not exist.
    if (bayer && (width < 2 || height < 2)) {
        return Refuse(why, "a Bayer frame needs at least 2x2 pixels"), nullptr;
    }
    // The kernel takes every row to start with a whole pair; an odd width would leave a pixel
    // without its partner.
    if (format->kind == Kind::Yuv422 && width % 2 != 0) {
        return Refuse(why, std::string(pixelFormat) + " needs an even width"), nullptr;
    }
    return format;
}

bool IsBayer(const Format& format) {
    return format.kind == Kind::Bayer8 || format.kind == Kind::BayerUnpacked;
}

// The Bayer colour of a site: 0 red, 1 green, 2 blue.
unsigned BayerSite(const Format& format, std::uint32_t x, std::uint32_t y) {
    // Red where both parities match red's, blue where neither does, green where just one does. In
    // BayerRG8, (0,0) is red, (1,0) and (0,1) are green and (1,1) is blue.
    const bool redColumn = ((x ^ format.a) & 1) == 0;
    const bool redRow = ((y ^ format.b) & 1) == 0;
    if (redRow == redColumn) return redRow ? 0 : 2;
    return 1;
}

// The raw values of one pixel, as PixelValue gives them; returns their count.
unsigned RawAt(const Format& format, const std::uint8_t* data, std::uint32_t width, std::uint32_t x,
               std::uint32_t y, std::uint32_t* values) {
    // Expects a frame that passed Checked and coordinates inside it. It decodes the same layouts
    // as the kernels, so a change to one of them has to be made in both places. `values` needs
    // room for three; entries beyond the returned count are not written.
    const std::uint64_t n = std::uint64_t{y} * width + x;
    const std::uint32_t mask = (1u << format.bits) - 1;
    switch (format.kind) {
        case Kind::Mono8:
        case Kind::Bayer8:
            values[0] = data[n];
            return 1;
        case Kind::MonoUnpacked:
        case Kind::BayerUnpacked:
            values[0] = (data[n * 2] | (std::uint32_t{data[n * 2 + 1]} << 8)) & mask;
            return 1;
        case Kind::MonoPacked: {
            const std::uint64_t bit = n * format.bits;
            const std::uint8_t* p = data + (bit >> 3);
            values[0] = ((p[0] | (std::uint32_t{p[1]} << 8)) >> (bit & 7)) & mask;
            return 1;
        }
        case Kind::Mono12Packed: {
            const std::size_t odd = n & 1;
            const std::uint8_t* p = data + (n >> 1) * 3;
            values[0] =
                (std::uint32_t{p[odd * 2]} << 4) | ((std::uint32_t{p[1]} >> (odd * 4u)) & 0xFu);
            return 1;
        }
        case Kind::Rgb: {
            const std::uint8_t* p = data + n * format.d;
            // Returned as R, G, B whatever their order in memory; a fourth byte is left out.
            values[0] = p[format.a];
            values[1] = p[format.b];
            values[2] = p[format.c];
            return 3;
        }
        case Kind::Yuv422: {
            // The pixel's number in the frame stands in for its column: widths are even here, so
            // both have the same parity.
            const std::uint8_t* pair = data + (n & ~std::uint64_t{1}) * 2;
            values[0] = pair[format.a + (n & 1) * 2];
            values[1] = pair[format.b];
            values[2] = pair[format.c];
            return 3;
        }
    }
    return 0;
}

// Raw values at the top of the format's range paint red, those at 0 blue; for colour, any
// channel at the top, or all at 0.
void MarkClipped(const Format& format, const Job& job, std::uint32_t* out) {
    const std::uint32_t top = (1u << format.bits) - 1;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
            std::uint32_t v[3];
            // Judges the raw value at the sampled position and not the converted colour. For a
            // Bayer frame that is the site's own value, without its neighbours.
            const unsigned count = RawAt(format, job.data, job.width, job.xs[tx], job.ys[ty], v);
            // Only Y is judged in YUV, because 0 or 255 in U or V means a strong colour and not a
            // clipped one.
            const unsigned used = format.kind == Kind::Yuv422 ? 1 : count;
            bool over = false, under = true;
            for (unsigned c = 0; c < used; ++c) {
                over = over || v[c] == top;
                under = under && v[c] == 0;
            }
            // The top is tested first: a pure red RGB pixel 255, 0, 0 has a channel at its limit
            // and is marked red, though its other channels are 0.
            if (over) {
                out[std::size_t{ty} * job.targetWidth + tx] = Bgra(255, 0, 0);
            } else if (under) {
                out[std::size_t{ty} * job.targetWidth + tx] = Bgra(0, 0, 255);
            }
        }
    }
}

void Run(const Job& job, const Format& format) {
    switch (format.kind) {
        case Kind::Mono8:
            Mono8(job);
            break;
        case Kind::MonoUnpacked:
            MonoUnpacked(job, format.bits);
            break;
        case Kind::MonoPacked:
            MonoPacked(job, format.bits);
            break;
        case Kind::Mono12Packed:
            Mono12Packed(job);
            break;
        case Kind::Bayer8:
            Bayer(job, format, Read8{}, job.width);
            break;
        case Kind::BayerUnpacked:
            // The reader gets the mask for the depth, and rows are two bytes a pixel; the kernel
            // is otherwise the same as for 8 bits.
            Bayer(job, format, Read16{(1u << format.bits) - 1}, std::size_t{job.width} * 2);
            break;
        case Kind::Rgb:
            Rgb(job, format);
            break;
        case Kind::Yuv422:
            Yuv422(job, format);
            break;
    }
}

}  // namespace

bool CanConvertToBgra(std::string_view pixelFormat) { return Find(pixelFormat) != nullptr; }

// The target is written through the job the kernels get.
// NOLINTBEGIN(readability-non-const-parameter)
bool ConvertToBgra(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                   std::uint32_t height, std::string_view pixelFormat, std::uint32_t targetWidth,
                   std::uint32_t targetHeight, std::uint32_t* bgra, std::string* why) {
    // The whole frame as source and no flags: plain scaling.
    return ConvertRegionToBgra(data, size, width, height, pixelFormat, {0, 0, width, height},
                               targetWidth, targetHeight, 0, bgra, why);
}

bool ConvertRegionToBgra(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                         std::uint32_t height, std::string_view pixelFormat,
                         const SourceRect& source, std::uint32_t targetWidth,
                         std::uint32_t targetHeight, std::uint32_t flags, std::uint32_t* bgra,
                         std::string* why) {
    // NOLINTEND(readability-non-const-parameter)
    const Format* format = Checked(data, size, width, height, pixelFormat, why);
    if (!format) return false;
    if (targetWidth == 0 || targetHeight == 0) return Refuse(why, "the target has no pixels");
    if (!bgra) return Refuse(why, "no target buffer");
    // The order matters: once x is known to be below the width, width - x cannot wrap, whereas x +
    // source.width could overflow 32 bits and pass.
    if (source.width == 0 || source.height == 0 || source.x >= width || source.y >= height ||
        source.width > width - source.x || source.height > height - source.y) {
        return Refuse(why, "the source rectangle is empty or outside the frame");
    }
    // A quarter turn converts at the turned size, then turns.
    const bool turn = (flags & ConvertRotate90) != 0;
    // For a turned target of 2x3 pixels the kernel makes an image of 3x2. Mirroring and flipping
    // act on that image, before the turn.
    const std::uint32_t w = turn ? targetHeight : targetWidth;
    const std::uint32_t h = turn ? targetWidth : targetHeight;
    std::vector<std::uint32_t> unturned;
    // The extra image is needed only for a turn; otherwise the kernel writes straight into the
    // caller's buffer.
    if (turn) unturned.resize(std::size_t{w} * h);
    std::uint32_t* out = turn ? unturned.data() : bgra;
    const Job job{data,
                  width,
                  height,
                  w,
                  h,
                  out,
                  Samples(source.x, source.width, w, (flags & ConvertMirror) != 0),
                  Samples(source.y, source.height, h, (flags & ConvertFlip) != 0)};
    Run(job, *format);
    // Runs after the kernel, whose pixels it overwrites, and before the turn, while `out` still
    // matches the job's sample lists.
    if ((flags & ConvertMarkClipped) != 0) MarkClipped(*format, job, out);
    if (turn) {
        // Clockwise: the unturned image's bottom row becomes the left column.
        for (std::uint32_t ty = 0; ty < targetHeight; ++ty) {
            std::uint32_t* row = bgra + std::size_t{ty} * targetWidth;
            for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
                // In the 2x3 example w is 3 and h is 2: target (0,0) takes index (2 - 1 - 0) * 3 +
                // 0 = 3, the start of the bottom row, and (1,0) takes index 0.
                row[tx] = unturned[std::size_t{h - 1 - tx} * w + ty];
            }
        }
    }
    return true;
}

bool ReadPixel(const std::uint8_t* data, std::size_t size, std::uint32_t width,
               std::uint32_t height, std::string_view pixelFormat, std::uint32_t x, std::uint32_t y,
               PixelValue* value, std::string* why) {
    const Format* format = Checked(data, size, width, height, pixelFormat, why);
    if (!format) return false;
    if (!value) return Refuse(why, "no result");
    // The last check before the result is cleared, so a refused call leaves `*value` as it was.
    if (x >= width || y >= height) return Refuse(why, "the pixel is outside the frame");
    *value = PixelValue{};
    value->bits = format->bits;
    value->count = RawAt(*format, data, width, x, y, value->values);
    const char* names = "L";
    if (IsBayer(*format)) {
        // Points at one letter of the literal: site 2 gives "B". A Bayer pixel has a single raw
        // value, so one channel name is enough.
        names = &"RGB"[BayerSite(*format, x, y)];
        value->channels[0] = names[0];
        return true;
    }
    if (format->kind == Kind::Rgb) names = "RGB";
    if (format->kind == Kind::Yuv422) names = "YUV";
    // Copies as many letters as there are values, 1 or 3.
    std::copy(names, names + value->count, value->channels);
    return true;
}

bool ComputeHistogram(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                      std::uint32_t height, std::string_view pixelFormat, Histogram* histogram,
                      std::string* why) {
    const Format* format = Checked(data, size, width, height, pixelFormat, why);
    if (!format) return false;
    if (!histogram) return Refuse(why, "no result");
    Histogram& h = *histogram;
    h = Histogram{};
    h.bits = format->bits;
    // Bayer frames are split by the colour of their sites. YUV stays at one channel, its Y,
    // labelled "L" as for mono.
    const bool colour = IsBayer(*format) || format->kind == Kind::Rgb;
    h.count = colour ? 3 : 1;
    std::copy_n(colour ? "RGB" : "L", h.count, h.channels);
    const std::uint32_t top = (1u << format->bits) - 1;
    // Brings every depth to 256 bins: for 12 bits the shift is 4, and 4095 falls into bin 255.
    const unsigned shift = format->bits - 8;
    const auto add = [&](unsigned channel, std::uint32_t v) {
        ++h.bins[channel][v >> shift];
        // Counted from the full-depth value: a 12-bit 15 falls into bin 0 but is not counted as
        // under.
        h.under[channel] += v == 0 ? 1 : 0;
        h.over[channel] += v == top ? 1 : 0;
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t v[3];
            const unsigned count = RawAt(*format, data, width, x, y, v);
            // A site counts for its own colour alone, without interpolation, so each 2x2 tile adds
            // one red, two green and one blue value.
            if (IsBayer(*format)) {
                add(BayerSite(*format, x, y), v[0]);
            } else if (format->kind == Kind::Yuv422) {
                add(0, v[0]);
            } else {
                for (unsigned c = 0; c < count; ++c) add(c, v[c]);
            }
        }
    }
    return true;
}

bool DecodeFrame(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                 std::uint32_t height, std::string_view pixelFormat, DecodedFrame* decoded,
                 std::string* why) {
    const Format* format = Checked(data, size, width, height, pixelFormat, why);
    if (!format) return false;
    if (!decoded) return Refuse(why, "no result");
    DecodedFrame& d = *decoded;
    const bool mono =
        !IsBayer(*format) && format->kind != Kind::Rgb && format->kind != Kind::Yuv422;
    d.width = width;
    d.height = height;
    d.bits = format->bits;
    d.channels = mono ? 1 : 3;
    // Sized in advance, because the loops below write through a raw pointer. The largest depth is
    // 16 bits, so each value fits its element.
    d.values.assign(std::size_t{width} * height * d.channels, 0);
    std::uint16_t* out = d.values.data();
    if (format->kind == Kind::Yuv422) {
        // YUV is turned into RGB by the display kernel at the frame's own size, where the sample
        // lists pick every pixel once, and is then unpacked in R, G, B order. The 8-bit format
        // loses nothing in this detour.
        std::vector<std::uint32_t> bgra(std::size_t{width} * height);
        Yuv422(Job{data, width, height, width, height, bgra.data(), Samples(0, width, width, false),
                   Samples(0, height, height, false)},
               *format);
        for (const std::uint32_t p : bgra) {
            *out++ = static_cast<std::uint16_t>((p >> 16) & 0xFF);
            *out++ = static_cast<std::uint16_t>((p >> 8) & 0xFF);
            *out++ = static_cast<std::uint16_t>(p & 0xFF);
        }
        return true;
    }
    if (!IsBayer(*format)) {
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint32_t v[3];
                const unsigned count = RawAt(*format, data, width, x, y, v);
                // Values are stored unscaled: a 12-bit frame keeps 0..4095, and `bits` tells the
                // range.
                for (unsigned c = 0; c < count; ++c) *out++ = static_cast<std::uint16_t>(v[c]);
            }
        }
        return true;
    }
    // Bilinear like the display's demosaic, at the frame's own depth, edges mirrored.
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        std::uint32_t v[3];
        RawAt(*format, data, width, x, y, v);
        return v[0];
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        // Row 0 uses row 1 for the row above and the last row uses the one before it, which keeps
        // the colours of the tile in place.
        const std::uint32_t up = y == 0 ? 1 : y - 1;
        const std::uint32_t down = y + 1 < height ? y + 1 : y - 1;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t left = x == 0 ? 1 : x - 1;
            const std::uint32_t right = x + 1 < width ? x + 1 : x - 1;
            const std::uint32_t c = at(x, y);
            const unsigned site = BayerSite(*format, x, y);
            std::uint32_t rgb[3];
            // Red and blue sites share this branch: the site's number is also the index of its
            // channel, and 2 - site is the opposite one, so a blue site (2) puts its diagonal
            // average into red (0).
            if (site != 1) {
                const std::uint32_t cross =
                    (at(left, y) + at(right, y) + at(x, up) + at(x, down) + 2) >> 2;
                const std::uint32_t diagonal =
                    (at(left, up) + at(right, up) + at(left, down) + at(right, down) + 2) >> 2;
                rgb[1] = cross;
                rgb[site] = c;
                rgb[2 - site] = diagonal;
            } else {
                const std::uint32_t across = (at(left, y) + at(right, y) + 1) >> 1;
                const std::uint32_t upDown = (at(x, up) + at(x, down) + 1) >> 1;
                // On a red row the horizontal neighbours of a green site are red; on a blue row
                // they are blue.
                const bool redRow = ((y ^ format->b) & 1) == 0;
                rgb[0] = redRow ? across : upDown;
                rgb[1] = c;
                rgb[2] = redRow ? upDown : across;
            }
            // A rounded average never exceeds its largest input, since (4 * 65535 + 2) >> 2 is
            // 65535, so narrowing to 16 bits loses nothing.
            for (const std::uint32_t v : rgb) *out++ = static_cast<std::uint16_t>(v);
        }
    }
    return true;
}

}  // namespace Orvix
