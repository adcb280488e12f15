// Orvix camera library: the abstract camera interfaces, CameraBase, DeviceInfo and
// GevInterface. Part of OrvixCamera.h, which includes every part; each part stands alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "OrvixExport.h"
#include "OrvixIdentifiers.h"

namespace Orvix {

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

// What a device says of itself (a Camera answers with its device's own; a class that overrides
// none of them answers as a simulated device does). A Camera is also a CameraBase, but not at the
// same address: convert between Camera* and CameraBase* with static_cast (or dynamic_cast), never
// by reinterpreting the pointer.
class ORVIX_CAMERA_API DeviceInfo {
  public:
    virtual ~DeviceInfo();
    virtual const char* DeviceVendorName() const;
    virtual const char* DeviceManufacturerInfo() const;
    // The device's version; a simulated device's is the library's (ORVIXGUI_VERSION_STRING).
    virtual const char* DeviceVersion() const;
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

}  // namespace Orvix
