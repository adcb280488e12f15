// What a device offers the camera core: its features under the device's own names, and a stream
// of frames. Backends are transport primitives only; the core (CameraDevice) does the state
// checks, range policy, locking and frame timeouts for every backend alike.
//
// Errors are the camera interface's exceptions: std::out_of_range for a value outside the
// feature's bounds, std::invalid_argument for an entry the feature does not know,
// std::logic_error for a feature that cannot be written, Orvix::FeatureMissing, and
// Orvix::DeviceLost once the device no longer answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace OrvixCamera {

// What one frame wait came to.
struct FrameWait {
    enum class Outcome { Frame, Timeout, Stopped };
    Outcome outcome = Outcome::Timeout;
    // The frame's own size, which may exceed what was copied.
    std::size_t length = 0;
    // Frames the transport delivered incomplete and the wait passed over.
    std::uint64_t incomplete = 0;
};

// Frames of one acquisition. Thread-safe: Wait runs without the camera's lock, so that other
// calls on the camera go on meanwhile, and Stop may come from any thread during a Wait.
class Stream {
  public:
    virtual ~Stream() = default;
    // Waits at most `timeout` for the next complete frame and copies at most `size` bytes of it.
    virtual FrameWait Wait(std::chrono::microseconds timeout, void* buffer, std::size_t size) = 0;
    // Ends the wait under way, and every later one, with Outcome::Stopped.
    virtual void Stop() = 0;
};

// Called by the core under the camera's lock, one call at a time.
class Backend {
  public:
    virtual ~Backend() = default;

    // Opens and closes the transport; both idempotent.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // Whether the device's features can be reached now: a device in memory always, a real one
    // while connected.
    virtual bool Reachable() const = 0;
    // Whether the transport has said the device is gone.
    virtual bool Lost() const = 0;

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

    // A stream of frames of `payload` bytes; the core then executes AcquisitionStart.
    virtual std::shared_ptr<Stream> OpenStream(std::size_t payload) = 0;
};

}  // namespace OrvixCamera
