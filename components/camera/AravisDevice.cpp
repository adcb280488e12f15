/*
 * Drives one camera through Aravis behind the CameraDevice interface. Open connects and works out,
 * for each standard feature, which name this device uses; feature reads and writes then go through
 * Access, which looks up that name, makes the Aravis call and hands failures to Fail for
 * translation into exceptions. AcquisitionStart builds a stream with its own buffers, Grab copies
 * frames out of it, and AcquisitionStop or Release takes it down. Three members carry the state:
 * m_camera is non-null while open, m_stream is non-null while acquiring, and m_lost, once set,
 * stays set for the life of the object.
 */
#include "AravisDevice.h"

#include <arpa/inet.h>
#include <arv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "StandardFeatures.h"
#include "Transport.h"

namespace OrvixCamera {
namespace {

using Orvix::DeviceLost;
using Orvix::FeatureMissing;

// Turns a standard feature name into its index in kStandardFeatures, which is also its index in
// m_names. Being consteval, it runs in the compiler, so a misspelt name reaches the throw and
// stops the build instead of failing at run time.
consteval std::size_t F(std::string_view standard) {
    for (std::size_t i = 0; i < kStandardFeatures.size(); ++i) {
        if (standard == kStandardFeatures[i].standard) {
            return i;
        }
    }
    throw "not a standard feature";
}

// Fixed, not sized to a frame: with the default nearly every 1280x1024 frame came incomplete.
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
// Number of payload-sized buffers handed to the stream at each start. With a payload of 1310720
// bytes that is 10485760 bytes, or 10 MiB. Grab gives back each buffer it pops, so the number in
// circulation stays the same.
constexpr int kStreamBuffers = 8;
constexpr std::size_t kUserIdLength = 16;

// Owns a GError and turns it into the interface's exceptions.
struct Error {
    GError* error = nullptr;
    Error() = default;
    // A copy would free the same GError twice.
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    // GLib expects the pointer to be null on entry, so use a fresh Error for each call that may
    // fail.
    GError** Out() { return &error; }
    explicit operator bool() const { return error != nullptr; }
};

// Sorts out the device errors that mean no answer came back, as opposed to the device answering
// with a refusal. Fail makes the loss permanent on the strength of this, so a code added here ends
// the use of the object after one such error.
bool MeansLost(const GError* error) {
    return error->domain == ARV_DEVICE_ERROR && (error->code == ARV_DEVICE_ERROR_TIMEOUT ||
                                                 error->code == ARV_DEVICE_ERROR_NOT_CONNECTED ||
                                                 error->code == ARV_DEVICE_ERROR_TRANSFER_ERROR);
}

// Starts out closed: the constructor only stores its arguments, and Open makes the connection. The
// object's own address is registered with the signal handler while it is open, so Release must run
// before the memory goes, which the destructor sees to.
class AravisDevice final : public Orvix::Detail::CameraDevice {
  public:
    AravisDevice(Orvix::CameraInfo info, std::string connection, std::string manufacturerInfo)
        : m_info(std::move(info)),
          m_connection(std::move(connection)),
          m_manufacturerInfo(std::move(manufacturerInfo)) {
        m_deviceIndex = 0;
    }
    ~AravisDevice() override { Release(); }

    // The pointer refers to the string inside m_info and is valid only as long as this object.
    const char* Vendor() const override { return m_info.vendor.c_str(); }
    const char* ManufacturerInfo() const override { return m_manufacturerInfo.c_str(); }
    const char* Version() const override { return ""; }
    // Compares with the standard names, not with the name the device uses, so asking for a
    // fallback name that is not itself a standard one gives false. Throws when the camera is
    // closed or lost, because m_names is only meaningful after Open.
    bool HasFeature(std::string_view feature) const override {
        RequireOpen(feature);
        for (std::size_t i = 0; i < kStandardFeatures.size(); ++i) {
            if (feature == kStandardFeatures[i].standard) {
                return !m_names[i].empty();
            }
        }
        return false;
    }
    std::vector<std::string> Features() const override {
        RequireOpen("features");
        std::vector<std::string> features;
        for (std::size_t i = 0; i < kStandardFeatures.size(); ++i) {
            if (!m_names[i].empty()) {
                features.emplace_back(kStandardFeatures[i].standard);
            }
        }
        return features;
    }
    std::uint64_t FrameCount() const override { return m_frames; }
    std::uint64_t IncompleteFrameCount() const override { return m_incomplete; }
    std::uint64_t SoftwareTriggerCount() const override { return m_triggers; }

