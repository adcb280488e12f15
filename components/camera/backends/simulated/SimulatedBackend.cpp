/*
 * Simulates a camera inside the process: a table of settings that behaves as a device's features
 * do, and a thread that draws test frames at the pace those settings ask for. The backend and its
 * streams share one State, whose mutex guards it and whose condition variable wakes a stream when
 * acquisition, triggers or stopping change. For a frame, the stream waits under the lock until one
 * is due, copies what drawing needs into a Picture, lets the automatic controls adjust the
 * settings for the next frame, and then draws unlocked. Software triggers and action commands both
 * end in State::Fire, which queues the times at which frames are due.
 */
#include "backends/simulated/SimulatedBackend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/DeviceDefaults.h"
#include "core/FeatureTable.h"
#include "core/Identity.h"
#include "core/InProcessActions.h"

namespace Orvix::Detail {
namespace {

using Clock = std::chrono::steady_clock;

// Both dimensions must be greater than 96, the side of the moving square: its position is taken
// modulo the dimension less 96.
struct ModelData {
    const char* name;
    std::uint32_t serialBase;
    std::int64_t widthMax;
    std::int64_t heightMax;
};

constexpr ModelData kStandard{"Orvix C1280", 21030000u, 1280, 1024};
constexpr ModelData kGigE{"Orvix GC1290", 21040000u, 1280, 960};

// Whatever is not the GigE model gets the standard one's data.
const ModelData& Data(SimulatedModel model) {
    return model == SimulatedModel::GigE ? kGigE : kStandard;
}

// Added in 64 bits so that a large index cannot wrap round to another device's serial. Index 3 of
// the standard model gives "21030003".
std::string Serial(const ModelData& data, std::uint32_t deviceIndex) {
    return std::to_string(static_cast<std::uint64_t>(data.serialBase) + deviceIndex);
}

// How the simulated camera lays out each format it offers.
enum class Layout { Mono8, Mono16, Rgb8, BayerRG8, Mono12p };

// A name not listed here falls back to Mono8.
Layout LayoutOf(const std::string& format) {
    if (format == "Mono16") {
        return Layout::Mono16;
    }
    if (format == "RGB8") {
        return Layout::Rgb8;
    }
    if (format == "BayerRG8") {
        return Layout::BayerRG8;
    }
    return format == "Mono12p" ? Layout::Mono12p : Layout::Mono8;
}

// Size of a frame without padding at the ends of rows. Mono12p packs across rows and rounds the
// whole frame up to a byte: 3 pixels are 36 bits, so (36 + 7) / 8 = 5 bytes.
std::size_t FrameBytes(Layout layout, std::int64_t width, std::int64_t height) {
    const auto pixels = static_cast<std::size_t>(width * height);
    switch (layout) {
        case Layout::Mono16:
            return pixels * 2;
        case Layout::Rgb8:
            return pixels * 3;
        case Layout::Mono12p:
            return (pixels * 12 + 7) / 8;
        case Layout::Mono8:
        case Layout::BayerRG8:
            break;
    }
    return pixels;
}

// One feature of the device's own table.
struct Setting {
    // The default argument lets a map's operator[] create an entry before a real setting is
    // assigned to it.
    explicit Setting(FeatureType kind = FeatureType::Command) : type(kind) {}
    FeatureType type;
    bool writable = true;
    // Also holds a Boolean's value, as 0 or 1.
    std::int64_t integer = 0;
    std::int64_t low = 0;
    std::int64_t high = 0;
    double real = 0;
    double lowReal = 0;
    double highReal = 0;
    // The value of a String and of an Enumeration alike; for the latter it is one of `entries`.
    std::string text;
    std::vector<std::string> entries;
};

Setting IntegerSetting(std::int64_t value, std::int64_t low, std::int64_t high,
                       bool writable = true) {
    Setting s(FeatureType::Integer);
    s.integer = value;
    s.low = low;
    s.high = high;
    s.writable = writable;
    return s;
}

Setting FloatSetting(double value, double low, double high, bool writable = true) {
    Setting s(FeatureType::Float);
    s.real = value;
    s.lowReal = low;
    s.highReal = high;
    s.writable = writable;
    return s;
}

Setting TextSetting(FeatureType type, std::string value, std::vector<std::string> entries = {},
                    bool writable = true) {
    Setting s(type);
    s.text = std::move(value);
    s.entries = std::move(entries);
    s.writable = writable;
    return s;
}

// What the device's description says of each feature beyond the table.
struct Described {
    const char* name;
    const char* description;
};

constexpr Described kDescriptions[] = {
    {"DeviceModelName", "The model of the device."},
    {"DeviceSerialNumber", "The serial number of the device."},
    {"DeviceUserID", "A name the user gives the device."},
    {"DeviceTemperature", "The temperature of the sensor board, in degrees Celsius."},
    {"ExposureTime", "How long the sensor is exposed for each frame, in microseconds."},
    {"Gain", "The amplification of the sensor's signal, in decibels."},
    {"PixelFormat", "The format of the pixels of each frame."},
    {"Width", "The width of the region read from the sensor."},
    {"Height", "The height of the region read from the sensor."},
    {"OffsetX", "The region's distance from the sensor's left edge."},
    {"OffsetY", "The region's distance from the sensor's top edge."},
    {"WidthMax", "The width of the sensor."},
    {"HeightMax", "The height of the sensor."},
    {"AcquisitionMode", "How many frames an acquisition takes."},
    {"AcquisitionFrameCount", "The frames of one acquisition in MultiFrame mode."},
    {"AcquisitionBurstFrameCount", "The frames one trigger of a burst makes."},
    {"AcquisitionStart", "Starts the acquisition."},
    {"AcquisitionStop", "Stops the acquisition."},
    {"AcquisitionFrameRate", "Frames a second in free-running mode."},
    {"TriggerMode", "Whether each frame waits for a trigger."},
    {"TriggerSource", "Where the trigger comes from."},
    {"TriggerSoftware", "Triggers one frame from software."},
    {"TriggerSelector", "The trigger the trigger settings apply to."},
    {"TriggerActivation", "Which edge or level of the signal triggers."},
    {"TriggerDelay", "The time from the trigger to the frame, in microseconds."},
    {"ExposureAuto", "Whether the device sets the exposure time from the picture."},
    {"GainAuto", "Whether the device sets the gain from the picture."},
    {"BalanceWhiteAuto", "Whether the device balances the colours of colour formats."},
    {"PayloadSize", "The bytes of one frame."},
    {"BlackLevel", "The level added to every pixel."},
    {"Gamma", "The gamma correction applied to every pixel."},
    {"ReverseX", "Mirrors the image left to right."},
    {"ReverseY", "Mirrors the image top to bottom."},
    {"GevCurrentIPAddress", "The device's IPv4 address."},
    {"GevDeviceMACAddress", "The device's MAC address."},
    {"GevSCPSPacketSize", "The size of the stream's packets, in bytes."},
    {"ChunkModeActive", "Whether frames carry the enabled chunks."},
    {"ChunkSelector", "The chunk ChunkEnable enables."},
    {"ChunkEnable", "Whether frames carry the selected chunk."},
    {"ActionDeviceKey", "The key an action command must carry for this device to act."},
    {"ActionSelector", "The action ActionGroupKey and ActionGroupMask apply to."},
    {"ActionGroupKey", "The group key an action command must carry for this action."},
    {"ActionGroupMask", "The groups this action belongs to: a command's mask must share a bit."},
    {"PtpEnable", "Whether the device's clock follows the network's PTP master."},
    {"PtpStatus", "The state of the device's PTP clock."},
};

// The chunks each frame can carry, in the selector's order.
constexpr const char* kChunkNames[] = {"Timestamp", "ExposureTime", "FrameID", "Gain"};
constexpr const char* kChunkFeatures[] = {"ChunkModeActive", "ChunkSelector", "ChunkEnable"};
// Action commands and the clock scheduled ones need; the device's clock is the host's steady
// clock, which every simulated device shares, so PTP reads as synchronised once on.
constexpr const char* kActionFeatures[] = {"ActionDeviceKey", "ActionSelector", "ActionGroupKey",
                                           "ActionGroupMask"};
constexpr const char* kPtpFeatures[] = {"PtpEnable", "PtpStatus"};
// The trigger source an action drives.
constexpr const char* kActionSource = "Action1";
// The GVCP status of an acknowledgement, and that of a scheduled action whose time has passed.
constexpr std::uint16_t kActionDone = 0x0000;
constexpr std::uint16_t kActionLate = 0x8016;

// A feature without an entry in the list gets an empty description, not an error.
const char* DescriptionOf(std::string_view name) {
    for (const Described& d : kDescriptions) {
        if (name == d.name) {
            return d.description;
        }
    }
    return "";
}

// "GevSCPSPacketSize" shows as "Gev SCPS Packet Size".
std::string Spaced(std::string_view name) {
    std::string out;
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A capital starts a word after a character that is not a capital, or when it ends a run
        // of capitals and the next character is not one. In "GevSCPSPacketSize" the first S
        // follows a small v, and the P of Packet follows a capital but comes before a small a; the
        // letters inside SCPS meet neither condition.
        const bool wordStart =
            i > 0 && upper(name[i]) &&
            (!upper(name[i - 1]) || (i + 1 < name.size() && !upper(name[i + 1])));
        if (wordStart) {
            out += ' ';
        }
        out += name[i];
    }
    return out;
}

// The table's groups as the device's categories.
std::string CategoryOf(std::string_view group) {
    if (group == "Transfer" || group == "GigE") {
        return "TransportLayerControl";
    }
    return std::string(group) + "Control";
}

Orvix::FeatureKind KindOf(FeatureType type) {
    switch (type) {
        case FeatureType::Integer:
            return Orvix::FeatureKind::Integer;
        case FeatureType::Float:
            return Orvix::FeatureKind::Float;
        case FeatureType::Boolean:
            return Orvix::FeatureKind::Boolean;
        case FeatureType::Enumeration:
            return Orvix::FeatureKind::Enumeration;
        case FeatureType::String:
            return Orvix::FeatureKind::String;
        case FeatureType::Command:
            break;
    }
    return Orvix::FeatureKind::Command;
}

// What each trigger keeps of its own: TriggerSelector selects whose these are.
constexpr const char* kTriggerFeatures[] = {"TriggerMode", "TriggerSource", "TriggerActivation",
                                            "TriggerDelay"};

// The automatic controls and what each controls.
struct Automatic {
    const char* control;
    const char* value;
};
// The order counts: Regulate goes through it in turn and hands gain what exposure could not make
// up.
constexpr Automatic kAutomatic[] = {{"ExposureAuto", "ExposureTime"}, {"GainAuto", "Gain"}};

// What the automatic controls aim the picture's mean level at: middle grey.
constexpr double kTargetLevel = 0.5;
// How close to it Once calls settled, and how many frames it tries at most.
constexpr double kSettled = 0.03;
// Counted for each control apart, in State::onceFrames.
constexpr int kOnceFrames = 30;

// What the sensor makes of the scene for one frame, taken from the settings at once so that
// drawing needs no lock.
struct Picture {
    std::int64_t width, height, offsetX, offsetY, widthMax, heightMax;
    bool reverseX, reverseY;
    Layout layout;
    // The colour balance of red and blue against green, in 256ths.
    std::uint32_t redBalance, blueBalance;
    // The frame's number from 0. It places the moving square, and the stream's frame id is this
    // plus one.
    std::uint64_t step;
    // The 16-bit output for each scene level 0 to 255, worked out once a frame so that drawing a
    // pixel is a lookup.
    std::array<std::uint16_t, 256> levels;
    // The enabled chunks and the values in force for this frame.
    std::shared_ptr<const std::vector<std::string>> chunks;
    double exposureTime, gain;
    // When the exposure began, which the frame's timestamp tells: a triggered frame's trigger
    // (with its delay), so that frames of one trigger carry one time.
    Clock::time_point exposed;
};

// The device's state, shared with its streams.
struct State {
    // Guards the members below. The methods of State don't lock it themselves: the caller must
    // hold it.
    std::mutex mutex;
    std::condition_variable wake;
    // The transparent comparison lets Find look up a string_view without building a string.
    std::map<std::string, Setting, std::less<>> settings;
    // ChunkEnable, one for each of ChunkSelector's entries.
    std::map<std::string, Setting, std::less<>> chunkEnable;
    // The enabled chunks as frames name them, made again only when they change.
    std::shared_ptr<const std::vector<std::string>> chunkNames;
    std::uint32_t index = 0;
    bool acquiring = false;
    std::uint64_t drawn = 0;
    // When the next free-running frame is due; triggered frames take their times from `triggered`
    // instead.
    Clock::time_point nextFrame;
    // Every trigger's own settings by TriggerSelector's entries; the selected one's are in
    // `settings`, which the device's features read.
    std::map<std::string, std::map<std::string, Setting, std::less<>>, std::less<>> triggers;
    // The acquisition under way: the frames it has left (none counted for Continuous), whether
    // it waits for its start trigger, and when each triggered frame not yet made is due.
    bool endless = true;
    // Means something only while `endless` is false.
    std::uint64_t framesLeft = 0;
    bool awaitingStart = false;
    std::vector<Clock::time_point> triggered;
    // The white balance the automatic control found: red and blue against green.
    double redBalance = 1.0;
    double blueBalance = 1.0;
    // Frames Once has tried, by control.
    std::map<std::string, int, std::less<>> onceFrames;

