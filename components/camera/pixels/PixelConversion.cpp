/*
 * Turns raw camera frames of a named pixel format into 32-bit pixels, and also reads single
 * pixels, counts histograms and decodes frames at their own depth. The entry points that take
 * frame data first go through Checked, which finds the format's table entry and makes sure the
 * buffer holds the whole frame; the loops behind it rely on that and check no bounds. A conversion
 * then takes one of three ways: whole rows at 1:1, row routines for evenly spaced samples, or
 * per-pixel loops driven by tables of sampled rows and columns. The ways must give identical
 * pixels, so a change to rounding or edge handling in one has to be made in the others too.
 */
#include "pixels/PixelConversion.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#endif

#include "pixels/PixelConversionDetail.h"

namespace Orvix {
namespace {

// Says how the bytes are laid out and so which loop reads them. A new kind needs a case in
// NeededBytes, RawAt, Run and ConvertRow, and a look at the tests on single kinds in Checked,
// RunRows and DecodeFrame.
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
    // Compared exactly, including case.
    std::string_view name;
    Kind kind;
    unsigned bits = 8;
    // Bayer: where red is in the 2x2 tile. Rgb: byte offsets of R, G, B and the stride. Yuv422:
    // the offsets of Y0, U and V in a four-byte pair.
    unsigned a = 0, b = 0, c = 0, d = 0;
};

// In the Bayer rows the two numbers after the depth are red's column and row: BayerGR8 has 1, 0,
// so red is the second pixel of the first row. For YUV422_8_UYVY, 1, 0, 2 puts Y0 at byte 1, U at
// 0 and V at 2; Y1 is two bytes after Y0.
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

// The pointer is into the constant table, so it stays valid and nobody frees it; null for an
// unknown name.
const Format* Find(std::string_view name) {
    for (const Format& format : kFormats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

// The bytes a frame of `pixels` pixels needs.
std::uint64_t NeededBytes(const Format& format, std::uint64_t pixels) {
    // Rows are taken to follow each other without padding, and in the packed formats even without
    // starting at a byte.
    switch (format.kind) {
        case Kind::Mono8:
        case Kind::Bayer8:
            return pixels;
        case Kind::MonoUnpacked:
        case Kind::BayerUnpacked:
        case Kind::Yuv422:
            return pixels * 2;
        case Kind::MonoPacked:
            // Rounded up to whole bytes: five 10-bit pixels are 50 bits and need 7 bytes.
            return (pixels * format.bits + 7) / 8;
        case Kind::Mono12Packed:
            // An odd last pixel takes two bytes of its group of three: three pixels need 5 bytes.
            return (pixels * 3 + 1) / 2;
        case Kind::Rgb:
            return pixels * format.d;
    }
    return 0;
}

// Scaling of a `Bits`-deep value to 8 bits, rounded: the largest value gives 255.
template <unsigned Bits>
const std::uint8_t* ScaleTable() {
    // Built on first use and kept for the life of the program; the language makes that first use
    // thread-safe. The table has an entry for every value of the depth, so an index masked to the
    // depth cannot leave it.
    static const std::vector<std::uint8_t> table = [] {
        constexpr std::uint32_t top = (1u << Bits) - 1;
        std::vector<std::uint8_t> t(std::size_t{1} << Bits);
        for (std::uint32_t v = 0; v <= top; ++v) {
            // Adding half the divisor rounds to the nearest: for 10 bits, 512 gives (130560 + 511)
            // / 1023 = 128. At 16 bits the largest sum is 16744192, well inside 32 bits.
            t[v] = static_cast<std::uint8_t>((v * 255u + top / 2) / top);
        }
        return t;
    }();
    return table.data();
}

const std::uint8_t* ScaleTableFor(unsigned bits) {
    // Leads from a depth known at run time to a table whose depth is a template argument. The
    // default serves the 8-bit formats.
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
    // Alpha is fixed at opaque. In a little-endian machine's memory the bytes are B, G, R, A. Each
    // channel must already be within 0..255, or it would spill into its neighbour.
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}
// The product copies the value into three bytes: 0x80 becomes 0xFF808080. It has to be at most
// 255.
constexpr std::uint32_t Gray(std::uint32_t v) { return 0xFF000000u | (v * 0x010101u); }

// The source index nearest to the centre of each of `target` samples over `source` pixels from
// `first`, in reverse order when `reversed`.
std::vector<std::uint32_t> Samples(std::uint32_t first, std::uint32_t source, std::uint32_t target,
                                   bool reversed) {
    // (2t + 1) * source / (2 * target) stepped by its quotient and remainder: a division a
    // sample cost a whole frame at 1:1 about a fifth of its time.
    std::vector<std::uint32_t> at(target);
    // A target of 0 would divide by zero here; Convert refuses it beforehand.
    const std::uint64_t denominator = std::uint64_t{2} * target;
    const std::uint64_t stride = std::uint64_t{2} * source;
    const std::uint64_t wholeStep = stride / denominator, partStep = stride % denominator;
    // Starts at half a sample's width, the centre of the first one. For 7 source pixels and 2
    // targets the denominator is 4: the start is 1 and 3/4, the step 3 and 2/4, so the indices are
    // 1 and then 5, the second through the carry below.
    std::uint64_t whole = source / denominator, part = source % denominator;
    for (std::uint32_t t = 0; t < target; ++t) {
        // The values are the same either way; a reversed table only fills from its end, which is
        // all that mirroring and flipping take.
        at[reversed ? target - 1 - t : t] = first + static_cast<std::uint32_t>(whole);
        whole += wholeStep;
        part += partStep;
        if (part >= denominator) {
            ++whole;
            part -= denominator;
        }
    }
    return at;
}

// What a per-pixel loop needs for one conversion. It owns the sample tables but neither the frame
// nor the target.
struct Job {
    const std::uint8_t* data;
    // The first two are the size of the whole frame and set the distance between rows, even when
    // only a part of it is sampled.
    std::uint32_t width, height, targetWidth, targetHeight;
    std::uint32_t* out;
    // Frame column for each target column and frame row for each target row, already offset by the
    // source rectangle and reversed where asked. The loops below accept them in any order.
    std::vector<std::uint32_t> xs, ys;
};

void Mono8(const Job& job) {
    // A local bound: the stores could alias the job's fields otherwise.
    const std::uint32_t targetWidth = job.targetWidth;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        // Widened before the product, so that the offset into a large frame does not wrap at 32
        // bits.
        const std::uint8_t* row = job.data + std::size_t{job.ys[ty]} * job.width;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        const std::uint32_t* xs = job.xs.data();
        for (std::uint32_t tx = 0; tx < targetWidth; ++tx) out[tx] = Gray(row[xs[tx]]);
    }
}

void MonoUnpacked(const Job& job, unsigned bits) {
    const std::uint32_t targetWidth = job.targetWidth;
    const std::uint8_t* scale = ScaleTableFor(bits);
    // Drops bits set above the depth, which would otherwise index past the end of the table.
    const std::uint32_t mask = (1u << bits) - 1;
    std::vector<std::size_t> cols(job.targetWidth);
    // Byte offsets are worked out once for all rows rather than for each pixel.
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) cols[tx] = std::size_t{job.xs[tx]} * 2;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        const std::uint8_t* row = job.data + std::size_t{job.ys[ty]} * job.width * 2;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
            const std::uint8_t* p = row + cols[tx];
            // Putting the value together from bytes works at any address and on a host of either
            // byte order.
            out[tx] = Gray(scale[(p[0] | (std::uint32_t{p[1]} << 8)) & mask]);
        }
    }
}

// Pixel n starts at bit n * bits of a little-endian stream; for 10 and 12 bits it lies within
// the two bytes from its first.
void MonoPacked(const Job& job, unsigned bits) {
    const std::uint32_t targetWidth = job.targetWidth;
    const std::uint8_t* scale = ScaleTableFor(bits);
    const std::uint32_t mask = (1u << bits) - 1;
    std::vector<std::uint64_t> cols(job.targetWidth);
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx)
        cols[tx] = std::uint64_t{job.xs[tx]} * bits;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        // Counted in bits from the start of the frame, as a row can begin inside a byte: with 10
        // bits and a width of 3, row 1 starts at bit 30, which is byte 3 and a shift of 6.
        const std::uint64_t rowBit = std::uint64_t{job.ys[ty]} * job.width * bits;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
            const std::uint64_t bit = rowBit + cols[tx];
            const std::uint8_t* p = job.data + (bit >> 3);
            // Reading the second byte stays inside the checked size, because a pixel of more than
            // 8 bits always reaches into it.
            const std::uint32_t word = p[0] | (std::uint32_t{p[1]} << 8);
            out[tx] = Gray(scale[(word >> (bit & 7)) & mask]);
        }
    }
}