    void Open() override;
    // Throws DeviceLost for a lost camera before releasing; its handles then stay until the
    // destructor calls Release. On a camera that was never opened it does nothing.
    void Close() override {
        RequireLive();
        Release();
    }
    bool IsOpen() const override { return m_camera != nullptr; }
    Orvix::ZetGuid GetGuid() const override { return m_info.guid; }
    std::string GetDeviceModelName() const override { return m_info.model; }
    std::string GetDeviceSerialNumber() const override {
        // The null test has to come first, since Name throws on a closed camera even with required
        // set to false. A closed camera, or one without the feature, answers with the serial from
        // m_info.
        if (m_camera != nullptr && !Name(F("DeviceSerialNumber"), false).empty()) {
            return String(F("DeviceSerialNumber"));
        }
        return m_info.serial;
    }
    std::string GetDeviceUserID() const override { return String(F("DeviceUserID")); }
    void SetDeviceUserID(const std::string& userId) override {
        // Counts bytes, not characters: 16 pass and 17 throw, before anything is sent.
        if (userId.size() > kUserIdLength) {
            throw std::length_error("DeviceUserID is limited to 16 characters");
        }
        SetString(F("DeviceUserID"), userId);
    }
    double GetDeviceTemperature() const override { return Float(F("DeviceTemperature")); }

    double GetExposureTime() const override { return Float(F("ExposureTime")); }
    void SetExposureTime(double microseconds) override {
        SetClamped(F("ExposureTime"), microseconds);
    }
    double GetExposureTimeMin() const override { return FloatBounds(F("ExposureTime")).first; }
    double GetExposureTimeMax() const override { return FloatBounds(F("ExposureTime")).second; }

    // Gain in decibels where the device has it; otherwise in the device's raw steps, which it
    // publishes no conversion for, rounded to a whole step.
    double GetGain() const override {
        // Must make the same choice as SetGain and GainBounds, or the value and its limits would
        // be in different units.
        if (RawGain()) {
            return static_cast<double>(Integer(F("GainRaw")));
        }
        return Float(F("Gain"));
    }
    void SetGain(double decibels) override {
        if (!RawGain()) {
            SetClamped(F("Gain"), decibels);
            return;
        }
        // Rounding a NaN gives an unspecified integer, so it is refused first. SetClamped makes
        // this check itself on the decibel path.
        RequireNumber(decibels, "Gain");
        const auto [low, high] = IntegerBounds(F("GainRaw"));
        // Rounds first, then clamps. With bounds of 16 to 64, a request for 12.6 becomes 13 and is
        // raised to 16, while 20.5 becomes 21, as llround rounds halves away from zero.
        SetInteger(F("GainRaw"), std::clamp(std::llround(decibels), static_cast<long long>(low),
                                            static_cast<long long>(high)));
    }
    double GetGainMin() const override { return GainBounds().first; }
    double GetGainMax() const override { return GainBounds().second; }

    std::string GetPixelFormat() const override { return String(F("PixelFormat")); }
    void SetPixelFormat(const std::string& format) override {
        // The stream's buffers were allocated for the payload size read at AcquisitionStart, and a
        // new pixel format, width or height can change that size. Hence the three setters refuse
        // while a stream exists.
        RequireIdle("PixelFormat");
        SetString(F("PixelFormat"), format);
    }
    std::int64_t GetWidth() const override { return Integer(F("Width")); }
    void SetWidth(std::int64_t width) override {
        RequireIdle("Width");
        SetInteger(F("Width"), width);
    }
    std::int64_t GetHeight() const override { return Integer(F("Height")); }
    void SetHeight(std::int64_t height) override {
        RequireIdle("Height");
        SetInteger(F("Height"), height);
    }
    std::int64_t GetOffsetX() const override { return Integer(F("OffsetX")); }
    // Moving the image area leaves the payload size alone, so unlike the width this is not refused
    // during acquisition; the device may still reject it.
    void SetOffsetX(std::int64_t offsetX) override { SetInteger(F("OffsetX"), offsetX); }
    std::int64_t GetOffsetY() const override { return Integer(F("OffsetY")); }
    void SetOffsetY(std::int64_t offsetY) override { SetInteger(F("OffsetY"), offsetY); }
    std::int64_t GetWidthMax() const override { return Integer(F("WidthMax")); }
    std::int64_t GetHeightMax() const override { return Integer(F("HeightMax")); }