    // ChunkEnable is one feature with a value for each chunk, so its name leads to the entry of
    // the chunk selected now. The lookup cannot miss: SetString lets ChunkSelector take none but
    // its listed entries, and the constructor fills one value for each of them.
    Setting& Find(std::string_view name) {
        if (name == "ChunkEnable") {
            return chunkEnable.at(Find("ChunkSelector").text);
        }
        const auto found = settings.find(name);
        if (found == settings.end()) {
            throw Orvix::FeatureMissing(std::string(name));
        }
        return found->second;
    }
    // String and Enumeration pass for one another, which is how GetString and SetString serve
    // both. Another mismatch throws.
    Setting& Find(std::string_view name, FeatureType type) {
        Setting& s = Find(name);
        const bool text = type == FeatureType::String || type == FeatureType::Enumeration;
        const bool isText = s.type == FeatureType::String || s.type == FeatureType::Enumeration;
        if (s.type != type && !(text && isText)) {
            throw std::logic_error(std::string(name) + " is not of that type");
        }
        return s;
    }
    // The way in for a host's writes: it throws for a missing feature, a wrong type, a read-only
    // setting and a value an automatic control holds. The device's own changes, such as
    // Regulate's, use Find and so pass by these checks.
    Setting& Writable(std::string_view name, FeatureType type) {
        Setting& s = Find(name, type);
        if (!s.writable) {
            throw std::logic_error(std::string(name) + " cannot be written");
        }
        if (const char* control = ControlledBy(name)) {
            throw std::logic_error(std::string(name) +
                                   " cannot be written: " + LockReason(control));
        }
        return s;
    }
    // The automatic control that holds `name` now; null when none does.
    const char* ControlledBy(std::string_view name) {
        // Once and Continuous both count as holding. With GainAuto at "Once", Gain gives
        // "GainAuto" here; BalanceWhiteAuto is not in the list, as it holds no feature.
        for (const Automatic& a : kAutomatic) {
            if (name == a.value && Find(a.control).text != "Off") {
                return a.control;
            }
        }
        return nullptr;
    }
    std::string LockReason(const char* control) {
        return std::string("the device sets it while ") + control + " is " + Find(control).text;
    }

