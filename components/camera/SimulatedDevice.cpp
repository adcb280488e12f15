/*
 * Simulates cameras in memory, so that a host can set up, trigger and read one without hardware.
 * The setters check or clamp what they store, Grab waits in WaitForFrame until a frame is due, and
 * Draw then paints it from the stored region, format, exposure and gain. AcquisitionStart needs an
 * open camera, and Grab works only while acquisition runs. The methods take no lock of their own:
 * they count on the caller holding Mutex(), which only the wait for a frame gives up.
 * SimulatedInfo derives the identity that the device shares with its listing.
 */
#include "SimulatedDevice.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Identity.h"
#include "StandardFeatures.h"

namespace OrvixCamera {
namespace {

using Orvix::ZetGuid;
using Clock = std::chrono::steady_clock;

// The two limits are both the sensor size and the region a new device starts with.
struct ModelData {
    const char* name;
    std::uint32_t serialBase;
    std::int64_t widthMax;
    std::int64_t heightMax;
};

constexpr ModelData kStandard{"Orvix C1280", 21030000u, 1280, 1024};
constexpr ModelData kGigE{"Orvix GC1290", 21040000u, 1280, 960};

// Returns a reference to a constant with static lifetime, which is why a device can keep it in
// m_data. Anything but GigE gets the standard model.
const ModelData& Data(SimulatedModel model) {
    return model == SimulatedModel::GigE ? kGigE : kStandard;
}

// The sum is made in 64 bits, so a large index cannot wrap round. Index 3 gives "21030003" on the
// standard model and "21040003" on the GigE one.
std::string Serial(const ModelData& data, std::uint32_t deviceIndex) {
    return std::to_string(static_cast<std::uint64_t>(data.serialBase) + deviceIndex);
}

// Exposure and gain requests beyond these limits are pulled to the nearer one; a frame rate above
// its limit is refused instead.
constexpr double kExposureMin = 10.0;       // microseconds
constexpr double kExposureMax = 1000000.0;  // microseconds
constexpr double kGainMin = 0.0;            // dB
constexpr double kGainMax = 24.0;           // dB
constexpr double kFrameRateMax = 1000.0;

// Has to run before std::clamp: NaN compares false with both bounds, so clamp would hand it back
// and it would reach the arithmetic in Levels. Infinity passes here and ends at a limit.
void RequireNumber(double value, const char* feature) {
    if (std::isnan(value)) {
        throw std::invalid_argument(std::string(feature) + " must be a number");
    }
}

// Zero means unsupported, and SetPixelFormat refuses a format on that answer. A new format needs
// its size here and a branch in Draw, whose last branch writes three bytes a pixel for whatever is
// neither one nor two.
std::size_t BytesPerPixel(const std::string& format) {
    if (format == "Mono8") {
        return 1;
    }
    if (format == "Mono16") {
        return 2;
    }
    if (format == "RGB8") {
        return 3;
    }
    return 0;
}

class SimulatedDevice final : public Orvix::Detail::CameraDevice {
  public:
    // The GUID comes from SimulatedInfo, so an opened device and its listed entry agree. The
    // region starts as the full sensor. m_deviceIndex is inherited and can only be set in the
    // body, hence the initialisers use the parameter.
    SimulatedDevice(SimulatedModel model, std::uint32_t deviceIndex)
        : m_model(model),
          m_data(Data(model)),
          m_guid(SimulatedInfo(model, deviceIndex).guid),
          m_widthMax(m_data.widthMax),
          m_heightMax(m_data.heightMax),
          m_width(m_data.widthMax),
          m_height(m_data.heightMax),
          // 192.168.10.(10 + index % 200): unique per index on one subnet.
          m_ipAddress(0xc0a80a00u | (10u + deviceIndex % 200u)),
          // Locally administered MAC with the index in the low 24 bits.
          m_macAddress(0x024f52000000ull | (deviceIndex & 0xffffffu)) {
        m_deviceIndex = deviceIndex;
    }

