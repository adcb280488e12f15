// A CameraBase that is neither a Camera nor a GigECamera: some other camera library class.
#pragma once

#include "OrvixCamera.h"

namespace OrvixTest {

// Fills in the CameraBase interface with stubs, so a test can hold a camera for which checked
// casts to Camera and GigECamera both give null. The stubs share no state: setters drop their
// argument, and getters answer with zero, false or an empty value, apart from the fixed model
// name. The one value an object carries is the device index in its CameraBase part, which the
// choice of constructor decides and Index reads back.
class OtherCamera : public Orvix::CameraBase {
  public:
    // The body runs after CameraBase's constructor, so 99 replaces whatever index the base set.
    OtherCamera() { m_deviceIndex = 99; }
    // Leaves the index as CameraBase made it.
    struct KeepIndex {};
    // The empty body leaves the index to CameraBase's constructor alone. Built over storage filled
    // with 0xab, an index the base failed to set would read 0xabababab instead of 0.
    explicit OtherCamera(KeepIndex /*tag*/) {}
    std::uint32_t Index() const { return m_deviceIndex; }
    void Open() override {}
    void Close() override {}
    // Stays false even after Open, which records nothing.
    bool IsOpen() const override { return false; }
    Orvix::ZetGuid GetGuid() const override { return {}; }
    std::string GetDeviceModelName() const override { return "other"; }
    std::string GetDeviceSerialNumber() const override { return {}; }
    std::string GetDeviceUserID() const override { return {}; }
    void SetDeviceUserID(const std::string&) override {}
    double GetDeviceTemperature() const override { return 0; }
    double GetExposureTime() const override { return 0; }
    // No range is checked and nothing is kept: after SetExposureTime(1000.0) the getter still
    // gives 0.
    void SetExposureTime(double) override {}
    double GetExposureTimeMin() const override { return 0; }
    double GetExposureTimeMax() const override { return 0; }
    double GetGain() const override { return 0; }
    void SetGain(double) override {}
    double GetGainMin() const override { return 0; }
    double GetGainMax() const override { return 0; }
    std::string GetPixelFormat() const override { return {}; }
    void SetPixelFormat(const std::string&) override {}
    std::int64_t GetWidth() const override { return 0; }
    void SetWidth(std::int64_t) override {}
    std::int64_t GetHeight() const override { return 0; }
    void SetHeight(std::int64_t) override {}
    std::int64_t GetOffsetX() const override { return 0; }
    void SetOffsetX(std::int64_t) override {}
    std::int64_t GetOffsetY() const override { return 0; }
    void SetOffsetY(std::int64_t) override {}
    std::int64_t GetWidthMax() const override { return 0; }
    std::int64_t GetHeightMax() const override { return 0; }
    std::string GetAcquisitionMode() const override { return {}; }
    void SetAcquisitionMode(const std::string&) override {}
    void AcquisitionStart() override {}
    void AcquisitionStop() override {}
    bool IsAcquiring() const override { return false; }
    double GetAcquisitionFrameRate() const override { return 0; }
    void SetAcquisitionFrameRate(double) override {}
    bool GetTriggerMode() const override { return false; }
    void SetTriggerMode(bool) override {}
    std::string GetTriggerSource() const override { return {}; }
    void SetTriggerSource(const std::string&) override {}
    void TriggerSoftware() override {}
    std::size_t GetPayloadSize() const override { return 0; }
    // Leaves the buffer untouched and reports 0 bytes, in step with the payload size of 0.
    std::size_t Grab(void*, std::size_t) override { return 0; }
    double GetBlackLevel() const override { return 0; }
    void SetBlackLevel(double) override {}
    double GetGamma() const override { return 0; }
    void SetGamma(double) override {}
    bool GetReverseX() const override { return false; }
    void SetReverseX(bool) override {}
    bool GetReverseY() const override { return false; }
    void SetReverseY(bool) override {}
};

}  // namespace OrvixTest
