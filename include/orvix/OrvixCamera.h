// Orvix camera library: the camera interface, discovery, and cameras made from an identifier.
// Interface only: the devices behind it (simulated, GigE Vision and USB3 Vision through Aravis)
// are the library's own. Link Orvix::Camera.
#pragma once

#include "OrvixExport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Orvix {

// Plain 128-bit device identifier; kept standard-layout so it can be copied
// byte-for-byte across language boundaries.
struct ZetGuid {
    std::uint32_t value[4];
};

static_assert(sizeof(ZetGuid) == 16, "ZetGuid must be exactly 128 bits");
static_assert(std::is_standard_layout_v<ZetGuid>, "ZetGuid must be standard layout");

inline bool operator==(const ZetGuid& a, const ZetGuid& b) {
    return a.value[0] == b.value[0] && a.value[1] == b.value[1] && a.value[2] == b.value[2] &&
           a.value[3] == b.value[3];
}
inline bool operator!=(const ZetGuid& a, const ZetGuid& b) { return !(a == b); }

// "01234567-89ab-cdef-0011-223344556677" for {0x01234567, 0x89abcdef, 0x00112233, 0x44556677}:
// the words in order, lower-case hex, most significant digit first.
ORVIX_CAMERA_API std::string ToString(const ZetGuid& guid);
// Reads that form, in either case; anything else leaves `guid` alone and returns false.
ORVIX_CAMERA_API bool FromString(std::string_view text, ZetGuid& guid);

// A feature the device does not have, under its standard name or any usual fallback.
class ORVIX_CAMERA_API FeatureMissing : public std::logic_error {
  public:
    explicit FeatureMissing(const std::string& feature);
    ~FeatureMissing() override;
    FeatureMissing(const FeatureMissing&) = default;
    FeatureMissing& operator=(const FeatureMissing&) = default;
    const std::string& Feature() const { return m_feature; }

  private:
    std::string m_feature;
};

// The device stopped answering (unplugged, powered off, its process gone). Once a camera has
// thrown this, every later call on it throws it again at once.
class ORVIX_CAMERA_API DeviceLost : public std::runtime_error {
  public:
    explicit DeviceLost(const std::string& what);
    ~DeviceLost() override;
    DeviceLost(const DeviceLost&) = default;
    DeviceLost& operator=(const DeviceLost&) = default;
};

// Abstract device interface. The camera library defines its constructor, destructor and table,
// and so does the GUI library, for hosts built against the dialogs; the dynamic linker binds every
// use to one copy, so a host of cameras alone needs only the camera library. Hence its macro is
// ORVIX_CAMERA_BASE_API, which either library's build exports and which imports without
// dllimport on Windows (OrvixExport.h says why).
//
// Errors: setters throw std::invalid_argument for values the device does not know,
// std::out_of_range for numbers outside a feature's range, and std::logic_error for operations
// the device's state does not allow (e.g. while acquiring); FeatureMissing for a feature the
// device lacks and DeviceLost for a device that no longer answers. A user ID over 16 characters
// throws std::length_error.
class ORVIX_CAMERA_BASE_API CameraBase {
  public:
    CameraBase();
    virtual ~CameraBase();

    // A camera stands for one physical device; copies would alias it.
    CameraBase(const CameraBase&) = delete;
    CameraBase& operator=(const CameraBase&) = delete;

    // Device control
    virtual void Open() = 0;                                      // opens the device
    virtual void Close() = 0;                                     // stops acquisition, closes
    virtual bool IsOpen() const = 0;                              // whether it is open
    virtual ZetGuid GetGuid() const = 0;                          // the device's identifier
    virtual std::string GetDeviceModelName() const = 0;           // e.g. "Orvix C1280"
    virtual std::string GetDeviceSerialNumber() const = 0;        // decimal serial number
    virtual std::string GetDeviceUserID() const = 0;              // the user's name for it
    virtual void SetDeviceUserID(const std::string& userId) = 0;  // at most 16 characters
    virtual double GetDeviceTemperature() const = 0;              // degrees Celsius

