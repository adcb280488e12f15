// The camera core behind every Camera: one backend (simulated, or a real device through Aravis),
// and what holds for all of them: the camera's turn (one call at a time, in the order asked), its
// one state, the standard names resolved to the device's own, write policy, and the one stream,
// whose frames FrameDelivery hands to the host's queue and the views. No lock is held across a
// frame wait. Shared by the Camera and its views, so that a view outlives the camera safely.
//
// States: Closed -> OpenReadOnly or OpenControl (Open); either open state -> Lost (a call or the
// stream's watch finds the device gone, on any thread); any but Retired -> Closed (Close);
// any -> Retired (the Camera object is destroyed), for good. Every public call checks the state
// it needs once, through Require, and names it in its error.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrvixCamera.h"
#include "core/Backend.h"
#include "core/FeatureTable.h"
#include "core/FrameDelivery.h"
#include "core/Snapshot.h"

namespace Orvix::Detail {

// A mutex that hands itself over in the order it was asked for, so that a thread calling in a
// loop cannot keep others waiting.
class FairMutex {
  public:
    void lock();
    void unlock();

  private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    std::uint64_t m_next = 0;
    std::uint64_t m_serving = 0;
};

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

    // Who writes: the host, through its camera object, or the control panel, through the entry.
    // Neither may start, stop, lock or redirect the stream while the host acquires, whatever node
    // it writes; the panel never runs the acquisition commands on the device (its live image
    // has a Start and Stop of its own for the view).
    enum class Caller { Host, Panel };

    CameraDevice(Description description, std::unique_ptr<Orvix::Detail::Backend> backend);
    ~CameraDevice();
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    const Description& Describe() const { return m_description; }

    // Whether this call opened it (false when it was open already).
    bool Open(AccessMode mode = AccessMode::Control);
    void Close();
    bool IsOpen() const;
    bool OpenedReadOnly() const;
    // Whether the device is known lost now, without the turn: a call waiting out the transport's
    // retries does not hold the answer up.
    bool LostNow() const;
    // The Camera object is being destroyed: streaming ends, the device is released, views see it
    // gone.
    void Retire();

    // Whether the device has a feature of the table, under its standard name or a fallback.
    bool Has(Orvix::Detail::Feature feature) const;
    bool HasStandard(std::string_view standard) const;
    std::vector<std::string> Features() const;

    std::int64_t Integer(Orvix::Detail::Feature feature) const;
    std::pair<std::int64_t, std::int64_t> IntegerBounds(Orvix::Detail::Feature feature) const;
    double Float(Orvix::Detail::Feature feature) const;
    std::pair<double, double> FloatBounds(Orvix::Detail::Feature feature) const;
    bool Boolean(Orvix::Detail::Feature feature) const;
    std::string String(Orvix::Detail::Feature feature) const;

    // Any feature of the table by its type, as a number (a flag as 0 or 1) or as text.
    double Number(Orvix::Detail::Feature feature, Aspect aspect = Aspect::Value) const;
    std::string Text(Orvix::Detail::Feature feature) const;

    // Writes with the table's policy: refused when read only or locked while acquiring, outside
    // the interface's own limits, or (NaN) not a number; clamped to the device's range or checked
    // against it. A number written to an integer or flag must be whole (0 or 1 for a flag); text
    // is read in the feature's type, and a command is executed whatever the text.
    void Write(Orvix::Detail::Feature feature, std::int64_t value);
    void Write(Orvix::Detail::Feature feature, double value);
    void Write(Orvix::Detail::Feature feature, std::string_view value,
               Caller caller = Caller::Host);
    void Execute(Orvix::Detail::Feature feature, Caller caller = Caller::Host);

    // The table's feature by its standard name or the device's own name for it; kFeatureCount
    // for a feature the table does not have.
    std::size_t TableId(std::string_view name) const;

    // The device's tree with the core's own locks and access: what the table locks while the
    // host acquires, and every write of a camera opened read-only.
    // `asDevice` leaves out the core's state (the host's acquisition, a read-only camera), so
    // that what is writable at all shows.
    std::vector<FeatureInfo> Tree(bool asDevice = false, Caller caller = Caller::Host) const;
    // The table's writable features the device has, by the device's names, described as Tree
    // describes them: the typed members reach them wherever the description puts them, inside
    // its categories or not.
    std::vector<FeatureInfo> TableFeatures(bool asDevice) const;
    std::vector<std::string> InvalidatedBy(std::string_view name) const;
    // InvalidatedBy's answers as this connection last gave them, without asking whether the
    // device still has the features, under one turn; none for a name it has not answered.
    std::vector<std::optional<std::vector<std::string>>> KnownInvalidatedBy(
        const std::vector<std::string_view>& names) const;
    std::string DescriptionDocument() const;
    std::vector<std::string> WithInvalidated(const std::string& name) const;
    // One feature as the tree gives it now (category left empty); FeatureMissing for none.
    FeatureInfo DescribeFeature(std::string_view name) const;