    // The setting `feature` of the trigger `selector` names.
    Setting& Trigger(std::string_view selector, std::string_view feature) {
        // The selected trigger's settings live in `settings`, and its copy in `triggers` may be
        // out of date, so it must be read from there. The selector must be one of
        // TriggerSelector's entries, because the lookup below is not checked.
        if (Find("TriggerSelector").text == selector) {
            return Find(feature);
        }
        return triggers.find(selector)->second.find(feature)->second;
    }
    bool TriggerOn(std::string_view selector) {
        return Trigger(selector, "TriggerMode").text == "On";
    }
    // Frames wait for triggers: a burst's or each frame's.
    bool FramesTriggered() { return TriggerOn("FrameBurstStart") || TriggerOn("FrameStart"); }
    // The selected trigger's settings are kept away and the newly selected one's brought in.
    void SelectTrigger(const std::string& selector) {
        Setting& current = Find("TriggerSelector");
        if (current.text == selector) {
            return;
        }
        // From FrameStart to FrameBurstStart: FrameStart's four values are stored under its name,
        // then those stored for FrameBurstStart become the ones the features show.
        for (const char* feature : kTriggerFeatures) {
            triggers[current.text][feature] = Find(feature);
            Find(feature) = triggers[selector][feature];
        }
        // Changed last, since the loop stores the old values under this name.
        current.text = selector;
    }
    // At 30 frames a second this is about 33.3 ms.
    Clock::duration FramePeriod() {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / Float("AcquisitionFrameRate")));
    }

    // AcquisitionStart: the acquisition's frames by its mode, from now or from its start
    // trigger.
    void BeginAcquisition() {
        acquiring = true;
        const std::string& mode = Find("AcquisitionMode").text;
        endless = mode == "Continuous";
        // SingleFrame takes the 1. Continuous gets it too, but `endless` keeps it from being
        // counted.
        framesLeft =
            mode == "MultiFrame" ? static_cast<std::uint64_t>(Int("AcquisitionFrameCount")) : 1;
        awaitingStart = TriggerOn("AcquisitionStart");
        // Frames still queued from an earlier acquisition must not appear in this one.
        triggered.clear();
        // A free-running acquisition makes its first frame at once; with a start trigger, Fire
        // puts the trigger's time here instead.
        nextFrame = Clock::now();
    }
    // A software trigger reaches the selected trigger only, and only while it waits for one.
    void SoftwareTrigger() {
        const std::string selector = Find("TriggerSelector").text;
        // A trigger that does not apply is dropped without an error, as is one sent while no
        // acquisition runs.
        if (!acquiring || !TriggerOn(selector) || Find("TriggerSource").text != "Software") {
            return;
        }
        Fire(selector, Clock::now());
    }
    // An action reaches every trigger it is the source of, at `at` (now, or the scheduled
    // time).
    void ActionTrigger(Clock::time_point at) {
        if (!acquiring) {
            return;
        }
        // Entries are visited in their listed order, FrameStart and FrameBurstStart before
        // AcquisitionStart. An action that drives both a frame trigger and the start trigger
        // therefore starts the acquisition but queues no frame, because Fire still finds
        // `awaitingStart` set when the frame trigger comes.
        for (const std::string& selector : Find("TriggerSelector").entries) {
            if (TriggerOn(selector) && Trigger(selector, "TriggerSource").text == kActionSource) {
                Fire(selector, at);
            }
        }
    }
    // The trigger `selector` came at `at`: its frames are due after its delay.
    void Fire(const std::string& selector, Clock::time_point at) {
        // TriggerDelay is in microseconds: 1500 makes the frame due 1.5 ms after the trigger.
        const auto delay = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::micro>(Trigger(selector, "TriggerDelay").real));
        const Clock::time_point due = at + delay;
        if (selector == "AcquisitionStart") {
            // One start trigger serves an acquisition; later ones change nothing.
            if (awaitingStart) {
                awaitingStart = false;
                nextFrame = due;
            }
            return;
        }
        // Frame triggers are lost until the acquisition has had its start trigger. While the burst
        // trigger is on, it alone makes frames and FrameStart is passed over.
        if (awaitingStart || (selector == "FrameStart" && TriggerOn("FrameBurstStart"))) {
            return;
        }
        const std::int64_t frames =
            selector == "FrameBurstStart" ? Int("AcquisitionBurstFrameCount") : 1;
        // A burst of 3 at 30 frames a second is due at the trigger's time plus its delay, then
        // about 33.3 and 66.7 ms later. The caller wakes the stream once it has let go of the
        // lock.
        for (std::int64_t i = 0; i < frames; ++i) {
            triggered.push_back(due + i * FramePeriod());
        }
    }

    // The frame's mean levels, sampled as Draw draws the scene: the grey (red in colour) level and
    // green and blue, each from 0 to 1.
    std::array<double, 3> MeanLevels(const Picture& p) const {
        // A grid of 16 by 16 points stands for the frame, so the cost does not grow with the
        // region. Mirroring is left out: it moves pixels about but leaves their mean as it is.
        constexpr std::int64_t kSamples = 16;
        const auto step = static_cast<std::int64_t>(p.step % 100000u);
        // The square's path, the bands and the brightness slope here must stay the same as in
        // Draw, or the automatic controls would aim at a picture other than the one sent.
        const std::int64_t squareX = (step * 12) % (p.widthMax - 96);
        const std::int64_t squareY = (step * 5) % (p.heightMax - 96);
        std::array<double, 3> sum{};
        for (std::int64_t i = 0; i < kSamples; ++i) {
            // The middle of each of 16 equal strips: a region 1280 wide with no offset is sampled
            // at columns 40, 120 and so on up to 1240.
            const std::int64_t sy = p.offsetY + (2 * i + 1) * p.height / (2 * kSamples);
            const int band = ((sy >> 6) & 1) != 0 ? 48 : 0;
            for (std::int64_t j = 0; j < kSamples; ++j) {
                const std::int64_t sx = p.offsetX + (2 * j + 1) * p.width / (2 * kSamples);
                const bool square =
                    sx >= squareX && sx < squareX + 96 && sy >= squareY && sy < squareY + 96;
                const int scene =
                    square
                        ? 255
                        : std::min<int>(255, static_cast<int>(16 + sx * 176 / p.widthMax) + band);
                sum[0] += p.levels[static_cast<std::size_t>(scene)];
                // Green depends on the row's band alone: scene level 64 in a dark band and 64 + 48
                // * 2 = 160 in a bright one, as in Draw.
                sum[1] += p.levels[64u + static_cast<std::size_t>(band) * 2u];
                sum[2] += p.levels[static_cast<std::size_t>(scene / 2)];
            }
        }
        for (double& channel : sum) {
            // 256 samples of at most 65535 each, so a fully white frame gives 1.0.
            channel /= static_cast<double>(kSamples * kSamples) * 65535.0;
        }
        return sum;
    }

    // Once has run its course: settled, or out of frames to try. Back to Off, as devices go.
    bool OnceDone(const char* control, bool settled) {
        // True just when this call ended a Once. Continuous and Off give false and are left alone.
        Setting& s = Find(control);
        if (s.text != "Once") {
            return false;
        }
        // A settled frame ends it without being counted. Otherwise the 30th try ends it, and the
        // count is erased so that the next Once starts from zero.
        if (settled || ++onceFrames[control] >= kOnceFrames) {
            s.text = "Off";
            onceFrames.erase(control);
            return true;
        }
        return false;
    }

    // The automatic controls after each frame, from what it shows: exposure first, then gain
    // for what exposure could not make up, then the colours' balance.
    void Regulate(const Picture& p) {
        // Measured on the levels before the white balance, so the balance below is worked out
        // afresh and does not build on the last one.
        const std::array<double, 3> mean = MeanLevels(p);
        const bool settled = std::fabs(mean[0] - kTargetLevel) <= kSettled;
        // How much brighter the picture should be. A mean of 0.25 gives 2; a mean of 0.05 would
        // give 10 but is held to 4, so one frame changes things fourfold at most. The floor under
        // the mean keeps a black picture from dividing by zero.
        double ratio = std::clamp(kTargetLevel / std::max(mean[0], 1e-3), 0.25, 4.0);
        for (const Automatic& a : kAutomatic) {
            // OnceDone has to come before the plain test of `settled`: it is what turns a settled
            // Once to Off. Continuous stays on, and a settled picture just leaves its value alone.
            if (Find(a.control).text == "Off" || OnceDone(a.control, settled) || settled) {
                continue;
            }
            Setting& value = Find(a.value);
            const double before = value.real;
            if (std::string_view(a.value) == "ExposureTime") {
                value.real = std::clamp(before * ratio, value.lowReal, value.highReal);
                // What the limits kept exposure from doing is left in `ratio` for gain. From
                // 500000 with a ratio of 4, exposure stops at its limit of 1000000, twice as long,
                // and 4 * 0.5 = 2 remains.
                ratio *= before / value.real;
            } else {
                // Gain is in decibels, so the factor is added as a logarithm: a ratio of 2 adds
                // about 6 dB.
                value.real =
                    std::clamp(before + 20.0 * std::log10(ratio), value.lowReal, value.highReal);
                ratio /= std::pow(10.0, (value.real - before) / 20.0);
            }
        }
        if (Find("BalanceWhiteAuto").text != "Off") {
            if (p.layout == Layout::Rgb8 || p.layout == Layout::BayerRG8) {
                // Red and blue are brought to green's mean: green at 0.4 and red at 0.5 give red a
                // factor of 0.8. Switching the control to Off later keeps the factors last found.
                redBalance = std::clamp(mean[1] / std::max(mean[0], 1e-3), 0.25, 4.0);
                blueBalance = std::clamp(mean[1] / std::max(mean[2], 1e-3), 0.25, 4.0);
            }
            // The balance is found in one step, so Once ends after a single frame, in mono formats
            // too.
            OnceDone("BalanceWhiteAuto", true);
        }
    }
    std::int64_t Int(std::string_view name) { return Find(name).integer; }

    // Bounds that follow other settings, as a device's description computes them.
    std::pair<std::int64_t, std::int64_t> Bounds(std::string_view name) {
        if (name == "Width") {
            // These four cases keep offset plus size within the sensor. With OffsetX at 100 on a
            // sensor 1280 wide, Width may go up to 1180. The bounds stored in the four settings
            // themselves are not used.
            return {1, Int("WidthMax") - Int("OffsetX")};
        }
        if (name == "Height") {
            return {1, Int("HeightMax") - Int("OffsetY")};
        }
        if (name == "OffsetX") {
            return {0, Int("WidthMax") - Int("Width")};
        }
        if (name == "OffsetY") {
            return {0, Int("HeightMax") - Int("Height")};
        }
        const Setting& s = Find(name, FeatureType::Integer);
        return {s.low, s.high};
    }
    // PayloadSize is worked out from the format and region when read, so it cannot lag behind
    // them.
    std::int64_t Integer(std::string_view name) {
        if (name == "PayloadSize") {
            return static_cast<std::int64_t>(
                FrameBytes(LayoutOf(Find("PixelFormat").text), Int("Width"), Int("Height")));
        }
        return Find(name, FeatureType::Integer).integer;
    }
    double Float(std::string_view name) {
        if (name == "DeviceTemperature") {
            // Made up from the device's index and whether it is acquiring: index 3 reads 39.25
            // when idle and 43.25 while acquiring.
            return 38.5 + 0.25 * static_cast<double>(index % 8u) + (acquiring ? 4.0 : 0.0);
        }
        return Find(name, FeatureType::Float).real;
    }

    // One feature as the device's description gives it; the caller holds the mutex.
    Orvix::FeatureInfo Describe(const std::string& name) {
        const Setting& s = Find(name);
        Orvix::FeatureInfo info;
        info.name = name;
        info.displayName = Spaced(name);
        info.description = DescriptionOf(name);
        info.type = KindOf(s.type);
        if (s.type == FeatureType::Command) {
            info.access = Orvix::FeatureAccess::Write;
        } else {
            info.access = s.writable ? Orvix::FeatureAccess::ReadWrite : Orvix::FeatureAccess::Read;
        }
        // Comes after the access set above so that it wins: a writable value reads as read-only
        // while its automatic control is on.
        if (const char* control = ControlledBy(name)) {
            info.locked = true;
            info.lockReason = LockReason(control);
            info.access = Orvix::FeatureAccess::Read;
        }
        const std::size_t id = FindFeature(name);
        // An id of kFeatureCount or more means the table has no row for the name, as for the chunk
        // features; unit and visibility then keep their defaults.
        if (id < kFeatureCount) {
            const FeatureRow& row = kFeatures[id];
            info.unit = row.unit;
            const std::string_view group = row.group;
            info.visibility = group == "GigE" || group == "Transfer"
                                  ? Orvix::FeatureVisibility::Expert
                                  : Orvix::FeatureVisibility::Beginner;
        }
        switch (s.type) {
            case FeatureType::Integer: {
                // Taken from Bounds and not from the setting, so that the region's limits show as
                // they stand now.
                const auto [low, high] = Bounds(name);
                info.minimum = static_cast<double>(low);
                info.maximum = static_cast<double>(high);
                info.increment = 1;
                info.representation = name == "GevCurrentIPAddress"   ? "IPV4Address"
                                      : name == "GevDeviceMACAddress" ? "MACAddress"
                                                                      : "Linear";
                break;
            }
            case FeatureType::Float:
                info.minimum = s.lowReal;
                info.maximum = s.highReal;
                info.representation = "Linear";
                break;
            case FeatureType::Boolean:
                info.representation = "Boolean";
                break;
            case FeatureType::Enumeration:
                for (const std::string& entry : s.entries) {
                    info.entries.push_back({entry, Spaced(entry), true});
                }
                break;
            case FeatureType::String:
            case FeatureType::Command:
                break;
        }
        return info;
    }

    // Call it once for each frame made, with the mutex held: it counts the frame, which moves the
    // square and the frame id on.
    Picture TakePicture() {
        Picture p{};
        p.width = Int("Width");
        p.height = Int("Height");
        p.offsetX = Int("OffsetX");
        p.offsetY = Int("OffsetY");
        p.widthMax = Int("WidthMax");
        p.heightMax = Int("HeightMax");
        p.reverseX = Find("ReverseX").integer != 0;
        p.reverseY = Find("ReverseY").integer != 0;
        p.layout = LayoutOf(Find("PixelFormat").text);
        // In 256ths, so that drawing works in whole numbers: a balance of 1.0 becomes 256.
        p.redBalance = static_cast<std::uint32_t>(std::lround(redBalance * 256.0));
        p.blueBalance = static_cast<std::uint32_t>(std::lround(blueBalance * 256.0));
        p.step = drawn++;
        // What a scene level 0..255 becomes after exposure, gain, gamma and black level.
        const double scale =
            (Float("ExposureTime") / 10000.0) * std::pow(10.0, Float("Gain") / 20.0);
        const double gamma = Float("Gamma");
        const double black = Float("BlackLevel");
        for (std::size_t i = 0; i < p.levels.size(); ++i) {
            // Clipped before gamma, so an overexposed level stays white whatever the gamma.
            const double lit = std::min(1.0, static_cast<double>(i) / 255.0 * scale);
            // BlackLevel counts in 8-bit steps, hence the 256: a level of 16 adds 4096 here, which
            // is 16 again in an 8-bit format. The sum can pass the 16-bit range and is cut on the
            // next line.
            const double shown = std::pow(lit, 1.0 / gamma) * 65535.0 + black * 256.0;
            p.levels[i] = static_cast<std::uint16_t>(std::min(65535.0, shown));
        }
        // The chunks and the two values below are taken together with the levels, before Regulate
        // changes the settings, so a frame tells what it was really made with.
        p.chunks = EnabledChunks();
        p.exposureTime = Float("ExposureTime");
        p.gain = Float("Gain");
        return p;
    }

    // Null while chunk mode is off or no chunk is enabled.
    std::shared_ptr<const std::vector<std::string>> EnabledChunks() {
        std::vector<std::string> names;
        if (Find("ChunkModeActive").integer != 0) {
            // The names follow kChunkNames' order, not the order in which they were enabled.
            for (const char* chunk : kChunkNames) {
                if (chunkEnable.at(chunk).integer != 0) {
                    names.emplace_back(chunk);
                }
            }
        }
        if (names.empty()) {
            chunkNames.reset();
        } else if (chunkNames == nullptr || *chunkNames != names) {
            chunkNames = std::make_shared<const std::vector<std::string>>(std::move(names));
        }
        return chunkNames;
    }
};

