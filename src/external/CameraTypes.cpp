// Homes of the camera classes' tables and type information. The bridge's checked casts refer to
// them, so they live here with CameraBase's and the camera library links this library, not the
// other way round. Each member takes the device's turn and hands the call to the device.
#include <mutex>
#include <utility>

#include "CameraDevice.h"
#include "OrvixCamera.h"

namespace Orvix {
namespace {

// Runs one device member while holding the device's mutex. The member may belong to either base of
// CameraDevice, CameraBase or GevInterface, and a virtual one is dispatched to the device's
// override. decltype(auto) hands back exactly the type the member returns, void included. The
// mutex is not recursive, so a device member run from here must not call the same camera's locking
// members again on the same thread.
template <typename Member, typename... Args>
decltype(auto) Call(Detail::CameraDevice& device, Member member, Args&&... args) {
    const std::lock_guard<std::mutex> turn(device.Mutex());
    // The result is built before the guard lets go, so a returned string is complete when the next
    // caller gets its turn. If the device throws, the guard still unlocks and the exception goes
    // on to the caller.
    return (device.*member)(std::forward<Args>(args)...);
}

}  // namespace

// Defaulted out of line rather than in the class, which gives the tables a fixed place to be
// emitted.
DeviceInfo::~DeviceInfo() = default;
GevInterface::~GevInterface() = default;

// The camera owns its device; deleting a null one does nothing. The mutex lives inside the device,
// so no turn is taken here, and no other call on this camera may still be running.
Camera::~Camera() { delete m_device; }

// clang-format off
const char* Camera::DeviceVendorName() const { return Device().Vendor(); }
// This call and the ones just above and below go straight to the device instead of through Call,
// so they do not wait while another thread has the turn. The pointer comes back as the device gave
// it, with no copy made here.
const char* Camera::DeviceManufacturerInfo() const { return Device().ManufacturerInfo(); }
const char* Camera::DeviceVersion() const { return Device().Version(); }

// Each call is a turn of its own. Open followed by another call is not one step: another thread
// can close the camera in between.
void Camera::Open() { Call(Device(), &CameraBase::Open); }
void Camera::Close() { Call(Device(), &CameraBase::Close); }
bool Camera::IsOpen() const { return Call(Device(), &CameraBase::IsOpen); }
ZetGuid Camera::GetGuid() const { return Call(Device(), &CameraBase::GetGuid); }
std::string Camera::GetDeviceModelName() const { return Call(Device(), &CameraBase::GetDeviceModelName); }
std::string Camera::GetDeviceSerialNumber() const { return Call(Device(), &CameraBase::GetDeviceSerialNumber); }
std::string Camera::GetDeviceUserID() const { return Call(Device(), &CameraBase::GetDeviceUserID); }
void Camera::SetDeviceUserID(const std::string& userId) { Call(Device(), &CameraBase::SetDeviceUserID, userId); }
double Camera::GetDeviceTemperature() const { return Call(Device(), &CameraBase::GetDeviceTemperature); }
double Camera::GetExposureTime() const { return Call(Device(), &CameraBase::GetExposureTime); }
// The value reaches the device as given; it is not compared here with GetExposureTimeMin or
// GetExposureTimeMax.
void Camera::SetExposureTime(double microseconds) { Call(Device(), &CameraBase::SetExposureTime, microseconds); }
double Camera::GetExposureTimeMin() const { return Call(Device(), &CameraBase::GetExposureTimeMin); }
double Camera::GetExposureTimeMax() const { return Call(Device(), &CameraBase::GetExposureTimeMax); }
double Camera::GetGain() const { return Call(Device(), &CameraBase::GetGain); }
void Camera::SetGain(double decibels) { Call(Device(), &CameraBase::SetGain, decibels); }
double Camera::GetGainMin() const { return Call(Device(), &CameraBase::GetGainMin); }
double Camera::GetGainMax() const { return Call(Device(), &CameraBase::GetGainMax); }
std::string Camera::GetPixelFormat() const { return Call(Device(), &CameraBase::GetPixelFormat); }
void Camera::SetPixelFormat(const std::string& format) { Call(Device(), &CameraBase::SetPixelFormat, format); }
std::int64_t Camera::GetWidth() const { return Call(Device(), &CameraBase::GetWidth); }
void Camera::SetWidth(std::int64_t width) { Call(Device(), &CameraBase::SetWidth, width); }
std::int64_t Camera::GetHeight() const { return Call(Device(), &CameraBase::GetHeight); }
void Camera::SetHeight(std::int64_t height) { Call(Device(), &CameraBase::SetHeight, height); }
std::int64_t Camera::GetOffsetX() const { return Call(Device(), &CameraBase::GetOffsetX); }
void Camera::SetOffsetX(std::int64_t offsetX) { Call(Device(), &CameraBase::SetOffsetX, offsetX); }
std::int64_t Camera::GetOffsetY() const { return Call(Device(), &CameraBase::GetOffsetY); }
void Camera::SetOffsetY(std::int64_t offsetY) { Call(Device(), &CameraBase::SetOffsetY, offsetY); }
// A limit read here can be out of date by the time SetWidth uses it, because the mutex is free
// between the two calls.
std::int64_t Camera::GetWidthMax() const { return Call(Device(), &CameraBase::GetWidthMax); }
std::int64_t Camera::GetHeightMax() const { return Call(Device(), &CameraBase::GetHeightMax); }
std::string Camera::GetAcquisitionMode() const { return Call(Device(), &CameraBase::GetAcquisitionMode); }
void Camera::SetAcquisitionMode(const std::string& mode) { Call(Device(), &CameraBase::SetAcquisitionMode, mode); }
void Camera::AcquisitionStart() { Call(Device(), &CameraBase::AcquisitionStart); }
void Camera::AcquisitionStop() { Call(Device(), &CameraBase::AcquisitionStop); }
bool Camera::IsAcquiring() const { return Call(Device(), &CameraBase::IsAcquiring); }
double Camera::GetAcquisitionFrameRate() const { return Call(Device(), &CameraBase::GetAcquisitionFrameRate); }
void Camera::SetAcquisitionFrameRate(double framesPerSecond) { Call(Device(), &CameraBase::SetAcquisitionFrameRate, framesPerSecond); }
bool Camera::GetTriggerMode() const { return Call(Device(), &CameraBase::GetTriggerMode); }
void Camera::SetTriggerMode(bool enabled) { Call(Device(), &CameraBase::SetTriggerMode, enabled); }
std::string Camera::GetTriggerSource() const { return Call(Device(), &CameraBase::GetTriggerSource); }
void Camera::SetTriggerSource(const std::string& source) { Call(Device(), &CameraBase::SetTriggerSource, source); }
void Camera::TriggerSoftware() { Call(Device(), &CameraBase::TriggerSoftware); }
std::size_t Camera::GetPayloadSize() const { return Call(Device(), &CameraBase::GetPayloadSize); }
// The turn lasts as long as the device's Grab does, so other locked calls on this camera,
// AcquisitionStop included, wait until it returns. Buffer and size pass through unchanged, and the
// returned size is the device's own answer.
std::size_t Camera::Grab(void* buffer, std::size_t size) { return Call(Device(), &CameraBase::Grab, buffer, size); }
double Camera::GetBlackLevel() const { return Call(Device(), &CameraBase::GetBlackLevel); }
void Camera::SetBlackLevel(double level) { Call(Device(), &CameraBase::SetBlackLevel, level); }
double Camera::GetGamma() const { return Call(Device(), &CameraBase::GetGamma); }
void Camera::SetGamma(double gamma) { Call(Device(), &CameraBase::SetGamma, gamma); }
bool Camera::GetReverseX() const { return Call(Device(), &CameraBase::GetReverseX); }
void Camera::SetReverseX(bool enabled) { Call(Device(), &CameraBase::SetReverseX, enabled); }
bool Camera::GetReverseY() const { return Call(Device(), &CameraBase::GetReverseY); }
void Camera::SetReverseY(bool enabled) { Call(Device(), &CameraBase::SetReverseY, enabled); }

GigECamera::~GigECamera() = default;
// These members go to the device's other base, GevInterface, but take the same mutex, so they also
// wait for a running Grab.
std::uint32_t GigECamera::GetGevCurrentIPAddress() const { return Call(Device(), &GevInterface::GetGevCurrentIPAddress); }
void GigECamera::SetGevCurrentIPAddress(std::uint32_t address) { Call(Device(), &GevInterface::SetGevCurrentIPAddress, address); }
std::uint64_t GigECamera::GetGevDeviceMACAddress() const { return Call(Device(), &GevInterface::GetGevDeviceMACAddress); }
std::uint32_t GigECamera::GetGevSCPSPacketSize() const { return Call(Device(), &GevInterface::GetGevSCPSPacketSize); }
void GigECamera::SetGevSCPSPacketSize(std::uint32_t bytes) { Call(Device(), &GevInterface::SetGevSCPSPacketSize, bytes); }
// clang-format on

}  // namespace Orvix
