// C entry points for playing a recording back in the control window: the camera library's
// recording reader behind a handle, each frame's index line and its pixels converted as a live
// view's are. A recording is only read, never written.
#pragma once

#include <cstdint>

#include "entry/OrvixCameraEntry.h"
#include "entry/OrvixCameraEntryExport.h"

extern "C" {

// Each returns 0 on success and -1 on failure, writing the reason, NUL-terminated, to `error`
// (at most `errorSize` bytes). An unknown playback fails as "unknown playback", a frame beyond
// the count as "no frame <index> of <count>".

// Orvix::OpenRecording of `directory`; `*playback` names it for the calls below and `*count`
// tells its frames. A directory without a readable index fails with a reason naming it.
ORVIX_ENTRY_API std::int32_t OrvixCamera_PlaybackOpen(const char* directory,
                                                      std::uint64_t* playback, std::uint64_t* count,
                                                      char* error, std::int32_t errorSize);
// Forgets the handle; an unknown one is no failure.
ORVIX_ENTRY_API void OrvixCamera_PlaybackClose(std::uint64_t playback);

// Frame `index`'s index line: `info` gets its size, width, height, id, device timestamp and pixel
// format (complete 1, skipped 0), `*hostTimestamp` the host's. `chunks` gets the chunk values,
// one line each as "<name>\t<value>" (the value as the shortest text that reads back the same),
// `*needed` their bytes with the NUL, written only when they fit.
ORVIX_ENTRY_API std::int32_t OrvixCamera_PlaybackFrame(std::uint64_t playback, std::uint64_t index,
                                                       OrvixFrameInfo* info,
                                                       std::uint64_t* hostTimestamp, char* chunks,
                                                       std::int32_t chunksSize,
                                                       std::int32_t* needed, char* error,
                                                       std::int32_t errorSize);

// Frame `index` read from its file and converted as OrvixCamera_ViewConvert converts a view's
// held frame, with its description in `info`. The last frame read is kept, so that another zoom
// of the same frame reads no file.
ORVIX_ENTRY_API std::int32_t OrvixCamera_PlaybackConvert(
    std::uint64_t playback, std::uint64_t index, const OrvixViewRegion* region, std::uint32_t* bgra,
    std::int64_t pixels, OrvixFrameInfo* info, char* error, std::int32_t errorSize);

// One pixel of frame `index` in the sensor's own units, as OrvixCamera_ViewPixel reads it.
ORVIX_ENTRY_API std::int32_t OrvixCamera_PlaybackPixel(std::uint64_t playback, std::uint64_t index,
                                                       std::uint32_t x, std::uint32_t y,
                                                       OrvixPixelValue* value, OrvixFrameInfo* info,
                                                       char* error, std::int32_t errorSize);

// The milliseconds frame `index + 1` is due after frame `index` while playing: the recorded
// host timestamps apart, else the device's, else a fixed rate (PlaybackTiming.h).
ORVIX_ENTRY_API std::int32_t OrvixCamera_PlaybackDelay(std::uint64_t playback, std::uint64_t index,
                                                       std::int32_t* milliseconds, char* error,
                                                       std::int32_t errorSize);
}