// A colour level after the white balance, in 256ths.
std::uint8_t Balanced(std::uint8_t level, std::uint32_t balance) {
    // Adding 128 rounds to the nearest: level 200 with balance 205 gives 41128 >> 8 = 160. Level
    // 255 with the largest balance, 1024, would give 1020 and is held at 255.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, (level * balance + 128u) >> 8));
}

// The test picture: brightness rising from left to right in bands of rows, and a bright square
// crossing the sensor one step a frame. Drawn in sensor coordinates, so the region cuts it and
// reverse X and Y mirror it.
void Draw(const Picture& p, std::uint8_t* out) {
    constexpr std::int64_t kSquare = 96;
    // The remainder keeps the products below small however long the device runs.
    const auto step = static_cast<std::int64_t>(p.step % 100000u);
    // The corner stays below the sensor's size less 96, so the whole square lies on the sensor. It
    // moves 12 columns and 5 rows a frame and wraps round on each axis by itself.
    const std::int64_t squareX = (step * 12) % (p.widthMax - kSquare);
    const std::int64_t squareY = (step * 5) % (p.heightMax - kSquare);
    // What depends on the column alone is worked out once a frame and used again for its rows.
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(p.width));
    std::vector<std::uint8_t> inSquareColumn(columns.size());
    for (std::int64_t x = 0; x < p.width; ++x) {
        // Mirroring happens within the region: with reverse X the first output column shows the
        // region's last sensor column.
        const std::int64_t sx = p.offsetX + (p.reverseX ? p.width - 1 - x : x);
        // From 16 at the sensor's left edge to 191 at its right.
        columns[static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(16 + sx * 176 / p.widthMax);
        inSquareColumn[static_cast<std::size_t>(x)] =
            sx >= squareX && sx < squareX + kSquare ? 1 : 0;
    }
    for (std::int64_t y = 0; y < p.height; ++y) {
        const std::int64_t sy = p.offsetY + (p.reverseY ? p.height - 1 - y : y);
        // Bands are 64 sensor rows high: rows 0 to 63 are dark, and rows 64 to 127 get 48 more.
        const int band = ((sy >> 6) & 1) != 0 ? 48 : 0;
        const bool squareRow = sy >= squareY && sy < squareY + kSquare;
        const std::size_t bytes = p.layout == Layout::Mono16 ? 2 : p.layout == Layout::Rgb8 ? 3 : 1;
        // Serves the layouts with whole bytes to a pixel; Mono12p finds its place from `out`
        // instead.
        std::uint8_t* row = out + static_cast<std::size_t>(y) * columns.size() * bytes;
        const std::size_t width = columns.size();
        const auto sceneAt = [&](std::size_t x) {
            // The square covers the slope and the bands, at full brightness.
            return squareRow && inSquareColumn[x] != 0 ? 255 : std::min(255, columns[x] + band);
        };
        // Colour: red follows the picture, green its bands, blue the picture dimmed.
        const auto red = [&](int scene) {
            return static_cast<std::uint8_t>(p.levels[static_cast<std::size_t>(scene)] >> 8);
        };
        const auto green =
            static_cast<std::uint8_t>(p.levels[64u + static_cast<std::size_t>(band) * 2u] >> 8);
        const auto blue = [&](int scene) {
            return static_cast<std::uint8_t>(p.levels[static_cast<unsigned>(scene / 2)] >> 8);
        };
        // The layout is chosen once a row, so that each row's loop is a plain one.
        switch (p.layout) {
            case Layout::Mono8:
                for (std::size_t x = 0; x < width; ++x) {
                    row[x] = red(sceneAt(x));
                }
                break;
            case Layout::Mono16:
                for (std::size_t x = 0; x < width; ++x) {
                    const std::uint16_t level = p.levels[static_cast<std::size_t>(sceneAt(x))];
                    // Both bytes go out in the host's own order.
                    std::memcpy(row + 2 * x, &level, 2);
                }
                break;
            case Layout::Rgb8:
                for (std::size_t x = 0; x < width; ++x) {
                    const int scene = sceneAt(x);
                    row[3 * x] = Balanced(red(scene), p.redBalance);
                    row[3 * x + 1] = green;
                    row[3 * x + 2] = Balanced(blue(scene), p.blueBalance);
                }
                break;
            case Layout::BayerRG8:
                // Red on even rows and columns, blue on odd ones, green between.
                for (std::size_t x = 0; x < width; ++x) {
                    const int scene = sceneAt(x);
                    // Even and odd are counted from the region's own corner, so a frame starts on
                    // red whatever the offsets or mirroring.
                    row[x] = (y & 1) == 0
                                 ? ((x & 1) == 0 ? Balanced(red(scene), p.redBalance) : green)
                                 : ((x & 1) == 0 ? green : Balanced(blue(scene), p.blueBalance));
                }
                break;
            case Layout::Mono12p:
                // A little-endian bit stream, 12 bits a pixel: a pixel starts on a byte or
                // halfway through one.
                for (std::size_t x = 0; x < width; ++x) {
                    // Counted over the whole frame and not the row, because a row of odd width
                    // leaves the next one starting halfway through a byte.
                    const std::size_t n = static_cast<std::size_t>(y) * width + x;
                    // The top 12 of the level's 16 bits.
                    const std::uint32_t v = p.levels[static_cast<std::size_t>(sceneAt(x))] >> 4u;
                    // Two pixels share three bytes: pixel 0 starts at byte 0, pixel 1 at byte 1
                    // and pixel 2 at byte 3. Levels 0xABC and 0xDEF come out as the bytes BC, FA,
                    // DE.
                    std::uint8_t* at = out + n * 3 / 2;
                    if ((n & 1) == 0) {
                        at[0] = static_cast<std::uint8_t>(v & 0xFFu);
                        // The middle byte is shared: this pixel fills its low half and the next
                        // one its high half, so each must keep the other's bits.
                        at[1] = static_cast<std::uint8_t>((at[1] & 0xF0u) | (v >> 8));
                    } else {
                        at[0] = static_cast<std::uint8_t>((at[0] & 0x0Fu) | ((v & 0xFu) << 4));
                        at[1] = static_cast<std::uint8_t>(v >> 4);
                    }
                }
                break;
        }
    }
}

