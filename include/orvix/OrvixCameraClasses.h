// Orvix camera library: the camera classes, Camera and GigECamera. Part of OrvixCamera.h, which
// includes every part; each part stands alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvixCameraBase.h"
#include "OrvixCameraErrors.h"
#include "OrvixExport.h"
#include "OrvixFeatureInfo.h"
#include "OrvixFrames.h"
#include "OrvixIdentifiers.h"
#include "OrvixSettingsReport.h"

namespace Orvix {

// How a camera is opened: in control of the device, or only reading it (no control channel is
// taken, so another application may hold it; every write then throws std::logic_error at once).
enum class AccessMode { Control, ReadOnly };

namespace Detail {
class CameraDevice;
// The library's maker of CreateCamera's cameras. A friend class rather than a friend
// CreateCamera: MinGW drops the import marking of a function that a friend declaration names again.
struct CameraMaker;
struct CameraAccess;
}  // namespace Detail

// A standard camera: a simulated one from its constructors, a USB3 Vision (or other non-GigE)
// device from CreateCamera. Safe to call from several threads at once: calls take turns.
class ORVIX_CAMERA_API Camera : public DeviceInfo, public CameraBase {
  public:
    // A simulated "Orvix C1280" of its own, not yet open, whatever SetSimulatedCameraCount says:
    // its index sets its identifier and serial number (21030000 + index). Discovery lists the
    // simulated cameras 1 to SetSimulatedCameraCount's count, and CreateCamera makes them as
    // Camera(n); Camera() is Camera(0), which discovery never lists. Each object is a device of
    // its own, with its own settings, even beside another of the same index. Its frames show a
    // moving test picture drawn with its settings (region, format, exposure, gain, gamma, black
    // level, reverse), at its frame rate or one a software trigger in trigger mode.
    Camera();
    explicit Camera(std::uint32_t deviceIndex);
    ~Camera() override;

    std::uint32_t GetDeviceIndex() const { return m_deviceIndex; }
    // Frames grabbed so far.
    std::uint64_t GetFrameCount() const;
    // Frames the transport delivered incomplete, which Grab passed over.
    std::uint64_t GetIncompleteFrameCount() const;
    // Software triggers received so far.
    std::uint64_t GetSoftwareTriggerCount() const;
    // How long Grab waits for a frame before it gives up: a second plus two frame periods at the
    // current frame rate (a second where the device has no frame rate).
    std::chrono::milliseconds GetFrameTimeout() const;

    // Whether the device has a feature of the interface, by its standard name ("Gain",
    // "DeviceTemperature", "ReverseX", ...), found under that name or a usual fallback. A
    // device that has gain only in raw steps has "GainRaw" instead of "Gain"; GetGain and
    // SetGain then work in those steps. A real device answers once it is open.
    bool HasFeature(std::string_view feature) const;
    // The interface's features the device has, by their standard names.
    std::vector<std::string> GetFeatures() const;

    // The interface's features by their standard names, with the same checks, clamping and
    // errors as the members above; a name the interface does not know throws FeatureMissing.
    // As text: a number in the C locale, a flag as "true" or "false", an enumeration by its
    // entry's name; a command is executed by SetFeatureText(name, "") whatever the text. As a
    // number: integers, floats and flags (0 or 1); GetFeatureBounds gives a number's range.
    std::string GetFeatureText(std::string_view name) const;
    void SetFeatureText(std::string_view name, std::string_view value);
    double GetFeatureNumber(std::string_view name) const;
    void SetFeatureNumber(std::string_view name, double value);
    std::pair<double, double> GetFeatureBounds(std::string_view name) const;
    // The same members reach every other feature of the device's tree by the device's own name
    // (ListFeatures): read and written as the device describes it, checked against its range
    // (std::out_of_range), access and locks (std::logic_error), type and enumeration entries,
    // available ones only (std::invalid_argument); a name the device does not have throws
    // FeatureMissing. A selector selects by being written first: SetFeatureText("GainSelector",
    // "All"), then SetFeatureText("Gain", ...).

