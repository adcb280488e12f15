// Recordings read back through handles, as the managed camera module's CameraPlayback calls
// them.
#include "entry/OrvixCameraEntryPlayback.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "OrvixRecording.h"
#include "entry/EntryCalls.h"
#include "entry/FrameCalls.h"
#include "entry/PlaybackTiming.h"
#include "pixels/PixelConversion.h"

namespace {

using Orvix::Detail::Entry::ConvertFrame;
using Orvix::Detail::Entry::Copy;
using Orvix::Detail::Entry::Guarded;
using Orvix::Detail::Entry::Hand;
using Orvix::Detail::Entry::ReadFramePixel;
using Orvix::Detail::Entry::Refused;

// An open recording and the frame read last: a window draws the same frame again for each zoom
// or resize, and reads its pixels under the pointer.
struct PlaybackEntry {
    explicit PlaybackEntry(Orvix::Recording opened) : recording(std::move(opened)) {}
    // Const and set once at construction; it is used without the mutex, which guards only
    // readIndex and read.
    const Orvix::Recording recording;
    std::mutex mutex;
    // Means something only while read holds a frame, so the initial 0 does not claim that frame 0
    // is cached.
    std::size_t readIndex = 0;
    Orvix::Frame read;

    // Returns the cached frame when the index matches, otherwise reads it and makes it the cached
    // one. Two threads that miss together both read the file, and the one that finishes last
    // leaves its frame in the cache. If the read throws, the cache is unchanged. The index must
    // have passed Checked.
    Orvix::Frame Read(std::size_t index) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (read && readIndex == index) {
                return read;
            }
        }
        // Read outside the lock: another call on the same recording need not wait for the file.
        Orvix::Frame frame = recording.Read(index);
        // Declared before the lock so that it is destroyed after it: the replaced frame is let go
        // once the mutex is free, not while other calls wait for it.
        Orvix::Frame old;
        const std::lock_guard<std::mutex> lock(mutex);
        old = std::move(read);
        read = frame;
        readIndex = index;
        return frame;
    }
};

using PlaybackTable = Orvix::Detail::Entry::HandleTable<PlaybackEntry>;

// The one table that the entry points below share. As a function-local static it is built on first
// use, and the language makes that initialisation thread-safe.
PlaybackTable& Playbacks() {
    static PlaybackTable playbacks;
    return playbacks;
}

// The returned shared_ptr keeps the entry alive for the rest of the call, even if another thread
// closes the handle meanwhile. It throws for an unknown handle, so call it inside Guarded.
std::shared_ptr<PlaybackEntry> Find(std::uint64_t playback) {
    std::shared_ptr<PlaybackEntry> found = Playbacks().Find(playback);
    if (found == nullptr) {
        throw Refused("unknown playback");
    }
    return found;
}

// Within the recording's frames, or refused as the caller can show it.
std::size_t Checked(const PlaybackEntry& entry, std::uint64_t index) {
    // Compared in 64 bits before narrowing, so a large index cannot be cut down to a valid one
    // where size_t is smaller. An empty recording refuses even index 0, as "no frame 0 of 0".
    const std::size_t count = entry.recording.Count();
    if (index >= count) {
        throw Refused("no frame " + std::to_string(index) + " of " + std::to_string(count));
    }
    return static_cast<std::size_t>(index);
}

// Fills info from the recording's index alone, without reading pixels. The struct is cleared
// first, so skipped stays 0. The caller must have ruled out a null info.
void Describe(const Orvix::RecordedFrame& line, OrvixFrameInfo* info) {
    *info = OrvixFrameInfo{};
    info->size = static_cast<std::int64_t>(line.size);
    info->width = line.width;
    info->height = line.height;
    info->frameId = line.frameId;
    info->timestamp = line.timestamp;
    info->complete = 1;
    Copy(line.pixelFormat, info->pixelFormat, sizeof info->pixelFormat);
}

// The shortest text that reads back as the same double, as the window's live chunk line writes
// its values.
std::string Shortest(double value) {
    // Enough for any double: the longest shortest forms, such as -2.2250738585072014e-308, take 24
    // characters.
    char text[32];
    const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), value);
    if (written.ec != std::errc{}) {
        return std::to_string(value);
    }
    // to_chars writes no NUL, so the string is built from the two ends. 0.1 gives "0.1", where
    // to_string would give "0.100000".
    return {text, written.ptr};
}

}  // namespace