// Buffers of frames handed out come back here for the next frames.
struct BufferPool {
    // Apart from the device's mutex, so that giving a frame back does not wait for the device.
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> free;
};

// One thread that makes frames from the shared State and passes them to the sink. It can outlive
// an acquisition: once the device stops acquiring it sleeps until the next start, and Stop is what
// ends it.
class SimulatedStream final : public Stream {
  public:
    SimulatedStream(std::shared_ptr<State> state, std::string pixelFormat)
        : m_state(std::move(state)),
          m_pool(std::make_shared<BufferPool>()),
          m_pixelFormat(std::move(pixelFormat)) {}

    // The thread uses this object, so it has to be joined before the members go.
    ~SimulatedStream() override { Stop(); }
    SimulatedStream(const SimulatedStream&) = delete;
    SimulatedStream& operator=(const SimulatedStream&) = delete;

    // The simulated device's own thread finishes each frame and hands it over, as a transport's
    // would.
    void Start(FrameSink sink) override {
        // The sink runs on this thread with the device's mutex free, so it may use the camera's
        // features. It must not call Stop, which joins this thread.
        m_thread = std::thread([this, sink = std::move(sink)] {
            while (std::shared_ptr<Orvix::Detail::FrameBuffer> frame = Next()) {
                sink(std::move(frame));
            }
        });
    }