    std::string GetAcquisitionMode() const override { return String(F("AcquisitionMode")); }
    void SetAcquisitionMode(const std::string& mode) override {
        RequireIdle("AcquisitionMode");
        SetString(F("AcquisitionMode"), mode);
    }
    void AcquisitionStart() override;
    void AcquisitionStop() override;
    bool IsAcquiring() const override { return m_stream != nullptr; }
    double GetAcquisitionFrameRate() const override { return Float(F("AcquisitionFrameRate")); }
    void SetAcquisitionFrameRate(double framesPerSecond) override {
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. Zero is refused and 1000 accepted. A rate within this range but outside the
        // device's own bounds throws out_of_range from SetFloat; it is not clamped as exposure
        // time is.
        if (!(framesPerSecond > 0.0 && framesPerSecond <= 1000.0)) {
            throw std::out_of_range("AcquisitionFrameRate out of range");
        }
        SetFloat(F("AcquisitionFrameRate"), framesPerSecond);
    }
    bool GetTriggerMode() const override { return String(F("TriggerMode")) == "On"; }
    void SetTriggerMode(bool enabled) override {
        SetString(F("TriggerMode"), enabled ? "On" : "Off");
    }
    std::string GetTriggerSource() const override { return String(F("TriggerSource")); }
    void SetTriggerSource(const std::string& source) override {
        SetString(F("TriggerSource"), source);
    }
    void TriggerSoftware() override {
        // Throws on failure, so the counter only rises for commands that went through.
        Execute(F("TriggerSoftware"));
        ++m_triggers;
    }

    // Read from the device on each call. AcquisitionStart sizes its buffers by it, and Grab also
    // uses it to probe whether the device still answers.
    std::size_t GetPayloadSize() const override {
        return static_cast<std::size_t>(Integer(F("PayloadSize")));
    }
    std::size_t Grab(void* buffer, std::size_t size) override;

    double GetBlackLevel() const override { return Float(F("BlackLevel")); }
    void SetBlackLevel(double level) override { SetClamped(F("BlackLevel"), level); }
    double GetGamma() const override { return Float(F("Gamma")); }
    void SetGamma(double gamma) override { SetClamped(F("Gamma"), gamma); }
    bool GetReverseX() const override { return Boolean(F("ReverseX")); }
    void SetReverseX(bool enabled) override { SetBoolean(F("ReverseX"), enabled); }
    bool GetReverseY() const override { return Boolean(F("ReverseY")); }
    void SetReverseY(bool enabled) override { SetBoolean(F("ReverseY"), enabled); }

    // The transport knows the address it talks to even where the device has no feature for it.
    std::uint32_t GetGevCurrentIPAddress() const override {
        RequireGigE("GevCurrentIPAddress");
        // As with the serial number, the null test guards Name. Without an open camera or the
        // feature, the address text in m_info is parsed instead.
        if (m_camera != nullptr && !Name(F("GevCurrentIPAddress"), false).empty()) {
            return static_cast<std::uint32_t>(Integer(F("GevCurrentIPAddress")));
        }
        in_addr address{};
        if (inet_pton(AF_INET, m_info.address.c_str(), &address) != 1) {
            throw FeatureMissing("GevCurrentIPAddress");
        }
        // inet_pton writes network byte order; the result is in host order, with the first octet
        // in the top eight bits.
        return ntohl(address.s_addr);
    }
    void SetGevCurrentIPAddress(std::uint32_t address) override {
        RequireGigE("GevCurrentIPAddress");
        if (address == 0u || address == 0xffffffffu) {
            throw std::invalid_argument("GevCurrentIPAddress must be a unicast address");
        }
        SetInteger(F("GevCurrentIPAddress"), address);
    }
    std::uint64_t GetGevDeviceMACAddress() const override {
        RequireGigE("GevDeviceMACAddress");
        return static_cast<std::uint64_t>(Integer(F("GevDeviceMACAddress")));
    }
    std::uint32_t GetGevSCPSPacketSize() const override {
        RequireGigE("GevSCPSPacketSize");
        return static_cast<std::uint32_t>(Integer(F("GevSCPSPacketSize")));
    }
    void SetGevSCPSPacketSize(std::uint32_t bytes) override {
        RequireGigE("GevSCPSPacketSize");
        if (bytes < Orvix::GigECamera::kPacketSizeMin ||
            bytes > Orvix::GigECamera::kPacketSizeMax) {
            throw std::out_of_range("GevSCPSPacketSize out of range");
        }
        SetInteger(F("GevSCPSPacketSize"), bytes);
    }