// Pixel pairs in three bytes: byte 0 holds the even pixel's bits 11..4, byte 2 the odd one's;
// byte 1's low nibble is the even pixel's bits 3..0, its high nibble the odd one's.
void Mono12Packed(const Job& job) {
    const std::uint32_t targetWidth = job.targetWidth;
    const std::uint8_t* scale = ScaleTable<12>();
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        // Counted over the whole frame: with an odd width a pair spans the end of one row and the
        // start of the next.
        const std::uint64_t rowStart = std::uint64_t{job.ys[ty]} * job.width;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
            const std::uint64_t n = rowStart + job.xs[tx];
            // Picks both the byte with the high bits and the nibble. Bytes AB CD EF hold 0xABD for
            // the even pixel and 0xEFC for the odd one.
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
    // The target index is kept because the columns are sorted into two lists by parity and no
    // longer stand in target order.
    std::uint32_t tx, left, at, right;
};

struct Read8 {
    std::uint32_t operator()(const std::uint8_t* row, std::uint32_t x) const { return row[x]; }
};
struct Read16 {
    // Drops bits above the depth before averaging, so that the averages stay inside the scale
    // table.
    std::uint32_t mask;
    std::uint32_t operator()(const std::uint8_t* row, std::uint32_t x) const {
        const std::uint8_t* p = row + std::size_t{x} * 2;
        return (p[0] | (std::uint32_t{p[1]} << 8)) & mask;
    }
};

// Green needs two cases: on a red row its left and right neighbours are red and those above and
// below blue; on a blue row it is the other way round.
enum class Site { Red, GreenOnRedRow, GreenOnBlueRow, Blue };

template <Site S, typename Read>
void BayerRun(const std::vector<BayerColumn>& cols, const std::uint8_t* up, const std::uint8_t* mid,
              const std::uint8_t* down, Read read, const std::uint8_t* scale, std::uint32_t* out) {
    // All columns of one call have the same site, so the choice of formula is made at compile time
    // and the loop has no branch for it. A call fills only its own columns; Bayer makes two for
    // each row.
    for (const BayerColumn& col : cols) {
        const std::uint32_t c = read(mid, col.at);
        std::uint32_t r = 0, g = 0, b = 0;
        if constexpr (S == Site::Red || S == Site::Blue) {
            // On a red or blue site the four direct neighbours are green and the four diagonal
            // ones are of the opposite colour. Adding 2 before the shift rounds to the nearest.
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
            // Two neighbours of the same colour, rounded up at a half: 10 and 13 give 12.
            const std::uint32_t across = (read(mid, col.left) + read(mid, col.right) + 1) >> 1;
            const std::uint32_t upDown = (read(up, col.at) + read(down, col.at) + 1) >> 1;
            g = c;
            r = S == Site::GreenOnRedRow ? across : upDown;
            b = S == Site::GreenOnRedRow ? upDown : across;
        }
        // Scaled after averaging, at the frame's own depth; scaling the neighbours first would
        // round twice and give other pixels than the row routines.
        out[col.tx] = Bgra(scale[r], scale[g], scale[b]);
    }
}

template <typename Read>
void Bayer(const Job& job, const Format& format, Read read, std::size_t rowBytes) {
    // Needs a frame of at least 2x2, which Checked ensures: the mirrored neighbour of column 0 is
    // column 1.
    const std::uint8_t* scale = ScaleTableFor(format.bits);
    const std::uint32_t redX = format.a, redY = format.b;
    // Columns split by whether they share red's column parity.
    std::vector<BayerColumn> cols[2];
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
        const std::uint32_t x = job.xs[tx];
        // The mirrored neighbour has the same parity as the missing one and therefore the same
        // colour. Repeating the edge pixel itself would mix colours.
        const std::uint32_t left = x == 0 ? 1 : x - 1;
        const std::uint32_t right = x + 1 < job.width ? x + 1 : x - 1;
        // List 0 holds the columns that contain red sites, list 1 the others; the exclusive or
        // compares the parity of x with that of red's column.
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
        // On a row with red sites, red's columns are red and the others green; on the other rows
        // red's columns are green and the others blue.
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
    const std::uint32_t targetWidth = job.targetWidth;
    // Three or four bytes. A fourth byte is skipped over, and the target's alpha is opaque
    // whatever the frame holds there.
    const std::size_t stride = format.d;
    std::vector<std::size_t> cols(job.targetWidth);
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) cols[tx] = job.xs[tx] * stride;
    const std::size_t r = format.a, g = format.b, b = format.c;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        const std::uint8_t* row = job.data + std::size_t{job.ys[ty]} * job.width * stride;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
            const std::uint8_t* p = row + cols[tx];
            out[tx] = Bgra(p[r], p[g], p[b]);
        }
    }
}

// BT.601 full range in 16-bit fixed point.
constexpr std::int32_t kRv = 91881;   // 1.402
constexpr std::int32_t kGu = 22554;   // 0.344136
constexpr std::int32_t kGv = 46802;   // 0.714136
constexpr std::int32_t kBu = 116130;  // 1.772

// Works on sums that may lie below 0 or above 255, before they are packed into a pixel.
constexpr std::uint32_t Clamp8(std::int32_t v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0, 255));
}

// Each chroma value's share of R, G and B, and a clamp to 0..255 over every sum they can give.
struct YuvTables {
    // Red and blue hold finished whole numbers. The two green shares stay in 16-bit fixed point,
    // since they are added first and rounded once.
    std::array<std::int32_t, 256> red, blue, greenU, greenV;
    std::array<std::uint8_t, 1024> clamp;  // index: value + kClampOffset
};
// The table covers -384 to 639. Blue reaches furthest, from -227 to 480, so no luma and chroma
// bytes can index outside it.
constexpr std::int32_t kClampOffset = 384;

const YuvTables& Yuv() {
    static const YuvTables tables = [] {
        YuvTables t{};
        for (std::int32_t c = 0; c < 256; ++c) {
            const auto i = static_cast<std::size_t>(c);
            // Chroma is centred on 128, which gives 0 here. The right shift rounds down, so adding
            // half of 65536 first rounds to the nearest.
            t.red[i] = (kRv * (c - 128) + 32768) >> 16;
            t.blue[i] = (kBu * (c - 128) + 32768) >> 16;
            t.greenU[i] = kGu * (c - 128);
            // Only this half carries the rounding term, so that the sum of both has it once.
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
    const std::uint32_t targetWidth = job.targetWidth;
    struct Column {
        std::uint32_t y, u, v;
    };
    std::vector<Column> cols(job.targetWidth);
    for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
        const std::uint32_t x = job.xs[tx];
        // Two pixels share four bytes. For x = 5 in YUV422_8 the pair starts at byte 8, with its
        // luma at 10, U at 9 and V at 11.
        const std::uint32_t pair = (x & ~1u) * 2;
        cols[tx] = {pair + format.a + (x & 1) * 2, pair + format.b, pair + format.c};
    }
    const YuvTables& t = Yuv();
    // Moved to the entry for 0, so that negative sums are valid indices.
    const std::uint8_t* clamp = t.clamp.data() + kClampOffset;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        const std::uint8_t* row = job.data + std::size_t{job.ys[ty]} * job.width * 2;
        std::uint32_t* out = job.out + std::size_t{ty} * job.targetWidth;
        for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
            const Column& col = cols[tx];
            const std::int32_t y = row[col.y];
            const std::uint8_t u = row[col.u], v = row[col.v];
            const std::uint32_t r = clamp[y + t.red[v]];
            // The green shares are taken off the luma, while red and blue are added to it.
            const std::uint32_t g = clamp[y - ((t.greenU[u] + t.greenV[v]) >> 16)];
            const std::uint32_t b = clamp[y + t.blue[u]];
            out[tx] = Bgra(r, g, b);
        }
    }
}

bool Refuse(std::string* why, std::string reason) {
    // The caller may pass null when it does not want the reason. The result is always false, which
    // lets callers refuse in one return statement.
    if (why) *why = std::move(reason);
    return false;
}

// The format, when the frame is one it can read; otherwise null and the reason.
const Format* Checked(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                      std::uint32_t height, std::string_view pixelFormat, std::string* why) {
    const Format* format = Find(pixelFormat);
    // The comma runs Refuse for its message and then returns null.
    if (!format) return Refuse(why, "not supported: " + std::string(pixelFormat)), nullptr;
    if (width == 0 || height == 0) return Refuse(why, "the frame has no pixels"), nullptr;
    if (!data) return Refuse(why, "no frame data"), nullptr;
    const std::uint64_t needed = NeededBytes(*format, std::uint64_t{width} * height);
    // A longer buffer is accepted and its tail ignored; a shorter one would be read past its end
    // by the loops.
    if (size < needed) {
        Refuse(why, std::string(pixelFormat) + " at " + std::to_string(width) + "x" +
                        std::to_string(height) + " needs " + std::to_string(needed) +
                        " bytes, the frame has " + std::to_string(size));
        return nullptr;
    }
    const bool bayer = format->kind == Kind::Bayer8 || format->kind == Kind::BayerUnpacked;
    // Mirroring at an edge takes row or column 1, which a frame one pixel wide or high does not
    // have.
    if (bayer && (width < 2 || height < 2)) {
        return Refuse(why, "a Bayer frame needs at least 2x2 pixels"), nullptr;
    }
    // With an odd width a chroma pair would be split between two rows, whereas the loops place
    // pairs from the start of each row.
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
    // The exclusive or is even when x has the same parity as red's column.
    const bool redColumn = ((x ^ format.a) & 1) == 0;
    const bool redRow = ((y ^ format.b) & 1) == 0;
    // Both or neither mean red or blue, exactly one means green. For BayerGR8, (1, 0) is red, (0,
    // 0) green and (0, 1) blue.
    if (redRow == redColumn) return redRow ? 0 : 2;
    return 1;
}

