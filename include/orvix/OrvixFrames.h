// Orvix camera library: frames, live views and the stream's statistics. Part of OrvixCamera.h,
// which includes every part; each part stands alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "OrvixExport.h"

namespace Orvix {

namespace Detail {
class CameraDevice;
struct FrameBuffer;
struct FrameMaker;
}  // namespace Detail

class Camera;
class LiveView;

// What a camera's stream has delivered since the camera object was made: the sum over all its
// acquisitions, the host's own and its live views' alike. The frame and byte counts are the
// library's own, so every device has them; the transport's counts (underruns, packets) are what
// Aravis counts of its streams, zero for a simulated device.
struct StreamStatistics {
    // Complete frames the stream delivered, and their bytes.
    std::uint64_t framesReceived = 0;
    std::uint64_t bytesReceived = 0;
    // Frames delivered with data missing (what GetIncompleteFrameCount counts).
    std::uint64_t framesIncomplete = 0;
    // Frames the transport had no free buffer for, lost before delivery.
    std::uint64_t underruns = 0;
    // Frames the host's own acquisition lost by falling behind (what GetDroppedFrameCount
    // counts); a view never drops a frame of the host's.
    std::uint64_t framesDropped = 0;
    // GigE Vision only (hasPacketCounts): stream packets the device was asked to send again, and
    // packets that never came.
    bool hasPacketCounts = false;
    std::uint64_t packetsResent = 0;
    std::uint64_t packetsMissing = 0;
};

// One frame as the transport delivered it, with what describes it. Frames share their bytes with
// every other holder of the same frame, without a copy; the buffer goes back to the camera's pool
// when the last Frame holding it is destroyed or reset. A default-constructed Frame holds none.
class ORVIX_CAMERA_API Frame {
  public:
    Frame() noexcept;
    ~Frame();
    Frame(const Frame&) noexcept;
    Frame& operator=(const Frame&) noexcept;
    Frame(Frame&&) noexcept;
    Frame& operator=(Frame&&) noexcept;

    explicit operator bool() const noexcept { return m_buffer != nullptr; }
    void Reset() noexcept;

    const std::uint8_t* Data() const noexcept;
    std::size_t Size() const noexcept;
    std::uint32_t Width() const noexcept;
    std::uint32_t Height() const noexcept;
    // The pixel format's GenICam name, as the device had it when the frame was taken.
    const std::string& PixelFormat() const noexcept;
    // The device's block id where it gives one (GigE Vision, USB3 Vision), otherwise a count from
    // 1 of the frames the stream delivered. GigE Vision 1.x's 16-bit block ids (1..65535, 0 not
    // used) count on past their wrap within one acquisition: 65535 is followed by 65536, so a gap
    // in the ids means frames lost, never a wrap.
    std::uint64_t FrameId() const noexcept;
    // Nanoseconds: the device's timestamp where it gives one, otherwise when the frame arrived.
    std::uint64_t Timestamp() const noexcept;
    // False for a frame the transport delivered with data missing.
    bool IsComplete() const noexcept;
    // Nanoseconds of the host's std::chrono::steady_clock when the frame was complete, for every
    // frame of every device: comparable with steady_clock::now() and with other cameras' frames,
    // where Timestamp is the device's own clock. 0 for an empty frame.
    std::uint64_t HostTimestamp() const noexcept;
    // The value of the chunk `chunk` (by its name among Camera::ListChunks: "Timestamp",
    // "ExposureTime", "FrameID", "Gain", "LineStatusAll", ...) that this frame carries, as the
    // device sent it (an integer as a double: exact up to 2^53); none for a chunk the
    // acquisition did not enable or the frame lacks, and for an empty frame. The values were
    // decoded once when the frame arrived: the call only compares names, never allocates, and
    // is safe from any thread while the Frame lives.
    std::optional<double> Chunk(std::string_view chunk) const noexcept;

  private:
    friend class Camera;
    friend class LiveView;
    friend struct Detail::FrameMaker;
    explicit Frame(std::shared_ptr<const Detail::FrameBuffer> buffer) noexcept;
    std::shared_ptr<const Detail::FrameBuffer> m_buffer;
};

// How SaveFrame writes a frame. Png: 8 bits a channel for 8-bit formats, 16 for deeper ones (the
// values scaled to the full 16 bits, the true depth in an sBIT chunk); grey for mono, RGB for
// colour, Bayer demosaiced. Raw: the bytes as the device sent them, after a text header of six
// lines, "ORVIX RAW FRAME", "width <pixels>", "height <pixels>", "format <pixel format>",
// "bytes <count>" and an empty one, each ending with "\n".
enum class FrameFileFormat { Png, Raw };

// Writes `frame` to `path`: to a new file beside it, flushed and renamed over it once whole,
// keeping the replaced file's mode, so that a failed write leaves what the path held. Throws
// std::invalid_argument for an empty frame, std::runtime_error with the reason otherwise (a
// format PNG cannot show, while raw takes any; a path that holds anything but a regular file; a
// file that cannot be written).
ORVIX_CAMERA_API void SaveFrame(const Frame& frame, const std::string& path,
                                FrameFileFormat format);

// Reads a camera's newest frame without taking it from anyone, and keeps the camera streaming
// while it lives: an open camera that is not acquiring starts streaming for it, and stops again
// when the last view goes unless the host has started its own acquisition meanwhile, which a
// view never stops. Features locked while acquiring can still be changed while only views
// stream: the stream pauses for the change. The view outlives the camera safely: once the camera
// object is destroyed, Next returns empty frames and CameraGone() is true. Thread-safe.
class ORVIX_CAMERA_API LiveView {
  public:
    ~LiveView();
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    // The next frame this view has not returned yet, waiting at most `timeout` for one; an
    // empty Frame when none came, the camera is not open or is gone. A view stays at most six
    // frames behind the camera: a reader busy for a few frames still gets every frame, and of
    // one further behind the older frames are passed over, and counted by SkippedFrameCount.
    // Throws DeviceLost as soon as the camera is lost.
    Frame Next(std::chrono::milliseconds timeout);
    std::uint64_t SkippedFrameCount() const;
    // Whether the camera object has been destroyed.
    bool CameraGone() const;

  private:
    friend class Camera;
    explicit LiveView(std::shared_ptr<Detail::CameraDevice> device);
    std::shared_ptr<Detail::CameraDevice> m_device;
    std::uint64_t m_last;
    std::uint64_t m_skipped;
};

}  // namespace Orvix
