/*
 * Turns a camera frame into the bytes of a TIFF file, and reads TIFF and PNG files back into plain
 * pixel bytes, all in memory. Encoding goes through DecodeFrame, which unpacks the pixel format
 * into 16-bit values; these follow a header whose offsets are fixed at compile time. Both readers
 * check format and image size before they size the pixel buffer, and set width, height and format
 * name last. No state outlives a call, and a failure is a false return with its reason in `why`.
 */
#include "recording/ImageFiles.h"

#include <string>
#include <utility>

#include "pixels/PixelConversion.h"

namespace Orvix::Detail {

namespace {

// Always returns false, so a caller can set the reason and fail in one statement; a null `why`
// just drops the text.
bool Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// One directory entry is 12 bytes: tag, type, count, then a four-byte field with the value itself
// or, when that does not fit, its offset in the file. The caller chooses which: RGB's three bit
// depths need 6 bytes, so an offset is passed. A single short fills the field's first two bytes
// and is padded with zeros.
void Entry(std::vector<std::uint8_t>& out, std::uint16_t tag, std::uint16_t type,
           std::uint32_t count, std::uint32_t value) {
    Put16(out, tag);
    Put16(out, type);
    Put32(out, count);
    if (type == kShort && count == 1) {
        Put16(out, static_cast<std::uint16_t>(value));
        Put16(out, 0);
    } else {
        Put32(out, value);
    }
}

// Reads the file's integers in its own byte order.
struct Reader {
    std::string_view file;
    bool big = false;
    // Turns false at the first read past the end and stays so, which lets DecodeTiff do several
    // reads and test once.
    bool ok = true;
    std::uint32_t At(std::size_t at, int bytes) {
        // Written as a subtraction after the first test, so a huge `at` cannot wrap round to a
        // small sum.
        if (at > file.size() || file.size() - at < static_cast<std::size_t>(bytes)) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const auto byte = static_cast<std::uint8_t>(file[at + static_cast<std::size_t>(i)]);
            // For the bytes 01 02, little-endian gives 0x0201 and big-endian 0x0102. `bytes` must
            // not exceed 4, the width of the result.
            v |= std::uint32_t{byte} << (8 * (big ? bytes - 1 - i : i));
        }
        return v;
    }
};

// Does no bounds check: `s` must hold four bytes from `at`, which DecodePng ensures before each
// call.
std::uint32_t Be32(std::string_view s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// Past this a file names more pixels than any frame has; its sizes' products stay far from
// overflowing.
bool TooLarge(std::uint32_t width, std::uint32_t height) {
    return width > (1u << 20) || height > (1u << 20) ||
           std::uint64_t{width} * height > (std::uint64_t{1} << 28);
}

const char* FormatName(std::uint32_t channels, std::uint32_t bits) {
    if (channels == 1) return bits == 8 ? "Mono8" : "Mono16";
    return bits == 8 ? "RGB8" : "RGB16";
}

}  // namespace

bool EncodeTiff(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                std::uint32_t height, std::string_view pixelFormat, std::vector<std::uint8_t>& tiff,
                std::string* why) {
    DecodedFrame frame;
    if (!DecodeFrame(data, size, width, height, pixelFormat, &frame, why)) return false;
    // Anything deeper than 8 bits takes two bytes a value. The values are not scaled up here: 4095
    // is stored as 4095.
    const std::uint16_t bits = frame.bits > 8 ? 16 : 8;
    const auto channels = static_cast<std::uint16_t>(frame.channels);
    const std::size_t pixelBytes = frame.values.size() * (bits / 8);
    // TIFF offsets and byte counts are 32-bit; the 256 bytes held back leave room for the 192 that
    // come before the pixels.
    if (pixelBytes > 0xFFFFFFF0u - 256) return Refuse(why, "the frame is too large for TIFF");
    // Must equal the number of Entry calls below. The offsets after the directory are computed
    // from it, 8 + 2 + 13 * 12 + 4 = 170, so an entry added without raising it would shift all
    // later parts away from their offsets.
    constexpr std::uint16_t kEntries = 13;
    constexpr std::uint32_t kIfd = 8;
    constexpr std::uint32_t kExtra = kIfd + 2 + kEntries * 12 + 4;  // 170
    constexpr std::uint32_t kBits = kExtra;                         // three shorts for RGB
    constexpr std::uint32_t kXResolution = kExtra + 6;              // 176
    constexpr std::uint32_t kYResolution = kXResolution + 8;
    constexpr std::uint32_t kPixels = kYResolution + 8;  // 192
    tiff.clear();
    tiff.reserve(kPixels + pixelBytes);
    for (const std::uint8_t byte :
         {std::uint8_t{'I'}, std::uint8_t{'I'}, std::uint8_t{42}, std::uint8_t{0}})
        tiff.push_back(byte);
    Put32(tiff, kIfd);
    Put16(tiff, kEntries);
    // Tags in ascending order, as baseline TIFF wants them.
    Entry(tiff, 256, kLong, 1, width);
    Entry(tiff, 257, kLong, 1, height);
    Entry(tiff, 258, kShort, channels, channels == 1 ? bits : kBits);
    Entry(tiff, 259, kShort, 1, 1);                      // no compression
    Entry(tiff, 262, kShort, 1, channels == 1 ? 1 : 2);  // black is zero, or RGB
    Entry(tiff, 273, kLong, 1, kPixels);
    Entry(tiff, 277, kShort, 1, channels);
    Entry(tiff, 278, kLong, 1, height);
    Entry(tiff, 279, kLong, 1, static_cast<std::uint32_t>(pixelBytes));
    Entry(tiff, 282, kRational, 1, kXResolution);
    Entry(tiff, 283, kRational, 1, kYResolution);
    Entry(tiff, 284, kShort, 1, 1);  // chunky
    Entry(tiff, 296, kShort, 1, 1);  // no absolute unit
    Put32(tiff, 0);                  // no further image
    // Written for grey too, though its entry holds the depth inline, so that the resolutions and
    // pixels stay at their fixed offsets.
    for (int i = 0; i < 3; ++i) Put16(tiff, bits);
    for (int i = 0; i < 2; ++i) {
        Put32(tiff, 1);
        Put32(tiff, 1);
    }
    if (bits == 8) {
        for (const std::uint16_t v : frame.values) tiff.push_back(static_cast<std::uint8_t>(v));
    } else {
        for (const std::uint16_t v : frame.values) Put16(tiff, v);
    }
    return true;
}

bool DecodeTiff(std::string_view file, ImagePixels& pixels, std::string* why) {
    Reader r{file};
    if (file.substr(0, 2) == "MM") {
        r.big = true;
    } else if (file.substr(0, 2) != "II") {
        return Refuse(why, "not a TIFF file");
    }
    if (r.At(2, 2) != 42) return Refuse(why, "not a TIFF file");
    const std::uint32_t ifd = r.At(4, 4);
    const std::uint32_t entries = r.At(ifd, 2);
    if (!r.ok) return Refuse(why, "the TIFF file is cut short");
    // The starting values stand for absent tags. 99 is neither of the accepted photometric values
    // 1 and 2, so a file without that tag is refused, while an absent compression, planar or
    // samples tag counts as 1.
    std::uint32_t width = 0, height = 0, compression = 1, photometric = 99, samples = 1;
    std::uint32_t rowsPerStrip = 0xFFFFFFFFu, planar = 1;
    std::vector<std::uint32_t> bits, offsets, counts;
    // A tag's values, inline or where its offset points.
    auto values = [&](std::size_t entry) {
        const std::uint32_t type = r.At(entry + 2, 2);
        const std::uint32_t count = r.At(entry + 4, 4);
        const int size = type == kShort ? 2 : 4;
        std::vector<std::uint32_t> out;
        // Each value read takes at least two bytes, so such a count cannot be real; refusing it
        // here bounds the vector.
        if (count > file.size()) {
            r.ok = false;
            return out;
        }
        // Up to four bytes sit in the entry itself: one long or two shorts are read at entry + 8,
        // three shorts (6 bytes) where that field points.
        const std::size_t at = std::size_t{count} * static_cast<std::size_t>(size) <= 4
                                   ? entry + 8
                                   : r.At(entry + 8, 4);
        for (std::uint32_t i = 0; i < count && r.ok; ++i)
            out.push_back(r.At(at + std::size_t{i} * static_cast<std::size_t>(size), size));
        return out;
    };
    for (std::uint32_t i = 0; i < entries && r.ok; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
        const std::uint32_t tag = r.At(entry, 2);
        std::vector<std::uint32_t> v = values(entry);
        if (v.empty()) continue;
        switch (tag) {
            case 256:
                width = v[0];
                break;
            case 257:
                height = v[0];
                break;
            case 258:
                bits = v;
                break;
            case 259:
                compression = v[0];
                break;
            case 262:
                photometric = v[0];
                break;
            case 273:
                offsets = v;
                break;
            case 277:
                samples = v[0];
                break;
            case 278:
                rowsPerStrip = v[0];
                break;
            case 279:
                counts = v;
                break;
            case 284:
                planar = v[0];
                break;
            default:
                break;
        }
    }
    if (!r.ok) return Refuse(why, "the TIFF file is cut short");
    if (compression != 1) return Refuse(why, "the TIFF file is compressed");
    // TIFF's default depth is one bit, which the next test refuses.
    if (bits.empty()) bits.push_back(1);
    const std::uint32_t depth = bits[0];
    if ((depth != 8 && depth != 16) || (samples != 1 && samples != 3) ||
        (samples == 1 && photometric != 1) || (samples == 3 && photometric != 2) ||
        (samples == 3 && planar != 1)) {
        return Refuse(why, "the TIFF file is not 8- or 16-bit grey or RGB");
    }
    if (offsets.empty() || offsets.size() != counts.size() || rowsPerStrip == 0) {
        return Refuse(why, "the TIFF file has no strips");
    }
    if (TooLarge(width, height)) return Refuse(why, "the TIFF file's image is too large");
    const std::size_t total = std::size_t{width} * height * samples * (depth / 8);
    pixels.bytes.clear();
    pixels.bytes.reserve(total);
    // Strips are joined in the order listed, each with its own byte count, so rowsPerStrip is not
    // needed to place them.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] > file.size() || file.size() - offsets[i] < counts[i]) {
            return Refuse(why, "the TIFF file is cut short");
        }
        pixels.bytes.insert(pixels.bytes.end(), file.begin() + offsets[i],
                            file.begin() + offsets[i] + counts[i]);
    }
    // Strips may hold more than the image needs, and the surplus is cut off; fewer bytes are
    // refused.
    if (pixels.bytes.size() < total) return Refuse(why, "the TIFF file is cut short");
    pixels.bytes.resize(total);
    if (depth == 16 && r.big) {
        for (std::size_t i = 0; i + 1 < total; i += 2)
            std::swap(pixels.bytes[i], pixels.bytes[i + 1]);
    }
    pixels.width = width;
    pixels.height = height;
    pixels.pixelFormat = FormatName(samples, depth);
    return true;
}