// The raw values of one pixel, as PixelValue gives them; returns their count.
unsigned RawAt(const Format& format, const std::uint8_t* data, std::uint32_t width, std::uint32_t x,
               std::uint32_t y, std::uint32_t* values) {
    // The pixel's number in the whole frame, which fits all layouts since rows have no padding.
    // The caller has checked x and y, and `values` must have room for three.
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
            // Given in the order R, G, B whatever the order in memory; a fourth byte is left out.
            values[0] = p[format.a];
            values[1] = p[format.b];
            values[2] = p[format.c];
            return 3;
        }
        case Kind::Yuv422: {
            // Clearing the lowest bit finds the pair. Using the frame's pixel number for this is
            // right because the width is even.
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
    // Reads the raw frame again at the job's samples, since the converted pixels no longer tell:
    // scaling to 8 bits also turns values just below the top into 255. A Bayer pixel is judged by
    // its own site alone, not by the neighbours averaged in.
    const std::uint32_t top = (1u << format.bits) - 1;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        for (std::uint32_t tx = 0; tx < job.targetWidth; ++tx) {
            std::uint32_t v[3];
            const unsigned count = RawAt(format, job.data, job.width, job.xs[tx], job.ys[ty], v);
            // Only luma counts for YUV, as a chroma byte at 0 or 255 is a strong colour and not a
            // clipped one.
            const unsigned used = format.kind == Kind::Yuv422 ? 1 : count;
            // `under` starts true and is cleared by the first channel above 0; `over` needs just
            // one channel. A colour pixel with one channel at the top and the rest at 0 is
            // therefore red.
            bool over = false, under = true;
            for (unsigned c = 0; c < used; ++c) {
                over = over || v[c] == top;
                under = under && v[c] == 0;
            }
            if (over) {
                out[std::size_t{ty} * job.targetWidth + tx] = Bgra(255, 0, 0);
            } else if (under) {
                out[std::size_t{ty} * job.targetWidth + tx] = Bgra(0, 0, 255);
            }
        }
    }
}

// The per-pixel way, for any order and spacing of samples: mirrored, enlarged or turned targets,
// and steps the row routines leave to it.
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
            // The last argument is the length of a row in bytes: one a pixel here, two for the
            // unpacked kinds.
            Bayer(job, format, Read8{}, job.width);
            break;
        case Kind::BayerUnpacked:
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

// Row routines: whole target rows whose samples are evenly spaced in the source, `x0` then every
// `step`th pixel. They compute what the per-pixel loops above look up, and give the same pixels;
// at a step of 1 they work on contiguous runs the compiler (or SSE2 on x86_64) does 16 at a time.

// (v * 255 + top / 2) / top for a `bits`-deep v, without dividing: ScaleTable's value.
constexpr std::uint32_t Scale8(std::uint32_t v, unsigned bits) {
    // Dividing by 2^bits - 1 becomes two shifts and an addition. For 10 bits and v = 512, x is
    // 131071, and (131071 + 127 + 1) >> 10 is 128, as in the table.
    const std::uint32_t x = v * 255u + (((1u << bits) - 1) >> 1);
    return (x + (x >> bits) + 1) >> bits;
}

struct Strided {
    // The first column counts from the start of the frame's row, not from the source rectangle.
    std::uint32_t x0, step;
};

#if defined(__SSE2__)
// Sixteen gray values to sixteen BGRA pixels.
inline void StoreGray16(__m128i g, std::uint32_t* out) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Interleaving the register with itself doubles every value, and doing so again with 16-bit
    // units gives four copies; the OR then makes the fourth one opaque alpha.
    const __m128i lo = _mm_unpacklo_epi8(g, g), hi = _mm_unpackhi_epi8(g, g);
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_or_si128(_mm_unpacklo_epi16(lo, lo), alpha));
    _mm_storeu_si128(o + 1, _mm_or_si128(_mm_unpackhi_epi16(lo, lo), alpha));
    _mm_storeu_si128(o + 2, _mm_or_si128(_mm_unpacklo_epi16(hi, hi), alpha));
    _mm_storeu_si128(o + 3, _mm_or_si128(_mm_unpackhi_epi16(hi, hi), alpha));
}

// Sixteen pixels from their channels.
inline void StoreBgr16(__m128i b, __m128i g, __m128i r, std::uint32_t* out) {
    const __m128i ff = _mm_set1_epi8(-1);
    // First B with G and R with 0xFF as bytes, then both results as 16-bit units, which leaves B,
    // G, R, 0xFF in memory for each pixel.
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i raLo = _mm_unpacklo_epi8(r, ff), raHi = _mm_unpackhi_epi8(r, ff);
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLo, raLo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, raLo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, raHi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, raHi));
}