    void Stop() override {
        {
            // Set under the mutex the waits use; otherwise the stream could test the flag, miss
            // the wake-up and then go to sleep.
            const std::lock_guard<std::mutex> lock(m_state->mutex);
            m_stopped = true;
        }
        m_state->wake.notify_all();
        // A second Stop, or one without a Start, finds nothing to join.
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

  private:
    // The next frame when it is due or triggered; null once stopped.
    std::shared_ptr<Orvix::Detail::FrameBuffer> Next() {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        // After each wait the loop starts over, since the acquisition, the trigger settings or the
        // stop flag may have changed while the lock was released.
        for (;;) {
            if (m_stopped) {
                return nullptr;
            }
            if (!m_state->acquiring) {
                m_state->wake.wait(lock, [&] { return m_stopped || m_state->acquiring; });
                continue;
            }
            if (m_state->awaitingStart) {
                m_state->wake.wait(lock, [&] {
                    return m_stopped || !m_state->acquiring || !m_state->awaitingStart;
                });
                continue;
            }
            const bool triggered = m_state->FramesTriggered();
            Clock::time_point exposed;
            if (triggered) {
                if (m_state->triggered.empty()) {
                    // Also wakes when the trigger mode has changed, so that turning the trigger
                    // off lets a waiting stream run freely.
                    m_state->wake.wait(lock, [&] {
                        return m_stopped || !m_state->acquiring || !m_state->triggered.empty() ||
                               m_state->FramesTriggered() != triggered;
                    });
                    continue;
                }
                // A trigger's delay, and a burst's frames one period apart.
                const auto due = m_state->triggered.front();
                if (Clock::now() < due) {
                    // May return early for another change; the next round then tests everything
                    // again, and the frame stays queued until it is due.
                    m_state->wake.wait_until(lock, due);
                    continue;
                }
                m_state->triggered.erase(m_state->triggered.begin());
                // The time the trigger set, not the slightly later moment at which this thread got
                // to it.
                exposed = due;
            } else {
                // Triggers left over from triggered mode are dropped, so they make no frames if
                // that mode comes back.
                m_state->triggered.clear();
                const auto due = m_state->nextFrame;
                if (Clock::now() < due) {
                    m_state->wake.wait_until(lock, due);
                    continue;
                }
                const auto now = Clock::now();
                const auto period = m_state->FramePeriod();
                // A late reader gets the next frame at once; frames it missed are not made up for.
                m_state->nextFrame = std::max(m_state->nextFrame + period, now - period);
                exposed = now;
            }
            // A device ends its own acquisition once it has made the frames its mode asks for.
            if (!m_state->endless && --m_state->framesLeft == 0) {
                m_state->acquiring = false;
            }
            Picture picture = m_state->TakePicture();
            picture.exposed = exposed;
            // After the picture is taken, so that new exposure, gain and balance act from the next
            // frame on.
            m_state->Regulate(picture);
            // Drawing takes far longer than the steps above, and features can be read and set
            // meanwhile.
            lock.unlock();
            return Draw(picture);
        }
    }

    std::shared_ptr<Orvix::Detail::FrameBuffer> Draw(const Picture& picture) {
        const std::size_t size = FrameBytes(picture.layout, picture.width, picture.height);
        std::vector<std::uint8_t> bytes;
        {
            const std::lock_guard<std::mutex> lock(m_pool->mutex);
            if (!m_pool->free.empty()) {
                bytes = std::move(m_pool->free.back());
                m_pool->free.pop_back();
            }
        }
        // A reused buffer may come from another size or format, and its old bytes are drawn over.
        bytes.resize(size);
        Orvix::Detail::Draw(picture, bytes.data());
        struct Held : Orvix::Detail::FrameBuffer {
            std::vector<std::uint8_t> bytes;
        };
        auto* frame = new Held;
        frame->bytes = std::move(bytes);
        // Taken once the bytes are in their final place, since the frame points into its own
        // vector.
        frame->data = frame->bytes.data();
        frame->size = size;
        frame->width = static_cast<std::uint32_t>(picture.width);
        frame->height = static_cast<std::uint32_t>(picture.height);
        frame->pixelFormat = m_pixelFormat;
        frame->frameId = picture.step + 1;
        // Nanoseconds of the host's steady clock, the same scale on which TakeAction reads a
        // scheduled time.
        frame->timestamp = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(picture.exposed.time_since_epoch())
                .count());
        // The values the frame was made with, as a device appends them.
        if (picture.chunks != nullptr) {
            frame->chunks.names = picture.chunks;
            // Values go by position and must match the order of `names`.
            for (std::size_t i = 0; i < picture.chunks->size() && i < kMaxChunks; ++i) {
                const std::string& chunk = (*picture.chunks)[i];
                frame->chunks.Set(i, chunk == "Timestamp" ? static_cast<double>(frame->timestamp)
                                     : chunk == "ExposureTime" ? picture.exposureTime
                                     : chunk == "FrameID"      ? static_cast<double>(frame->frameId)
                                                               : picture.gain);
            }
        }
        std::shared_ptr<BufferPool> pool = m_pool;
        // The deleter holds the pool and not the stream, so a frame may be released after its
        // stream is gone.
        return {frame, [pool](Orvix::Detail::FrameBuffer* done) {
                    auto* held = static_cast<Held*>(done);
                    {
                        const std::lock_guard<std::mutex> lock(pool->mutex);
                        // At most four buffers are kept for reuse; further ones are freed with
                        // their frame.
                        if (pool->free.size() < 4) {
                            pool->free.push_back(std::move(held->bytes));
                        }
                    }
                    delete held;
                }};
    }

    std::shared_ptr<State> m_state;
    std::shared_ptr<BufferPool> m_pool;
    std::string m_pixelFormat;
    // Guarded by the state's mutex, not by one of the stream's own.
    bool m_stopped = false;
    std::thread m_thread;
};

