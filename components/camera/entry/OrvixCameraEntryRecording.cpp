// Recordings of a bound camera through handles, as the managed camera module's CameraRecording
// calls them.
#include "entry/OrvixCameraEntryRecording.h"

#include <cstdint>
#include <memory>
#include <string>

#include "OrvixCamera.h"
#include "OrvixRecording.h"
#include "entry/EntryCalls.h"

namespace {

using Orvix::Detail::Entry::Bound;
using Orvix::Detail::Entry::Guarded;
using Orvix::Detail::Entry::Hand;
using Orvix::Detail::Entry::Refused;

// Stop and Progress may come from different threads; the recorder's own calls are safe, the
// one that stops it takes it out of the table first.
using RecorderTable = Orvix::Detail::Entry::HandleTable<Orvix::Recorder>;

RecorderTable& Recorders() {
    static RecorderTable recorders;
    return recorders;
}

void Report(const Orvix::RecordingReport& from, OrvixRecordingReport* report, char* text,
            std::int32_t textSize, std::int32_t* needed) {
    if (report == nullptr) {
        throw Refused("null report");
    }
    report->framesWritten = from.framesWritten;
    report->bytesWritten = from.bytesWritten;
    report->framesDropped = from.framesDropped;
    report->end = static_cast<std::int32_t>(from.end);
    std::string lines;
    for (const Orvix::RecordingDrop& drop : from.drops) {
        lines += std::to_string(drop.count) + '\t' + drop.reason + '\n';
    }
    lines += from.detail;
    Hand(lines, text, textSize, needed);
}

}  // namespace

extern "C" {

std::int32_t OrvixCamera_RecordStart(std::uint64_t token, const char* directory,
                                     std::int32_t format, std::uint64_t* recorder, char* error,
                                     std::int32_t errorSize) {
    if (recorder != nullptr) {
        *recorder = 0;
    }
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (directory == nullptr || recorder == nullptr) {
            throw Refused("null directory or result");
        }
        if (format < 0 || format > 2) {
            throw Refused("unknown recording format " + std::to_string(format));
        }
        Orvix::RecordingOptions options;
        options.format = static_cast<Orvix::RecordingFormat>(format);
        std::shared_ptr<Orvix::Recorder> started =
            Orvix::StartRecording(camera, directory, options);
        *recorder = Recorders().Add(std::move(started));
    });
}

std::int32_t OrvixCamera_RecordProgress(std::uint64_t recorder, OrvixRecordingReport* report,
                                        char* text, std::int32_t textSize, std::int32_t* needed,
                                        char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        const std::shared_ptr<Orvix::Recorder> found = Recorders().Find(recorder);
        if (found == nullptr) {
            throw Refused("unknown recorder");
        }
        Report(found->Progress(), report, text, textSize, needed);
    });
}

std::int32_t OrvixCamera_RecordStop(std::uint64_t recorder, OrvixRecordingReport* report,
                                    char* text, std::int32_t textSize, std::int32_t* needed,
                                    char* error, std::int32_t errorSize) {
    return Guarded(error, errorSize, [&] {
        if (report == nullptr || needed == nullptr) {
            throw Refused("null report");
        }
        const std::shared_ptr<Orvix::Recorder> found = Recorders().Take(recorder);
        if (found == nullptr) {
            throw Refused("unknown recorder");
        }
        Report(found->Stop(), report, text, textSize, needed);
    });
}
}