inline __m128i Load(const std::uint8_t* p) {
    // Works at any address, but all 16 bytes must lie inside the frame; the loops' bounds see to
    // that.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

#if defined(__SSE2__)
// Sixteen gray values a step, each eight pixels one byte shuffle of the sixteen and a 32-byte
// store: fewer instructions than SSE2's unpacks, which held it below OpenCV and libyuv.
__attribute__((target("avx2"))) std::size_t Mono8Avx2(const std::uint8_t* p, std::size_t count,
                                                      std::uint32_t* out) {
    // A -1 makes the shuffle write 0, leaving the place for alpha.
    const __m256i low = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1, 4, 4,
                                         4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
    // The -1 entries become 7 here and copy a pixel into the alpha byte; that does no harm, since
    // the OR with 0xFF covers it.
    const __m256i high = _mm256_add_epi8(low, _mm256_set1_epi8(8));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t t = 0;
    for (; t + 16 <= count; t += 16) {
        // The shuffle cannot reach across the two 128-bit halves, so each half gets a copy of all
        // sixteen values.
        const __m256i g = _mm256_broadcastsi128_si256(Load(p + t));
        auto* o = reinterpret_cast<__m256i*>(out + t);
        _mm256_storeu_si256(o, _mm256_or_si256(_mm256_shuffle_epi8(g, low), alpha));
        _mm256_storeu_si256(o + 1, _mm256_or_si256(_mm256_shuffle_epi8(g, high), alpha));
    }
    // A multiple of 16, at most `count`; the caller converts what is left.
    return t;
}

bool HasAvx2() {
    // Asked once. Mono8Avx2 is compiled for AVX2 whatever the rest of the build targets, so
    // calling it on a processor without AVX2 would stop the program on an illegal instruction.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// `count` contiguous gray values.
void Mono8Run(const std::uint8_t* p, std::size_t count, std::uint32_t* out) {
    std::size_t t = 0;
#if defined(__SSE2__)
    if (HasAvx2()) t = Mono8Avx2(p, count, out);
    // After the AVX2 routine fewer than 16 values are left and this loop does nothing; without
    // AVX2 it does the main part.
    for (; t + 16 <= count; t += 16) StoreGray16(Load(p + t), out + t);
#endif
    // The last values singly, or all of them on builds without SSE2.
    for (; t < count; ++t) out[t] = Gray(p[t]);
}

void Mono8Row(const std::uint8_t* row, Strided s, std::uint32_t count, std::uint32_t* out) {
    std::uint32_t t = 0;
    if (s.step == 1) {
        Mono8Run(row + s.x0, count, out);
        return;
    }
#if defined(__SSE2__)
    if (s.step == 2) {
        // Every other byte; the last block stops short of the row's last sample, so no read
        // passes it.
        const std::uint8_t* p = row + s.x0;
        const __m128i low = _mm_set1_epi16(0xFF);
        // The bound is strict because a block reads 32 bytes while its last sample is byte 30.
        // With a count of 17 the block ends at byte 31 and the last sample is byte 32, so the read
        // stays inside the row; with 16 no block runs.
        for (; t + 16 < count; t += 16) {
            const __m128i a = _mm_and_si128(Load(p + std::size_t{t} * 2), low);
            const __m128i b = _mm_and_si128(Load(p + std::size_t{t} * 2 + 16), low);
            StoreGray16(_mm_packus_epi16(a, b), out + t);
        }
    }
#endif
    // Takes any step, and also what the step-2 blocks left.
    for (; t < count; ++t) out[t] = Gray(row[s.x0 + std::size_t{t} * s.step]);
}

// The 8-bit value of a 16-bit container's low `bits`, in 16-bit lanes: (mulhi(v, m) + add) >>
// shift equals Scale8 for every value of that depth.
struct LaneScale {
    // For 10 bits and v = 512, the high half of 512 * 32672 is 255, and (255 + 1) >> 1 is 128, the
    // same as Scale8. The sums fit 16 bits for each depth.
    std::uint16_t mul, add, shift;
};
constexpr LaneScale LaneScaleFor(unsigned bits) {
    // The default is for 16 bits. The constants belong together by depth: a new depth needs its
    // own three, compared with Scale8 over all its values.
    switch (bits) {
        case 10:
            return {0x7FA0, 1, 1};
        case 12:
            return {0x1FE2, 1, 1};
        case 14:
            return {0x3FC1, 8, 4};
        default:
            return {0xFF01, 128, 8};
    }
}

#if defined(__SSE2__)
inline __m128i Scale16To8(__m128i v, __m128i mask, LaneScale k) {
    // The mask comes first, as stray bits above the depth would change the product. The
    // multiplication must be the unsigned one, since a 16-bit pixel can have its top bit set.
    v = _mm_mulhi_epu16(_mm_and_si128(v, mask), _mm_set1_epi16(static_cast<short>(k.mul)));
    return _mm_srl_epi16(_mm_add_epi16(v, _mm_set1_epi16(static_cast<short>(k.add))),
                         _mm_cvtsi32_si128(k.shift));
}
#endif

inline std::uint32_t Le16At(const std::uint8_t* row, std::size_t x) {
    // `x` counts pixels, not bytes.
    return row[x * 2] | (std::uint32_t{row[x * 2 + 1]} << 8);
}

void MonoUnpackedRow(const std::uint8_t* row, Strided s, std::uint32_t count, unsigned bits,
                     std::uint32_t* out) {
    const std::uint32_t mask = (1u << bits) - 1;
    std::uint32_t t = 0;
    if (s.step == 1) {
        const std::uint8_t* p = row + std::size_t{s.x0} * 2;
#if defined(__SSE2__)
        const LaneScale k = LaneScaleFor(bits);
        const __m128i m = _mm_set1_epi16(static_cast<short>(mask));
        for (; t + 16 <= count; t += 16) {
            // Two registers of eight scaled values, each at most 255, so packing them to bytes
            // changes none.
            const __m128i lo = Scale16To8(Load(p + std::size_t{t} * 2), m, k);
            const __m128i hi = Scale16To8(Load(p + std::size_t{t} * 2 + 16), m, k);
            StoreGray16(_mm_packus_epi16(lo, hi), out + t);
        }
#endif
        // Scale8 in place of the table gives the same value and leaves a loop without lookups.
        for (; t < count; ++t) out[t] = Gray(Scale8(Le16At(p, t) & mask, bits));
        return;
    }
#if defined(__SSE2__)
    if (s.step == 2) {
        // The low half of every 32-bit lane, scaled first; stops short like Mono8Row.
        const std::uint8_t* p = row + std::size_t{s.x0} * 2;
        const LaneScale k = LaneScaleFor(bits);
        const __m128i m = _mm_set1_epi16(static_cast<short>(mask));
        const __m128i low = _mm_set1_epi32(0xFFFF);
        // Takes 16 pixels from byte `at` and returns every other one, eight 16-bit values. They
        // are at most 255 after scaling, so the signed pack keeps them.
        const auto four = [&](std::size_t at) {
            const __m128i a = _mm_and_si128(Scale16To8(Load(p + at), m, k), low);
            const __m128i b = _mm_and_si128(Scale16To8(Load(p + at + 16), m, k), low);
            return _mm_packs_epi32(a, b);
        };
        for (; t + 16 < count; t += 16) {
            // A step of two pixels at two bytes each makes four bytes a sample.
            const std::size_t at = std::size_t{t} * 4;
            StoreGray16(_mm_packus_epi16(four(at), four(at + 32)), out + t);
        }
    }
#endif
    for (; t < count; ++t) {
        out[t] = Gray(Scale8(Le16At(row, s.x0 + std::size_t{t} * s.step) & mask, bits));
    }
}

// At a step of 1 from a byte boundary: whole groups (two 12-bit pixels in three bytes, four
// 10-bit ones in five), the rest bit by bit. Returns the pixels done.
std::uint32_t MonoPackedGroups(const std::uint8_t* p, std::uint32_t count, unsigned bits,
                               std::uint32_t* out) {
    const std::uint8_t* scale = ScaleTableFor(bits);
    // Depths other than 10 and 12 would leave this at 0, and the caller would then do the whole
    // row singly.
    std::uint32_t t = 0;
    if (bits == 12) {
        for (; t + 2 <= count; t += 2, p += 3) {
            // The first pixel has its low eight bits in byte 0, the second its high eight in byte
            // 2. Bytes BC 3A 12 give 0xABC and 0x123.
            out[t] = Gray(scale[p[0] | ((p[1] & 0xFu) << 8)]);
            out[t + 1] = Gray(scale[(p[1] >> 4) | (std::uint32_t{p[2]} << 4)]);
        }
    } else if (bits == 10) {
        for (; t + 4 <= count; t += 4, p += 5) {
            // From pixel to pixel the split moves by two bits: 8 + 2, 6 + 4, 4 + 6 and 2 + 8 bits
            // from two adjoining bytes.
            out[t] = Gray(scale[p[0] | ((p[1] & 0x3u) << 8)]);
            out[t + 1] = Gray(scale[(p[1] >> 2) | ((p[2] & 0xFu) << 6)]);
            out[t + 2] = Gray(scale[(p[2] >> 4) | ((p[3] & 0x3Fu) << 4)]);
            out[t + 3] = Gray(scale[(p[3] >> 6) | (std::uint32_t{p[4]} << 2)]);
        }
    }
    return t;
}

// Packed monos: pixel n of the frame starts at bit n * bits; the bit positions step evenly.
void MonoPackedRow(const std::uint8_t* data, std::uint64_t rowPixel, Strided s, std::uint32_t count,
                   unsigned bits, std::uint32_t* out) {
    const std::uint32_t mask = (1u << bits) - 1;
    const std::uint8_t* scale = ScaleTableFor(bits);
    // In 64 bits and from the start of the frame, as a row need not begin at a byte.
    std::uint64_t bit = (rowPixel + s.x0) * bits;
    std::uint32_t t = 0;
    // The groups only fit from a byte boundary. With 10 bits pixel 4 starts one, at bit 40, but
    // pixel 2 at bit 20 does not; such a row is done pixel by pixel.
    if (s.step == 1 && bit % 8 == 0) {
        t = MonoPackedGroups(data + bit / 8, count, bits, out);
        // Moves past the pixels the groups have done, so the loop below goes on at the next one.
        bit += std::uint64_t{t} * bits;
    }
    const std::uint64_t stride = std::uint64_t{s.step} * bits;
    for (; t < count; ++t, bit += stride) {
        const std::uint8_t* p = data + (bit >> 3);
        const std::uint32_t word = p[0] | (std::uint32_t{p[1]} << 8);
        out[t] = Gray(scale[(word >> (bit & 7)) & mask]);
    }
}

void Mono12PackedRow(const std::uint8_t* data, std::uint64_t rowPixel, Strided s,
                     std::uint32_t count, std::uint32_t* out) {
    const std::uint8_t* scale = ScaleTable<12>();
    std::uint64_t n = rowPixel + s.x0;
    std::uint32_t t = 0;
    // Only an even pixel number starts a group of three bytes. With an odd width every second row
    // begins in the middle of one and takes the loop below throughout.
    if (s.step == 1 && n % 2 == 0) {
        const std::uint8_t* p = data + (n >> 1) * 3;
        for (; t + 2 <= count; t += 2, p += 3) {
            // Unlike the \"p\" format, the outer bytes hold the high eight bits here and the
            // middle byte both low nibbles.
            out[t] = Gray(scale[(std::uint32_t{p[0]} << 4) | (p[1] & 0xFu)]);
            out[t + 1] = Gray(scale[(std::uint32_t{p[2]} << 4) | (p[1] >> 4)]);
        }
        // The loop below continues from this pixel; without it the row's start would be converted
        // again.
        n += t;
    }
    for (; t < count; ++t, n += s.step) {
        const std::size_t odd = n & 1;
        const std::uint8_t* p = data + (n >> 1) * 3;
        const std::uint32_t value =
            (std::uint32_t{p[odd * 2]} << 4) | ((std::uint32_t{p[1]} >> (odd * 4u)) & 0xFu);
        out[t] = Gray(scale[value]);
    }
}

// One Bayer pixel at x of the middle row, its neighbours mirrored at the frame's edges like
// BayerRun's. `redRow`: the row holds red; `redColumn`: x is in a column that does.
template <typename Read, typename Scale>
inline std::uint32_t BayerPixel(const Read& read, const Scale& scale, const std::uint8_t* up,
                                const std::uint8_t* mid, const std::uint8_t* down, std::uint32_t x,
                                std::uint32_t width, bool redRow, bool redColumn) {
    // The frame must be at least two pixels wide, or the mirrored column would lie outside it.
    const std::uint32_t left = x == 0 ? 1 : x - 1;
    const std::uint32_t right = x + 1 < width ? x + 1 : x - 1;
    const std::uint32_t c = read(mid, x);
    std::uint32_t r = 0, g = 0, b = 0;
    // True on a red site and on a blue one, where both are false; the remaining sites are green.
    if (redRow == redColumn) {
        const std::uint32_t cross =
            (read(mid, left) + read(mid, right) + read(up, x) + read(down, x) + 2) >> 2;
        const std::uint32_t diagonal =
            (read(up, left) + read(up, right) + read(down, left) + read(down, right) + 2) >> 2;
        g = cross;
        r = redRow ? c : diagonal;
        b = redRow ? diagonal : c;
    } else {
        const std::uint32_t across = (read(mid, left) + read(mid, right) + 1) >> 1;
        const std::uint32_t upDown = (read(up, x) + read(down, x) + 1) >> 1;
        g = c;
        r = redRow ? across : upDown;
        b = redRow ? upDown : across;
    }
    // `scale` gets values at the frame's depth after averaging, the same order as in BayerRun.
    return Bgra(scale(r), scale(g), scale(b));
}

struct Same8 {
    // 8-bit values need no scaling; it stands where To8 does for deeper frames.
    std::uint32_t operator()(std::uint32_t v) const { return v; }
};
struct To8 {
    // Also read by BayerRow to choose the constants for the vector loop.
    unsigned bits;
    std::uint32_t operator()(std::uint32_t v) const { return Scale8(v, bits); }
};

#if defined(__SSE2__)
// (a + b + c + d + 2) >> 2 from two rounded averages, less the one they can round up too many.
inline __m128i Average4(__m128i a, __m128i b, __m128i c, __m128i d, __m128i ab, __m128i cd) {
    const __m128i one = _mm_set1_epi8(1);
    // The averages each round up at a half, which can add up to one too many. For 0, 1, 0, 0 they
    // are 1 and 0 and their average 1, but (1 + 2) >> 2 is 0. The excess arises when a pair had an
    // odd sum and the two averages differ in their lowest bit. `ab` and `cd` must be the rounded
    // averages of exactly these pairs.
    const __m128i odd =
        _mm_and_si128(_mm_and_si128(_mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)),
                                    _mm_xor_si128(ab, cd)),
                      one);
    return _mm_sub_epi8(_mm_avg_epu8(ab, cd), odd);
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    // Each lane of `mask` must be all ones, which takes `a`, or all zeros, which takes `b`; no
    // branch is needed per pixel.
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Pixels [x, x + 16) of an 8-bit Bayer row, 1 <= x and x + 16 < width.
inline void Bayer8x16(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down,
                      std::uint32_t x, bool redRow, __m128i redColumns, std::uint32_t* out) {
    // Three overlapping loads give every pixel its left and right neighbour in the same lane. The
    // rightmost byte read is column x + 16, hence the limit on x.
    const __m128i mL = Load(mid + x - 1), c = Load(mid + x), mR = Load(mid + x + 1);
    const __m128i uL = Load(up + x - 1), u = Load(up + x), uR = Load(up + x + 1);
    const __m128i dL = Load(down + x - 1), d = Load(down + x), dR = Load(down + x + 1);
    const __m128i across = _mm_avg_epu8(mL, mR), upDown = _mm_avg_epu8(u, d);
    const __m128i cross = Average4(mL, mR, u, d, across, upDown);
    const __m128i diagonal = Average4(uL, uR, dL, dR, _mm_avg_epu8(uL, uR), _mm_avg_epu8(dL, dR));
    // All four averages are worked out for every lane, and the masks then pick by column. The
    // arguments are in the order B, G, R: on a red row a red column takes diagonal, cross and its
    // own value, the columns between them upDown, their own value and across.
    if (redRow) {
        StoreBgr16(Select(redColumns, diagonal, upDown), Select(redColumns, cross, c),
                   Select(redColumns, c, across), out);
    } else {
        StoreBgr16(Select(redColumns, across, c), Select(redColumns, c, cross),
                   Select(redColumns, upDown, diagonal), out);
    }
}

// The same for 10- to 16-bit sites in 16-bit lanes, eight pixels a half, scaled to 8 bits.
inline __m128i Average4x16(__m128i a, __m128i b, __m128i c, __m128i d, __m128i ab, __m128i cd) {
    const __m128i one = _mm_set1_epi16(1);
    // The same correction as in Average4, with 16-bit lanes.
    const __m128i odd =
        _mm_and_si128(_mm_and_si128(_mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)),
                                    _mm_xor_si128(ab, cd)),
                      one);
    return _mm_sub_epi16(_mm_avg_epu16(ab, cd), odd);
}