  private:
    // Aravis can emit this signal from a thread of its own, so the handler only sets the atomic
    // flag. The calling thread notices at its next RequireLive.
    static void OnControlLost(ArvDevice*, gpointer self) {
        static_cast<AravisDevice*>(self)->m_lost = true;
    }

    static void RequireNumber(double value, const char* feature) {
        if (std::isnan(value)) {
            throw std::invalid_argument(std::string(feature) + " must be a number");
        }
    }

    // No code clears m_lost, so after a loss even Open throws and a new object is needed.
    void RequireLive() const {
        if (m_lost) {
            throw DeviceLost("the camera " + m_info.model + " (" + m_info.serial +
                             ") was lost: it no longer answers");
        }
    }
    // The loss is tested first, so a lost camera reports DeviceLost rather than a plain
    // logic_error about being closed.
    void RequireOpen(std::string_view what) const {
        RequireLive();
        if (m_camera == nullptr) {
            throw std::logic_error(std::string(what) + ": camera is not open");
        }
    }
    void RequireIdle(const char* feature) const {
        if (m_stream != nullptr) {
            throw std::logic_error(std::string(feature) + " cannot change during acquisition");
        }
    }
    void RequireGigE(const char* feature) const {
        if (m_info.transport != Orvix::Transport::GigEVision) {
            throw FeatureMissing(feature);
        }
    }

    // The device's own name for a standard feature; empty, or FeatureMissing, when it has none.
    const std::string& Name(std::size_t feature, bool required = true) const {
        // Applies even when required is false: that flag only permits an empty name, not a closed
        // or lost camera.
        RequireOpen(kStandardFeatures[feature].standard);
        if (required && m_names[feature].empty()) {
            throw FeatureMissing(kStandardFeatures[feature].standard);
        }
        return m_names[feature];
    }
    bool RawGain() const {
        // Decibels win when the device has both features. With neither, this is false and the
        // caller's access to Gain throws FeatureMissing.
        return Name(F("Gain"), false).empty() && !Name(F("GainRaw"), false).empty();
    }
    std::pair<double, double> GainBounds() const {
        if (RawGain()) {
            const auto [low, high] = IntegerBounds(F("GainRaw"));
            return {static_cast<double>(low), static_cast<double>(high)};
        }
        return FloatBounds(F("Gain"));
    }

    // Throws what the error means; a device that stopped answering is lost from then on.
    [[noreturn]] void Fail(const GError* error, std::size_t feature) const {
        const std::string what = std::string(kStandardFeatures[feature].standard) + ": " +
                                 (error->message != nullptr ? error->message : "failed");
        if (MeansLost(error)) {
            m_lost = true;
            // Certain to throw, because the flag was set one line earlier; the noreturn promise
            // rests on that.
            RequireLive();
        }
        if (error->domain == ARV_GC_ERROR) {
            switch (error->code) {
                case ARV_GC_ERROR_OUT_OF_RANGE:
                    throw std::out_of_range(what);
                case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND:
                    throw std::invalid_argument(what);
                case ARV_GC_ERROR_READ_ONLY:
                    throw std::logic_error(what);
                case ARV_GC_ERROR_NODE_NOT_FOUND:
                    throw FeatureMissing(kStandardFeatures[feature].standard);
                default:
                    break;
            }
        }
        if (error->domain == ARV_DEVICE_ERROR &&
            (error->code == ARV_DEVICE_ERROR_PROTOCOL_ERROR_WRITE_PROTECT ||
             error->code == ARV_DEVICE_ERROR_PROTOCOL_ERROR_ACCESS_DENIED)) {
            throw std::logic_error(what);
        }
        throw std::runtime_error(what);
    }