    // The device's whole feature tree: every category below "Root" (FeatureKind::Category) and
    // every feature, each once, in the device's order. Requires an open camera. While the device
    // streams the camera sets its TLParamsLocked: what the description locks with it reads
    // locked, "locked while acquiring", except the interface's features locked while acquiring
    // while only views stream (a write of them pauses the views).
    std::vector<FeatureInfo> ListFeatures() const;
    // The features whose value, range or availability a write of `name` may change, by the
    // device's names: what its description says (selected features, invalidators).
    std::vector<std::string> InvalidatedBy(std::string_view name) const;
    // The device's own description, as it gave it: a GenICam XML document for a real device,
    // empty for a simulated one, which has none. Requires an open camera.
    std::string GetDeviceDescription() const;

    // Settings in a text file, one feature a line:
    //
    //   # Orvix camera settings
    //   # Model: Orvix C1280
    //   # Serial: 21030000
    //   # Library: <the library's version>
    //   PixelFormat = Mono8
    //   Width = 640
    //   DeviceUserID = "left camera"
    //
    // "Name = value" with the value as GetFeatureText gives it (a string in double quotes, with
    // \" and \\ escaped); blank lines and lines from "#" on are comments. Saved: every feature
    // the device lets be written that has a value (no commands, registers, read-only features or
    // transport addresses), for the selectors' current entries; the top lines are informative.
    // Loaded: selectors first, then modes (...Mode, and automatic controls ...Auto that are Off),
    // then the pixel format and binning, then Width and Height (with offsets the file sets put to
    // 0 first so that the region fits), then offsets, then the rest in the file's order, and last
    // the automatic controls that are on (Once, Continuous), after the values they take over;
    // then every value is read back. While the
    // host acquires, what is locked while acquiring is refused with that reason, not forced: stop
    // the acquisition to load it. A feature the file sets more than once takes its last line's
    // value; each earlier line is refused by its number ("path:line", "... is set again on line
    // N"), as is a line that is not "Name = value" or holds a NUL. A reason quotes a long value by
    // its first few dozen characters and "...".
    //
    // Only regular files are read or written (a link to one is followed): a FIFO, a device or a
    // directory is refused at once, without waiting on it. A file larger than 4 MiB, with a line
    // longer than 64 KiB or with more than 100 000 lines is refused whole, never read past the
    // cap. A save writes a new file beside the path, flushes it to disk and renames it over the
    // path, keeping the replaced file's mode (0666 less the umask for a new one): a save that
    // fails leaves the old file whole and no new file behind. Every failure to write or read a
    // file throws std::runtime_error naming it (and the cap it is over); a lost device throws
    // DeviceLost.
    SettingsReport SaveSettings(const std::string& path) const;
    SettingsReport LoadSettings(const std::string& path);

    // The device's own stored settings (GenICam user sets: UserSetSelector, UserSetLoad,
    // UserSetSave, UserSetDefault or UserSetDefaultSelector), by their entries' names, e.g.
    // "Default", "UserSet1". A device without them (simulated cameras among them) throws
    // FeatureMissing naming the feature it lacks; a name the device does not offer throws
    // std::invalid_argument naming the ones it does. Requires an open camera.
    //
    // ListUserSets: the sets the device offers now. LoadUserSet: the device takes the set's
    // values; while the host acquires it is refused (std::logic_error), as LoadSettings refuses
    // what is locked while acquiring: stop the acquisition to load a set. What the camera keeps
    // for a replay after a loss is read again afterwards. SaveUserSet: the device stores its
    // current values in the set; "Default", the factory's, cannot be saved (std::logic_error).
    // Get/SetDefaultUserSet: the set the device loads when it starts.
    std::vector<std::string> ListUserSets() const;
    void LoadUserSet(std::string_view name);
    void SaveUserSet(std::string_view name);
    std::string GetDefaultUserSet() const;
    void SetDefaultUserSet(std::string_view name);

