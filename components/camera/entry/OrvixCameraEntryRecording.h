// C entry points for recording the bound camera from the control window: the recorder is
// another consumer of the camera's stream, so the host's frames and the views' stay theirs.
#pragma once

#include <cstdint>

#include "entry/OrvixCameraEntryExport.h"

extern "C" {

// Orvix::RecordingReport's numbers. `end` counts as Orvix::RecordingEnd does (0 Running,
// 1 Asked, 2 FrameLimit, 3 TimeLimit, 4 DiskFull, 5 WriteError, 6 CameraLost).
struct OrvixRecordingReport {
    std::uint64_t framesWritten;
    std::uint64_t bytesWritten;
    std::uint64_t framesDropped;
    std::int32_t end;
};

// Each returns 0 on success, -1 on failure (-2 lost, -3 the camera gone, as the other entry
// calls), writing the reason, NUL-terminated, to `error` (at most `errorSize` bytes).

// Orvix::StartRecording of the bound camera into `directory` (new or empty), `format` 0 raw,
// 1 PNG, 2 TIFF; `*recorder` names it for the calls below.
ORVIX_ENTRY_API std::int32_t OrvixCamera_RecordStart(std::uint64_t token, const char* directory,
                                                     std::int32_t format, std::uint64_t* recorder,
                                                     char* error, std::int32_t errorSize);
// The report so far (Recorder::Progress). `text` gets the drops' reasons, one line each as
// "<count>\t<reason>", then a last line with the report's detail; `*needed` its bytes with the
// NUL, written only when it fits.
ORVIX_ENTRY_API std::int32_t OrvixCamera_RecordProgress(std::uint64_t recorder,
                                                        OrvixRecordingReport* report, char* text,
                                                        std::int32_t textSize, std::int32_t* needed,
                                                        char* error, std::int32_t errorSize);
// Stops the recording, waiting for the frames queued to be written, and forgets the handle; the
// final report as OrvixCamera_RecordProgress writes it. An unknown recorder fails.
ORVIX_ENTRY_API std::int32_t OrvixCamera_RecordStop(std::uint64_t recorder,
                                                    OrvixRecordingReport* report, char* text,
                                                    std::int32_t textSize, std::int32_t* needed,
                                                    char* error, std::int32_t errorSize);
}