    // The single path for feature calls. Name throws before Aravis is reached if the camera is
    // closed, lost or lacks the feature. The body gets the device, the device's own feature name
    // and the error slot, and its result is dropped if the slot was filled.
    template <typename Body>
    auto Access(std::size_t feature, Body body) const {
        const char* name = Name(feature).c_str();
        const TransportCall call;
        Error error;
        auto result = body(arv_camera_get_device(m_camera), name, error.Out());
        if (error) {
            Fail(error.error, feature);
        }
        return result;
    }

    double Float(std::size_t feature) const {
        return Access(feature, [](ArvDevice* device, const char* name, GError** error) {
            return arv_device_get_float_feature_value(device, name, error);
        });
    }
    std::pair<double, double> FloatBounds(std::size_t feature) const {
        return Access(feature, [](ArvDevice* device, const char* name, GError** error) {
            std::pair<double, double> bounds{};
            arv_device_get_float_feature_bounds(device, name, &bounds.first, &bounds.second, error);
            return bounds;
        });
    }
    void SetFloat(std::size_t feature, double value) {
        Access(feature, [value](ArvDevice* device, const char* name, GError** error) {
            arv_device_set_float_feature_value(device, name, value, error);
            // Access stores the body's result in a variable, so a body cannot return void; the
            // setters return a dummy zero.
            return 0;
        });
    }
    // Requests outside the device's own bounds are clamped to them, as the interface promises.
    // The device's range check decides first, so that a value within bounds costs one write.
    void SetClamped(std::size_t feature, double value) {
        RequireNumber(value, kStandardFeatures[feature].standard);
        // Relies on the range check policy set in Open, which makes an out-of-bounds write fail
        // with out_of_range. With bounds of 20 to 10000, a request for 5 is refused, the bounds
        // are read, and 20 is written.
        try {
            SetFloat(feature, value);
        } catch (const std::out_of_range&) {
            const auto [low, high] = FloatBounds(feature);
            SetFloat(feature, std::clamp(value, low, high));
        }
    }
    std::int64_t Integer(std::size_t feature) const {
        return Access(feature, [](ArvDevice* device, const char* name, GError** error) {
            return static_cast<std::int64_t>(
                arv_device_get_integer_feature_value(device, name, error));
        });
    }
    std::pair<std::int64_t, std::int64_t> IntegerBounds(std::size_t feature) const {
        return Access(feature, [](ArvDevice* device, const char* name, GError** error) {
            gint64 low = 0;
            gint64 high = 0;
            arv_device_get_integer_feature_bounds(device, name, &low, &high, error);
            return std::pair<std::int64_t, std::int64_t>{low, high};
        });
    }
    void SetInteger(std::size_t feature, std::int64_t value) {
        Access(feature, [value](ArvDevice* device, const char* name, GError** error) {
            arv_device_set_integer_feature_value(device, name, value, error);
            return 0;
        });
    }
    std::string String(std::size_t feature) const {
        return Access(feature, [](ArvDevice* device, const char* name, GError** error) {
            const char* text = arv_device_get_string_feature_value(device, name, error);
            // A failed read may give a null pointer, from which a std::string cannot be built. The
            // empty text is then discarded, as Access throws on the error.
            return std::string(text != nullptr ? text : "");
        });
    }
    void SetString(std::size_t feature, const std::string& value) {
        Access(feature, [&value](ArvDevice* device, const char* name, GError** error) {
            arv_device_set_string_feature_value(device, name, value.c_str(), error);
            return 0;
        });
    }
    bool Boolean(std::size_t feature) const {
        return Access(feature, [](ArvDevice* device, const char* name, GError** error) {
            return arv_device_get_boolean_feature_value(device, name, error) != FALSE;
        });
    }
    void SetBoolean(std::size_t feature, bool value) {
        Access(feature, [value](ArvDevice* device, const char* name, GError** error) {
            arv_device_set_boolean_feature_value(device, name, value ? TRUE : FALSE, error);
            return 0;
        });
    }
    void Execute(std::size_t feature) {
        Access(feature, [](ArvDevice* device, const char* name, GError** error) {
            arv_device_execute_command(device, name, error);
            return 0;
        });
    }

    void StopStream();
    void Release();