struct Bgr16 {
    __m128i b, g, r;
};

inline Bgr16 Bayer16x8(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down,
                       std::uint32_t x, bool redRow, __m128i redColumns, __m128i mask,
                       LaneScale k) {
    // Masks as it loads, like Read16, so that stray high bits do not enter the averages.
    const auto at = [&](const std::uint8_t* row, std::uint32_t i) {
        return _mm_and_si128(Load(row + std::size_t{i} * 2), mask);
    };
    const __m128i mL = at(mid, x - 1), c = at(mid, x), mR = at(mid, x + 1);
    const __m128i uL = at(up, x - 1), u = at(up, x), uR = at(up, x + 1);
    const __m128i dL = at(down, x - 1), d = at(down, x), dR = at(down, x + 1);
    const __m128i across = _mm_avg_epu16(mL, mR), upDown = _mm_avg_epu16(u, d);
    const __m128i cross = Average4x16(mL, mR, u, d, across, upDown);
    const __m128i diagonal =
        Average4x16(uL, uR, dL, dR, _mm_avg_epu16(uL, uR), _mm_avg_epu16(dL, dR));
    // The values were masked on loading and averages do not exceed the depth, so the scaling needs
    // no further mask.
    const __m128i all = _mm_set1_epi16(-1);
    Bgr16 out;
    if (redRow) {
        out = {Select(redColumns, diagonal, upDown), Select(redColumns, cross, c),
               Select(redColumns, c, across)};
    } else {
        out = {Select(redColumns, across, c), Select(redColumns, c, cross),
               Select(redColumns, upDown, diagonal)};
    }
    return {Scale16To8(out.b, all, k), Scale16To8(out.g, all, k), Scale16To8(out.r, all, k)};
}

// Pixels [x, x + 16) of a 16-bit Bayer row, 1 <= x and x + 16 < width.
inline void Bayer16x16(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down,
                       std::uint32_t x, bool redRow, __m128i redColumns, __m128i mask, LaneScale k,
                       std::uint32_t* out) {
    const Bgr16 lo = Bayer16x8(up, mid, down, x, redRow, redColumns, mask, k);
    // Eight columns further on the parity is the same, so one column mask serves both halves.
    const Bgr16 hi = Bayer16x8(up, mid, down, x + 8, redRow, redColumns, mask, k);
    StoreBgr16(_mm_packus_epi16(lo.b, hi.b), _mm_packus_epi16(lo.g, hi.g),
               _mm_packus_epi16(lo.r, hi.r), out);
}
#endif

template <typename Read, typename Scale>
void BayerRow(const Read& read, const Scale& scale, const std::uint8_t* up, const std::uint8_t* mid,
              const std::uint8_t* down, std::uint32_t width, bool redRow, std::uint32_t redX,
              Strided s, std::uint32_t count, std::uint32_t* out) {
    std::uint32_t t = 0;
    const auto one = [&](std::uint32_t x) {
        return BayerPixel(read, scale, up, mid, down, x, width, redRow, ((x ^ redX) & 1) == 0);
    };
    // With gaps between the samples their neighbours are not next to each other in the target's
    // lanes, so each pixel is worked out alone.
    if (s.step != 1) {
        for (std::uint32_t x = s.x0; t < count; ++t, x += s.step) out[t] = one(x);
        return;
    }
    // The first column mirrors its left neighbour; the interior needs none.
    if (s.x0 == 0 && count > 0) out[t++] = one(0);
#if defined(__SSE2__)
    // Whether the first lane of the blocks is a red column. It counts from x0 + t, because a pixel
    // already done for the left edge shifts the parity; blocks of 16 keep it.
    const bool evenRed = ((s.x0 + t) ^ redX) % 2 == 0;
    if constexpr (std::is_same_v<Read, Read8>) {
        // Selects the even bytes of the register for a red first lane, otherwise the odd ones.
        const __m128i redColumns = evenRed ? _mm_set1_epi16(0x00FF) : _mm_set1_epi16(-256);
        // Two limits: the target needs 16 more pixels, and the block's last pixel needs a right
        // neighbour inside the frame.
        for (; t + 16 <= count && s.x0 + t + 16 < width; t += 16) {
            Bayer8x16(up, mid, down, s.x0 + t, redRow, redColumns, out + t);
        }
    } else {
        // The same choice in 16-bit lanes: the low or the high half of each 32-bit unit.
        const __m128i redColumns = evenRed ? _mm_set1_epi32(0xFFFF) : _mm_set1_epi32(-65536);
        const __m128i mask = _mm_set1_epi16(static_cast<short>(read.mask));
        const LaneScale k = LaneScaleFor(scale.bits);
        for (; t + 16 <= count && s.x0 + t + 16 < width; t += 16) {
            Bayer16x16(up, mid, down, s.x0 + t, redRow, redColumns, mask, k, out + t);
        }
    }
#endif
    // Interior pixels two at a time (one of each column parity), then what is left.
    std::uint32_t x = s.x0 + t;
    // Stops while column x + 2, the right neighbour of the second pixel, is still inside the
    // frame.
    for (; t + 2 <= count && x + 2 < width; t += 2, x += 2) {
        out[t] = BayerPixel(read, scale, up, mid, down, x, width, redRow, ((x ^ redX) & 1) == 0);
        out[t + 1] =
            BayerPixel(read, scale, up, mid, down, x + 1, width, redRow, ((x ^ redX) & 1) != 0);
    }
    // Also takes the frame's last column, whose right neighbour is mirrored.
    for (; t < count; ++t, ++x) out[t] = one(x);
}