    const char* Vendor() const override { return "Orvix"; }
    const char* ManufacturerInfo() const override { return "Orvix simulated device"; }
    const char* Version() const override { return "2.10.3"; }
    // Every feature of the interface in its standard form; the GigE ones on the GigE model.
    bool HasFeature(std::string_view feature) const override {
        // Of the 29 names in the table the GigE model has 28, all but GainRaw; the standard model
        // has 25, as the three that begin with Gev drop out too.
        return IsStandardFeature(feature) && feature != "GainRaw" &&
               (m_model == SimulatedModel::GigE || feature.substr(0, 3) != "Gev");
    }
    std::vector<std::string> Features() const override;
    std::uint64_t FrameCount() const override { return m_frameCount; }
    std::uint64_t IncompleteFrameCount() const override { return 0; }
    std::uint64_t SoftwareTriggerCount() const override { return m_softwareTriggers; }

    void Open() override { m_open = true; }
    // The wake-up lets a Grab that is waiting in another thread see the closed camera and throw at
    // once, not sleep on until its frame or deadline. Settings and counters outlive a close.
    void Close() override {
        m_acquiring = false;
        m_open = false;
        m_wake.notify_all();
    }
    bool IsOpen() const override { return m_open; }
    ZetGuid GetGuid() const override { return m_guid; }
    std::string GetDeviceModelName() const override { return m_data.name; }
    std::string GetDeviceSerialNumber() const override { return Serial(m_data, m_deviceIndex); }
    std::string GetDeviceUserID() const override { return m_userId; }
    void SetDeviceUserID(const std::string& userId) override {
        // GenICam DeviceUserID is a 16-character register on most devices.
        if (userId.size() > 16) {
            throw std::length_error("DeviceUserID is limited to 16 characters");
        }
        m_userId = userId;
    }
    double GetDeviceTemperature() const override {
        // Index 3 reads 39.25 when idle and 43.25 while acquiring; the offsets repeat every eight
        // devices.
        return 38.5 + 0.25 * static_cast<double>(m_deviceIndex % 8u) + (m_acquiring ? 4.0 : 0.0);
    }

    double GetExposureTime() const override { return m_exposure; }
    // Allowed during acquisition, since the payload size does not depend on it; the next frame
    // drawn uses the new value. A request of 5 is stored as 10.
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

    // Geometry is validated, not clamped, since a silently different ROI would corrupt the
    // caller's buffer arithmetic.
    std::string GetPixelFormat() const override { return m_pixelFormat; }
    void SetPixelFormat(const std::string& format) override {
        RequireIdle("PixelFormat");
        if (BytesPerPixel(format) == 0) {
            throw std::invalid_argument("unsupported PixelFormat: " + format);
        }
        m_pixelFormat = format;
    }
    std::int64_t GetWidth() const override { return m_width; }
    // The limit leaves room for the current offset: with OffsetX at 256 on a sensor 1280 wide,
    // 1024 is the widest region accepted. To widen further, lower the offset first.
    void SetWidth(std::int64_t width) override {
        RequireIdle("Width");
        if (width < 1 || width > m_widthMax - m_offsetX) {
            throw std::out_of_range("Width out of range");
        }
        m_width = width;
    }
    std::int64_t GetHeight() const override { return m_height; }
    void SetHeight(std::int64_t height) override {
        RequireIdle("Height");
        if (height < 1 || height > m_heightMax - m_offsetY) {
            throw std::out_of_range("Height out of range");
        }
        m_height = height;
    }
    std::int64_t GetOffsetX() const override { return m_offsetX; }
    // Needs no idle camera, because moving the region leaves the payload size as it is. At full
    // width only 0 is accepted, so a caller must narrow the region before moving it.
    void SetOffsetX(std::int64_t offsetX) override {
        if (offsetX < 0 || offsetX > m_widthMax - m_width) {
            throw std::out_of_range("OffsetX out of range");
        }
        m_offsetX = offsetX;
    }
    std::int64_t GetOffsetY() const override { return m_offsetY; }
    void SetOffsetY(std::int64_t offsetY) override {
        if (offsetY < 0 || offsetY > m_heightMax - m_height) {
            throw std::out_of_range("OffsetY out of range");
        }
        m_offsetY = offsetY;
    }
    std::int64_t GetWidthMax() const override { return m_widthMax; }
    std::int64_t GetHeightMax() const override { return m_heightMax; }