    // Chunk data (Chunks.cpp): the chunks the device offers (ChunkSelector's entries; none for a
    // device without them), and one chunk enabled or disabled, with ChunkModeActive on while any
    // is. Refused while the host acquires; a stream only views need is paused for it.
    std::vector<std::string> Chunks() const;
    void EnableChunk(std::string_view chunk, bool enabled);

    // Features outside the table, by the device's name, checked against its description:
    // range and steps (std::out_of_range), access and locks (std::logic_error), type and
    // entries (std::invalid_argument).
    std::string OtherText(std::string_view name) const;
    double OtherNumber(std::string_view name, Aspect aspect = Aspect::Value) const;
    void OtherWrite(std::string_view name, std::string_view value, Caller caller = Caller::Host);
    void OtherWrite(std::string_view name, double value, Caller caller = Caller::Host);

    // A write by name, as Camera::SetFeatureText and SetFeatureNumber make it: the table's
    // policy for the table's features, the description's for any other.
    void WriteByName(std::string_view name, std::string_view value, Caller caller);
    void WriteByName(std::string_view name, double value, Caller caller);

    using Setting = Snapshot::Setting;

    // A settings load's writes, each checked as Write and OtherWrite check theirs. A feature
    // outside the table is described once: that description decides whether it has a value, is
    // checked for the write and is returned for the read-back (nothing is written for a feature
    // without a value). The region's lines (Width, Height, OffsetX, OffsetY, by the device's
    // names) are written together: the sensor and the current region read once, an offset the
    // lines set put to 0 first only where the new size would not fit with it; one outcome a line,
    // null for written. DeviceLost is thrown, not kept.
    FeatureInfo LoadOther(const std::string& name, const std::string& value);
    std::vector<std::exception_ptr> LoadRegion(const std::vector<Setting>& lines);
    // A read-back by a description's type, with availability asked again.
    std::string OtherText(const std::string& name, FeatureKind type) const;

    // While it lives, the writes on the thread that made it leave the snapshot alone; Loaded then
    // brings the snapshot up to date once: the values read back, and one read of each other line
    // the written features invalidate.
    class Loading {
      public:
        explicit Loading(CameraDevice& device);
        ~Loading();
        Loading(const Loading&) = delete;
        Loading& operator=(const Loading&) = delete;

      private:
        CameraDevice& m_device;
    };
    // A feature the load wrote, and what its write invalidates (InvalidatedBy's answer).
    struct LoadWrite {
        std::string name;
        std::vector<std::string> invalidated;
    };
    void Loaded(const std::vector<Setting>& read, std::vector<LoadWrite> written);

    // The serial number and the GigE Vision address: from the device's feature where it has
    // one, otherwise as discovery found them.
    std::string SerialNumber() const;
    std::uint32_t IpAddress() const;

    // Gain in decibels, or in the device's raw steps where it has only those (rounded to a whole
    // step and clamped to their range).
    double Gain() const;
    std::pair<double, double> GainBounds() const;

    // The host's own acquisition.
    void AcquisitionStart();
    void AcquisitionStop();
    bool IsAcquiring() const;
    void TriggerSoftware();
    std::size_t Grab(void* buffer, std::size_t size);
    std::shared_ptr<const FrameBuffer> GrabFrame(std::chrono::milliseconds timeout);
    std::chrono::milliseconds FrameTimeout() const;
    std::uint64_t DroppedFrameCount() const;

    // Views: each keeps the stream running while it lives.
    void AddView();
    void RemoveView();
    // The oldest of the last kViewBacklog frames delivered after `sequence`, waiting at most
    // `timeout` for one; null when none came, or the camera is gone. Throws DeviceLost once the
    // device is lost.
    std::shared_ptr<const FrameBuffer> After(std::uint64_t sequence,
                                             std::chrono::milliseconds timeout) const;
    static constexpr std::size_t kViewBacklog = Detail::kViewBacklog;
    bool Gone() const;
    // A consumer of every frame (a recording), which keeps the stream running as a view does.
    void AddConsumer(std::shared_ptr<FrameConsumer> consumer);
    void RemoveConsumer(const FrameConsumer* consumer);

    std::uint64_t FrameCount() const;
    std::uint64_t IncompleteFrameCount() const;
    // Never takes the turn: a call waiting on a lost device does not hold it up.
    StreamStatistics Statistics() const;
    std::uint64_t SoftwareTriggerCount() const;

    // The snapshot of the writable features (Snapshot.h) and its replay after a loss, which only a
    // camera open with control takes.
    void SetReplay(bool replay);
    bool Replay() const;
    void KeepSnapshot(std::vector<Setting> snapshot);
    void Remember(const std::string& name, const std::string& written);
    // The snapshot to write back now: only once, after a loss, while replay is on and the camera
    // is open with control; empty otherwise.
    std::vector<Setting> TakeReplay();
    void KeepReplayReport(SettingsReport report);
    SettingsReport ReplayReport() const;

  private:
    using Lock = std::unique_lock<FairMutex>;