#if defined(__SSE2__)
// Three bytes a pixel to four with SSSE3's byte shuffle, sixteen pixels at a time; `reversed`:
// the bytes are R, G, B (the target's order backwards). Returns the pixels done.
__attribute__((target("ssse3"))) std::uint32_t Rgb24Ssse3(const std::uint8_t* p,
                                                          std::uint32_t count, bool reversed,
                                                          std::uint32_t* out) {
    // Lists the source byte for each target byte; -1 writes 0 where alpha goes.
    const __m128i order = reversed
                              ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                              : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::uint32_t t = 0;
    for (; t + 16 <= count; t += 16, p += 48) {
        // Sixteen pixels fill exactly three registers, but some lie across a boundary. The shifts
        // below bring bytes 12, 24 and 36 to the front, so that every shuffle starts at a whole
        // pixel.
        const __m128i a = Load(p), b = Load(p + 16), c = Load(p + 32);
        auto* o = reinterpret_cast<__m128i*>(out + t);
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(a, order), alpha));
        _mm_storeu_si128(o + 1,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), order), alpha));
        _mm_storeu_si128(o + 2,
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), order), alpha));
        _mm_storeu_si128(o + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), order), alpha));
    }
    return t;
}

bool HasSsse3() {
    // Asked once; the shuffle routine may only be called where this is true.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void RgbRow(const std::uint8_t* row, Strided s, std::uint32_t count, const Format& format,
            std::uint32_t* out) {
    const std::size_t stride = format.d;
    const std::uint8_t* p = row + std::size_t{s.x0} * stride;
#if defined(__SSE2__)
    if (s.step == 1 && stride == 3 && HasSsse3()) {
        // Source, target and count are moved past the finished pixels, so the plain loops below do
        // the rest, fewer than 16.
        const std::uint32_t done = Rgb24Ssse3(p, count, format.a == 0, out);
        p += std::size_t{done} * 3;
        out += done;
        count -= done;
    }
#endif
#if defined(__SSE2__)
    if (s.step == 1 && stride == 4) {
        // ORed over the fourth byte, so the frame's own alpha is not carried over.
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i green = _mm_set1_epi32(0x0000FF00), blue = _mm_set1_epi32(0xFF);
        std::uint32_t t = 0;
        for (; t + 4 <= count; t += 4, p += 16) {
            __m128i v = Load(p);
            if (format.a == 0) {
                // R and B trade places.
                v = _mm_or_si128(_mm_and_si128(v, green),
                                 _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), blue),
                                              _mm_slli_epi32(_mm_and_si128(v, blue), 16)));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + t), _mm_or_si128(v, alpha));
        }
        // As above, at most three pixels remain for the loops below.
        out += t;
        count -= t;
    }
#endif
    if (s.step == 1) {
        // One loop per layout, so each has constant offsets the compiler can vectorise.
        if (stride == 3 && format.a == 0) {
            for (std::uint32_t t = 0; t < count; ++t, p += 3) out[t] = Bgra(p[0], p[1], p[2]);
        } else if (stride == 3) {
            for (std::uint32_t t = 0; t < count; ++t, p += 3) out[t] = Bgra(p[2], p[1], p[0]);
        } else if (format.a == 0) {
            for (std::uint32_t t = 0; t < count; ++t, p += 4) out[t] = Bgra(p[0], p[1], p[2]);
        } else {
            for (std::uint32_t t = 0; t < count; ++t, p += 4) out[t] = Bgra(p[2], p[1], p[0]);
        }
        return;
    }
    // Reached for steps above 1, where the offsets from the table serve all four layouts.
    const std::size_t jump = stride * s.step;
    for (std::uint32_t t = 0; t < count; ++t, p += jump) {
        out[t] = Bgra(p[format.a], p[format.b], p[format.c]);
    }
}

// BT.601 full range from the pair's chroma, as the tables give it: the same fixed point.
struct Chroma {
    // What is added to luma for red and blue and taken from it for green, already rounded.
    std::int32_t red, green, blue;
};
inline Chroma ChromaOf(std::int32_t u, std::int32_t v) {
    // Both green products are added before the one rounding, as the sum of greenU and greenV is;
    // rounding them apart could differ by one from the per-pixel loop.
    return {(kRv * (v - 128) + 32768) >> 16, (kGu * (u - 128) + kGv * (v - 128) + 32768) >> 16,
            (kBu * (u - 128) + 32768) >> 16};
}
inline std::uint32_t YuvPixel(std::int32_t y, const Chroma& c) {
    return Bgra(Clamp8(y + c.red), Clamp8(y - c.green), Clamp8(y + c.blue));
}

#if defined(__SSE2__)
// Four pairs (eight pixels): `y` the eight lumas and `uv` U, V, U, V... in 16-bit lanes, to
// their R, G and B before clamping. The 32-bit products go through madd, each constant split to
// fit a signed 16-bit factor.
struct Rgb16 {
    __m128i r, g, b;
};
inline Rgb16 Yuv8(__m128i y, __m128i uv) {
    const __m128i half = _mm_set1_epi32(32768);
    // Centres chroma on 0, which leaves -128 to 127 and fits the signed multiplication.
    uv = _mm_sub_epi16(uv, _mm_set1_epi16(128));
    // U is the low half of each 32-bit lane; moving it up and back down extends its sign. V is the
    // high half and needs only the shift down.
    const __m128i du = _mm_srai_epi32(_mm_slli_epi32(uv, 16), 16);
    const __m128i dv = _mm_srai_epi32(uv, 16);
    // 91881 = 65536 + 26345; 116130 = 131072 - 14942; 46802 = 32768 + 14034.
    const __m128i red = _mm_add_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(uv, _mm_set1_epi32(26345 << 16)), half), 16),
        dv);
    // The part of the constant that is a multiple of 65536 is added after the shift as whole
    // chroma, twice U here and once V for red, and this is exact. For red with V = 228, (2634500 +
    // 32768) >> 16 is 40, plus 100 makes 140, as with the full constant.
    const __m128i blue = _mm_add_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(uv, _mm_set1_epi32(0xFFFF & -14942)), half),
                       16),
        _mm_add_epi32(du, du));
    // One multiplication gives both green products with V's constant cut down; V shifted left by
    // 15 adds the missing 32768 times V before rounding.
    const __m128i green = _mm_srai_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(uv, _mm_set1_epi32((14034 << 16) | kGu)),
                                    _mm_slli_epi32(dv, 15)),
                      half),
        16);
    // Per pair to per pixel, added to luma.
    const __m128i rg = _mm_packs_epi32(red, green), bb = _mm_packs_epi32(blue, blue);
    // Interleaving a result with itself doubles every entry, so both pixels of a pair get the same
    // chroma. The sums fit signed 16 bits and are left unclamped.
    return {_mm_add_epi16(y, _mm_unpacklo_epi16(rg, rg)),
            _mm_sub_epi16(y, _mm_unpackhi_epi16(rg, rg)),
            _mm_add_epi16(y, _mm_unpacklo_epi16(bb, bb))};
}

// Sixteen pixels from 32 bytes; the saturating pack clamps.
inline void Yuv16(const std::uint8_t* p, bool yuyv, std::uint32_t* out) {
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i v0 = Load(p), v1 = Load(p + 16);
    // Splits every two bytes into the low and the high one: in YUYV order luma is low and chroma
    // high, in UYVY the reverse.
    const __m128i l0 = _mm_and_si128(v0, low), h0 = _mm_srli_epi16(v0, 8);
    const __m128i l1 = _mm_and_si128(v1, low), h1 = _mm_srli_epi16(v1, 8);
    const Rgb16 a = yuyv ? Yuv8(l0, h0) : Yuv8(h0, l0);
    const Rgb16 b = yuyv ? Yuv8(l1, h1) : Yuv8(h1, l1);
    StoreBgr16(_mm_packus_epi16(a.b, b.b), _mm_packus_epi16(a.g, b.g), _mm_packus_epi16(a.r, b.r),
               out);
}
#endif

