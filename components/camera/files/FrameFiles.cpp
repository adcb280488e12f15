/*
 * Builds PNG and raw frame files in memory and leaves the writing to Detail::ReplaceFile.
 * SaveFrame checks the frame, picks the format and turns a false result into an exception; the
 * functions it calls take plain buffers and report through `why`. A PNG goes from DecodeFrame's
 * values to rows, then to stored deflate blocks and checksummed chunks, while a raw file is a text
 * header followed by the caller's bytes.
 */
#include "files/FrameFiles.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "OrvixCamera.h"
#include "files/SafeFiles.h"
#include "pixels/PixelConversion.h"

namespace Orvix {
namespace {

bool Refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

// The CRC-32 that ends each PNG chunk. The inversion on entry undoes the one on exit, so passing
// the CRC of one part as `crc` continues it: Crc(b, m, Crc(a, n)) is the CRC of a followed by b.
std::uint32_t Crc(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Highest byte first, as PNG and the zlib trailer want it: 0x01020304 appends 01 02 03 04.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& body) {
    // The length counts the body alone, while the CRC covers type and body, so `start` is taken
    // after the length is in. It is an index because the inserts may move the buffer.
    Put32(png, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    Put32(png, Crc(png.data() + start, png.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks: no compression library is needed, and
// a snapshot costs one pass over its bytes.
std::vector<std::uint8_t> Stored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> z{0x78, 0x01};
    z.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
    std::size_t at = 0;
    // Runs once even for empty input, because the stream needs a block marked last. 70000 bytes
    // become blocks of 65535 and 4465, each led by five bytes; the second is led by 01 71 11 8E
    // EE: last, the length low byte first, then its complement.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, which a reader checks after inflating. Reducing at each
    // step keeps both sums below 65521, so they fit the 16-bit halves; a single byte 01 gives a =
    // 2, b = 2 and 0x00020002.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    return z;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& head,
               const std::uint8_t* body, std::size_t bodySize, std::string* why) {
    // ReplaceFile reports by throwing; here its message becomes the reason. Head and body go as
    // two pieces, so a large frame is not joined to its header in memory.
    try {
        Detail::ReplaceFile(
            path,
            {std::string_view(reinterpret_cast<const char*>(head.data()), head.size()),
             std::string_view(reinterpret_cast<const char*>(body), bodySize)},
            "frame file");
    } catch (const std::exception& e) {
        return Refuse(why, e.what());
    }
    return true;
}

// The whole PNG file of a frame in memory.
bool PngBytes(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
              std::string_view pixelFormat, std::vector<std::uint8_t>& png, std::string* why) {
    DecodedFrame frame;
    if (!DecodeFrame(data, size, width, height, pixelFormat, &frame, why)) return false;
    const bool deep = frame.bits > 8;
    const std::uint32_t top = (1u << frame.bits) - 1;
    const std::size_t rowValues = std::size_t{width} * frame.channels;
    std::vector<std::uint8_t> raw;
    raw.reserve((rowValues * (deep ? 2 : 1) + 1) * height);
    // Runs on from row to row, so the values must lie packed, height times rowValues of them.
    const std::uint16_t* v = frame.values.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (std::size_t i = 0; i < rowValues; ++i, ++v) {
            // Scaled with rounding: 12-bit 2048 gives (2048 * 65535 + 2047) / 4095 = 32776. The
            // largest product, 65535 * 65535 plus half of `top`, still fits 32 bits. PNG wants the
            // high byte first.
            if (deep) {
                const auto full =
                    static_cast<std::uint16_t>((std::uint32_t{*v} * 65535u + top / 2) / top);
                raw.push_back(static_cast<std::uint8_t>(full >> 8));
                raw.push_back(static_cast<std::uint8_t>(full & 0xFF));
            } else {
                raw.push_back(static_cast<std::uint8_t>(*v));
            }
        }
    }
    // First change to the caller's vector: a frame DecodeFrame refuses leaves it as it was.
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, width);
    Put32(header, height);
    header.push_back(deep ? 16 : 8);
    header.push_back(frame.channels == 1 ? 0 : 2);  // grey or RGB
    // Deflate, the standard filter set, no interlacing.
    header.insert(header.end(), {0, 0, 0});
    Chunk(png, "IHDR", header);
    // Tells a reader how many bits were real before scaling, one byte a channel: 12, 12, 12 for
    // 12-bit RGB. PNG requires it ahead of IDAT.
    if (deep && frame.bits < 16) {
        Chunk(png, "sBIT",
              std::vector<std::uint8_t>(frame.channels, static_cast<std::uint8_t>(frame.bits)));
    }
    Chunk(png, "IDAT", Stored(raw));
    Chunk(png, "IEND", {});
    return true;
}

bool PngFile(const std::string& path, const std::uint8_t* data, std::size_t size,
             std::uint32_t width, std::uint32_t height, std::string_view pixelFormat,
             std::string* why) {
    std::vector<std::uint8_t> png;
    // Encoded whole before the path is touched, so a refused frame creates no file.
    if (!PngBytes(data, size, width, height, pixelFormat, png, why)) return false;
    return WriteFile(path, png, nullptr, 0, why);
}

bool RawFile(const std::string& path, const std::uint8_t* data, std::size_t size,
             std::uint32_t width, std::uint32_t height, std::string_view pixelFormat,
             std::string* why) {
    if (!data && size > 0) return Refuse(why, "no frame data");
    const std::string text = "ORVIX RAW FRAME\nwidth " + std::to_string(width) + "\nheight " +
                             std::to_string(height) + "\nformat " + std::string(pixelFormat) +
                             "\nbytes " + std::to_string(size) + "\n\n";
    return WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()), data, size, why);
}

// What a frame too large to be held twice costs: a refusal, like any other failure.
template <typename Save>
bool Saved(const std::string& path, std::string* why, Save save) {
    try {
        return save();
    } catch (const std::bad_alloc&) {
        return Refuse(why, "cannot write " + path + ": out of memory");
    } catch (const std::length_error&) {
        return Refuse(why, "cannot write " + path + ": the frame is too large");
    }
}

}  // namespace