    // Exposure and analog control: requests outside the range are clamped to it; NaN throws.
    virtual double GetExposureTime() const = 0;             // microseconds
    virtual void SetExposureTime(double microseconds) = 0;  // clamped to min..max
    virtual double GetExposureTimeMin() const = 0;          // microseconds
    virtual double GetExposureTimeMax() const = 0;          // microseconds
    virtual double GetGain() const = 0;                     // decibels
    virtual void SetGain(double decibels) = 0;              // clamped to min..max
    virtual double GetGainMin() const = 0;                  // decibels
    virtual double GetGainMax() const = 0;                  // decibels

    // Image format control: geometry and format are checked, not clamped (the region stays on
    // the sensor); width, height and format change the payload and are locked while acquiring,
    // offsets move while acquiring.
    // Formats by the device's own entry names (GenICam PFNC), e.g. "Mono8" or "BayerRG8". A real
    // device takes the entries of its PixelFormat enumeration (ListFeatures lists them, with
    // whether each is available now); a simulated camera takes "Mono8", "Mono16", "RGB8",
    // "BayerRG8" and "Mono12p". Any other text throws std::invalid_argument.
    virtual std::string GetPixelFormat() const = 0;              // as the device names it
    virtual void SetPixelFormat(const std::string& format) = 0;  // one the device offers
    virtual std::int64_t GetWidth() const = 0;                   // pixels
    virtual void SetWidth(std::int64_t width) = 0;               // 1..WidthMax - OffsetX
    virtual std::int64_t GetHeight() const = 0;                  // pixels
    virtual void SetHeight(std::int64_t height) = 0;             // 1..HeightMax - OffsetY
    virtual std::int64_t GetOffsetX() const = 0;                 // pixels from the left
    virtual void SetOffsetX(std::int64_t offsetX) = 0;           // 0..WidthMax - Width
    virtual std::int64_t GetOffsetY() const = 0;                 // pixels from the top
    virtual void SetOffsetY(std::int64_t offsetY) = 0;           // 0..HeightMax - Height
    virtual std::int64_t GetWidthMax() const = 0;                // sensor width
    virtual std::int64_t GetHeightMax() const = 0;               // sensor height

    // Acquisition control: modes and trigger sources are the device's own entries, as for the
    // pixel format; those below are a simulated camera's.
    virtual std::string GetAcquisitionMode() const = 0;            // "Continuous" and so on
    virtual void SetAcquisitionMode(const std::string& mode) = 0;  // or "SingleFrame", "MultiFrame"
    virtual void AcquisitionStart() = 0;                           // needs an open camera
    virtual void AcquisitionStop() = 0;                            // idempotent
    virtual bool IsAcquiring() const = 0;                          // whether frames flow
    virtual double GetAcquisitionFrameRate() const = 0;            // frames per second
    virtual void SetAcquisitionFrameRate(double framesPerSecond) = 0;  // (0, 1000], device's range
    virtual bool GetTriggerMode() const = 0;                       // whether frames wait for one
    virtual void SetTriggerMode(bool enabled) = 0;                 // switches trigger mode
    virtual std::string GetTriggerSource() const = 0;              // "Software", "Line0", ...
    virtual void SetTriggerSource(const std::string& source) = 0;  // or "Line1"
    virtual void TriggerSoftware() = 0;                            // needs an open camera

    // Transfer
    virtual std::size_t GetPayloadSize() const = 0;  // bytes of one frame
    // Copies the next complete frame into `buffer` and returns its size. Needs an open, acquiring
    // camera; a null buffer with a non-zero size throws std::invalid_argument, and a buffer
    // smaller than the frame std::length_error naming both sizes, the frame staying for the next
    // Grab.
    virtual std::size_t Grab(void* buffer, std::size_t size) = 0;

    // Analog and image processing
    virtual double GetBlackLevel() const = 0;      // 0..255
    virtual void SetBlackLevel(double level) = 0;  // 0..255
    virtual double GetGamma() const = 0;           // 0.25..4
    virtual void SetGamma(double gamma) = 0;       // 0.25..4
    virtual bool GetReverseX() const = 0;          // mirrored horizontally
    virtual void SetReverseX(bool enabled) = 0;    // mirrors horizontally
    virtual bool GetReverseY() const = 0;          // mirrored vertically
    virtual void SetReverseY(bool enabled) = 0;    // mirrors vertically