void Yuv422Row(const std::uint8_t* row, Strided s, std::uint32_t count, const Format& format,
               std::uint32_t* out) {
    std::uint32_t t = 0;
    // Converts one pixel on its own, working out the chroma of its pair; it serves odd ends and
    // steps above 1.
    const auto one = [&](std::uint32_t x) {
        const std::uint8_t* pair = row + std::size_t{x & ~1u} * 2;
        return YuvPixel(pair[format.a + (x & 1) * 2], ChromaOf(pair[format.b], pair[format.c]));
    };
    if (s.step == 1) {
        // An odd start is the second half of a pair. Doing it alone puts the pointer below at the
        // beginning of a pair: from column 3, pixel 3 goes first and the pairs run from 4.
        if (s.x0 % 2 != 0 && count > 0) out[t++] = one(s.x0);
        const std::uint8_t* p = row + std::size_t{s.x0 + t} * 2;
#if defined(__SSE2__)
        const bool yuyv = format.a == 0;
        if (yuyv) {
            for (; t + 16 <= count; t += 16, p += 32) Yuv16(p, true, out + t);
        } else {
            for (; t + 16 <= count; t += 16, p += 32) Yuv16(p, false, out + t);
        }
#endif
        // Both pixels of the pair share one chroma calculation.
        for (; t + 2 <= count; t += 2, p += 4) {
            const Chroma c = ChromaOf(p[format.b], p[format.c]);
            out[t] = YuvPixel(p[format.a], c);
            out[t + 1] = YuvPixel(p[format.a + 2], c);
        }
        // One pixel can be left, the first half of a pair whose second half is outside the
        // samples.
        if (t < count) out[t] = one(s.x0 + t);
        return;
    }
    for (std::uint32_t x = s.x0; t < count; ++t, x += s.step) out[t] = one(x);
}

// The step of evenly spaced samples (at least 1), or 0 when they are not.
std::uint32_t EvenStep(const std::vector<std::uint32_t>& xs) {
    // A single column has no spacing and counts as a run of step 1.
    if (xs.size() < 2) return 1;
    // Equal columns come from enlarging, falling ones from mirroring; the row routines take
    // neither.
    if (xs[1] <= xs[0]) return 0;
    const std::uint32_t step = xs[1] - xs[0];
    for (std::size_t i = 2; i < xs.size(); ++i) {
        // Reducing by a ratio that is not whole gives uneven gaps: 1, 4, 6 returns 0, while 0, 2,
        // 4 returns 2.
        if (xs[i] - xs[i - 1] != step) return 0;
    }
    return step;
}

// Target row `out` from frame row y, `count` samples from s.x0 every s.step.
inline __attribute__((always_inline)) void ConvertRow(const std::uint8_t* data, std::uint32_t width,
                                                      std::uint32_t height, const Format& format,
                                                      std::uint32_t y, Strided s,
                                                      std::uint32_t count, std::uint32_t* out) {
    // The number of the row's first pixel. The packed kinds get the frame's start and this number
    // instead of a row pointer, since their rows can begin inside a byte.
    const std::size_t pixel = std::size_t{y} * width;
    switch (format.kind) {
        case Kind::Mono8:
            Mono8Row(data + pixel, s, count, out);
            break;
        case Kind::MonoUnpacked:
            MonoUnpackedRow(data + pixel * 2, s, count, format.bits, out);
            break;
        case Kind::MonoPacked:
            MonoPackedRow(data, pixel, s, count, format.bits, out);
            break;
        case Kind::Mono12Packed:
            Mono12PackedRow(data, pixel, s, count, out);
            break;
        case Kind::Bayer8:
        case Kind::BayerUnpacked: {
            const std::size_t rowBytes = format.kind == Kind::Bayer8 ? width : width * 2;
            // Rows are mirrored at the top and bottom as columns are at the sides, which keeps
            // each neighbour's colour.
            const std::uint32_t above = y == 0 ? 1 : y - 1;
            const std::uint32_t below = y + 1 < height ? y + 1 : y - 1;
            const std::uint8_t* up = data + std::size_t{above} * rowBytes;
            const std::uint8_t* mid = data + std::size_t{y} * rowBytes;
            const std::uint8_t* down = data + std::size_t{below} * rowBytes;
            const bool redRow = ((y ^ format.b) & 1) == 0;
            if (format.kind == Kind::Bayer8) {
                // Reader and scale go together: 8-bit samples need no scaling, while deeper ones
                // are masked to their depth and scaled from it after averaging.
                BayerRow(Read8{}, Same8{}, up, mid, down, width, redRow, format.a, s, count, out);
            } else {
                BayerRow(Read16{(1u << format.bits) - 1}, To8{format.bits}, up, mid, down, width,
                         redRow, format.a, s, count, out);
            }
            break;
        }
        case Kind::Rgb:
            RgbRow(data + pixel * format.d, s, count, format, out);
            break;
        case Kind::Yuv422:
            Yuv422Row(data + pixel * 2, s, count, format, out);
            break;
    }
}

// Bayer at other scales: the part of each sampled source row that the target spans,
// demosaiced 16 pixels at a time by the step-1 routine into a scratch row, then sampled. The same
// values as the per-pixel loop, which works out nine neighbours for each target pixel alone;
// quicker while there are no more than kDenseSpan source pixels a target pixel. Columns must
// not be reversed.
constexpr std::uint32_t kDenseSpan = 4;

bool RunBayerSampled(const Job& job, const Format& format) {
    const std::uint32_t first = job.xs.front(), last = job.xs.back();
    // Falling columns are refused, as are samples too far apart, where most of the demosaiced row
    // would go unused. For 100 target pixels the span may be 400 source pixels at most.
    if (last < first || last - first >= std::uint64_t{kDenseSpan} * job.targetWidth) return false;
    const std::uint32_t span = last - first + 1;
    // Holds one converted source row and is reused for each target row.
    std::vector<std::uint32_t> row(span);
    const std::uint32_t* xs = job.xs.data();
    const std::uint32_t targetWidth = job.targetWidth;
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        // Converts with a step of 1 from the first sampled column, the case the vector loop is
        // made for; columns at the frame's edge are still mirrored as usual.
        ConvertRow(job.data, job.width, job.height, format, job.ys[ty], {first, 1}, span,
                   row.data());
        std::uint32_t* out = job.out + std::size_t{ty} * targetWidth;
        const std::uint32_t* from = row.data();
        // The scratch row starts at column `first`, hence the subtraction. A column sampled more
        // than once, as when enlarging, is simply copied again.
        for (std::uint32_t tx = 0; tx < targetWidth; ++tx) out[tx] = from[xs[tx] - first];
    }
    return true;
}

// The job through the row routines; false (nothing written) when the per-pixel loop is to do it.
bool RunRows(const Job& job, const Format& format) {
    const std::uint32_t step = EvenStep(job.xs);
    // Tried before uneven steps are turned away, because it does not need the samples evenly
    // spaced.
    if (step != 1 && format.kind == Kind::Bayer8 && RunBayerSampled(job, format)) return true;
    if (step == 0) return false;
    // Above a step of 1 the per-pixel loop's column tables are as quick for most formats.
    if (step > 1 && format.kind != Kind::Mono8 && format.kind != Kind::Rgb &&
        !(step == 2 && format.kind == Kind::MonoUnpacked)) {
        // Mono8 and RGB go on at any even step, unpacked mono at 2 only.
        return false;
    }
    const Strided s{job.xs[0], step};
    for (std::uint32_t ty = 0; ty < job.targetHeight; ++ty) {
        ConvertRow(job.data, job.width, job.height, format, job.ys[ty], s, job.targetWidth,
                   job.out + std::size_t{ty} * job.targetWidth);
    }
    return true;
}

// A source rectangle at 1:1, neither turned nor marked: no sample tables. Mono8 rows that span
// the frame lie end to end in both buffers and go as one run, as its routine has no edges.
void RunOneToOne(const std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                 const Format& format, const SourceRect& source, std::uint32_t* out) {
    // The whole block is one run only if the rectangle is as wide as the frame, otherwise pixels
    // outside it would lie between the rows. The starting column is then 0.
    if (format.kind == Kind::Mono8 && source.width == width) {
        Mono8Run(data + std::size_t{source.y} * width, std::size_t{width} * source.height, out);
        return;
    }
    for (std::uint32_t ty = 0; ty < source.height; ++ty) {
        // Rows are read with the whole frame's width and height, so that Bayer pixels at the
        // rectangle's border use their real neighbours and mirror only at the frame's edge.
        ConvertRow(data, width, height, format, source.y + ty, {source.x, 1}, source.width,
                   out + std::size_t{ty} * source.width);
    }
}

}  // namespace

// Answers for the name alone; a frame of such a format can still be refused for its size or its
// buffer.
bool CanConvertToBgra(std::string_view pixelFormat) { return Find(pixelFormat) != nullptr; }

// The target is written through the job the kernels get.
// NOLINTBEGIN(readability-non-const-parameter)
bool ConvertToBgra(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                   std::uint32_t height, std::string_view pixelFormat, std::uint32_t targetWidth,
                   std::uint32_t targetHeight, std::uint32_t* bgra, std::string* why) {
    // The whole frame as the source and no flags, so a target of the frame's size takes the 1:1
    // way.
    return ConvertRegionToBgra(data, size, width, height, pixelFormat, {0, 0, width, height},
                               targetWidth, targetHeight, 0, bgra, why);
}