    std::string GetAcquisitionMode() const override { return m_acquisitionMode; }
    void SetAcquisitionMode(const std::string& mode) override {
        RequireIdle("AcquisitionMode");
        if (mode != "Continuous" && mode != "SingleFrame" && mode != "MultiFrame") {
            throw std::invalid_argument("unsupported AcquisitionMode: " + mode);
        }
        m_acquisitionMode = mode;
    }
    // A fresh start drops triggers left from an earlier run and makes the first free-running frame
    // due at once. Starting while already acquiring changes nothing, so queued triggers and the
    // frame schedule are kept.
    void AcquisitionStart() override {
        if (!m_open) {
            throw std::logic_error("AcquisitionStart: camera is not open");
        }
        if (!m_acquiring) {
            m_acquiring = true;
            m_pendingTriggers = 0;
            m_nextFrame = Clock::now();
        }
    }
    void AcquisitionStop() override {
        m_acquiring = false;
        m_wake.notify_all();
    }
    bool IsAcquiring() const override { return m_acquiring; }
    double GetAcquisitionFrameRate() const override { return m_frameRate; }
    void SetAcquisitionFrameRate(double framesPerSecond) override {
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well. Zero must not get through, because WaitForFrame divides by the rate.
        if (!(framesPerSecond > 0.0 && framesPerSecond <= kFrameRateMax)) {
            throw std::out_of_range("AcquisitionFrameRate out of range");
        }
        m_frameRate = framesPerSecond;
    }
    bool GetTriggerMode() const override { return m_triggerMode; }
    void SetTriggerMode(bool enabled) override { m_triggerMode = enabled; }
    std::string GetTriggerSource() const override { return m_triggerSource; }
    // Only TriggerSoftware adds to m_pendingTriggers. With Line0 or Line1 in trigger mode, a Grab
    // that finds no trigger queued therefore waits out its deadline and throws.
    void SetTriggerSource(const std::string& source) override {
        if (source != "Software" && source != "Line0" && source != "Line1") {
            throw std::invalid_argument("unsupported TriggerSource: " + source);
        }
        m_triggerSource = source;
    }
    void TriggerSoftware() override {
        if (!m_open) {
            throw std::logic_error("TriggerSoftware: camera is not open");
        }
        // Counts each trigger an open camera receives, including those that lead to no frame.
        ++m_softwareTriggers;
        // Only an acquiring device in software trigger mode makes a frame of it.
        if (m_acquiring && m_triggerMode && m_triggerSource == "Software") {
            // Triggers queue up and do not merge: three sent before the reader arrives serve three
            // Grabs.
            ++m_pendingTriggers;
            m_wake.notify_all();
        }
    }

    std::size_t GetPayloadSize() const override {
        // Rows are packed without padding, which Draw relies on for its row addresses. The
        // standard model at full size in Mono16 gives 1280 * 1024 * 2 = 2621440 bytes.
        return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) *
               BytesPerPixel(m_pixelFormat);
    }
    std::size_t Grab(void* buffer, std::size_t size) override;

    double GetBlackLevel() const override { return m_blackLevel; }
    void SetBlackLevel(double level) override {
        // The negated range refuses NaN too. The level counts in 8-bit output steps, which Levels
        // multiplies by 256 for its 16-bit scale.
        if (!(level >= 0.0 && level <= 255.0)) {
            throw std::out_of_range("BlackLevel out of range");
        }
        m_blackLevel = level;
    }
    double GetGamma() const override { return m_gamma; }
    void SetGamma(double gamma) override {
        // The lower bound keeps the exponent 1 / gamma in Levels at 4 or less; NaN fails the range
        // and is refused.
        if (!(gamma >= 0.25 && gamma <= 4.0)) {
            throw std::out_of_range("Gamma out of range");
        }
        m_gamma = gamma;
    }
    bool GetReverseX() const override { return m_reverseX; }
    void SetReverseX(bool enabled) override { m_reverseX = enabled; }
    bool GetReverseY() const override { return m_reverseY; }
    void SetReverseY(bool enabled) override { m_reverseY = enabled; }