  protected:
    // What Camera::GetDeviceIndex returns: a simulated device's index, 0 for any other. Camera
    // sets it when it is made; CameraBase starts it at 0 for classes that derive from it alone.
    std::uint32_t m_deviceIndex = 0;
};

// The object's size is part of the binary contract.
static_assert(sizeof(CameraBase) == 2 * sizeof(void*), "CameraBase layout changed");

// What a device says of itself (a Camera answers with its device's own). A Camera is also a
// CameraBase, but not at the same address: convert between Camera* and CameraBase* with static_cast
// (or dynamic_cast), never by reinterpreting the pointer.
class ORVIX_CAMERA_API DeviceInfo {
  public:
    virtual ~DeviceInfo();
    virtual const char* DeviceVendorName() const { return "Orvix"; }
    virtual const char* DeviceManufacturerInfo() const { return "Orvix simulated device"; }
    virtual const char* DeviceVersion() const { return "2.10.3"; }
};

// GigE Vision transport features. A GigECamera's GevInterface, Camera and CameraBase parts each
// sit at an address of their own: convert with static_cast or dynamic_cast only.
class ORVIX_CAMERA_API GevInterface {
  public:
    virtual ~GevInterface();
    // IPv4 address, most significant byte first (192.168.10.10 is 0xc0a80a0a).
    virtual std::uint32_t GetGevCurrentIPAddress() const = 0;
    // Any unicast address; 0 and 255.255.255.255 throw std::invalid_argument.
    virtual void SetGevCurrentIPAddress(std::uint32_t address) = 0;
    // 48-bit MAC address in the low bits.
    virtual std::uint64_t GetGevDeviceMACAddress() const = 0;
    // Stream packet size in bytes: once acquisition has started, the one the stream uses.
    virtual std::uint32_t GetGevSCPSPacketSize() const = 0;
    // 576..9000 bytes; outside that throws std::out_of_range. The size stands: streams of this
    // camera no longer search for one (see Open).
    virtual void SetGevSCPSPacketSize(std::uint32_t bytes) = 0;
};

// A frame wait that ran out of time: GrabFrame's timeout, or Grab's frame timeout. The camera is
// still there; frames may simply be slow (a long exposure, a trigger that has not come).
class ORVIX_CAMERA_API GrabTimeout : public std::runtime_error {
  public:
    explicit GrabTimeout(const std::string& what);
    ~GrabTimeout() override;
    GrabTimeout(const GrabTimeout&) = default;
    GrabTimeout& operator=(const GrabTimeout&) = default;
};

// Open() of a device that another application controls (a GigE Vision camera whose control
// channel is held elsewhere). Open it with AccessMode::ReadOnly to watch it without control.
class ORVIX_CAMERA_API DeviceBusy : public std::runtime_error {
  public:
    explicit DeviceBusy(const std::string& what);
    ~DeviceBusy() override;
    DeviceBusy(const DeviceBusy&) = default;
    DeviceBusy& operator=(const DeviceBusy&) = default;
};

// How a camera is opened: in control of the device, or only reading it (no control channel is
// taken, so another application may hold it; every write then throws std::logic_error at once).
enum class AccessMode { Control, ReadOnly };

namespace Detail {
class CameraDevice;
struct FrameBuffer;
// The library's maker of CreateCamera's cameras. A friend class rather than a friend
// CreateCamera: MinGW drops the import marking of a function that a friend declaration names again.
struct CameraMaker;
}  // namespace Detail

class Camera;

// One node of a device's feature tree, as it stands when listed: what a generic feature panel
// needs to draw and check it. Names are the device's own (GenICam), e.g. "ExposureTimeAbs" on a
// device that has no "ExposureTime".
enum class FeatureKind {
    Integer,
    Float,
    Boolean,
    Enumeration,
    String,
    Command,
    Register,
    Category
};
// Whether the feature can be read or written now: a locked feature, or one of a camera opened
// read-only, reads Read; one that is not available now, None.
enum class FeatureAccess { None, Read, Write, ReadWrite };
enum class FeatureVisibility { Beginner, Expert, Guru, Invisible };

struct FeatureEntry {
    std::string name;
    std::string displayName;
    bool available = true;
};