    Orvix::CameraInfo m_info;
    std::string m_connection;
    std::string m_manufacturerInfo;
    // Non-null means open. Open sets it last and Release clears it last.
    ArvCamera* m_camera = nullptr;
    gulong m_lostHandler = 0;
    ArvStream* m_stream = nullptr;
    // Device names by the same index as kStandardFeatures, empty where the device has none. The
    // contents outlive a close, but Name and the feature queries check RequireOpen before reading
    // them.
    std::array<std::string, kStandardFeatures.size()> m_names;
    // In microseconds, worked out by AcquisitionStart and used by Grab.
    guint64 m_frameTimeout = 0;
    // These three counters run for the life of the object; neither reopening nor restarting
    // acquisition resets them.
    std::uint64_t m_frames = 0;
    std::uint64_t m_incomplete = 0;
    std::uint64_t m_triggers = 0;
    // Mutable because Fail sets it from const getters, atomic because the signal handler sets it
    // as well.
    mutable std::atomic<bool> m_lost{false};
};

void AravisDevice::Open() {
    RequireLive();
    if (m_camera != nullptr) {
        return;
    }
    PrepareTransport();
    const TransportCall call;
    Error error;
    ArvCamera* camera = arv_camera_new(m_connection.c_str(), error.Out());
    if (camera == nullptr) {
        throw std::runtime_error("cannot open the camera " + m_info.model + " (" + m_info.serial +
                                 ") at " + m_connection + ": " +
                                 (error ? error.error->message : "not found"));
    }
    ArvDevice* device = arv_camera_get_device(camera);
    // Refuse out-of-range values and writes to read-only features instead of sending them.
    arv_device_set_range_check_policy(device, ARV_RANGE_CHECK_POLICY_ENABLE);
    // Turns a write to a read-only feature into an Aravis error, which Fail reports as
    // logic_error.
    arv_device_set_access_check_policy(device, ARV_ACCESS_CHECK_POLICY_ENABLE);
    for (std::size_t i = 0; i < kStandardFeatures.size(); ++i) {
        // Drops the name found by an earlier Open, so that a feature no longer found ends up
        // empty.
        m_names[i].clear();
        std::vector<const char*> candidates{kStandardFeatures[i].standard};
        for (const char* fallback : kStandardFeatures[i].fallbacks) {
            if (fallback != nullptr) {
                candidates.push_back(fallback);
            }
        }
        // The standard name is tried first, then the fallbacks in table order, and the first that
        // the device both describes and implements is kept. A description can list nodes that the
        // model does not implement, so finding the node is not enough.
        for (const char* candidate : candidates) {
            // Fresh for each candidate; an error here merely means the candidate is passed over.
            Error missing;
            if (arv_device_get_feature(device, candidate) != nullptr &&
                arv_device_is_feature_implemented(device, candidate, missing.Out()) != FALSE) {
                m_names[i] = candidate;
                break;
            }
        }
    }
    m_lostHandler = g_signal_connect(device, "control-lost", G_CALLBACK(OnControlLost), this);
    // Set last, so that IsOpen turns true only once the names and the loss handler are in place.
    m_camera = camera;
}

void AravisDevice::AcquisitionStart() {
    RequireOpen("AcquisitionStart");
    if (m_stream != nullptr) {
        return;
    }
    const std::size_t payload = GetPayloadSize();
    double rate = 0;
    // Optional, since not every device offers a frame rate. At 25 frames per second the timeout is
    // 1000000 + 80000 microseconds; with no rate it is one second.
    if (!Name(F("AcquisitionFrameRate"), false).empty()) {
        rate = GetAcquisitionFrameRate();
    }
    // A frame is late after a second plus two frame times.
    m_frameTimeout = 1000000u + (rate > 0 ? static_cast<guint64>(2e6 / rate) : 0u);
    const TransportCall call;
    Error error;
    ArvStream* stream = arv_camera_create_stream(m_camera, nullptr, nullptr, error.Out());
    if (stream == nullptr) {
        throw std::runtime_error("AcquisitionStart: " +
                                 std::string(error ? error.error->message : "no stream"));
    }
    // Only GigE Vision streams have these socket properties; a USB3 stream has no socket.
    if (ARV_IS_GV_STREAM(stream) != FALSE) {
        g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED,
                     "socket-buffer-size", kSocketBufferBytes, nullptr);
    }
    for (int i = 0; i < kStreamBuffers; ++i) {
        // The stream takes ownership of the buffer and frees it when it is itself released.
        // Buffers are queued before the start command, so that the first frame has somewhere to
        // go.
        arv_stream_push_buffer(stream, arv_buffer_new_allocate(payload));
    }
    // Set before the start command so that StopStream can find and release the stream if the
    // command fails.
    m_stream = stream;
    try {
        Execute(F("AcquisitionStart"));
    } catch (...) {
        StopStream();
        throw;
    }
}

void AravisDevice::AcquisitionStop() {
    if (m_stream == nullptr) {
        return;
    }
    RequireLive();
    try {
        Execute(F("AcquisitionStop"));
    } catch (...) {
        // The stream goes even if the device refuses the command, so IsAcquiring is false
        // afterwards and the caller still gets the error.
        StopStream();
        throw;
    }
    StopStream();
}

std::size_t AravisDevice::Grab(void* buffer, std::size_t size) {
    RequireOpen("Grab");
    if (m_stream == nullptr) {
        throw std::logic_error("Grab: acquisition is not running");
    }
    if (size != 0 && buffer == nullptr) {
        throw std::invalid_argument("Grab: null buffer");
    }
    // Stays alive across the GetPayloadSize call below, which makes a TransportCall of its own in
    // Access, so the type has to allow nesting on one thread.
    const TransportCall call;
    // One deadline for the whole call. Incomplete frames are skipped without extending it, so a
    // stream of nothing but bad frames still ends in a timeout.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(m_frameTimeout);
    for (;;) {
        const gint64 left = deadline - g_get_monotonic_time();
        ArvBuffer* frame = left > 0
                               ? arv_stream_timeout_pop_buffer(m_stream, static_cast<guint64>(left))
                               : nullptr;
        if (frame == nullptr) {
            // A quiet stream is either a stopped device or a lost one: one register read tells.
            GetPayloadSize();
            throw std::runtime_error("Grab: no frame within " +
                                     std::to_string(m_frameTimeout / 1000u) + " ms");
        }
        if (arv_buffer_get_status(frame) != ARV_BUFFER_STATUS_SUCCESS) {
            // Incomplete frames go back to the queue too, or the stream would run out of buffers.
            arv_stream_push_buffer(m_stream, frame);
            ++m_incomplete;
            continue;
        }
        std::size_t length = 0;
        const void* data = arv_buffer_get_data(frame, &length);
        // Copies no more than the caller has room for: a 1000-byte buffer gets the first 1000
        // bytes of a larger frame, and the rest is dropped. With size 0 a null buffer is allowed,
        // and the frame is consumed and counted but 0 is returned.
        const std::size_t count = std::min(size, length);
        if (count != 0) {
            std::memcpy(buffer, data, count);
        }
        // Only after the copy, because the stream may fill the buffer again as soon as it is back
        // in the queue.
        arv_stream_push_buffer(m_stream, frame);
        ++m_frames;
        return count;
    }
}

void AravisDevice::StopStream() {
    if (m_stream != nullptr) {
        const TransportCall call;
        g_object_unref(m_stream);
        m_stream = nullptr;
    }
}

// Used by both Close and the destructor, and harmless when already closed. The order matters: stop
// command while the connection exists, then the stream, then the signal handler, then the camera.
void AravisDevice::Release() {
    if (m_camera == nullptr) {
        return;
    }
    // On a lost device Execute would throw before sending anything, so the command is skipped.
    if (m_stream != nullptr && !m_lost) {
        try {
            Execute(F("AcquisitionStop"));
        } catch (const std::exception&) {
            // Closing goes on: the stream and the connection are released below either way.
        }
    }
    StopStream();
    const TransportCall call;
    ArvDevice* device = arv_camera_get_device(m_camera);
    if (m_lostHandler != 0) {
        // The handler holds a raw pointer to this object. Disconnecting it explicitly means no
        // later signal can reach a destroyed object, even if something else still holds a
        // reference to the device.
        g_signal_handler_disconnect(device, m_lostHandler);
        m_lostHandler = 0;
    }
    g_object_unref(m_camera);
    m_camera = nullptr;
}

}  // namespace

// Makes a closed device without contacting the camera, so connection errors appear in Open, not
// here.
std::unique_ptr<Orvix::Detail::CameraDevice> NewAravisDevice(const Orvix::CameraInfo& info,
                                                             std::string connection,
                                                             std::string manufacturerInfo) {
    return std::make_unique<AravisDevice>(info, std::move(connection), std::move(manufacturerInfo));
}

}  // namespace OrvixCamera