    // Chunk data: values the device sends with each frame, read with Frame::Chunk. ListChunks:
    // the chunks the device can send, by its chunk selector's names (GenICam ChunkSelector:
    // "Timestamp", "ExposureTime", "FrameID", "Gain", "LineStatusAll", ...); empty for a device
    // without chunks, simulated cameras offering Timestamp, ExposureTime, FrameID and Gain.
    // Requires an open camera. SetChunkEnabled: selects the chunk (ChunkSelector) and enables or
    // disables it (ChunkEnable); ChunkModeActive is turned on with the first chunk enabled and
    // off again when the last is disabled, so that a camera without enabled chunks sends its
    // frames as before. Needs a camera open with control. Chunks change the payload: refused
    // while the host acquires (std::logic_error, "locked while acquiring"), while live views
    // alone stream they pause for the change and the next frames carry the new chunks. A name
    // the device does not offer throws std::invalid_argument naming the ones it does; a device
    // without chunks throws FeatureMissing. Thread-safe, like every member.
    std::vector<std::string> ListChunks() const;
    void SetChunkEnabled(const std::string& chunk, bool enabled);

    // Opens the device in the mode asked for; Open() is Open(AccessMode::Control). A GigE Vision
    // device that another application controls throws DeviceBusy at once. One opened with control
    // finds the largest stream packet size its path carries at the open's first stream (a device
    // without test packets keeps its own), unless the host has written GevSCPSPacketSize to this
    // camera, whose size then stands; a read-only open changes nothing.
    void Open(AccessMode mode);
    // A camera lost while open (DeviceLost) is closed with Close() and may be opened again, the
    // same object, once the device is back. Its settings as they were before the loss are then
    // written back, in LoadSettings's order and with its report: on unless turned off here. The
    // camera keeps them without asking the device: the features SaveSettings would save, read
    // when it is opened with control and again, feature by feature, after each of its writes (a
    // value another application writes meanwhile is not seen). A read-only open writes nothing
    // back; the next open with control does.
    void SetReplayAfterLoss(bool replay);
    bool GetReplayAfterLoss() const;
    // What the last open with control wrote back after a loss; empty when it wrote nothing back.
    SettingsReport LastReplayReport() const;
    // The next frame of the host's own acquisition (AcquisitionStart to AcquisitionStop), in
    // order: every frame the stream delivers, complete or not. A host that falls more than
    // kQueuedFrames behind loses its oldest, counted by GetDroppedFrameCount; no other consumer
    // of the camera's frames (a LiveView, the control dialog) ever takes one from it. Throws
    // GrabTimeout when none comes within `timeout`, std::logic_error when the host's acquisition
    // is not running or stops during the wait.
    static constexpr std::size_t kQueuedFrames = 8;
    Frame GrabFrame(std::chrono::milliseconds timeout);
    std::uint64_t GetDroppedFrameCount() const;

