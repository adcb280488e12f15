// Orvix camera library: abstract camera interface plus simulated devices.
#pragma once

#include "OrvixExport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Orvix {

// Plain 128-bit device identifier; kept standard-layout so it can be copied
// byte-for-byte across language boundaries.
struct ZetGuid {
    std::uint32_t value[4];
};

static_assert(sizeof(ZetGuid) == 16, "ZetGuid must be exactly 128 bits");
static_assert(std::is_standard_layout_v<ZetGuid>, "ZetGuid must be standard layout");

// Abstract device interface. The constructor and destructor live in the library
// so the vtable and typeinfo have a single home there.
//
// Threads: a camera object is not synchronised; the host calls one camera from one thread at a
// time. Errors: setters throw std::invalid_argument for values the device does not know,
// std::out_of_range for numbers outside a feature's range, and std::logic_error for operations
// the device's state does not allow (e.g. while acquiring).
class ORVIX_API CameraBase {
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

    // Image format control: geometry and format are checked, not clamped, and locked while
    // acquiring.
    virtual std::string GetPixelFormat() const = 0;              // "Mono8", "Mono16", "RGB8"
    virtual void SetPixelFormat(const std::string& format) = 0;  // one of those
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

    // Acquisition control
    virtual std::string GetAcquisitionMode() const = 0;            // "Continuous" and so on
    virtual void SetAcquisitionMode(const std::string& mode) = 0;  // or "SingleFrame", "MultiFrame"
    virtual void AcquisitionStart() = 0;                           // needs an open camera
    virtual void AcquisitionStop() = 0;                            // idempotent
    virtual bool IsAcquiring() const = 0;                          // whether frames flow
    virtual double GetAcquisitionFrameRate() const = 0;            // frames per second
    virtual void SetAcquisitionFrameRate(double framesPerSecond) = 0;  // above 0, at most 1000
    virtual bool GetTriggerMode() const = 0;                       // whether frames wait for one
    virtual void SetTriggerMode(bool enabled) = 0;                 // switches trigger mode
    virtual std::string GetTriggerSource() const = 0;              // "Software", "Line0", ...
    virtual void SetTriggerSource(const std::string& source) = 0;  // or "Line1"
    virtual void TriggerSoftware() = 0;                            // needs an open camera

    // Transfer
    virtual std::size_t GetPayloadSize() const = 0;  // bytes of one frame
    // Copies the next frame, at most `size` bytes, into `buffer` and returns the bytes written.
    // Needs an open, acquiring camera; a null buffer with a non-zero size throws.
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
    // Left uninitialised by CameraBase; each concrete camera assigns it.
    std::uint32_t m_deviceIndex;
};

// vptr + 4-byte index + padding: the object's size is part of the binary contract.
static_assert(sizeof(CameraBase) == 2 * sizeof(void*), "CameraBase layout changed");

// Descriptive mixin. Listed first among Camera's bases so that, under the
// Itanium ABI, it sits at offset 0 and the CameraBase subobject does not:
// code converting between Camera* and CameraBase* must adjust the pointer.
class ORVIX_API DeviceInfo {
  public:
    virtual ~DeviceInfo() = default;
    virtual const char* DeviceVendorName() const { return "Orvix"; }
    virtual const char* DeviceManufacturerInfo() const { return "Orvix simulated device"; }
    virtual const char* DeviceVersion() const { return "2.10.3"; }
};

// GigE Vision transport features. First base of GigECamera for the same reason
// as DeviceInfo: it pushes the Camera part (and its CameraBase) off offset 0.
class ORVIX_API GevInterface {
  public:
    virtual ~GevInterface() = default;
    // IPv4 address, most significant byte first (192.168.10.10 is 0xc0a80a0a).
    virtual std::uint32_t GetGevCurrentIPAddress() const = 0;
    // Any unicast address; 0 and 255.255.255.255 throw std::invalid_argument.
    virtual void SetGevCurrentIPAddress(std::uint32_t address) = 0;
    // 48-bit MAC address in the low bits.
    virtual std::uint64_t GetGevDeviceMACAddress() const = 0;
    // Stream packet size in bytes.
    virtual std::uint32_t GetGevSCPSPacketSize() const = 0;
    // 576..9000 bytes; outside that throws std::out_of_range.
    virtual void SetGevSCPSPacketSize(std::uint32_t bytes) = 0;
};

