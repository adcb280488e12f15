// What a device offers the camera core: its features under the device's own names, and a stream
// of frames. Backends are transport primitives only; the core (CameraDevice) does the state
// checks, range policy, locking and frame timeouts for every backend alike.
//
// Errors are the camera interface's exceptions: std::out_of_range for a value outside the
// feature's bounds, std::invalid_argument for an entry the feature does not know,
// std::logic_error for a feature that cannot be written, Orvix::FeatureMissing, and
// Orvix::DeviceLost once the device no longer answers.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvixCamera.h"

namespace Orvix::Detail {

// The most chunks one frame carries values of.
inline constexpr std::size_t kMaxChunks = 32;

// A frame's chunk values, decoded once where the frame was finished: a Chunk lookup compares
// names and never parses or allocates.
struct FrameChunks {
    // The chunks the acquisition enabled, by the device's names (ChunkSelector's entries), at
    // most kMaxChunks; shared by every frame of the acquisition. Null for none.
    std::shared_ptr<const std::vector<std::string>> names;
    std::array<double, kMaxChunks> values{};
    // Bit i: the frame carries names[i]'s value.
    std::uint32_t present = 0;

    void Set(std::size_t i, double value) {
        values[i] = value;
        present |= std::uint32_t{1} << i;
    }
};

// One frame's bytes and what describes them. The bytes stay valid while any holder of the frame
// remains; the backend's deleter then hands the buffer back to its stream.
struct FrameBuffer {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string pixelFormat;
    std::uint64_t frameId = 0;
    std::uint64_t timestamp = 0;
    bool complete = true;
    FrameChunks chunks;
    // The host's steady clock in nanoseconds when the frame was finished; the core sets it
    // where the backend has not.
    std::uint64_t hostTimestamp = 0;
    // The order in which the camera delivered it, from 1; set by the core.
    std::uint64_t sequence = 0;
};

// How far a live view may fall behind: one held up for a few frame periods (a collection in its
// runtime, a settings reading between frames, a slow paint) still gets each of them; one further
// behind passes over the older ones.
inline constexpr std::size_t kViewBacklog = 6;
// The most frames of one camera a recording holds waiting for its writer; one more is counted as
// not written.
inline constexpr std::size_t kRecordingBacklog = 16;

}  // namespace Orvix::Detail

namespace Orvix::Detail {

// What a transport counts of one stream beyond the frames it delivers; zero where it counts none.
struct TransportCounts {
    std::uint64_t underruns = 0;
    bool hasPacketCounts = false;
    std::uint64_t packetsResent = 0;
    std::uint64_t packetsMissing = 0;
};

// Where a stream hands its frames: on the thread that finished them (the transport's own), one
// call at a time and in the order the device sent them.
using FrameSink = std::function<void(std::shared_ptr<Orvix::Detail::FrameBuffer>)>;

// Frames of one acquisition. Thread-safe: Stop and Counts may come from any thread, the sink's
// calls meanwhile too.
class Stream {
  public:
    virtual ~Stream() = default;
    // Hands every frame from now on, complete or not, to `sink`; called once. Frames may outlive
    // the stream.
    virtual void Start(FrameSink sink) = 0;
    // Once this returns the sink is not running and is never called again. Not from the sink.
    virtual void Stop() = 0;
    // The transport's counts of this stream so far; asked from any thread.
    virtual TransportCounts Counts() const { return {}; }
};

// Called by the core under the camera's lock, one call at a time.
class Backend {
  public:
    virtual ~Backend() = default;

    // Opens and closes the transport; both idempotent. A device that another application controls
    // throws Orvix::DeviceBusy unless `mode` is ReadOnly, which takes no control.
    virtual void Connect(Orvix::AccessMode mode) = 0;
    virtual void Disconnect() = 0;
    // Whether the device's features can be reached now: a device in memory always, a real one
    // while connected.
    virtual bool Reachable() const = 0;
    // Whether the transport has said the device is gone; false again once disconnected. Also
    // asked from the stream's watch thread, without the turn.
    virtual bool Lost() const = 0;

    // Asks the device whether it still answers, so that Lost() tells; may take the transport's
    // full retries. Called from the stream's watch thread without the turn, while the stream is
    // quiet.
    virtual void Probe() {}

    // Whether the device has a feature by this name.
    virtual bool Has(const char* name) const = 0;
    virtual std::int64_t GetInteger(const char* name) = 0;
    virtual void SetInteger(const char* name, std::int64_t value) = 0;
    virtual std::pair<std::int64_t, std::int64_t> IntegerBounds(const char* name) = 0;
    virtual double GetFloat(const char* name) = 0;
    virtual void SetFloat(const char* name, double value) = 0;
    virtual std::pair<double, double> FloatBounds(const char* name) = 0;
    virtual bool GetBoolean(const char* name) = 0;
    virtual void SetBoolean(const char* name, bool value) = 0;
    // Strings and enumerations (by their entries' names).
    virtual std::string GetString(const char* name) = 0;
    virtual void SetString(const char* name, const std::string& value) = 0;
    virtual void Execute(const char* name) = 0;

    // The device's feature tree from its root category: categories and features, each once,
    // with what the device says of them now. The core adds its own locks and access.
    virtual std::vector<Orvix::FeatureInfo> Tree() = 0;
    // One feature as the tree gives it (category left empty); FeatureMissing for none.
    virtual Orvix::FeatureInfo Describe(const char* name) = 0;
    // Whether the feature is available now, without the rest of its description.
    virtual bool Available(const char* name) { return Describe(name).available; }
    // The features whose value, range or availability a write of `name` may change.
    virtual std::vector<std::string> InvalidatedBy(const char* name) = 0;
    // The device's own description document; empty for a device that has none.
    virtual std::string DescriptionDocument() { return {}; }

    // A stream of frames of `payload` bytes in `pixelFormat`; the core then executes
    // AcquisitionStart.
    virtual std::shared_ptr<Stream> OpenStream(std::size_t payload,
                                               const std::string& pixelFormat) = 0;
};

}  // namespace Orvix::Detail