struct FeatureInfo {
    std::string name;
    std::string displayName;
    std::string description;
    // The categories above it from the root, e.g. "Root/ImageFormatControl".
    std::string category;
    FeatureKind type = FeatureKind::Integer;
    FeatureAccess access = FeatureAccess::None;
    bool available = true;
    bool locked = false;
    // Why it is locked, where known (e.g. "locked while acquiring"); empty otherwise.
    std::string lockReason;
    FeatureVisibility visibility = FeatureVisibility::Beginner;
    std::string unit;
    // How a number is best shown: "Linear", "Logarithmic", "PureNumber", "HexNumber",
    // "IPV4Address", "MACAddress", "Boolean"; empty where the device does not say.
    std::string representation;
    // Integers and floats only; 0 otherwise.
    double minimum = 0;
    double maximum = 0;
    double increment = 0;
    // Enumerations only: every entry the device declares, available now or not.
    std::vector<FeatureEntry> entries;
};

// One feature a load could not set as the file asks, and why.
struct SettingsIssue {
    std::string feature;
    std::string reason;
};

// What SaveSettings wrote or LoadSettings did. `written` lists the features saved, or the ones
// loaded that read back as the file has them; `refused` those the camera refused (out of range,
// locked while the host acquires, not writable, a line that is not "Name = value"), `clamped`
// those it took but reads back otherwise (clamped or rounded to its range or steps), `missing`
// those the camera does not have. A load that is ok() left the camera as the file says.
struct SettingsReport {
    std::vector<std::string> written;
    std::vector<SettingsIssue> refused;
    std::vector<SettingsIssue> clamped;
    std::vector<SettingsIssue> missing;
    bool ok() const { return refused.empty() && clamped.empty() && missing.empty(); }
};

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

class LiveView;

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

  private:
    friend class Camera;
    friend class LiveView;
    explicit Frame(std::shared_ptr<const Detail::FrameBuffer> buffer) noexcept;
    std::shared_ptr<const Detail::FrameBuffer> m_buffer;
};

enum class Transport { Simulated, GigEVision, USB3Vision };

// Whether a listed device can be opened now, and if not, why.
enum class CameraState {
    Available,
    InUse,        // another application (or another camera object) has control of it
    OtherSubnet,  // it answers discovery, but its address is not on the interface's subnet
    Unreachable,  // it answers discovery, but not a register read; or its address is claimed by
                  // another identity too and does not answer as this one (`reason` says which)
    NoAccess,     // its USB device node cannot be opened (permissions): `reason` has the udev rule
};

// One device as discovery lists it. `address` is the dotted IPv4 address a GigE Vision device
// answered discovery from; for a USB3 Vision device Aravis lists, Aravis's physical identifier of
// it (its USB3 Vision GUID; Aravis gives no USB bus location); for one listed NoAccess, its place
// on the bus ("usb:2-1.4"); empty for a simulated one. `reason` says in words why a device that
// is not Available cannot be opened. `interfaceName` and `interfaceAddress` (dotted IPv4) name
// the local interface a GigE Vision device answered on, when the library's own discovery heard
// it; empty otherwise.
struct CameraInfo {
    ZetGuid guid;
    Transport transport;
    std::string vendor, model, serial, userId, address;
    // Initialized here so that brace lists of the fields above need not name these.
    CameraState state = CameraState::Available;
    std::string reason{};
    std::string interfaceName{}, interfaceAddress{};
    // A GigE Vision device's MAC address ("01:23:45:67:89:ab") as its discovery answer gave it,
    // for ForceCameraAddress; empty where the library's own discovery did not hear it.
    std::string macAddress{};
    // The dotted mask of that interface's address; empty where interfaceAddress is.
    std::string interfaceMask{};
};

class Camera;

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
    std::uint64_t m_last = 0;
    std::uint64_t m_skipped = 0;
};

// Every GigE Vision and USB3 Vision device that answers, then the simulated devices asked for,
// in an order that stays the same from call to call. GigE Vision discovery listens 0.6 s, and
// waits at most 0.3 s more for late answers, whatever answers on the network.
ORVIX_CAMERA_API std::vector<CameraInfo> EnumerateCameras();