// Simulated USB3 camera. Layout (Itanium, 64-bit):
//   [0]  DeviceInfo   (vptr)
//   [8]  CameraBase   (vptr, m_deviceIndex)
// so static_cast<CameraBase*>(camera) != camera as raw addresses.
class ORVIX_API Camera : public DeviceInfo, public CameraBase {
  public:
    static constexpr std::uint32_t kVendorTag = 0x4f52565au;  // "ORVZ"

    // A simulated device; its index sets its identifier, serial number and frame pattern.
    Camera() : Camera(0u) {}
    explicit Camera(std::uint32_t deviceIndex)
        : Camera(deviceIndex, 0xc1280u, 21030000u, 1280, 1024) {}
    ~Camera() override = default;

    std::uint32_t GetDeviceIndex() const { return m_deviceIndex; }
    // Frames grabbed so far.
    std::uint64_t GetFrameCount() const { return m_frameCount; }
    // Software triggers received so far.
    std::uint64_t GetSoftwareTriggerCount() const { return m_softwareTriggers; }

    // Byte 'offset' of frame number 'frame' (0-based) from the given device;
    // lets receivers verify grabbed data without a reference copy.
    static std::uint8_t PatternByte(std::uint32_t deviceIndex, std::uint64_t frame,
                                    std::size_t offset) {
        const std::uint64_t v = static_cast<std::uint64_t>(offset) * 7u + frame * 31u +
                                static_cast<std::uint64_t>(deviceIndex) * 13u;
        return static_cast<std::uint8_t>((v ^ (v >> 8)) & 0xffu);
    }

    // Device control
    void Open() override { m_open = true; }
    void Close() override {
        m_acquiring = false;
        m_open = false;
    }
    bool IsOpen() const override { return m_open; }
    ZetGuid GetGuid() const override {
        const std::uint32_t i = m_deviceIndex;
        return ZetGuid{{kVendorTag, m_familyCode, i, (i * 2654435761u) ^ 0xa5a5a5a5u}};
    }
    std::string GetDeviceModelName() const override { return "Orvix C1280"; }
    std::string GetDeviceSerialNumber() const override {
        return std::to_string(static_cast<std::uint64_t>(m_serialBase) + m_deviceIndex);
    }
    std::string GetDeviceUserID() const override { return m_userId; }
    void SetDeviceUserID(const std::string& userId) override {
        // GenICam DeviceUserID is a 16-character register on most devices.
        if (userId.size() > 16) throw std::length_error("DeviceUserID is limited to 16 characters");
        m_userId = userId;
    }
    double GetDeviceTemperature() const override {
        return 38.5 + 0.25 * static_cast<double>(m_deviceIndex % 8u) + (m_acquiring ? 4.0 : 0.0);
    }

    // Exposure and analog control: out-of-range requests are clamped, as devices do.
    double GetExposureTime() const override { return m_exposure; }
    void SetExposureTime(double microseconds) override {
        RequireNumber(microseconds, "ExposureTime");
        m_exposure = std::clamp(microseconds, kExposureMin, kExposureMax);
    }
    double GetExposureTimeMin() const override { return kExposureMin; }
    double GetExposureTimeMax() const override { return kExposureMax; }
    double GetGain() const override { return m_gain; }
    void SetGain(double decibels) override {
        RequireNumber(decibels, "Gain");
        m_gain = std::clamp(decibels, kGainMin, kGainMax);
    }
    double GetGainMin() const override { return kGainMin; }
    double GetGainMax() const override { return kGainMax; }

