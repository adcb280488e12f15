// The tests' hold on a recording's writer: a writer held takes nothing more off its queue, so
// that the queue fills and frames that do not fit are counted, whatever the disk's speed.
#pragma once

#include "OrvixExport.h"
#include "OrvixRecording.h"

namespace Orvix::Detail {

ORVIX_CAMERA_API void HoldRecordingWriter(Recorder& recorder, bool held);

}  // namespace Orvix::Detail