extern "C" {

std::int32_t OrvixCamera_PlaybackOpen(const char* directory, std::uint64_t* playback,
                                      std::uint64_t* count, char* error, std::int32_t errorSize) {
    // Cleared ahead of the checks, so a failed open leaves 0 rather than an old handle.
    if (playback != nullptr) {
        *playback = 0;
    }
    return Guarded(error, errorSize, [&] {
        if (directory == nullptr || playback == nullptr || count == nullptr) {
            throw Refused("null directory or result");
        }
        // The entry joins the table last, after its count is read: a failure before that leaves no
        // handle behind, and the move empties this pointer.
        auto entry = std::make_shared<PlaybackEntry>(Orvix::OpenRecording(directory));
        *count = entry->recording.Count();
        *playback = Playbacks().Add(std::move(entry));
    });
}

// A call already under way holds its own shared_ptr from Find, so its recording lives until that
// call returns.
void OrvixCamera_PlaybackClose(std::uint64_t playback) { Playbacks().Take(playback); }

std::int32_t OrvixCamera_PlaybackFrame(std::uint64_t playback, std::uint64_t index,
                                       OrvixFrameInfo* info, std::uint64_t* hostTimestamp,
                                       char* chunks, std::int32_t chunksSize, std::int32_t* needed,
                                       char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (info == nullptr || hostTimestamp == nullptr || needed == nullptr) {
            throw Refused("null result");
        }
        const std::shared_ptr<PlaybackEntry> entry = Find(playback);
        const Orvix::RecordedFrame& line = entry->recording.Entry(Checked(*entry, index));
        Describe(line, info);
        *hostTimestamp = line.hostTimestamp;
        // One line a chunk, name and value parted by a tab, so a Gain of 12.5 gives "Gain", a tab,
        // "12.5" and a line end. A frame without chunks gives an empty text.
        std::string text;
        for (const auto& [name, value] : line.chunks) {
            text += name + '\t' + Shortest(value) + '\n';
        }
        Hand(text, chunks, chunksSize, needed);
    });
}

std::int32_t OrvixCamera_PlaybackConvert(std::uint64_t playback, std::uint64_t index,
                                         const OrvixViewRegion* region, std::uint32_t* bgra,
                                         std::int64_t pixels, OrvixFrameInfo* info, char* error,
                                         std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (info == nullptr) {
            throw Refused("null result");
        }
        const std::shared_ptr<PlaybackEntry> entry = Find(playback);
        const std::size_t at = Checked(*entry, index);
        Describe(entry->recording.Entry(at), info);
        // Goes through the entry's cache, so redrawing the same frame for another region does not
        // read the file again.
        const Orvix::Frame frame = entry->Read(at);
        // Png and Tiff recordings hold their pixels in a format of their own.
        info->size = static_cast<std::int64_t>(frame.Size());
        // These replace what Describe took from the index, so info matches the pixels being
        // converted; frame id and timestamp stay as recorded.
        info->width = frame.Width();
        info->height = frame.Height();
        Copy(frame.PixelFormat(), info->pixelFormat, sizeof info->pixelFormat);
        ConvertFrame(frame, region, bgra, pixels);
    });
}

std::int32_t OrvixCamera_PlaybackPixel(std::uint64_t playback, std::uint64_t index, std::uint32_t x,
                                       std::uint32_t y, OrvixPixelValue* value,
                                       OrvixFrameInfo* info, char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (info == nullptr || value == nullptr) {
            throw Refused("null result");
        }
        const std::shared_ptr<PlaybackEntry> entry = Find(playback);
        const std::size_t at = Checked(*entry, index);
        Describe(entry->recording.Entry(at), info);
        // Shares the cached frame with PlaybackConvert, so reading pixels of the frame on show
        // needs no new file read.
        ReadFramePixel(entry->Read(at), x, y, value);
    });
}

std::int32_t OrvixCamera_PlaybackDelay(std::uint64_t playback, std::uint64_t index,
                                       std::int32_t* milliseconds, char* error,
                                       std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (milliseconds == nullptr) {
            throw Refused("null result");
        }
        const std::shared_ptr<PlaybackEntry> entry = Find(playback);
        const std::size_t at = Checked(*entry, index);
        // The delay runs from this frame to the next, so the last has none: of 3 frames, index 1
        // pairs with 2 and index 2 is refused. The sum cannot overflow, as Checked has put the
        // index below the count.
        if (at + 1 >= entry->recording.Count()) {
            throw Refused("frame " + std::to_string(at) + " is the last");
        }
        const Orvix::RecordedFrame& from = entry->recording.Entry(at);
        const Orvix::RecordedFrame& to = entry->recording.Entry(at + 1);
        *milliseconds = Orvix::Detail::Entry::NextFrameMilliseconds(
            from.hostTimestamp, to.hostTimestamp, from.timestamp, to.timestamp);
    });
}
}