    // Acquisition and trigger control, by the standard's features (GenICam SFNC), with the same
    // checks and errors as the typed members of CameraBase and the members by name (each is a
    // feature of the interface's table): a device without the feature throws FeatureMissing
    // naming it, an entry it does not offer std::invalid_argument naming the ones it does, a
    // number outside its range std::out_of_range, a write it refuses std::logic_error. Thread-safe,
    // like every member; a simulated device answers while closed, a real one once open.
    //
    // AcquisitionFrameCount: the frames of one acquisition in AcquisitionMode "MultiFrame". The
    // device ends its own acquisition after them: IsAcquiring() still answers true, since it
    // tells the host's acquisition, from AcquisitionStart to AcquisitionStop; GrabFrame then
    // throws GrabTimeout, and AcquisitionStop followed by AcquisitionStart makes a new acquisition
    // of as many frames. (SingleFrame ends the host's acquisition once its frame is taken.)
    // AcquisitionBurstFrameCount: the frames one trigger of TriggerSelector
    // "FrameBurstStart" makes. Both are locked while the host acquires (std::logic_error).
    std::int64_t GetAcquisitionFrameCount() const;
    void SetAcquisitionFrameCount(std::int64_t frames);
    std::int64_t GetAcquisitionBurstFrameCount() const;
    void SetAcquisitionBurstFrameCount(std::int64_t frames);
    // The trigger the trigger settings apply to: "FrameStart" (a frame a trigger),
    // "FrameBurstStart" (AcquisitionBurstFrameCount frames a trigger), "AcquisitionStart" (the
    // acquisition waits for one trigger), as the device offers them. TriggerMode, TriggerSource,
    // TriggerActivation, TriggerDelay and TriggerSoftware (GetTriggerMode, SetTriggerSource,
    // TriggerSoftware, ...) are those of the selected trigger: select, then set. The selector
    // and the activation ("RisingEdge", "FallingEdge", ...) are locked while the host acquires.
    std::string GetTriggerSelector() const;
    void SetTriggerSelector(const std::string& trigger);
    std::string GetTriggerActivation() const;
    void SetTriggerActivation(const std::string& activation);
    // Microseconds from the trigger to the frame's exposure (TriggerDelay, or TriggerDelayAbs);
    // checked against the device's range, not clamped.
    double GetTriggerDelay() const;
    void SetTriggerDelay(double microseconds);
    // The device's automatic controls: "Off", "Once" (the device settles the value over a few
    // frames, then goes back to "Off" by itself, keeping what it settled on) and "Continuous"
    // (it follows the picture frame by frame), as the device offers them. While one is not Off
    // the value it controls is the device's: a simulated device refuses its write
    // (std::logic_error, naming the automatic control) and lists it locked, so that settings
    // files leave it out, as most devices lock it; a real device does as its description says.
    // ExposureAuto controls ExposureTime, GainAuto the gain, BalanceWhiteAuto the colour balance
    // of colour formats. An automatic control acts only while frames are made.
    std::string GetExposureAuto() const;
    void SetExposureAuto(const std::string& mode);
    std::string GetGainAuto() const;
    void SetGainAuto(const std::string& mode);
    std::string GetBalanceWhiteAuto() const;
    void SetBalanceWhiteAuto(const std::string& mode);

    // The stream's counts so far (see StreamStatistics), for a frame rate or throughput the host
    // takes as the difference of two readings. Throws nothing of its own; never waits for a frame
    // or for the device, and answers on a closed or lost camera too, with the counts as they
    // stood. Any thread, while another calls the camera too.
    StreamStatistics GetStreamStatistics() const;
    // A view of the camera's newest frame; see LiveView.
    std::unique_ptr<LiveView> OpenLiveView();

    const char* DeviceVendorName() const override;
    const char* DeviceManufacturerInfo() const override;
    const char* DeviceVersion() const override;