    std::uint32_t GetGevCurrentIPAddress() const override { return m_ipAddress; }
    void SetGevCurrentIPAddress(std::uint32_t address) override {
        if (address == 0u || address == 0xffffffffu) {
            throw std::invalid_argument("GevCurrentIPAddress must be a unicast address");
        }
        m_ipAddress = address;
    }
    std::uint64_t GetGevDeviceMACAddress() const override { return m_macAddress; }
    std::uint32_t GetGevSCPSPacketSize() const override { return m_packetSize; }
    void SetGevSCPSPacketSize(std::uint32_t bytes) override {
        if (bytes < Orvix::GigECamera::kPacketSizeMin ||
            bytes > Orvix::GigECamera::kPacketSizeMax) {
            throw std::out_of_range("GevSCPSPacketSize out of range");
        }
        m_packetSize = bytes;
    }

  private:
    // Waits, with the camera's turn given up meanwhile, until the next frame is due: at the frame
    // rate, or on a software trigger in trigger mode. False when no frame came in time.
    bool WaitForFrame();
    void Draw(std::uint8_t* out) const;
    std::array<std::uint16_t, 256> Levels() const;

    // Payload-affecting features are locked while streaming, as on real devices.
    void RequireIdle(const char* feature) const {
        if (m_acquiring) {
            throw std::logic_error(std::string(feature) + " cannot change during acquisition");
        }
    }

    SimulatedModel m_model;
    const ModelData& m_data;
    ZetGuid m_guid;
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
    // Runs on across stops and starts. Draw also takes the position of the moving square from it.
    std::uint64_t m_frameCount = 0;
    std::uint64_t m_softwareTriggers = 0;
    // Software triggers that no Grab has used yet: cleared by a fresh AcquisitionStart, taken one
    // at a time in WaitForFrame.
    std::uint64_t m_pendingTriggers = 0;
    // When the next free-running frame is due. AcquisitionStart sets it before a Grab can read it.
    Clock::time_point m_nextFrame;
    // Waits together with Mutex(). Code that changes what a wait tests has to notify it, as Close,
    // AcquisitionStop and TriggerSoftware do.
    std::condition_variable m_wake;
    std::uint32_t m_ipAddress;
    std::uint64_t m_macAddress;
    std::uint32_t m_packetSize = 1500;
};

// The caller holds the camera's turn (Camera takes it around every call); it is given up while
// waiting so that the host can trigger, stop or read the camera meanwhile.
bool SimulatedDevice::WaitForFrame() {
    // This thread already holds the mutex, so the lock adopts it; locking it again would be
    // undefined behaviour.
    std::unique_lock<std::mutex> turn(Mutex(), std::adopt_lock);
    // Detaches the lock on each way out, leaving the mutex held as the caller expects. It has to
    // be declared after turn so that it is destroyed first; otherwise turn would unlock a mutex
    // the caller still counts as its own.
    struct Keep {
        std::unique_lock<std::mutex>& lock;
        ~Keep() { lock.release(); }
    } keep{turn};
    // At 30 frames a second the period is 33.3 ms, which puts the deadline for a trigger about
    // 1066 ms away.
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / m_frameRate));
    // As long as a real device's frame wait: a second plus two frame times.
    const auto deadline = Clock::now() + std::chrono::seconds(1) + 2 * period;
    const auto stopped = [this] { return !m_open || !m_acquiring; };
    if (m_triggerMode) {
        // The condition is tested again after each wake-up with the mutex held, so a spurious
        // wake-up, or a trigger another reader has already taken, does not pass for a frame.
        if (!m_wake.wait_until(turn, deadline,
                               [&] { return stopped() || m_pendingTriggers > 0; })) {
            return false;
        }
        // A stop uses up no trigger. It still returns true, so that Grab reports the stop through
        // its own check and not as a timeout.
        if (!stopped()) {
            --m_pendingTriggers;
        }
        return true;
    }
    // Reaching the due time is the normal outcome here, so the result is not looked at; only a
    // stop ends the wait early. A due time already past returns without sleeping.
    m_wake.wait_until(turn, m_nextFrame, stopped);
    // Adding the period to the due time, not to now, keeps small delays from adding up. At 30
    // frames a second, a frame due at 0 ms and read on time sets the next to 33 ms; read at 200
    // ms, it sets 200 - 33 = 167 ms, which is already past.
    const auto now = Clock::now();
    // A late reader gets the next frame at once; frames it missed are not made up for.
    m_nextFrame = std::max(m_nextFrame + period, now - period);
    return true;
}