bool DecodePng(std::string_view file, ImagePixels& pixels, std::string* why) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);
    if (file.substr(0, 8) != kSignature) return Refuse(why, "not a PNG file");
    std::size_t at = 8;
    std::uint32_t width = 0, height = 0, depth = 0, colour = 0;
    std::string z;
    bool ended = false;
    while (!ended) {
        // A chunk is at least 12 bytes: length, type and CRC, 4 each. `at` never passes the end,
        // because a chunk's length is checked before it is added, so the subtraction cannot wrap.
        if (file.size() - at < 12) return Refuse(why, "the PNG file is cut short");
        const std::uint32_t length = Be32(file, at);
        const std::string_view type = file.substr(at + 4, 4);
        if (file.size() - at - 12 < length) return Refuse(why, "the PNG file is cut short");
        const std::string_view body = file.substr(at + 8, length);
        if (type == "IHDR" && length == 13) {
            width = Be32(body, 0);
            height = Be32(body, 4);
            depth = static_cast<std::uint8_t>(body[8]);
            colour = static_cast<std::uint8_t>(body[9]);
            if (body[10] != 0 || body[11] != 0 || body[12] != 0)
                return Refuse(why, "the PNG file is filtered or interlaced");
        } else if (type == "IDAT") {
            // One zlib stream may be spread over several IDAT chunks, so they are joined before
            // its blocks are read.
            z.append(body);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    // Also catches a file with no IHDR, whose depth is still 0.
    if ((depth != 8 && depth != 16) || (colour != 0 && colour != 2))
        return Refuse(why, "the PNG file is not 8- or 16-bit grey or RGB");
    if (TooLarge(width, height)) return Refuse(why, "the PNG file's image is too large");
    const std::uint32_t channels = colour == 0 ? 1 : 3;
    const std::size_t row = std::size_t{width} * channels * (depth / 8);
    // The zlib stream's stored blocks, one after the other.
    std::string raw;
    std::size_t z_at = 2;
    for (bool last = false; !last;) {
        // Each stored block starts with five bytes: one with the last-block flag in bit 0 and the
        // type in bits 1 and 2, then the length and its complement, two bytes each, low byte
        // first. A length of 10 27 (hex) is 0x2710, or 10000 bytes.
        if (z.size() < z_at + 5) return Refuse(why, "the PNG file is cut short");
        const auto head = static_cast<std::uint8_t>(z[z_at]);
        last = (head & 1) != 0;
        if ((head & 6) != 0) return Refuse(why, "the PNG file is compressed");
        const std::size_t n = static_cast<std::uint8_t>(z[z_at + 1]) |
                              std::size_t{static_cast<std::uint8_t>(z[z_at + 2])} << 8;
        z_at += 5;
        if (z.size() - z_at < n) return Refuse(why, "the PNG file is cut short");
        raw.append(z, z_at, n);
        z_at += n;
    }
    // Each row has a filter byte in front: 640 by 480 in Mono8 needs exactly 641 * 480 = 307680
    // bytes.
    if (raw.size() != (row + 1) * height) return Refuse(why, "the PNG file's size is wrong");
    pixels.bytes.resize(row * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::size_t from = std::size_t{y} * (row + 1);
        if (raw[from] != 0) return Refuse(why, "the PNG file is filtered");
        // With i ^ 1, bytes 0 and 1 change places, then 2 and 3; a 16-bit row has an even length,
        // so the last pair stays inside it.
        for (std::size_t i = 0; i < row; ++i) {
            // PNG's 16-bit values are big-endian; a frame's are little-endian.
            const std::size_t to = depth == 16 ? (i ^ 1) : i;
            pixels.bytes[std::size_t{y} * row + to] = static_cast<std::uint8_t>(raw[from + 1 + i]);
        }
    }
    pixels.width = width;
    pixels.height = height;
    pixels.pixelFormat = FormatName(channels, depth);
    return true;
}

}  // namespace Orvix::Detail