    void Open() override;
    void Close() override;
    bool IsOpen() const override;
    ZetGuid GetGuid() const override;
    std::string GetDeviceModelName() const override;
    std::string GetDeviceSerialNumber() const override;
    std::string GetDeviceUserID() const override;
    void SetDeviceUserID(const std::string& userId) override;
    double GetDeviceTemperature() const override;
    double GetExposureTime() const override;
    void SetExposureTime(double microseconds) override;
    double GetExposureTimeMin() const override;
    double GetExposureTimeMax() const override;
    double GetGain() const override;
    void SetGain(double decibels) override;
    double GetGainMin() const override;
    double GetGainMax() const override;
    std::string GetPixelFormat() const override;
    void SetPixelFormat(const std::string& format) override;
    std::int64_t GetWidth() const override;
    void SetWidth(std::int64_t width) override;
    std::int64_t GetHeight() const override;
    void SetHeight(std::int64_t height) override;
    std::int64_t GetOffsetX() const override;
    void SetOffsetX(std::int64_t offsetX) override;
    std::int64_t GetOffsetY() const override;
    void SetOffsetY(std::int64_t offsetY) override;
    std::int64_t GetWidthMax() const override;
    std::int64_t GetHeightMax() const override;
    std::string GetAcquisitionMode() const override;
    void SetAcquisitionMode(const std::string& mode) override;
    void AcquisitionStart() override;
    // Returns without throwing when there is nothing to stop: not acquiring, closed, or lost (the
    // host's side of the stream is released then).
    void AcquisitionStop() override;
    bool IsAcquiring() const override;
    double GetAcquisitionFrameRate() const override;
    void SetAcquisitionFrameRate(double framesPerSecond) override;
    bool GetTriggerMode() const override;
    void SetTriggerMode(bool enabled) override;
    std::string GetTriggerSource() const override;
    void SetTriggerSource(const std::string& source) override;
    void TriggerSoftware() override;
    std::size_t GetPayloadSize() const override;
    std::size_t Grab(void* buffer, std::size_t size) override;
    double GetBlackLevel() const override;
    void SetBlackLevel(double level) override;
    double GetGamma() const override;
    void SetGamma(double gamma) override;
    bool GetReverseX() const override;
    void SetReverseX(bool enabled) override;
    bool GetReverseY() const override;
    void SetReverseY(bool enabled) override;

  protected:
    // Takes the device over; the device is the library's own.
    explicit Camera(std::shared_ptr<Detail::CameraDevice> device);
    Detail::CameraDevice& Device() const { return *m_device; }

  private:
    friend struct Detail::CameraMaker;
    friend struct Detail::CameraAccess;
    std::shared_ptr<Detail::CameraDevice> m_device;
};

// A GigE Vision camera: a simulated one from its constructors, a real one from CreateCamera.
class ORVIX_CAMERA_API GigECamera final : public GevInterface, public Camera {
  public:
    static constexpr std::uint32_t kPacketSizeMin = 576;
    static constexpr std::uint32_t kPacketSizeMax = 9000;

    // A simulated "Orvix GC1290" of its own, not yet open: its index sets its identifier, serial
    // number (21040000 + index), IP and MAC addresses. Discovery never lists this model (its
    // simulated cameras are Camera's), so CreateCamera never makes one; GigECamera() is
    // GigECamera(0).
    GigECamera();
    explicit GigECamera(std::uint32_t deviceIndex);
    ~GigECamera() override;

    std::uint32_t GetGevCurrentIPAddress() const override;
    void SetGevCurrentIPAddress(std::uint32_t address) override;
    std::uint64_t GetGevDeviceMACAddress() const override;
    std::uint32_t GetGevSCPSPacketSize() const override;
    void SetGevSCPSPacketSize(std::uint32_t bytes) override;

    // The address the device takes from its next restart on: a persistent address, mask and
    // gateway (dotted IPv4), or DHCP. Both write the device's own configuration (the standard
    // features GevPersistentIPAddress, GevPersistentSubnetMask, GevPersistentDefaultGateway,
    // GevCurrentIPConfigurationPersistentIP and GevCurrentIPConfigurationDHCP); the current
    // address stays until then. Need a camera open with control, from any thread. Throw
    // std::invalid_argument for text that is no address, a mask that is not contiguous, or an
    // address that is 0, the subnet's broadcast or off the gateway's subnet; FeatureMissing
    // naming the feature a device lacks (a simulated one has none of them); std::logic_error on a
    // closed or read-only camera.
    void SetPersistentAddress(std::string_view address, std::string_view mask,
                              std::string_view gateway);
    void UseDhcp();

  private:
    friend struct Detail::CameraMaker;
    explicit GigECamera(std::shared_ptr<Detail::CameraDevice> device);
};

}  // namespace Orvix
