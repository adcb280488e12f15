/*
 * Turns a recording's index into text and back, and gathers what a frame adds to it. IndexHead and
 * IndexLine give the text, a head of two "#" lines and then one line a frame; ParseIndex reads it
 * again by position. A frame's line is eleven fields parted by spaces, then one name=value for
 * each chunk, so the order in IndexLine and the positions in ParseIndex must change together. The
 * writer replaces white space inside the pixel format and chunk names, because the reader splits
 * at spaces alone.
 */
#include "recording/RecordingIndex.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "core/FrameMaker.h"

namespace Orvix::Detail {

FrameMetaData FrameMeta(const Frame& frame, std::uint64_t received) {
    FrameMetaData meta;
    const FrameBuffer* buffer = FrameMaker::Buffer(frame);
    // A frame made outside the stream (none is, but for tests) has no host time of its own.
    meta.hostTimestamp =
        buffer != nullptr && buffer->hostTimestamp != 0 ? buffer->hostTimestamp : received;
    if (buffer != nullptr && buffer->chunks.names != nullptr) {
        const std::vector<std::string>& names = *buffer->chunks.names;
        for (std::size_t i = 0; i < names.size() && i < kMaxChunks; ++i) {
            // Bit i of `present` says whether chunk i came with this frame. With three names and
            // present 5 (binary 101), names 0 and 2 are kept and name 1 is left out.
            if ((buffer->chunks.present & (std::uint32_t{1} << i)) != 0) {
                meta.chunks.emplace_back(names[i], buffer->chunks.values[i]);
            }
        }
    }
    return meta;
}

// ParseIndex compares the head's fifth word with these same words, so a format added here needs
// its branch there.
const char* FormatWord(RecordingFormat format) {
    switch (format) {
        case RecordingFormat::Png:
            return "png";
        case RecordingFormat::Tiff:
            return "tiff";
        case RecordingFormat::Raw:
            break;
    }
    return "raw";
}

// The first line splits into the five words ParseIndex checks, as in "# orvix recording 1 png".
// The second is for human readers and is skipped for its "#".
std::string IndexHead(RecordingFormat format) {
    return std::string("# orvix recording 1 ") + FormatWord(format) +
           "\n# index camera frame_id timestamp host_timestamp pixel_format width height file "
           "offset size name=value...\n";
}

namespace {

// A field must hold no space and, for a chunk's name, no "=".
std::string Word(std::string_view text, bool name) {
    // Split drops empty fields, so an empty one would shift those after it by a place. The "-"
    // keeps the place and reads back as "-", not as empty.
    std::string word(text.empty() ? "-" : text);
    for (char& c : word) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || (name && c == '=')) c = '_';
    }
    return word;
}

// Runs of spaces count as one: "a  b" gives "a" and "b", the empty piece between them being
// dropped. The fields are views into `line` and must not outlive its text.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

// Succeeds only if the whole text is one number that fits the type: "12x" stops early and fails,
// as do an empty text and a value out of range.
template <typename Number>
bool Parse(std::string_view text, Number& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// The file name goes in as it stands, not through Word, so it must hold no space; one would shift
// the fields after it.
std::string IndexLine(const RecordedFrame& frame) {
    std::string line = std::to_string(frame.index) + ' ' + std::to_string(frame.camera) + ' ' +
                       std::to_string(frame.frameId) + ' ' + std::to_string(frame.timestamp) + ' ' +
                       std::to_string(frame.hostTimestamp) + ' ' + Word(frame.pixelFormat, false) +
                       ' ' + std::to_string(frame.width) + ' ' + std::to_string(frame.height) +
                       ' ' + frame.file + ' ' + std::to_string(frame.offset) + ' ' +
                       std::to_string(frame.size);
    for (const auto& [name, value] : frame.chunks) {
        char number[32];
        // 17 significant digits are enough for a double to read back as the same value. The
        // longest such text is 24 characters, well within the buffer.
        std::snprintf(number, sizeof number, "%.17g", value);
        line += ' ' + Word(name, true) + '=' + number;
    }
    line += '\n';
    return line;
}

RecordingIndex ParseIndex(std::string_view text, const std::string& directory) {
    RecordingIndex index;
    index.directory = directory;
    const auto bad = [&](std::size_t number, const std::string& what) {
        return std::runtime_error("the recording in " + directory + " has an index whose line " +
                                  std::to_string(number) + " " + what);
    };
    std::size_t at = 0;
    std::size_t number = 0;
    bool named = false;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            break;  // cut short by the end of the recording's writes
        }
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Counts every line, skipped ones included, so that the number in an error is the line's
        // place in the file.
        ++number;
        if (number == 1) {
            const std::vector<std::string_view> head = Split(line);
            if (head.size() != 5 || head[0] != "#" || head[1] != "orvix" ||
                head[2] != "recording" || head[3] != "1") {
                throw bad(number, "does not name an Orvix recording");
            }
            if (head[4] == "raw") {
                index.format = RecordingFormat::Raw;
            } else if (head[4] == "png") {
                index.format = RecordingFormat::Png;
            } else if (head[4] == "tiff") {
                index.format = RecordingFormat::Tiff;
            } else {
                throw bad(number, "names no known format");
            }
            named = true;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string_view> f = Split(line);
        RecordedFrame frame;
        // The count is tested first, as the tests after it index up to f[10]. Fields 5 and 8, the
        // pixel format and the file, are text and are taken below.
        if (f.size() < 11 || !Parse(f[0], frame.index) || !Parse(f[1], frame.camera) ||
            !Parse(f[2], frame.frameId) || !Parse(f[3], frame.timestamp) ||
            !Parse(f[4], frame.hostTimestamp) || !Parse(f[6], frame.width) ||
            !Parse(f[7], frame.height) || !Parse(f[9], frame.offset) || !Parse(f[10], frame.size)) {
            throw bad(number, "is not a frame's");
        }
        frame.pixelFormat = std::string(f[5]);
        frame.file = std::string(f[8]);
        // Recording::Read joins this name to the directory, so a "/" or ".." would lead it to a
        // file elsewhere.
        if (frame.file.find('/') != std::string::npos || frame.file == "." || frame.file == "..") {
            throw bad(number, "names a file outside the recording");
        }
        for (std::size_t i = 11; i < f.size(); ++i) {
            // The first "=" parts name from value; IndexLine replaces any "=" within a name, so it
            // cannot be part of one.
            const std::size_t equals = f[i].find('=');
            if (equals == std::string_view::npos) throw bad(number, "has a chunk without a value");
            // strtod needs a terminated string, which a view into the line is not.
            const std::string value(f[i].substr(equals + 1));
            char* parsed = nullptr;
            const double v = std::strtod(value.c_str(), &parsed);
            // For an empty value strtod stops at once on the terminator, which would look like a
            // full parse, hence the separate test.
            if (value.empty() || *parsed != '\0') throw bad(number, "has a chunk without a value");
            frame.chunks.emplace_back(std::string(f[i].substr(0, equals)), v);
        }
        index.frames.push_back(std::move(frame));
    }
    // Reached without a head when the text is empty or its only line has no "\n".
    if (!named) throw bad(1, "is missing");
    return index;
}

}  // namespace Orvix::Detail
