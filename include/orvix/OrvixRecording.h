// Orvix camera library: recording every frame of one or more cameras to a directory, and reading
// recordings back. Part of OrvixCamera.h, which includes every part; each part stands alone.
//
// A recording directory holds an index, index.txt, and the frames' data: for Raw one file,
// frames.raw, each frame's bytes as the device sent them appended in turn; for Png and Tiff one
// file a frame, frame-000001.png (or .tif), frame-000002.png and so on. The index is text, one
// line a frame in the order written, each ending with "\n"; lines starting with "#" are comments
// (the first names the format: "# orvix recording 1 raw", "png" or "tiff"). A frame's line has
// these fields, separated by one space:
//
//   index          0, 1, 2, ... the frame's place in the recording
//   camera         the camera's place in the list recorded, 0 for a single camera
//   frame_id       Frame::FrameId
//   timestamp      Frame::Timestamp, the device's, in ns
//   host_timestamp the host's steady clock in ns when the frame was complete
//   pixel_format   the GenICam name of the frame's format, as the camera sent it
//   width height   in pixels
//   file           the data file's name, inside the directory
//   offset size    where the frame's bytes are in that file (offset 0 and the file's size for
//                  one file a frame)
//   name=value     none or more: the frame's chunk values, as many as the frame had
//
// The data is written before its index line, and each line in one write, so that the index a
// recording stopped by a full disk or a crash lists only frames whose data is whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvixExport.h"
#include "OrvixFrames.h"

namespace Orvix {

class Camera;

namespace Detail {
class RecordingSession;
struct RecordingIndex;
struct RecordingMaker;
}  // namespace Detail

// How a recording stores the frames. Raw: their bytes as the device sent them, any format.
// Png: as SaveFrame writes PNG (8 or 16 bits a channel, grey or RGB, Bayer demosaiced). Tiff:
// baseline uncompressed TIFF, little-endian, 8-bit grey or RGB for 8-bit formats and 16-bit grey
// or RGB with the values as the device sent them (a 12-bit format keeps 0..4095) for deeper ones.
// Png and Tiff refuse a frame of a format they cannot show, counted as not written.
enum class RecordingFormat { Raw, Png, Tiff };

struct RecordingOptions {
    RecordingFormat format = RecordingFormat::Raw;
    // Frames to write from each camera before the recording ends by itself; 0 for no limit.
    std::uint64_t frameLimit = 0;
    // How long the recording runs before it ends by itself; 0 for no limit.
    std::chrono::milliseconds timeLimit{0};
    // The most frame bytes waiting to be written at once; 0 for the library's 256 MiB. A frame
    // that would go beyond it (but for one alone in the queue), or beyond the 16 frames a camera
    // may have waiting, is not written and counted as not written because the disk did not keep
    // up.
    std::size_t queueBytes = 0;
};

// Why a recording ended.
enum class RecordingEnd {
    Running,     // it has not ended yet (Progress only)
    Asked,       // Stop, or the Recorder destroyed
    FrameLimit,  // every camera has had frameLimit frames written
    TimeLimit,   // timeLimit passed
    DiskFull,    // the disk had no space left (ENOSPC, EDQUOT)
    WriteError,  // any other failed write, among them a file grown beyond its size limit
    CameraLost   // a camera was lost, or its object destroyed
};

// Frames not written, for one reason.
struct RecordingDrop {
    std::string reason;
    std::uint64_t count = 0;
};

// What a recording wrote so far, and why it ended once it has.
struct RecordingReport {
    std::uint64_t framesWritten = 0;
    // Bytes of frame data written (the index not counted).
    std::uint64_t bytesWritten = 0;
    // Frames the cameras delivered while recording that were not written, and their reasons.
    std::uint64_t framesDropped = 0;
    std::vector<RecordingDrop> drops;
    RecordingEnd end = RecordingEnd::Running;
    // What ended it, in words: the failed write's error, the camera lost; empty for the others.
    std::string detail;
};

// A recording under way, made by StartRecording. It is one more consumer of each camera's one
// stream: it never takes a frame from the host's GrabFrame or from a LiveView, and writes on a
// thread of its own. Like a LiveView it keeps a camera that is not acquiring streaming while it
// records, and stops it again afterwards unless the host started its own acquisition meanwhile.
// Destroying a Recorder that was not stopped stops it. Thread-safe.
class ORVIX_CAMERA_API Recorder {
  public:
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Ends the recording (RecordingEnd::Asked unless it had ended already), writes what is still
    // waiting, closes its files flushed to disk and lets go of the cameras' streams. Returns the
    // report; a second call returns the same report. Throws nothing.
    RecordingReport Stop();
    // The counts so far; `end` is Running until the recording has ended. Never waits for a
    // write, so a panel may read it a few times a second.
    RecordingReport Progress() const;
    // Waits at most `timeout` for the recording to end by itself (a limit, an error, a lost
    // camera); true once it has. It still wants a Stop to close its files and streams.
    bool Wait(std::chrono::milliseconds timeout) const;

