// The camera core behind every Camera: one backend (simulated, or a real device through Aravis),
// and what holds for all of them: the camera's turn (one call at a time), open and lost states,
// the standard names resolved to the device's own, range policy (clamping or refusal), features
// locked while acquiring, and the stream with its frame timeout. No lock is held across a frame
// wait.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Backend.h"
#include "FeatureTable.h"
#include "OrvixCamera.h"

namespace Orvix::Detail {

class CameraDevice {
  public:
    // What a device says of itself beyond discovery's CameraInfo.
    struct Description {
        CameraInfo info;
        std::uint32_t index = 0;
        std::string manufacturerInfo;
        std::string version;
    };

    enum class Aspect { Value, Minimum, Maximum };

    CameraDevice(Description description, std::unique_ptr<OrvixCamera::Backend> backend);
    ~CameraDevice();
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    const Description& Describe() const { return m_description; }

    void Open();
    void Close();
    bool IsOpen() const;

    // Whether the device has a feature of the table, under its standard name or a fallback.
    bool Has(OrvixCamera::Feature feature) const;
    bool HasStandard(std::string_view standard) const;
    std::vector<std::string> Features() const;

    std::int64_t Integer(OrvixCamera::Feature feature) const;
    std::pair<std::int64_t, std::int64_t> IntegerBounds(OrvixCamera::Feature feature) const;
    double Float(OrvixCamera::Feature feature) const;
    std::pair<double, double> FloatBounds(OrvixCamera::Feature feature) const;
    bool Boolean(OrvixCamera::Feature feature) const;
    std::string String(OrvixCamera::Feature feature) const;

    // Any feature of the table by its type, as a number (a flag as 0 or 1) or as text.
    double Number(OrvixCamera::Feature feature, Aspect aspect = Aspect::Value) const;
    std::string Text(OrvixCamera::Feature feature) const;

    // Writes with the table's policy: refused when read only or locked while acquiring, outside
    // the interface's own limits, or (NaN) not a number; clamped to the device's range or checked
    // against it. A number written to an integer or flag must be whole (0 or 1 for a flag); text
    // is read in the feature's type, and a command is executed whatever the text.
    void Write(OrvixCamera::Feature feature, std::int64_t value);
    void Write(OrvixCamera::Feature feature, double value);
    void Write(OrvixCamera::Feature feature, std::string_view value);
    void Execute(OrvixCamera::Feature feature);

    // The serial number and the GigE Vision address: from the device's feature where it has
    // one, otherwise as discovery found them.
    std::string SerialNumber() const;
    std::uint32_t IpAddress() const;

    // Gain in decibels, or in the device's raw steps where it has only those (rounded to a whole
    // step and clamped to their range).
    double Gain() const;
    std::pair<double, double> GainBounds() const;

    void AcquisitionStart();
    void AcquisitionStop();
    bool IsAcquiring() const;
    void TriggerSoftware();
    std::size_t Grab(void* buffer, std::size_t size);
    std::chrono::milliseconds FrameTimeout() const;

    std::uint64_t FrameCount() const;
    std::uint64_t IncompleteFrameCount() const;
    std::uint64_t SoftwareTriggerCount() const;

  private:
    using Lock = std::unique_lock<std::mutex>;

    void RequireLive() const;
    void RequireReachable(std::string_view what) const;
    void RequireOpen(std::string_view what) const;
    const char* Name(OrvixCamera::Feature feature) const;
    bool RawGain() const;
    // The table's policy for a value about to be written; the caller holds the turn.
    void Admit(OrvixCamera::Feature feature, double value) const;
    void WriteLocked(OrvixCamera::Feature feature, std::int64_t value);
    void WriteLocked(OrvixCamera::Feature feature, double value);
    void ResolveNames();
    std::chrono::milliseconds FrameTimeoutNow() const;
    void StopStream(bool stopDevice);

    // Runs a body of backend calls with the camera's turn held and the device reachable; a
    // device found lost meanwhile stays lost.
    template <typename Body>
    decltype(auto) Locked(std::string_view what, Body&& body) const;

    Description m_description;
    mutable std::mutex m_turn;
    std::unique_ptr<OrvixCamera::Backend> m_backend;
    std::array<std::string, OrvixCamera::kFeatureCount> m_names;
    bool m_open = false;
    mutable std::atomic<bool> m_lost{false};
    std::shared_ptr<OrvixCamera::Stream> m_stream;
    std::chrono::milliseconds m_frameTimeout{1000};
    bool m_singleFrame = false;
    std::atomic<std::uint64_t> m_frames{0};
    std::atomic<std::uint64_t> m_incomplete{0};
    std::atomic<std::uint64_t> m_triggers{0};
};

}  // namespace Orvix::Detail