namespace {

bool Convert(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
             std::string_view pixelFormat, const SourceRect& source, std::uint32_t targetWidth,
             std::uint32_t targetHeight, std::uint32_t flags, std::uint32_t* bgra, std::string* why,
             bool rows) {
    // Everything is checked before the first pixel is written, so a refused call leaves the target
    // as it was.
    const Format* format = Checked(data, size, width, height, pixelFormat, why);
    if (!format) return false;
    if (targetWidth == 0 || targetHeight == 0) return Refuse(why, "the target has no pixels");
    if (!bgra) return Refuse(why, "no target buffer");
    // Compares with what is left after x, since a sum could wrap: x = 10 with a width of
    // 4294967295 would add up to 9 and look valid. The tests of x and y before it keep the
    // subtraction from wrapping.
    if (source.width == 0 || source.height == 0 || source.x >= width || source.y >= height ||
        source.width > width - source.x || source.height > height - source.y) {
        return Refuse(why, "the source rectangle is empty or outside the frame");
    }
    // Needs no flags at all: mirroring, flipping, turning and marking use the sample tables or the
    // scratch image, which this way does not have.
    if (rows && flags == 0 && targetWidth == source.width && targetHeight == source.height) {
        RunOneToOne(data, width, height, *format, source, bgra);
        return true;
    }
    // A quarter turn converts at the turned size, then turns.
    const bool turn = (flags & ConvertRotate90) != 0;
    // The sizes change places for a turn: a target 480 wide and 640 high is first converted as 640
    // by 480.
    const std::uint32_t w = turn ? targetHeight : targetWidth;
    const std::uint32_t h = turn ? targetWidth : targetHeight;
    std::vector<std::uint32_t> unturned;
    // Turning needs the finished image as its source, so it gets a buffer of its own; otherwise
    // the loops write straight to the target.
    if (turn) unturned.resize(std::size_t{w} * h);
    std::uint32_t* out = turn ? unturned.data() : bgra;
    // Mirroring and flipping act through the sample tables and so come before the turn.
    const Job job{data,
                  width,
                  height,
                  w,
                  h,
                  out,
                  Samples(source.x, source.width, w, (flags & ConvertMirror) != 0),
                  Samples(source.y, source.height, h, (flags & ConvertFlip) != 0)};
    // Mirrored or turned targets keep the per-pixel loop; the rest go row by row when the
    // columns they sample are evenly spaced.
    const bool plain = (flags & (ConvertMirror | ConvertFlip | ConvertRotate90)) == 0;
    // RunRows returns false before writing anything, so the per-pixel loops can take over the same
    // job.
    if (!(rows && plain && RunRows(job, *format))) Run(job, *format);
    // Has to come before the turn: it places its marks by the job's rows and columns, which are
    // those of the unturned image.
    if ((flags & ConvertMarkClipped) != 0) MarkClipped(*format, job, out);
    if (turn) {
        // Clockwise: the unturned image's bottom row becomes the left column.
        for (std::uint32_t ty = 0; ty < targetHeight; ++ty) {
            std::uint32_t* row = bgra + std::size_t{ty} * targetWidth;
            for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
                // `h` is the target's width. Column 0 takes unturned row h - 1, so the target's
                // top left pixel is the bottom left one of the unturned image.
                row[tx] = unturned[std::size_t{h - 1 - tx} * w + ty];
            }
        }
    }
    return true;
}

}  // namespace

// Allows the row routines; Convert picks them where the samples suit.
bool ConvertRegionToBgra(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                         std::uint32_t height, std::string_view pixelFormat,
                         const SourceRect& source, std::uint32_t targetWidth,
                         std::uint32_t targetHeight, std::uint32_t flags, std::uint32_t* bgra,
                         std::string* why) {
    // NOLINTEND(readability-non-const-parameter)
    return Convert(data, size, width, height, pixelFormat, source, targetWidth, targetHeight, flags,
                   bgra, why, true);
}

namespace Detail {

// NOLINTNEXTLINE(readability-non-const-parameter)
bool ConvertRegionToBgraPerPixel(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                                 std::uint32_t height, std::string_view pixelFormat,
                                 const SourceRect& source, std::uint32_t targetWidth,
                                 std::uint32_t targetHeight, std::uint32_t flags,
                                 std::uint32_t* bgra, std::string* why) {
    // Runs the same checks and gives the same pixels, but by the per-pixel loops alone, so that
    // the row routines can be compared with it.
    return Convert(data, size, width, height, pixelFormat, source, targetWidth, targetHeight, flags,
                   bgra, why, false);
}

}  // namespace Detail

bool ReadPixel(const std::uint8_t* data, std::size_t size, std::uint32_t width,
               std::uint32_t height, std::string_view pixelFormat, std::uint32_t x, std::uint32_t y,
               PixelValue* value, std::string* why) {
    const Format* format = Checked(data, size, width, height, pixelFormat, why);
    if (!format) return false;
    if (!value) return Refuse(why, "no result");
    if (x >= width || y >= height) return Refuse(why, "the pixel is outside the frame");
    *value = PixelValue{};
    // The depth of the raw values, which are given unscaled: a 12-bit pixel reads 0 to 4095.
    value->bits = format->bits;
    value->count = RawAt(*format, data, width, x, y, value->values);
    const char* names = "L";
    if (IsBayer(*format)) {
        // Points at the one letter for the pixel's site; a Bayer pixel has a single raw value and
        // nothing is averaged in from its neighbours.
        names = &"RGB"[BayerSite(*format, x, y)];
        value->channels[0] = names[0];
        return true;
    }
    if (format->kind == Kind::Rgb) names = "RGB";
    if (format->kind == Kind::Yuv422) names = "YUV";
    // As many letters as RawAt gave values: one for mono, three for RGB and YUV.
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
    // YUV is not counted as colour here: only its luma goes into a single channel named L.
    const bool colour = IsBayer(*format) || format->kind == Kind::Rgb;
    h.count = colour ? 3 : 1;
    std::copy_n(colour ? "RGB" : "L", h.count, h.channels);
    const std::uint32_t top = (1u << format->bits) - 1;
    // Brings any depth to 256 bins by dropping low bits: with 12 bits the shift is 4 and 4095
    // falls into bin 255.
    const unsigned shift = format->bits - 8;
    const auto add = [&](unsigned channel, std::uint32_t v) {
        ++h.bins[channel][v >> shift];
        // Clipping is counted on the exact raw value, so that 4094 shares bin 255 with 4095 but
        // does not count as over.
        h.under[channel] += v == 0 ? 1 : 0;
        h.over[channel] += v == top ? 1 : 0;
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t v[3];
            const unsigned count = RawAt(*format, data, width, x, y, v);
            if (IsBayer(*format)) {
                // Each Bayer pixel counts once, in the channel of its own site, so green receives
                // about twice as many as red or blue.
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
    // Values of one pixel lie side by side, rows without padding. Anything from an earlier decode
    // is replaced.
    d.values.assign(std::size_t{width} * height * d.channels, 0);
    std::uint16_t* out = d.values.data();
    if (format->kind == Kind::Yuv422) {
        std::vector<std::uint32_t> bgra(std::size_t{width} * height);
        // Goes through the 8-bit conversion at 1:1, so the result is R, G, B and not the stored Y,
        // U, V.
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
                // Raw values unscaled; RawAt gives one for mono and three for RGB, matching the
                // channel count set above, so the pointer ends exactly at the buffer's end.
                for (unsigned c = 0; c < count; ++c) *out++ = static_cast<std::uint16_t>(v[c]);
            }
        }
        return true;
    }
    // Bilinear like the display's demosaic, at the frame's own depth, edges mirrored.
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        // Room for three as RawAt asks, though a Bayer site fills only the first.
        std::uint32_t v[3];
        RawAt(*format, data, width, x, y, v);
        return v[0];
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        // The same mirroring as in the conversion; Checked has made sure that row and column 1
        // exist.
        const std::uint32_t up = y == 0 ? 1 : y - 1;
        const std::uint32_t down = y + 1 < height ? y + 1 : y - 1;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t left = x == 0 ? 1 : x - 1;
            const std::uint32_t right = x + 1 < width ? x + 1 : x - 1;
            const std::uint32_t c = at(x, y);
            const unsigned site = BayerSite(*format, x, y);
            std::uint32_t rgb[3];
            // Sites 0 and 2 are red and blue, which are also their places in the result, so 2 -
            // site is the opposite colour: a red site takes blue from its diagonal neighbours.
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
                // On a red row the left and right neighbours of a green site are red; otherwise
                // they are blue.
                const bool redRow = ((y ^ format->b) & 1) == 0;
                rgb[0] = redRow ? across : upDown;
                rgb[1] = c;
                rgb[2] = redRow ? upDown : across;
            }
            // Left at the frame's depth; only the conversions to BGRA scale to 8 bits.
            for (const std::uint32_t v : rgb) *out++ = static_cast<std::uint16_t>(v);
        }
    }
    return true;
}

}  // namespace Orvix
