// The recording classes' private members, reached by the library's code.
#pragma once

#include <memory>

#include "OrvixRecording.h"

namespace Orvix::Detail {

class RecordingSession;
struct RecordingIndex;

struct RecordingMaker {
    static std::unique_ptr<Recorder> Make(std::shared_ptr<RecordingSession> session);
    static RecordingSession& Session(Recorder& recorder);
    static Recording Make(std::shared_ptr<const RecordingIndex> index);
};

}  // namespace Orvix::Detail