    enum class State { Closed, OpenReadOnly, OpenControl, Lost, Retired };
    static const char* StateName(State state);
    // What a call needs: a device not lost; its features reachable (a simulated one always, a
    // real one once open); an open camera; one open with control.
    enum class Need { Live, Reachable, Open, Control };
    // Throws DeviceLost for a lost device, std::logic_error naming the state otherwise.
    void Require(Need need, std::string_view what) const;
    void RequireLive() const { Require(Need::Live, {}); }
    // From an open state, on any thread; waits on frames end.
    void MarkLost() const;
    // As the camera was last opened: a camera closed after a read-only open still writes nothing.
    bool ReadOnly() const { return m_mode == AccessMode::ReadOnly; }
    void RequireHostAcquiring() const;
    const char* Name(Orvix::Detail::Feature feature) const;
    // The device's name of what a write of `feature` sets (GainRaw for raw-only gain); empty for
    // none.
    std::string Written(Orvix::Detail::Feature feature) const;
    bool RawGain() const;
    // The table's policy for a value about to be written; the caller holds the turn.
    void Admit(Orvix::Detail::Feature feature, double value) const;
    void WriteLocked(Orvix::Detail::Feature feature, std::int64_t value);
    void WriteLocked(Orvix::Detail::Feature feature, double value);
    template <typename Value>
    void WriteNumber(Orvix::Detail::Feature feature, Value value);
    void CheckRegion(Orvix::Detail::Feature feature, std::int64_t value) const;
    void ResolveNames();
    // The caller holds the turn.
    void Adjust(FeatureInfo& info, bool asDevice = false, Caller caller = Caller::Host) const;
    FeatureInfo Writable(const std::string& name, Caller caller) const;
    // Why writing the device's feature `name` now would start, stop, lock or redirect the stream,
    // or (`deep`) change what acquisition locks through the node it writes; empty when it would
    // not. The caller holds the turn.
    std::string StreamLock(const std::string& name, Caller caller, bool deep) const;
    void RequireStreamFree(const std::string& name, Caller caller) const;
    void RequireWritable(const FeatureInfo& info) const;
    void WriteText(const FeatureInfo& info, const std::string& text);
    std::string ValueText(const std::string& feature, FeatureKind type) const;
    // A feature's text now, for the snapshot; none when it cannot be read.
    std::optional<std::string> ReadForSnapshot(const std::string& feature) const;
    std::chrono::milliseconds FrameTimeoutNow() const;
    bool Wanted() const { return m_hostAcquiring || m_views > 0; }
    // The caller holds the turn.
    void StartStream();
    void StopStream(bool stopDevice);
    void LockTransportParams(bool locked);
    // The frame at the front of the host's queue, waiting at most `timeout`; Took removes it.
    std::shared_ptr<const FrameBuffer> HostFrame(std::chrono::milliseconds timeout,
                                                 std::chrono::milliseconds reported);
    void Took(const std::shared_ptr<const FrameBuffer>& frame);
    // Runs a write, with a stream that only views need paused around a feature locked while
    // acquiring. The caller holds the turn.
    template <typename Body>
    void Paused(Orvix::Detail::Feature feature, Body&& body);
    template <typename Body>
    void PausedIf(bool locked, Body&& body);

    // Runs a body of backend calls with the camera's turn held and the device reachable; a
    // device found lost meanwhile stays lost.
    template <typename Body>
    decltype(auto) Locked(std::string_view what, Body&& body) const;
    // After a successful write of `name`: its snapshot line, and those of what it invalidates,
    // read again. Called without the turn.
    void Refresh(const std::string& name);
    // ChunkSelector's available entries; the caller holds the turn.
    std::vector<std::string> OfferedChunks() const;

    Description m_description;
    mutable FairMutex m_turn;
    std::unique_ptr<Orvix::Detail::Backend> m_backend;
    std::array<std::string, Orvix::Detail::kFeatureCount> m_names;
    // The backend's InvalidatedBy answers for the connection's description, by the name asked;
    // under the turn.
    struct Invalidated {
        std::string device;
        std::vector<std::string> invalidated;
    };
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    mutable std::unordered_map<std::string, Invalidated, NameHash, std::equal_to<>> m_invalidated;
    // Set under the turn, but for Lost, which any thread may set from an open state.
    mutable std::atomic<State> m_state{State::Closed};
    AccessMode m_mode = AccessMode::Control;
    // What keeps the stream running, under the turn.
    bool m_hostAcquiring = false;
    int m_views = 0;
    // What the last table write under the turn sent to the device, as the snapshot's text.
    std::string m_written;
    std::chrono::milliseconds m_frameTimeout{1000};
    bool m_singleFrame = false;

    // Declared after the state and the backend: it ends the stream's threads first.
    mutable FrameDelivery m_delivery;

    Snapshot m_snapshot;
};

// Settings.cpp's two halves, for files and for the snapshot alike: the writable features with
// values as SaveSettings keeps them, and lines written in LoadSettings's dependency order and
// read back, added to `report`.
std::vector<CameraDevice::Setting> SavedSettings(const Camera& camera, const CameraDevice& device,
                                                 SettingsReport& report);
SettingsReport LoadedSettings(Camera& camera, CameraDevice& device,
                              std::vector<CameraDevice::Setting> lines, SettingsReport report);

}  // namespace Orvix::Detail