// Gives the shared State the interface of a camera backend. Its feature methods take the mutex
// once and leave the rules to State, whose methods expect it held; those that can affect a waiting
// frame wake the stream after letting go of it.
class SimulatedBackend final : public Backend, public ActionReceiver {
  public:
    SimulatedBackend(SimulatedModel model, std::uint32_t deviceIndex)
        : m_state(std::make_shared<State>()) {
        const ModelData& data = Data(model);
        m_state->index = deviceIndex;
        auto& s = m_state->settings;
        s["DeviceModelName"] = TextSetting(FeatureType::String, data.name, {}, false);
        s["DeviceSerialNumber"] =
            TextSetting(FeatureType::String, Serial(data, deviceIndex), {}, false);
        s["DeviceUserID"] = TextSetting(FeatureType::String, "");
        // The 0 is never shown, as State::Float works the temperature out.
        s["DeviceTemperature"] = FloatSetting(0, -40, 125, false);
        s["ExposureTime"] = FloatSetting(10000.0, 10.0, 1000000.0);
        s["Gain"] = FloatSetting(0.0, 0.0, 24.0);
        s["PixelFormat"] = TextSetting(FeatureType::Enumeration, "Mono8",
                                       {"Mono8", "Mono16", "RGB8", "BayerRG8", "Mono12p"});
        s["WidthMax"] = IntegerSetting(data.widthMax, data.widthMax, data.widthMax, false);
        s["HeightMax"] = IntegerSetting(data.heightMax, data.heightMax, data.heightMax, false);
        s["Width"] = IntegerSetting(data.widthMax, 1, data.widthMax);
        s["Height"] = IntegerSetting(data.heightMax, 1, data.heightMax);
        // Bounds of zero suit the full-size region set above; State::Bounds gives the ones in
        // force.
        s["OffsetX"] = IntegerSetting(0, 0, 0);
        s["OffsetY"] = IntegerSetting(0, 0, 0);
        s["AcquisitionMode"] = TextSetting(FeatureType::Enumeration, "Continuous",
                                           {"Continuous", "SingleFrame", "MultiFrame"});
        s["AcquisitionStart"] = Setting(FeatureType::Command);
        s["AcquisitionStop"] = Setting(FeatureType::Command);
        s["AcquisitionFrameRate"] = FloatSetting(30.0, 0.0, 1000.0);
        s["TriggerMode"] = TextSetting(FeatureType::Enumeration, "Off", {"Off", "On"});
        s["TriggerSource"] = TextSetting(FeatureType::Enumeration, "Software",
                                         {"Software", "Line0", "Line1", kActionSource});
        s["TriggerSoftware"] = Setting(FeatureType::Command);
        s["AcquisitionFrameCount"] = IntegerSetting(10, 1, 65535);
        s["AcquisitionBurstFrameCount"] = IntegerSetting(1, 1, 255);
        s["TriggerSelector"] = TextSetting(FeatureType::Enumeration, "FrameStart",
                                           {"FrameStart", "FrameBurstStart", "AcquisitionStart"});
        s["TriggerActivation"] = TextSetting(FeatureType::Enumeration, "RisingEdge",
                                             {"RisingEdge", "FallingEdge", "AnyEdge"});
        s["TriggerDelay"] = FloatSetting(0.0, 0.0, 1000000.0);
        // Runs once the trigger settings exist: each trigger starts with its own copy of them, and
        // State::Trigger counts on finding every entry.
        for (const std::string& selector : s["TriggerSelector"].entries) {
            for (const char* feature : kTriggerFeatures) {
                m_state->triggers[selector][feature] = s[feature];
            }
        }
        for (const char* control : {"ExposureAuto", "GainAuto", "BalanceWhiteAuto"}) {
            s[control] =
                TextSetting(FeatureType::Enumeration, "Off", {"Off", "Once", "Continuous"});
        }
        // A placeholder that makes the feature exist; State::Integer gives its value.
        s["PayloadSize"] = IntegerSetting(0, 0, 0, false);
        s["BlackLevel"] = FloatSetting(0.0, 0.0, 255.0);
        s["Gamma"] = FloatSetting(1.0, 0.25, 4.0);
        s["ReverseX"] = Setting(FeatureType::Boolean);
        s["ReverseY"] = Setting(FeatureType::Boolean);
        // The features of a network camera exist on this model alone, so Has and Tree leave them
        // out for the other. The remainder keeps the address's last part from 10 to 209.
        if (model == SimulatedModel::GigE) {
            // 192.168.10.(10 + index % 200): unique per index on one subnet.
            s["GevCurrentIPAddress"] =
                IntegerSetting(0xc0a80a00 | (10 + deviceIndex % 200u), 1, 0xfffffffe);
            // Locally administered MAC with the index in the low 24 bits.
            s["GevDeviceMACAddress"] = IntegerSetting(
                static_cast<std::int64_t>(0x024f52000000ull | (deviceIndex & 0xffffffu)), 0,
                0xffffffffffff, false);
            s["GevSCPSPacketSize"] = IntegerSetting(1500, 576, 9000);
        }
        s["ChunkModeActive"] = Setting(FeatureType::Boolean);
        s["ChunkSelector"] =
            TextSetting(FeatureType::Enumeration, kChunkNames[0],
                        std::vector<std::string>(std::begin(kChunkNames), std::end(kChunkNames)));
        // This entry makes the feature exist for Has; its values are the ones for each chunk
        // below, where State::Find leads.
        s["ChunkEnable"] = Setting(FeatureType::Boolean);
        for (const char* chunk : kChunkNames) {
            m_state->chunkEnable[chunk] = Setting(FeatureType::Boolean);
        }
        s["ActionDeviceKey"] = IntegerSetting(0, 0, 0xffffffff);
        s["ActionSelector"] = IntegerSetting(1, 1, 1);
        s["ActionGroupKey"] = IntegerSetting(0, 0, 0xffffffff);
        // A mask of 0 shares no bit with a command's, so the device takes no action until the host
        // sets one.
        s["ActionGroupMask"] = IntegerSetting(0, 0, 0xffffffff);
        s["PtpEnable"] = Setting(FeatureType::Boolean);
        s["PtpStatus"] =
            TextSetting(FeatureType::Enumeration, "Disabled", {"Disabled", "Slave"}, false);
        // Comes last: from here on an action command may arrive on another thread and needs the
        // settings complete.
        RegisterActionReceiver(*this);
    }
    // Unregistered before the members go, so that no later command is sent to a backend that is
    // gone.
    ~SimulatedBackend() override { UnregisterActionReceiver(*this); }
    SimulatedBackend(const SimulatedBackend&) = delete;
    SimulatedBackend& operator=(const SimulatedBackend&) = delete;