bool EncodeFramePng(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                    std::uint32_t height, std::string_view pixelFormat,
                    std::vector<std::uint8_t>& png, std::string* why) {
    return Saved("a PNG file", why,
                 [&] { return PngBytes(data, size, width, height, pixelFormat, png, why); });
}

bool SaveFramePng(const std::string& path, const std::uint8_t* data, std::size_t size,
                  std::uint32_t width, std::uint32_t height, std::string_view pixelFormat,
                  std::string* why) {
    return Saved(path, why,
                 [&] { return PngFile(path, data, size, width, height, pixelFormat, why); });
}

bool SaveFrameRaw(const std::string& path, const std::uint8_t* data, std::size_t size,
                  std::uint32_t width, std::uint32_t height, std::string_view pixelFormat,
                  std::string* why) {
    return Saved(path, why,
                 [&] { return RawFile(path, data, size, width, height, pixelFormat, why); });
}

void SaveFrame(const Frame& frame, const std::string& path, FrameFileFormat format) {
    // Told apart from a failed write by its type: invalid_argument here, runtime_error below.
    if (!frame) {
        throw std::invalid_argument("cannot write " + path + ": the frame is empty");
    }
    std::string why;
    const bool saved = format == FrameFileFormat::Png
                           ? SaveFramePng(path, frame.Data(), frame.Size(), frame.Width(),
                                          frame.Height(), frame.PixelFormat(), &why)
                           : SaveFrameRaw(path, frame.Data(), frame.Size(), frame.Width(),
                                          frame.Height(), frame.PixelFormat(), &why);
    if (!saved) {
        // The reasons of the file code name the path; those of the pixel code do not.
        throw std::runtime_error(
            why.find(path) == std::string::npos ? "cannot write " + path + ": " + why : why);
    }
}

}  // namespace Orvix