    // Image format control: geometry is validated, not clamped, since a silently
    // different ROI would corrupt the caller's buffer arithmetic.
    std::string GetPixelFormat() const override { return m_pixelFormat; }
    void SetPixelFormat(const std::string& format) override {
        RequireIdle("PixelFormat");
        if (BytesPerPixel(format) == 0)
            throw std::invalid_argument("unsupported PixelFormat: " + format);
        m_pixelFormat = format;
    }
    std::int64_t GetWidth() const override { return m_width; }
    void SetWidth(std::int64_t width) override {
        RequireIdle("Width");
        if (width < 1 || width > m_widthMax - m_offsetX)
            throw std::out_of_range("Width out of range");
        m_width = width;
    }
    std::int64_t GetHeight() const override { return m_height; }
    void SetHeight(std::int64_t height) override {
        RequireIdle("Height");
        if (height < 1 || height > m_heightMax - m_offsetY)
            throw std::out_of_range("Height out of range");
        m_height = height;
    }
    std::int64_t GetOffsetX() const override { return m_offsetX; }
    void SetOffsetX(std::int64_t offsetX) override {
        if (offsetX < 0 || offsetX > m_widthMax - m_width)
            throw std::out_of_range("OffsetX out of range");
        m_offsetX = offsetX;
    }
    std::int64_t GetOffsetY() const override { return m_offsetY; }
    void SetOffsetY(std::int64_t offsetY) override {
        if (offsetY < 0 || offsetY > m_heightMax - m_height)
            throw std::out_of_range("OffsetY out of range");
        m_offsetY = offsetY;
    }
    std::int64_t GetWidthMax() const override { return m_widthMax; }
    std::int64_t GetHeightMax() const override { return m_heightMax; }

    // Acquisition control
    std::string GetAcquisitionMode() const override { return m_acquisitionMode; }
    void SetAcquisitionMode(const std::string& mode) override {
        RequireIdle("AcquisitionMode");
        if (mode != "Continuous" && mode != "SingleFrame" && mode != "MultiFrame")
            throw std::invalid_argument("unsupported AcquisitionMode: " + mode);
        m_acquisitionMode = mode;
    }
    void AcquisitionStart() override {
        if (!m_open) throw std::logic_error("AcquisitionStart: camera is not open");
        m_acquiring = true;
    }
    void AcquisitionStop() override { m_acquiring = false; }
    bool IsAcquiring() const override { return m_acquiring; }
    double GetAcquisitionFrameRate() const override { return m_frameRate; }
    void SetAcquisitionFrameRate(double framesPerSecond) override {
        if (!(framesPerSecond > 0.0 && framesPerSecond <= kFrameRateMax))
            throw std::out_of_range("AcquisitionFrameRate out of range");
        m_frameRate = framesPerSecond;
    }
    bool GetTriggerMode() const override { return m_triggerMode; }
    void SetTriggerMode(bool enabled) override { m_triggerMode = enabled; }
    std::string GetTriggerSource() const override { return m_triggerSource; }
    void SetTriggerSource(const std::string& source) override {
        if (source != "Software" && source != "Line0" && source != "Line1")
            throw std::invalid_argument("unsupported TriggerSource: " + source);
        m_triggerSource = source;
    }
    void TriggerSoftware() override {
        if (!m_open) throw std::logic_error("TriggerSoftware: camera is not open");
        ++m_softwareTriggers;
    }