  private:
    friend struct Detail::RecordingMaker;
    explicit Recorder(std::shared_ptr<Detail::RecordingSession> session);
    std::shared_ptr<Detail::RecordingSession> m_session;
};

// Starts recording `camera`'s frames into `directory`, which is created when missing. The camera
// must be open. Throws std::invalid_argument for a directory that exists and is not empty or a
// path that is not a directory, std::logic_error for a camera that is not open, and
// std::runtime_error with the reason for a directory or file that cannot be made; nothing is
// written then.
ORVIX_CAMERA_API std::unique_ptr<Recorder> StartRecording(Camera& camera,
                                                          const std::string& directory,
                                                          RecordingOptions options = {});
// Records several cameras at once into one recording with one index; each frame's camera is its
// place in `cameras`. Throws as above, and std::invalid_argument for no camera, a null one or the
// same one twice.
ORVIX_CAMERA_API std::unique_ptr<Recorder> StartRecording(std::vector<Camera*> cameras,
                                                          const std::string& directory,
                                                          RecordingOptions options = {});

// One frame's line of a recording's index (see the top of this header).
struct RecordedFrame {
    std::uint64_t index = 0;
    std::uint32_t camera = 0;
    std::uint64_t frameId = 0;
    std::uint64_t timestamp = 0;
    std::uint64_t hostTimestamp = 0;
    std::string pixelFormat;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string file;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::vector<std::pair<std::string, double>> chunks;
};

// A recording read back, as OpenRecording found its index. Copies share the index. Thread-safe
// for reads.
class ORVIX_CAMERA_API Recording {
  public:
    Recording() noexcept;
    ~Recording();
    Recording(const Recording&) noexcept;
    Recording& operator=(const Recording&) noexcept;
    Recording(Recording&&) noexcept;
    Recording& operator=(Recording&&) noexcept;

    RecordingFormat Format() const noexcept;
    // Frames in the index.
    std::size_t Count() const noexcept;
    // The index's line of frame `index` (0 to Count() - 1); throws std::out_of_range beyond.
    const RecordedFrame& Entry(std::size_t index) const;
    // Frame `index` read from its file, with the index's id and timestamp. Raw: the bytes and
    // format as the camera sent them. Png and Tiff: the pixels the file holds, as Mono8, Mono16,
    // RGB8 or RGB16 (16-bit values in the host's order, little-endian). Throws std::out_of_range
    // beyond Count(), std::runtime_error for a file that cannot be read or is not as written.
    Frame Read(std::size_t index) const;

  private:
    friend struct Detail::RecordingMaker;
    std::shared_ptr<const Detail::RecordingIndex> m_index;
};

// Reads `directory`'s index. A last line cut short (a recording ended by a crash) is left out.
// Throws std::runtime_error naming the directory for a missing or unreadable index or a line
// that is not as written.
ORVIX_CAMERA_API Recording OpenRecording(const std::string& directory);

}  // namespace Orvix