// Gives the GigE Vision device of `mac` ("01:23:45:67:89:ab") found as `camera` the address,
// mask and gateway (dotted IPv4) until it restarts, with the protocol's FORCEIP command, sent
// only on the interface that found it (camera.interfaceAddress). For a device on another subnet,
// or one to move to a free address. Throws std::invalid_argument for text that is no MAC or
// address, or a camera of no known interface; std::runtime_error when the device does not
// acknowledge, or acknowledges but does not then answer at the new address. A new discovery
// lists it at its new address.
ORVIX_CAMERA_API void ForceCameraAddress(const CameraInfo& camera, std::string_view mac,
                                         std::string_view address, std::string_view mask,
                                         std::string_view gateway);

enum class CameraEvent { Arrived, Departed };

namespace Detail {
struct WatchState;
}  // namespace Detail

// Reports cameras that come and go until it is destroyed. Destruction stops the watch and waits
// for a discovery round or callback under way (a round takes under a second), unless it happens
// on the watch's own thread, from the callback: then the watch ends once the callback returns.
class ORVIX_CAMERA_API CameraWatch {
  public:
    ~CameraWatch();
    CameraWatch(const CameraWatch&) = delete;
    CameraWatch& operator=(const CameraWatch&) = delete;

  private:
    friend ORVIX_CAMERA_API std::unique_ptr<CameraWatch> WatchCameras(
        std::function<void(const CameraInfo&, CameraEvent)>, std::chrono::milliseconds);
    explicit CameraWatch(std::shared_ptr<Detail::WatchState> state);
    std::shared_ptr<Detail::WatchState> m_state;
};

// Calls `callback` on the watch's own thread, one call at a time, for each camera that appears
// (Arrived) or disappears (Departed) between discovery rounds, cameras told apart by `guid`. The
// first round announces every camera present as Arrived. Each round is a whole discovery, as
// EnumerateCameras makes, started every `period` (or as soon as the last ends, when it took
// longer): GigE Vision devices are found by broadcast, which listens 0.6 s itself, and
// USB3 Vision devices by the same discovery; where libusb has hot-plug support, a USB device's
// arrival or departure starts the next round at once instead of at the period (libusb's event
// thread of the watch's own; without that support the period alone paces the rounds). Each
// CameraInfo is as that round found it, its state included. Exceptions the callback throws are
// dropped; an empty callback throws std::invalid_argument.
ORVIX_CAMERA_API std::unique_ptr<CameraWatch> WatchCameras(
    std::function<void(const CameraInfo&, CameraEvent)> callback,
    std::chrono::milliseconds period = std::chrono::seconds(1));

// The camera of a listed identifier, not yet open: a GigECamera for a GigE Vision device, a
// Camera otherwise. An identifier that names no device throws std::invalid_argument.
ORVIX_CAMERA_API std::unique_ptr<Camera> CreateCamera(const ZetGuid& guid);

// How many simulated devices discovery lists (none unless asked for). Without this call the
// count comes from ORVIX_SIMULATED_CAMERAS, for a host that cannot be changed.
ORVIX_CAMERA_API void SetSimulatedCameraCount(unsigned int count);

// Whether the transport's own messages (Aravis and GLib log lines of the camera library) reach
// stderr. Off unless asked for, here or with ORVIX_CAMERA_MESSAGES=1.
ORVIX_CAMERA_API void ShowTransportMessages(bool show);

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

    // Settings in a text file, one feature a line:
    //
    //   # Orvix camera settings
    //   # Model: Orvix C1280
    //   # Serial: 21030000
    //   # Library: 2.10.3
    //   PixelFormat = Mono8
    //   Width = 640
    //   DeviceUserID = "left camera"
    //
    // "Name = value" with the value as GetFeatureText gives it (a string in double quotes, with
    // \" and \\ escaped); blank lines and lines from "#" on are comments. Saved: every feature
    // the device lets be written that has a value (no commands, registers, read-only features or
    // transport addresses), for the selectors' current entries; the top lines are informative.
    // Loaded: selectors first, then modes (...Mode, ...Auto), then the pixel format and binning,
    // then Width and Height (with offsets the file sets put to 0 first so that the region fits),
    // then offsets, then the rest in the file's order; then every value is read back. While the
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

// Identifiers as keys of unordered containers.
template <>
struct std::hash<Orvix::ZetGuid> {
    std::size_t operator()(const Orvix::ZetGuid& guid) const noexcept {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t word : guid.value) {
            h = (h ^ word) * 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};
