// A recording's index (OrvixRecording.h says its form): one line a frame, written and read here,
// and what a frame carries beyond Frame's own members.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvixCamera.h"
#include "OrvixRecording.h"

namespace Orvix::Detail {

inline constexpr const char* kIndexFile = "index.txt";
inline constexpr const char* kRawFile = "frames.raw";

// What the index keeps of a frame beyond Frame's own members.
struct FrameMetaData {
    // The host's steady clock in ns when the frame was complete.
    std::uint64_t hostTimestamp = 0;
    std::vector<std::pair<std::string, double>> chunks;
};

// `received` is when the recording was handed the frame, on the host's steady clock.
FrameMetaData FrameMeta(const Frame& frame, std::uint64_t received);

// The index's first lines, naming the format and the fields.
std::string IndexHead(RecordingFormat format);
std::string IndexLine(const RecordedFrame& frame);

struct RecordingIndex {
    std::string directory;
    RecordingFormat format = RecordingFormat::Raw;
    std::vector<RecordedFrame> frames;
};

// Reads the text of an index; throws std::runtime_error saying which line is not as written. A
// last line without its "\n" is left out.
RecordingIndex ParseIndex(std::string_view text, const std::string& directory);

const char* FormatWord(RecordingFormat format);

}  // namespace Orvix::Detail