    // Transfer
    std::size_t GetPayloadSize() const override {
        return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) *
               BytesPerPixel(m_pixelFormat);
    }
    std::size_t Grab(void* buffer, std::size_t size) override {
        if (!m_open) throw std::logic_error("Grab: camera is not open");
        if (!m_acquiring) throw std::logic_error("Grab: acquisition is not running");
        const std::size_t count = std::min(size, GetPayloadSize());
        if (count != 0 && buffer == nullptr) throw std::invalid_argument("Grab: null buffer");
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = PatternByte(m_deviceIndex, m_frameCount, i);
        ++m_frameCount;
        if (m_acquisitionMode == "SingleFrame") m_acquiring = false;
        return count;
    }

    // Analog and image processing
    double GetBlackLevel() const override { return m_blackLevel; }
    void SetBlackLevel(double level) override {
        if (!(level >= 0.0 && level <= 255.0)) throw std::out_of_range("BlackLevel out of range");
        m_blackLevel = level;
    }
    double GetGamma() const override { return m_gamma; }
    void SetGamma(double gamma) override {
        if (!(gamma >= 0.25 && gamma <= 4.0)) throw std::out_of_range("Gamma out of range");
        m_gamma = gamma;
    }
    bool GetReverseX() const override { return m_reverseX; }
    void SetReverseX(bool enabled) override { m_reverseX = enabled; }
    bool GetReverseY() const override { return m_reverseY; }
    void SetReverseY(bool enabled) override { m_reverseY = enabled; }

  protected:
    // Lets derived models supply their own identity and sensor size.
    Camera(std::uint32_t deviceIndex, std::uint32_t familyCode, std::uint32_t serialBase,
           std::int64_t widthMax, std::int64_t heightMax)
        : m_familyCode(familyCode),
          m_serialBase(serialBase),
          m_widthMax(widthMax),
          m_heightMax(heightMax),
          m_width(widthMax),
          m_height(heightMax) {
        m_deviceIndex = deviceIndex;
    }

    static std::size_t BytesPerPixel(const std::string& format) {
        if (format == "Mono8") return 1;
        if (format == "Mono16") return 2;
        if (format == "RGB8") return 3;
        return 0;
    }

  private:
    static constexpr double kExposureMin = 10.0;       // microseconds
    static constexpr double kExposureMax = 1000000.0;  // microseconds
    static constexpr double kGainMin = 0.0;            // dB
    static constexpr double kGainMax = 24.0;           // dB
    static constexpr double kFrameRateMax = 1000.0;

    static void RequireNumber(double value, const char* feature) {
        if (std::isnan(value))
            throw std::invalid_argument(std::string(feature) + " must be a number");
    }

    // Payload-affecting features are locked while streaming, as on real devices.
    void RequireIdle(const char* feature) const {
        if (m_acquiring)
            throw std::logic_error(std::string(feature) + " cannot change during acquisition");
    }

    std::uint32_t m_familyCode;
    std::uint32_t m_serialBase;
    std::int64_t m_widthMax;
    std::int64_t m_heightMax;
    std::int64_t m_width;
    std::int64_t m_height;
    std::int64_t m_offsetX = 0;
    std::int64_t m_offsetY = 0;
    bool m_open = false;
    bool m_acquiring = false;
    bool m_triggerMode = false;
    bool m_reverseX = false;
    bool m_reverseY = false;
    double m_exposure = 10000.0;
    double m_gain = 0.0;
    double m_frameRate = 30.0;
    double m_blackLevel = 0.0;
    double m_gamma = 1.0;
    std::string m_userId;
    std::string m_pixelFormat = "Mono8";
    std::string m_acquisitionMode = "Continuous";
    std::string m_triggerSource = "Software";
    std::uint64_t m_frameCount = 0;
    std::uint64_t m_softwareTriggers = 0;
};

// Simulated GigE camera. Layout (Itanium, 64-bit):
//   [0]  GevInterface (vptr)
//   [8]  Camera       -> [8] DeviceInfo, [16] CameraBase
// so the GigECamera, Camera and CameraBase addresses are all distinct.
class ORVIX_API GigECamera final : public GevInterface, public Camera {
  public:
    static constexpr std::uint32_t kPacketSizeMin = 576;
    static constexpr std::uint32_t kPacketSizeMax = 9000;

    // A simulated GigE device; its index also sets its IP and MAC addresses.
    GigECamera() : GigECamera(0u) {}
    explicit GigECamera(std::uint32_t deviceIndex)
        : Camera(deviceIndex, 0xc1290u, 21040000u, 1280, 960),
          // 192.168.10.(10 + index % 200): unique per index on one subnet.
          m_ipAddress(0xc0a80a00u | (10u + deviceIndex % 200u)),
          // Locally administered MAC with the index in the low 24 bits.
          m_macAddress(0x024f52000000ull | (deviceIndex & 0xffffffu)) {}
    ~GigECamera() override = default;

    std::string GetDeviceModelName() const override { return "Orvix GC1290"; }

    std::uint32_t GetGevCurrentIPAddress() const override { return m_ipAddress; }
    void SetGevCurrentIPAddress(std::uint32_t address) override {
        if (address == 0u || address == 0xffffffffu)
            throw std::invalid_argument("GevCurrentIPAddress must be a unicast address");
        m_ipAddress = address;
    }
    std::uint64_t GetGevDeviceMACAddress() const override { return m_macAddress; }
    std::uint32_t GetGevSCPSPacketSize() const override { return m_packetSize; }
    void SetGevSCPSPacketSize(std::uint32_t bytes) override {
        if (bytes < kPacketSizeMin || bytes > kPacketSizeMax)
            throw std::out_of_range("GevSCPSPacketSize out of range");
        m_packetSize = bytes;
    }

  private:
    std::uint32_t m_ipAddress;
    std::uint64_t m_macAddress;
    std::uint32_t m_packetSize = 1500;
};

}  // namespace Orvix
