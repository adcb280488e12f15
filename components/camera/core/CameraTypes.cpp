// The camera classes: their tables, type information, constructors and members. Each member says
// what the interface promises of the feature (clamped, checked, locked while acquiring) and
// hands the call to the camera core, which does it the same way for every backend.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "OrvixCamera.h"
#include "backends/simulated/SimulatedBackend.h"
#include "core/CameraDevice.h"
#include "core/CameraRegistry.h"
#include "core/DeviceDefaults.h"

namespace Orvix {
using Detail::Feature;

// Defined here as well as in OrvixGUI, so that a host of cameras alone needs no GUI library; the
// dynamic linker binds every use to one copy.
CameraBase::CameraBase() = default;
CameraBase::~CameraBase() = default;
DeviceInfo::~DeviceInfo() = default;
// Fixed text of the simulated device; Camera's functions of the same names read their own device's
// description instead.
const char* DeviceInfo::DeviceVendorName() const { return Orvix::Detail::kSimulatedVendor; }
const char* DeviceInfo::DeviceManufacturerInfo() const {
    return Orvix::Detail::kSimulatedManufacturerInfo;
}
const char* DeviceInfo::DeviceVersion() const { return Orvix::Detail::kSimulatedVersion; }
GevInterface::~GevInterface() = default;

// The public constructors lead to the one taking a device core, which alone registers the camera,
// so each object is registered once.
Camera::Camera() : Camera(0u) {}
Camera::Camera(std::uint32_t deviceIndex)
    : Camera(Orvix::Detail::NewSimulatedDevice(Orvix::Detail::SimulatedModel::Standard,
                                               deviceIndex)) {}
// Registration comes last because it reads the device's description and makes the object reachable
// through bindings.
Camera::Camera(std::shared_ptr<Detail::CameraDevice> device) : m_device(std::move(device)) {
    m_deviceIndex = m_device->Describe().index;
    Detail::RegisterCamera(*this, *m_device);
}
// Views may hold the core on: it lets go of the device now, and they see the camera gone.
Camera::~Camera() {
    // Bound calls use the bare camera and device pointers, so they must have ended before m_device
    // is released, which happens after this body. Retire runs inside the unregistering, between
    // refusing new calls and waiting for the running ones, because a call waiting for a frame
    // would otherwise hold the destructor up.
    Detail::UnregisterCamera(*this, [this] { m_device->Retire(); });
}

// The pointer is no copy: it reads text that belongs to the description, so a caller that needs it
// longer than the camera lives must copy it.
const char* Camera::DeviceVendorName() const { return Device().Describe().info.vendor.c_str(); }
const char* Camera::DeviceManufacturerInfo() const {
    return Device().Describe().manufacturerInfo.c_str();
}
const char* Camera::DeviceVersion() const { return Device().Describe().version.c_str(); }

void Camera::Open() { Open(AccessMode::Control); }
// A device found lost while its settings are written back or read is left to the host's next call
// to tell: the open itself succeeded.
void Camera::Open(AccessMode mode) {
    // When the core reports false, or the mode is read only, the open ends here: nothing is
    // written back, and the earlier report and snapshot are left as they were.
    if (!Device().Open(mode) || mode == AccessMode::ReadOnly) {
        return;
    }
    // Cleared first, so that a report from an earlier open is not taken for this one when there is
    // nothing to replay or the device is lost halfway.
    Device().KeepReplayReport({});
    try {
        // An empty list means there is nothing to write back, and the cleared report stands.
        std::vector<Detail::CameraDevice::Setting> replay = Device().TakeReplay();
        if (!replay.empty()) {
            Device().KeepReplayReport(
                Detail::LoadedSettings(*this, Device(), std::move(replay), {}));
        }
        // SavedSettings wants a report to fill; the open has no use for it.
        SettingsReport unused;
        // Taken after the replay, so the snapshot holds the settings as they are once written
        // back, not those the device came up with.
        Device().KeepSnapshot(Detail::SavedSettings(*this, Device(), unused));
    } catch (const DeviceLost&) {
        // The snapshot stays as it was, for the next open after this loss.
    }
}
void Camera::SetReplayAfterLoss(bool replay) { Device().SetReplay(replay); }
bool Camera::GetReplayAfterLoss() const { return Device().Replay(); }
SettingsReport Camera::LastReplayReport() const { return Device().ReplayReport(); }
void Camera::Close() { Device().Close(); }
bool Camera::IsOpen() const { return Device().IsOpen(); }
ZetGuid Camera::GetGuid() const { return Device().Describe().info.guid; }
std::string Camera::GetDeviceModelName() const { return Device().Describe().info.model; }
std::string Camera::GetDeviceSerialNumber() const { return Device().SerialNumber(); }
std::string Camera::GetDeviceUserID() const { return Device().String(Feature::DeviceUserID); }
// GenICam DeviceUserID is a 16-character register on most devices.
void Camera::SetDeviceUserID(const std::string& userId) {
    Device().Write(Feature::DeviceUserID, userId);
}
double Camera::GetDeviceTemperature() const { return Device().Float(Feature::DeviceTemperature); }

double Camera::GetExposureTime() const { return Device().Float(Feature::ExposureTime); }
void Camera::SetExposureTime(double microseconds) {
    Device().Write(Feature::ExposureTime, microseconds);
}
// The core gives both bounds as a pair, the minimum first and the maximum second.
double Camera::GetExposureTimeMin() const {
    return Device().FloatBounds(Feature::ExposureTime).first;
}
double Camera::GetExposureTimeMax() const {
    return Device().FloatBounds(Feature::ExposureTime).second;
}
double Camera::GetGain() const { return Device().Gain(); }
void Camera::SetGain(double decibels) { Device().Write(Feature::Gain, decibels); }
double Camera::GetGainMin() const { return Device().GainBounds().first; }
double Camera::GetGainMax() const { return Device().GainBounds().second; }

// Geometry and format are checked, not clamped: a silently different region would corrupt the
// caller's buffer arithmetic. They change the payload, so they are locked while acquiring.
std::string Camera::GetPixelFormat() const { return Device().String(Feature::PixelFormat); }
void Camera::SetPixelFormat(const std::string& format) {
    Device().Write(Feature::PixelFormat, format);
}
std::int64_t Camera::GetWidth() const { return Device().Integer(Feature::Width); }
void Camera::SetWidth(std::int64_t width) { Device().Write(Feature::Width, width); }
std::int64_t Camera::GetHeight() const { return Device().Integer(Feature::Height); }
void Camera::SetHeight(std::int64_t height) { Device().Write(Feature::Height, height); }
std::int64_t Camera::GetOffsetX() const { return Device().Integer(Feature::OffsetX); }
void Camera::SetOffsetX(std::int64_t offsetX) { Device().Write(Feature::OffsetX, offsetX); }
std::int64_t Camera::GetOffsetY() const { return Device().Integer(Feature::OffsetY); }
void Camera::SetOffsetY(std::int64_t offsetY) { Device().Write(Feature::OffsetY, offsetY); }
std::int64_t Camera::GetWidthMax() const { return Device().Integer(Feature::WidthMax); }
std::int64_t Camera::GetHeightMax() const { return Device().Integer(Feature::HeightMax); }

std::string Camera::GetAcquisitionMode() const { return Device().String(Feature::AcquisitionMode); }
void Camera::SetAcquisitionMode(const std::string& mode) {
    Device().Write(Feature::AcquisitionMode, mode);
}
// Needs the camera open for control. A second start while the host is acquiring does nothing, and
// a start that fails closes the host's side again before the exception goes on.
void Camera::AcquisitionStart() { Device().AcquisitionStart(); }
// Does nothing when the host is not acquiring. The stream itself is stopped only if no view still
// needs it, and a device lost meanwhile is not reported from here.
void Camera::AcquisitionStop() { Device().AcquisitionStop(); }
bool Camera::IsAcquiring() const { return Device().IsAcquiring(); }
double Camera::GetAcquisitionFrameRate() const {
    return Device().Float(Feature::AcquisitionFrameRate);
}
void Camera::SetAcquisitionFrameRate(double framesPerSecond) {
    Device().Write(Feature::AcquisitionFrameRate, framesPerSecond);
}
// The feature is an enumeration read as text: anything but exactly "On" counts as off.
bool Camera::GetTriggerMode() const { return Device().String(Feature::TriggerMode) == "On"; }
void Camera::SetTriggerMode(bool enabled) {
    Device().Write(Feature::TriggerMode, enabled ? "On" : "Off");
}
std::string Camera::GetTriggerSource() const { return Device().String(Feature::TriggerSource); }
void Camera::SetTriggerSource(const std::string& source) {
    Device().Write(Feature::TriggerSource, source);
}
// The trigger is counted only after the device has taken the command, so a failed one does not
// show in GetSoftwareTriggerCount.
void Camera::TriggerSoftware() { Device().TriggerSoftware(); }

// What shapes an acquisition is locked while acquiring; the delay and the automatic controls are
// checked by the device, which also refuses the value an automatic control holds.
std::int64_t Camera::GetAcquisitionFrameCount() const {
    return Device().Integer(Feature::AcquisitionFrameCount);
}
void Camera::SetAcquisitionFrameCount(std::int64_t frames) {
    Device().Write(Feature::AcquisitionFrameCount, frames);
}
std::int64_t Camera::GetAcquisitionBurstFrameCount() const {
    return Device().Integer(Feature::AcquisitionBurstFrameCount);
}
void Camera::SetAcquisitionBurstFrameCount(std::int64_t frames) {
    Device().Write(Feature::AcquisitionBurstFrameCount, frames);
}
std::string Camera::GetTriggerSelector() const { return Device().String(Feature::TriggerSelector); }
// In GenICam the trigger's mode, source, activation and delay belong to the trigger selected here,
// so select first and set those afterwards.
void Camera::SetTriggerSelector(const std::string& trigger) {
    Device().Write(Feature::TriggerSelector, trigger);
}
std::string Camera::GetTriggerActivation() const {
    return Device().String(Feature::TriggerActivation);
}
void Camera::SetTriggerActivation(const std::string& activation) {
    Device().Write(Feature::TriggerActivation, activation);
}
double Camera::GetTriggerDelay() const { return Device().Float(Feature::TriggerDelay); }
void Camera::SetTriggerDelay(double microseconds) {
    Device().Write(Feature::TriggerDelay, microseconds);
}
std::string Camera::GetExposureAuto() const { return Device().String(Feature::ExposureAuto); }
// GenICam's usual values for the automatic controls are Off, Once and Continuous; the text is
// handed on as given.
void Camera::SetExposureAuto(const std::string& mode) {
    Device().Write(Feature::ExposureAuto, mode);
}
std::string Camera::GetGainAuto() const { return Device().String(Feature::GainAuto); }
void Camera::SetGainAuto(const std::string& mode) { Device().Write(Feature::GainAuto, mode); }
std::string Camera::GetBalanceWhiteAuto() const {
    return Device().String(Feature::BalanceWhiteAuto);
}
void Camera::SetBalanceWhiteAuto(const std::string& mode) {
    Device().Write(Feature::BalanceWhiteAuto, mode);
}

// The size to give a buffer for Grab, read from the device. Format and geometry change it, so read
// it again after changing them.
std::size_t Camera::GetPayloadSize() const {
    return static_cast<std::size_t>(Device().Integer(Feature::PayloadSize));
}
// Copies the next complete frame and returns its size, which may be less than the buffer's.
// Incomplete frames are passed over within one deadline: with a timeout of 1000 ms and an
// incomplete frame after 400, about 600 ms are left for the next. A buffer that is too small
// throws and leaves the frame at the front of the queue, so the call can be repeated with a larger
// one.
std::size_t Camera::Grab(void* buffer, std::size_t size) { return Device().Grab(buffer, size); }
// Unlike Grab this also returns incomplete frames, so check IsComplete before using the image. The
// result shares the delivered buffer instead of copying it. In SingleFrame mode, taking the frame
// also ends the host's acquisition.
Frame Camera::GrabFrame(std::chrono::milliseconds timeout) {
    return Frame(Device().GrabFrame(timeout));
}
std::uint64_t Camera::GetDroppedFrameCount() const { return Device().DroppedFrameCount(); }
StreamStatistics Camera::GetStreamStatistics() const { return Device().Statistics(); }
// The view takes its own share of the core, so it may outlive this camera; CameraGone then tells
// it so.
std::unique_ptr<LiveView> Camera::OpenLiveView() {
    return std::unique_ptr<LiveView>(new LiveView(m_device));
}

// Adding the view starts the stream if the camera is open for control and none is running. A start
// that fails is not thrown from here: the view is made all the same and simply gets no frames. An
// m_last of 0 means no frame has been seen yet.
LiveView::LiveView(std::shared_ptr<Detail::CameraDevice> device)
    : m_device(std::move(device)), m_last(0), m_skipped(0) {
    m_device->AddView();
}
// The last view to go stops the stream, unless the host is acquiring.
LiveView::~LiveView() { m_device->RemoveView(); }
// Returns an empty Frame when the core has none to give within the timeout. m_last tells the core
// how far this view has come, so each view follows the stream at its own pace and takes nothing
// from the host's queue.
Frame LiveView::Next(std::chrono::milliseconds timeout) {
    std::shared_ptr<const Detail::FrameBuffer> frame = m_device->After(m_last, timeout);
    if (frame == nullptr) {
        return {};
    }
    // With frame 5 seen last and frame 9 now, 9 - 5 - 1 = 3 frames were skipped. The first frame
    // counts none, since those before it came before the view began to read.
    if (m_last != 0 && frame->sequence > m_last + 1) {
        m_skipped += frame->sequence - m_last - 1;
    }
    // Must follow the count above, which needs the old value, and precede the move below, which
    // leaves frame null.
    m_last = frame->sequence;
    return Frame(std::move(frame));
}
std::uint64_t LiveView::SkippedFrameCount() const { return m_skipped; }
bool LiveView::CameraGone() const { return m_device->Gone(); }

Frame::Frame() noexcept = default;
Frame::~Frame() = default;
// Copies share one buffer through its reference count; no pixels are copied.
Frame::Frame(const Frame&) noexcept = default;
Frame& Frame::operator=(const Frame&) noexcept = default;
Frame::Frame(Frame&&) noexcept = default;
Frame& Frame::operator=(Frame&&) noexcept = default;
Frame::Frame(std::shared_ptr<const Detail::FrameBuffer> buffer) noexcept
    : m_buffer(std::move(buffer)) {}
// Gives up only this object's share; copies keep theirs. Afterwards the accessors answer as for an
// empty Frame.
void Frame::Reset() noexcept { m_buffer.reset(); }
namespace {
// One default-made buffer stands in for an empty Frame, so that the accessors need no error path
// and PixelFormat has a lasting string to refer to.
const Detail::FrameBuffer& NoFrame() {
    static const Detail::FrameBuffer none;
    return none;
}
}  // namespace
// Both branches name a const member of an existing object, so the result is that member itself and
// not a temporary; PixelFormat relies on this to return a reference.
#define ORVIX_FRAME_FIELD(member) (m_buffer != nullptr ? m_buffer->member : NoFrame().member)
// A bare pointer with no share in the buffer: keep a Frame on it for as long as the bytes are
// read.
const std::uint8_t* Frame::Data() const noexcept { return ORVIX_FRAME_FIELD(data); }
std::size_t Frame::Size() const noexcept { return ORVIX_FRAME_FIELD(size); }
std::uint32_t Frame::Width() const noexcept { return ORVIX_FRAME_FIELD(width); }
std::uint32_t Frame::Height() const noexcept { return ORVIX_FRAME_FIELD(height); }
const std::string& Frame::PixelFormat() const noexcept { return ORVIX_FRAME_FIELD(pixelFormat); }
std::uint64_t Frame::FrameId() const noexcept { return ORVIX_FRAME_FIELD(frameId); }
std::uint64_t Frame::Timestamp() const noexcept { return ORVIX_FRAME_FIELD(timestamp); }
// Tested directly, so that an empty Frame is not complete whatever a default buffer says.
bool Frame::IsComplete() const noexcept { return m_buffer != nullptr && m_buffer->complete; }
std::uint64_t Frame::HostTimestamp() const noexcept { return ORVIX_FRAME_FIELD(hostTimestamp); }
#undef ORVIX_FRAME_FIELD
// Gives no value in four cases: an empty Frame, a buffer without chunk names, a name not in the
// list, and a chunk that is listed but did not come with this frame. A caller can thus tell a
// missing chunk from one whose value is 0.
std::optional<double> Frame::Chunk(std::string_view chunk) const noexcept {
    if (m_buffer == nullptr || m_buffer->chunks.names == nullptr) {
        return std::nullopt;
    }
    const Detail::FrameChunks& chunks = m_buffer->chunks;
    // Names past kMaxChunks are ignored, which bounds the index used for the presence bits and the
    // values.
    const std::size_t count = std::min(chunks.names->size(), Detail::kMaxChunks);
    for (std::size_t i = 0; i < count; ++i) {
        if ((*chunks.names)[i] == chunk) {
            // The shift is done before the mask. With present equal to 5, binary 101, chunks 0 and
            // 2 have values and chunk 1 has none.
            if ((chunks.present >> i & 1U) == 0) {
                return std::nullopt;
            }
            return chunks.values[i];
        }
    }
    return std::nullopt;
}

// Analog controls clamp like exposure and gain, to the device's own range.
double Camera::GetBlackLevel() const { return Device().Float(Feature::BlackLevel); }
void Camera::SetBlackLevel(double level) { Device().Write(Feature::BlackLevel, level); }
double Camera::GetGamma() const { return Device().Float(Feature::Gamma); }
void Camera::SetGamma(double gamma) { Device().Write(Feature::Gamma, gamma); }
bool Camera::GetReverseX() const { return Device().Boolean(Feature::ReverseX); }
void Camera::SetReverseX(bool enabled) {
    // Written as the integer 1 or 0, though read back through Boolean; the explicit type selects
    // the integer write.
    Device().Write(Feature::ReverseX, std::int64_t{enabled ? 1 : 0});
}
bool Camera::GetReverseY() const { return Device().Boolean(Feature::ReverseY); }
void Camera::SetReverseY(bool enabled) {
    Device().Write(Feature::ReverseY, std::int64_t{enabled ? 1 : 0});
}

std::uint64_t Camera::GetFrameCount() const { return Device().FrameCount(); }
std::uint64_t Camera::GetIncompleteFrameCount() const { return Device().IncompleteFrameCount(); }
std::uint64_t Camera::GetSoftwareTriggerCount() const { return Device().SoftwareTriggerCount(); }
std::chrono::milliseconds Camera::GetFrameTimeout() const { return Device().FrameTimeout(); }
bool Camera::HasFeature(std::string_view feature) const { return Device().HasStandard(feature); }
std::vector<std::string> Camera::GetFeatures() const { return Device().Features(); }

// The table's features keep the table's policy; any other goes by the device's description.
std::string Camera::GetFeatureText(std::string_view name) const {
    // A name outside the table gives an id of kFeatureCount or more, so only a smaller one may be
    // cast to Feature.
    const std::size_t id = Device().TableId(name);
    return id < Orvix::Detail::kFeatureCount ? Device().Text(static_cast<Feature>(id))
                                             : Device().OtherText(name);
}
void Camera::SetFeatureText(std::string_view name, std::string_view value) {
    // The caller is named because the control panel writes through the same function under
    // stricter rules: it may not disturb the host's acquisition.
    Device().WriteByName(name, value, Detail::CameraDevice::Caller::Host);
}
double Camera::GetFeatureNumber(std::string_view name) const {
    const std::size_t id = Device().TableId(name);
    return id < Orvix::Detail::kFeatureCount ? Device().Number(static_cast<Feature>(id))
                                             : Device().OtherNumber(name);
}
void Camera::SetFeatureNumber(std::string_view name, double value) {
    Device().WriteByName(name, value, Detail::CameraDevice::Caller::Host);
}
// Returns the minimum first, then the maximum, by the same choice between table and description as
// GetFeatureNumber.
std::pair<double, double> Camera::GetFeatureBounds(std::string_view name) const {
    using Aspect = Detail::CameraDevice::Aspect;
    const std::size_t id = Device().TableId(name);
    if (id < Orvix::Detail::kFeatureCount) {
        const auto feature = static_cast<Feature>(id);
        return {Device().Number(feature, Aspect::Minimum),
                Device().Number(feature, Aspect::Maximum)};
    }
    return {Device().OtherNumber(name, Aspect::Minimum),
            Device().OtherNumber(name, Aspect::Maximum)};
}

std::vector<FeatureInfo> Camera::ListFeatures() const { return Device().Tree(); }
std::vector<std::string> Camera::InvalidatedBy(std::string_view name) const {
    return Device().InvalidatedBy(name);
}
std::string Camera::GetDeviceDescription() const { return Device().DescriptionDocument(); }

// Follows the same chain as Camera's constructors, but with the GigE model of the simulated
// device; registration is left to the base class.
GigECamera::GigECamera() : GigECamera(0u) {}
GigECamera::GigECamera(std::uint32_t deviceIndex)
    : GigECamera(
          Orvix::Detail::NewSimulatedDevice(Orvix::Detail::SimulatedModel::GigE, deviceIndex)) {}
GigECamera::GigECamera(std::shared_ptr<Detail::CameraDevice> device) : Camera(std::move(device)) {}
GigECamera::~GigECamera() = default;

std::uint32_t GigECamera::GetGevCurrentIPAddress() const { return Device().IpAddress(); }
void GigECamera::SetGevCurrentIPAddress(std::uint32_t address) {
    // Every 32-bit unsigned value fits a signed 64-bit one, so high addresses do not turn
    // negative.
    Device().Write(Feature::GevCurrentIPAddress, std::int64_t{address});
}
std::uint64_t GigECamera::GetGevDeviceMACAddress() const {
    // A MAC address has 48 bits, so it passes through the signed 64-bit integer unchanged.
    return static_cast<std::uint64_t>(Device().Integer(Feature::GevDeviceMACAddress));
}
std::uint32_t GigECamera::GetGevSCPSPacketSize() const {
    return static_cast<std::uint32_t>(Device().Integer(Feature::GevSCPSPacketSize));
}
void GigECamera::SetGevSCPSPacketSize(std::uint32_t bytes) {
    // Checked when compiling and says nothing about bytes, which goes to the core as given.
    // Changing either constant stops the build here, as a reminder that the feature table has to
    // agree.
    static_assert(kPacketSizeMin == 576 && kPacketSizeMax == 9000, "the feature table's limits");
    Device().Write(Feature::GevSCPSPacketSize, std::int64_t{bytes});
}

}  // namespace Orvix