std::size_t SimulatedDevice::Grab(void* buffer, std::size_t size) {
    if (!m_open) {
        throw std::logic_error("Grab: camera is not open");
    }
    if (!m_acquiring) {
        throw std::logic_error("Grab: acquisition is not running");
    }
    const std::size_t payload = GetPayloadSize();
    // A short buffer gets the start of the frame, and a long one is filled only up to the payload.
    // Size 0 accepts a null buffer, yet still waits for a frame and uses it up.
    const std::size_t count = std::min(size, payload);
    if (count != 0 && buffer == nullptr) {
        throw std::invalid_argument("Grab: null buffer");
    }
    if (!WaitForFrame()) {
        throw std::runtime_error("Grab: no frame within " +
                                 std::to_string(static_cast<int>(1000 + 2000 / m_frameRate)) +
                                 " ms");
    }
    // The mutex was free during the wait, so another thread may have stopped or closed the camera
    // since the checks above.
    if (!m_open || !m_acquiring) {
        throw std::logic_error("Grab: acquisition stopped while waiting for a frame");
    }
    // Draw writes a whole frame whatever the caller's size, so a shorter buffer must be served
    // from a temporary one.
    if (count == payload) {
        Draw(static_cast<std::uint8_t*>(buffer));
    } else if (count != 0) {
        std::vector<std::uint8_t> frame(payload);
        Draw(frame.data());
        std::memcpy(buffer, frame.data(), count);
    }
    // Counted after drawing, so the first picture is drawn with count 0. A Grab that throws before
    // this point adds nothing.
    ++m_frameCount;
    // The camera stops itself after one frame; the next Grab throws until AcquisitionStart is
    // called again.
    if (m_acquisitionMode == "SingleFrame") {
        m_acquiring = false;
    }
    return count;
}

// What a scene level 0..255 becomes after exposure, gain, gamma and black level, in 16 bits.
std::array<std::uint16_t, 256> SimulatedDevice::Levels() const {
    std::array<std::uint16_t, 256> levels{};
    // The scale is 1 at the default 10000 microseconds and 0 dB. Doubling the exposure doubles it,
    // and 20 dB multiplies it by ten. At 20000 microseconds, scene level 100 comes out as 200 in
    // Mono8.
    const double scale = (m_exposure / 10000.0) * std::pow(10.0, m_gain / 20.0);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Clipped before the gamma curve, so overexposed levels all end at the same white.
        const double lit = std::min(1.0, static_cast<double>(i) / 255.0 * scale);
        const double shown = std::pow(lit, 1.0 / m_gamma) * 65535.0 + m_blackLevel * 256.0;
        // Black level can lift the sum beyond 16 bits; without this cap the conversion would be
        // out of range.
        levels[i] = static_cast<std::uint16_t>(std::min(65535.0, shown));
    }
    return levels;
}