    // An action command, as the device on a camera network would take it.
    std::optional<std::uint16_t> TakeAction(std::uint32_t deviceKey, std::uint32_t groupKey,
                                            std::uint32_t groupMask,
                                            std::optional<std::uint64_t> actionTime,
                                            Clock::time_point arrived) override {
        {
            const std::lock_guard<std::mutex> lock(m_state->mutex);
            // Both keys must match and the masks must share a bit: 6 and 2 do, 4 and 2 do not.
            // Giving nothing means the command was not meant for this device, so there is no
            // acknowledgement.
            if (m_state->Integer("ActionDeviceKey") != deviceKey ||
                m_state->Integer("ActionGroupKey") != groupKey ||
                (static_cast<std::uint64_t>(m_state->Integer("ActionGroupMask")) & groupMask) ==
                    0) {
                return std::nullopt;
            }
            Clock::time_point at = arrived;
            if (actionTime) {
                const Clock::time_point scheduled{std::chrono::duration_cast<Clock::duration>(
                    std::chrono::nanoseconds(*actionTime))};
                // A late action triggers nothing and is answered with its own status; one
                // scheduled for the very moment of arrival still counts.
                if (scheduled < at) {
                    return kActionLate;
                }
                at = scheduled;
            }
            m_state->ActionTrigger(at);
        }
        m_state->wake.notify_all();
        // Says that the command was taken, not that a frame will follow: a device that is not
        // acquiring answers the same.
        return kActionDone;
    }
    std::string ActionName() const override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->settings.at("DeviceSerialNumber").text;
    }

    void Connect(Orvix::AccessMode /*mode*/) override {}
    void Disconnect() override {
        {
            const std::lock_guard<std::mutex> lock(m_state->mutex);
            // The settings stay as they are, and a stream still open goes to sleep until a new
            // start or its Stop.
            m_state->acquiring = false;
        }
        m_state->wake.notify_all();
    }
    bool Reachable() const override { return true; }
    bool Lost() const override { return false; }

    bool Has(const char* name) const override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->settings.count(name) != 0;
    }

    std::int64_t GetInteger(const char* name) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->Integer(name);
    }
    void SetInteger(const char* name, std::int64_t value) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        Setting& s = m_state->Writable(name, FeatureType::Integer);
        // The bounds as they stand now, so the order of writes matters: at full width OffsetX can
        // only be 0, and Width has to be reduced first.
        const auto [low, high] = m_state->Bounds(name);
        if (value < low || value > high) {
            throw std::out_of_range(std::string(name) + " out of range");
        }
        s.integer = value;
    }
    std::pair<std::int64_t, std::int64_t> IntegerBounds(const char* name) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->Bounds(name);
    }
    double GetFloat(const char* name) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->Float(name);
    }
    void SetFloat(const char* name, double value) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        Setting& s = m_state->Writable(name, FeatureType::Float);
        // Written as a negation so that NaN, which fails every comparison, is refused too.
        if (!(value >= s.lowReal && value <= s.highReal)) {
            throw std::out_of_range(std::string(name) + " out of range");
        }
        s.real = value;
    }
    std::pair<double, double> FloatBounds(const char* name) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        const Setting& s = m_state->Find(name, FeatureType::Float);
        return {s.lowReal, s.highReal};
    }
    bool GetBoolean(const char* name) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->Find(name, FeatureType::Boolean).integer != 0;
    }
    void SetBoolean(const char* name, bool value) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->Writable(name, FeatureType::Boolean).integer = value ? 1 : 0;
        if (std::string_view(name) == "PtpEnable") {
            // Written through Find, because PtpStatus is read-only to the host.
            m_state->Find("PtpStatus").text = value ? "Slave" : "Disabled";
        }
    }
    std::string GetString(const char* name) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->Find(name, FeatureType::String).text;
    }
    void SetString(const char* name, const std::string& value) override {
        {
            const std::lock_guard<std::mutex> lock(m_state->mutex);
            Setting& s = m_state->Writable(name, FeatureType::String);
            // Tested before anything changes, so a refused value leaves the setting as it was. A
            // plain String takes whatever text it is given.
            if (s.type == FeatureType::Enumeration &&
                std::find(s.entries.begin(), s.entries.end(), value) == s.entries.end()) {
                throw std::invalid_argument("unsupported " + std::string(name) + ": " + value);
            }
            if (std::string_view(name) == "TriggerSelector") {
                // Storing the name alone would leave the old trigger's settings showing under the
                // new one.
                m_state->SelectTrigger(value);
            } else {
                s.text = value;
            }
        }
        // A stream waiting for triggers hears that the trigger mode changed.
        m_state->wake.notify_all();
    }
    void Execute(const char* name) override {
        {
            const std::lock_guard<std::mutex> lock(m_state->mutex);
            // Called for its checks: it throws for an unknown name or a feature that is not a
            // command.
            m_state->Find(name, FeatureType::Command);
            const std::string_view command = name;
            if (command == "AcquisitionStart") {
                // A start during an acquisition is ignored, so it neither resets the frames left
                // nor drops queued triggers.
                if (!m_state->acquiring) {
                    m_state->BeginAcquisition();
                }
            } else if (command == "AcquisitionStop") {
                m_state->acquiring = false;
            } else if (command == "TriggerSoftware") {
                m_state->SoftwareTrigger();
            }
        }
        m_state->wake.notify_all();
    }

    // The table's order, under its groups' categories.
    std::vector<Orvix::FeatureInfo> Tree() override {
        // Held for the whole walk, so that the tree shows the settings of one moment.
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        std::vector<Orvix::FeatureInfo> categories;
        std::vector<Orvix::FeatureInfo> features;
        for (const FeatureRow& row : kFeatures) {
            // Rows of the table that this model lacks are left out.
            if (m_state->settings.count(row.standard) == 0) {
                continue;
            }
            const std::string category = CategoryOf(row.group);
            // A category is added with its first feature, so none is listed empty, and two groups
            // that share a category get one node.
            if (std::none_of(categories.begin(), categories.end(),
                             [&](const Orvix::FeatureInfo& c) { return c.name == category; })) {
                Orvix::FeatureInfo node;
                node.name = category;
                node.displayName = Spaced(category);
                node.category = "Root";
                node.type = Orvix::FeatureKind::Category;
                categories.push_back(std::move(node));
            }
            features.push_back(m_state->Describe(row.standard));
            features.back().category = "Root/" + category;
        }
        // The categories of the features outside the table.
        const auto outside = [&](const char* name, const auto& members) {
            Orvix::FeatureInfo node;
            node.name = name;
            node.displayName = Spaced(node.name);
            node.category = "Root";
            node.type = Orvix::FeatureKind::Category;
            categories.push_back(std::move(node));
            for (const char* feature : members) {
                features.push_back(m_state->Describe(feature));
                features.back().category = std::string("Root/") + name;
            }
        };
        outside("ChunkDataControl", kChunkFeatures);
        outside("ActionControl", kActionFeatures);
        outside("PtpControl", kPtpFeatures);
        // The categories come first and the features after them, so a reader going down the list
        // meets a category before what it holds.
        categories.insert(categories.end(), std::make_move_iterator(features.begin()),
                          std::make_move_iterator(features.end()));
        return categories;
    }
    Orvix::FeatureInfo Describe(const char* name) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->Describe(name);
    }
    // The bounds State::Bounds computes, and the payload, follow these.
    std::vector<std::string> InvalidatedBy(const char* name) override {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        // Called for its check alone: an unknown name throws instead of giving an empty list.
        m_state->Find(name);
        const std::string_view feature = name;
        if (feature == "TriggerSelector") {
            return {std::begin(kTriggerFeatures), std::end(kTriggerFeatures)};
        }
        for (const Automatic& a : kAutomatic) {
            if (feature == a.control) {
                // The value changes between locked and writable with its control, so it has to be
                // read again.
                return {a.value};
            }
        }
        if (feature == "Width") {
            // Each size and its offset limit one another, so a change to one moves the other's
            // bounds. A size also changes the payload; an offset does not.
            return {"OffsetX", "PayloadSize"};
        }
        if (feature == "Height") {
            return {"OffsetY", "PayloadSize"};
        }
        if (feature == "OffsetX") {
            return {"Width"};
        }
        if (feature == "OffsetY") {
            return {"Height"};
        }
        if (feature == "PixelFormat") {
            return {"PayloadSize"};
        }
        if (feature == "ChunkSelector") {
            return {"ChunkEnable"};
        }
        if (feature == "AcquisitionStart" || feature == "AcquisitionStop") {
            // The simulated temperature is higher while acquiring.
            return {"DeviceTemperature"};
        }
        return {};
    }

    std::shared_ptr<Stream> OpenStream(std::size_t /*payload*/,
                                       const std::string& pixelFormat) override {
        // The payload is not needed, as a frame's size is worked out when it is drawn. The stream
        // shares the state and keeps it alive even if the backend goes first.
        return std::make_shared<SimulatedStream>(m_state, pixelFormat);
    }

  private:
    std::shared_ptr<State> m_state;
};

}  // namespace

std::shared_ptr<Orvix::Detail::CameraDevice> NewSimulatedDevice(SimulatedModel model,
                                                                std::uint32_t deviceIndex) {
    // The listing and the backend get the same model and index, so the serial number in the one
    // matches DeviceSerialNumber in the other.
    Orvix::Detail::CameraDevice::Description description{SimulatedInfo(model, deviceIndex),
                                                         deviceIndex, kSimulatedManufacturerInfo,
                                                         kSimulatedVersion};
    return std::make_shared<Orvix::Detail::CameraDevice>(
        std::move(description), std::make_unique<SimulatedBackend>(model, deviceIndex));
}

Orvix::CameraInfo SimulatedInfo(SimulatedModel model, std::uint32_t deviceIndex) {
    // Built from the model and index alone, so a device can be listed without being made, and the
    // GUID comes from the same names each time.
    const ModelData& data = Data(model);
    Orvix::CameraInfo info{
        {}, Orvix::Transport::Simulated, "Orvix", data.name, Serial(data, deviceIndex), "", ""};
    info.guid = NameGuid(info.transport, info.vendor, info.model, info.serial);
    return info;
}

}  // namespace Orvix::Detail