// The test picture: brightness rising from left to right in bands of rows, and a bright square
// crossing the sensor one step a frame. Drawn in sensor coordinates, so the region cuts it and
// reverse X and Y mirror it.
void SimulatedDevice::Draw(std::uint8_t* out) const {
    constexpr std::int64_t kSquare = 96;
    const auto step = static_cast<std::int64_t>(m_frameCount % 100000u);
    // The remainder keeps the whole square on the sensor. Frame 100 on the standard model puts it
    // at 1200 % 1184 = 16 across and 500 % 928 = 500 down.
    const std::int64_t squareX = (step * 12) % (m_widthMax - kSquare);
    const std::int64_t squareY = (step * 5) % (m_heightMax - kSquare);
    const std::array<std::uint16_t, 256> levels = Levels();
    const std::size_t bytes = BytesPerPixel(m_pixelFormat);
    // Both tables depend on the column alone, so they are worked out once and reused for each row.
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(m_width));
    std::vector<std::uint8_t> inSquareColumn(columns.size());
    for (std::int64_t x = 0; x < m_width; ++x) {
        // Mirrors within the region, not across the sensor: with width 100 at offset 200, output
        // column 0 shows sensor column 299.
        const std::int64_t sx = m_offsetX + (m_reverseX ? m_width - 1 - x : x);
        // Runs from 16 at the left edge to 16 + 1279 * 176 / 1280 = 191 at the right edge of a
        // sensor 1280 wide, so it fits a byte.
        columns[static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(16 + sx * 176 / m_widthMax);
        inSquareColumn[static_cast<std::size_t>(x)] =
            sx >= squareX && sx < squareX + kSquare ? 1 : 0;
    }
    for (std::int64_t y = 0; y < m_height; ++y) {
        const std::int64_t sy = m_offsetY + (m_reverseY ? m_height - 1 - y : y);
        // Bands are 64 sensor rows high and alternate between 0 and 48. The brightest background
        // is 191 + 48 = 239, which keeps the square at 255 distinct.
        const int band = ((sy >> 6) & 1) != 0 ? 48 : 0;
        const bool squareRow = sy >= squareY && sy < squareY + kSquare;
        std::uint8_t* row = out + static_cast<std::size_t>(y) * columns.size() * bytes;
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const int scene =
                squareRow && inSquareColumn[x] != 0 ? 255 : std::min(255, columns[x] + band);
            const std::uint16_t level = levels[static_cast<std::size_t>(scene)];
            if (bytes == 1) {
                row[x] = static_cast<std::uint8_t>(level >> 8);
            } else if (bytes == 2) {
                // Copied bytewise because the caller's buffer need not be aligned for 16-bit
                // values; the sample keeps the host's byte order.
                std::memcpy(row + 2 * x, &level, 2);
            } else {
                // Colour: red follows the picture, green its bands, blue the picture dimmed.
                row[3 * x] = static_cast<std::uint8_t>(level >> 8);
                // The index is 64 or 64 + 48 * 2 = 160, by band alone, so the moving square leaves
                // green unchanged.
                row[3 * x + 1] = static_cast<std::uint8_t>(
                    levels[64u + static_cast<std::size_t>(band) * 2u] >> 8);
                row[3 * x + 2] =
                    static_cast<std::uint8_t>(levels[static_cast<unsigned>(scene / 2)] >> 8);
            }
        }
    }
}

std::vector<std::string> SimulatedDevice::Features() const {
    std::vector<std::string> features;
    // Goes through HasFeature, so the list and the single query cannot disagree; the order is that
    // of the table.
    for (const FeatureNames& names : kStandardFeatures) {
        if (HasFeature(names.standard)) {
            features.emplace_back(names.standard);
        }
    }
    return features;
}

}  // namespace

std::unique_ptr<Orvix::Detail::CameraDevice> NewSimulatedDevice(SimulatedModel model,
                                                                std::uint32_t deviceIndex) {
    return std::make_unique<SimulatedDevice>(model, deviceIndex);
}

Orvix::CameraInfo SimulatedInfo(SimulatedModel model, std::uint32_t deviceIndex) {
    const ModelData& data = Data(model);
    Orvix::CameraInfo info{
        {}, Orvix::Transport::Simulated, "Orvix", data.name, Serial(data, deviceIndex), "", ""};
    // Filled in last, because the GUID is made from the four fields set above. The same model and
    // index therefore lead to the same inputs each time.
    info.guid = NameGuid(info.transport, info.vendor, info.model, info.serial);
    return info;
}

}  // namespace OrvixCamera
