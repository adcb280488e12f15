/*
 * Turns a backend's bare feature and stream calls into one camera that the host and several live
 * views share. Most reads and writes go through Locked, which takes the turn, checks the state and
 * turns a lost device into the Lost state; writes also pass the feature table's policy and may
 * pause the stream. One device stream serves everybody: m_hostAcquiring and m_views say who needs
 * it, and m_delivery hands out its frames, which are waited for without the turn. A snapshot of
 * settings follows the writes and is kept for replay after a loss. It has its own mutex, which may
 * be taken under the turn, but the turn must not be taken while that mutex is held.
 */
#include "CameraDevice.h"

#include <arpa/inet.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "SettingsText.h"

namespace Orvix::Detail {

using OrvixCamera::Feature;
using OrvixCamera::Row;

namespace {

// NaN compares false with both bounds, so std::clamp would pass it on unchanged to the device.
// Infinities get through here and are left to the range checks.
void RequireNumber(double value, const char* feature) {
    if (std::isnan(value)) {
        throw std::invalid_argument(std::string(feature) + " must be a number");
    }
}

// The commands that start and stop a device's stream.
bool StartsOrStops(std::string_view name) {
    return name == "AcquisitionStart" || name == "AcquisitionStop" || name == "AcquisitionAbort";
}

// What holds a running stream in place: the transport's lock, and where the stream goes and
// comes from.
bool HoldsTheStream(std::string_view name) {
    return name == "TLParamsLocked" || name == "GevSCDA" || name == "GevSCPHostPort" ||
           name == "GevSCSP" || name == "GevSCPInterfaceIndex";
}

// The text is also a marker: StreamLock compares a backend's lockReason with it, and Adjust
// compares with the same words written out. A change of wording has to be made in all of these
// places and in the backends that report it.
constexpr const char* kLockedWhileAcquiring = "locked while acquiring";

// What the panel's acquisition commands do instead while the host does not acquire.
[[noreturn]] void PanelViewOnly(std::string_view name) {
    throw std::logic_error(std::string(name) +
                           ": the panel's view streams only through the live image's Start and "
                           "Stop, never the device's acquisition commands");
}

std::string FloatText(double value) { return NumberText(value); }

// A frame is late after a second plus two frame times.
std::chrono::milliseconds FrameTimeoutAt(double framesPerSecond) {
    // Two frame times in milliseconds: 10 frames per second give 2000 / 10 = 200, so the timeout
    // is 1200 ms. A rate of zero, below zero or NaN adds nothing and leaves 1000 ms.
    const double periods = framesPerSecond > 0 ? 2000.0 / framesPerSecond : 0.0;
    // The cap keeps the cast to an integer in range for tiny rates: 0.000001 frames per second
    // would give 2e9 ms and is held at 1e9.
    return std::chrono::milliseconds(1000 + static_cast<std::int64_t>(std::min(periods, 1e9)));
}

}  // namespace

// Names are looked up at once only where the backend can already be reached, as with a device in
// memory. For others the lookup waits for Open.
CameraDevice::CameraDevice(Description description, std::unique_ptr<OrvixCamera::Backend> backend)
    : m_description(std::move(description)), m_backend(std::move(backend)) {
    if (m_backend->Reachable()) {
        ResolveNames();
    }
}

CameraDevice::~CameraDevice() { Retire(); }

// A ticket lock: each caller draws the next number and sleeps until that number is served, so
// threads get in by order of arrival, which std::mutex does not promise. With m_serving at 5,
// ticket 5 runs and ticket 6 waits for one unlock. A thread that locks again while it holds the
// lock waits for its own unlock and never wakes.
void FairMutex::lock() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint64_t ticket = m_next++;
    // The wait gives m_mutex back while it sleeps, so unlock can move m_serving on. The condition
    // is tested again after each wake, since a wake alone does not mean it is this ticket's turn.
    m_turn.wait(lock, [&] { return m_serving == ticket; });
}

void FairMutex::unlock() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_serving;
    }
    // All waiters sleep on one condition variable, and only one of them holds the ticket now
    // served. Waking a single thread could pick the wrong one, which would sleep again while the
    // right one was never told.
    m_turn.notify_all();
}

// Ends the camera for good: the stream is released, the backend disconnected and the state set to
// Retired. If m_delivery.Retire() answers false the call ends there, before it touches the state
// or the backend, so the destructor can follow an earlier Retire.
void CameraDevice::Retire() {
    const Lock turn(m_turn);
    if (!m_delivery.Retire()) {
        return;
    }
    m_hostAcquiring = false;
    m_views = 0;
    try {
        // The stop command goes out only if the device still answers; for a lost one just the
        // host's side of the stream is released.
        StopStream(!LostNow());
    } catch (const std::exception&) {
        // The stream is released either way.
    }
    m_backend->Disconnect();
    m_state = State::Retired;
}

// Runs the body under the turn once the device is known to be reachable, and returns whatever the
// body returns. Bodies should use helpers that expect the turn to be held, such as ValueText or
// Writable, and not public methods that take it themselves.
template <typename Body>
decltype(auto) CameraDevice::Locked(std::string_view what, Body&& body) const {
    const Lock turn(m_turn);
    Require(Need::Reachable, what);
    try {
        return body();
    } catch (const DeviceLost&) {
        // The loss is recorded first, so that RequireLive can report it in the camera's own words.
        // MarkLost changes only an open state, so on a closed camera RequireLive may find nothing
        // to report; the bare throw then passes on the backend's exception.
        MarkLost();
        RequireLive();
        throw;
    }
}

const char* CameraDevice::StateName(State state) {
    switch (state) {
        case State::Closed:
            return "closed";
        case State::OpenReadOnly:
            return "open read-only";
        case State::OpenControl:
            return "open with control";
        case State::Lost:
            return "lost";
        // Retired leaves the switch and gets its text below, so the function returns a string on
        // every path.
        case State::Retired:
            break;
    }
    return "destroyed";
}

// Moves an open camera to Lost and tells the delivery. Only the two open states are exchanged, so
// a Closed or Retired camera keeps its state. It takes no turn, which lets Locked call it while
// holding the turn and lets the delivery call it through the callback given in StartStream.
void CameraDevice::MarkLost() const {
    State open = State::OpenControl;
    if (!m_state.compare_exchange_strong(open, State::Lost)) {
        // The failed exchange has stored the actual state in open, so the value to expect must be
        // set again before the second try.
        open = State::OpenReadOnly;
        m_state.compare_exchange_strong(open, State::Lost);
    }
    m_delivery.TellLost();
}

// The gate for calls that need the camera in a certain state; `what` names the call in the
// message. Loss is tested before the need, so a lost camera gives DeviceLost whatever was asked,
// and the backend is asked as well, since it may know of the loss before m_state does.
void CameraDevice::Require(Need need, std::string_view what) const {
    if (m_state == State::Lost || m_backend->Lost()) {
        MarkLost();
        throw DeviceLost("the camera " + m_description.info.model + " (" +
                         m_description.info.serial + ") was lost: it no longer answers");
    }
    // Read once, so that the test and the message speak of the same state even if MarkLost changes
    // it in between.
    const State state = m_state;
    const bool open = state == State::OpenReadOnly || state == State::OpenControl;
    switch (need) {
        case Need::Live:
            // Live asks only that the device is not lost: a closed or retired camera passes.
            return;
        case Need::Reachable:
            // The backend decides here, not m_state, so a device in memory can be read before
            // Open.
            if (m_backend->Reachable()) {
                return;
            }
            break;
        case Need::Open:
            if (open) {
                return;
            }
            break;
        case Need::Control:
            if (state == State::OpenControl) {
                return;
            }
            if (open) {
                throw std::logic_error(std::string(what) +
                                       " requires a camera open with control; this one is " +
                                       StateName(state));
            }
            break;
    }
    throw std::logic_error(std::string(what) + " requires an open camera; this one is " +
                           StateName(state));
}

// Finds the device's own name for each feature of the table: the standard name first, then the two
// fallbacks, and the first one the device has wins. An empty fallback is skipped. A feature with
// no match keeps an empty name, which is how the rest of the class knows that it is absent. Old
// names are cleared first, because Open runs this again.
void CameraDevice::ResolveNames() {
    for (std::size_t i = 0; i < OrvixCamera::kFeatureCount; ++i) {
        const OrvixCamera::FeatureRow& row = OrvixCamera::kFeatures[i];
        m_names[i].clear();
        for (const char* candidate : {row.standard, row.fallbacks[0], row.fallbacks[1]}) {
            if (*candidate != '\0' && m_backend->Has(candidate)) {
                m_names[i] = candidate;
                break;
            }
        }
    }
}

// Names the feature that a write really reached, so that the snapshot line is found under the
// right name: on a device with GainRaw but no Gain, a write of Gain is remembered as GainRaw.
std::string CameraDevice::Written(Feature feature) const {
    if (feature == Feature::Gain && RawGain()) {
        return m_names[static_cast<std::size_t>(Feature::GainRaw)];
    }
    return m_names[static_cast<std::size_t>(feature)];
}

// The pointer goes into m_names and is good only until ResolveNames runs again, so it should be
// used under the turn and not kept. A missing feature is reported by its standard name, since the
// device has none for it.
const char* CameraDevice::Name(Feature feature) const {
    const std::string& name = m_names[static_cast<std::size_t>(feature)];
    if (name.empty()) {
        throw FeatureMissing(Row(feature).standard);
    }
    return name.c_str();
}

bool CameraDevice::Open(AccessMode mode) {
    const Lock turn(m_turn);
    RequireLive();
    // Only a closed camera is opened; one already open keeps its mode and the call returns false,
    // even if another mode was asked for.
    if (m_state != State::Closed) {
        return false;
    }
    // The state changes only after Connect and the lookup of names have succeeded. If either
    // throws, the camera is still Closed and Open can be tried again.
    m_backend->Connect(mode);
    // A real device tells its names once it is connected.
    ResolveNames();
    m_mode = mode;
    m_state = mode == AccessMode::ReadOnly ? State::OpenReadOnly : State::OpenControl;
    // Views added while the camera was closed were only counted by AddView, so their stream starts
    // here. A failure does not undo Open, and a read-only camera starts no stream for them.
    if (m_views > 0 && !ReadOnly()) {
        try {
            StartStream();
        } catch (const std::exception&) {
            // The views stay without frames; the host's calls say why.
        }
    }
    return true;
}

// A lost device closes too: what is left of it is released, and it may be opened again.
void CameraDevice::Close() {
    const Lock turn(m_turn);
    if (m_state == State::Retired) {
        return;
    }
    // Asked before anything is released, because Disconnect and the new state can wipe out the
    // answer, which is needed twice below.
    const bool lost = LostNow();
    m_delivery.CloseHost();
    m_hostAcquiring = false;
    try {
        StopStream(!lost);
    } catch (const std::exception&) {
        // Closing goes on: the connection is released below either way.
    }
    m_backend->Disconnect();
    m_state = State::Closed;
    m_delivery.ClearLost();
    if (lost) {
        // A replay falls due only after a loss, and only if there are settings to replay. From
        // here until TakeReplay clears the flag, Remember, Refresh and Loaded leave the snapshot
        // as it was before the loss.
        const std::lock_guard<std::mutex> settings(m_settingsMutex);
        m_replayPending = !m_snapshot.empty();
    }
}

// A lost camera stays open until it is closed: what is left of it is released then.
bool CameraDevice::IsOpen() const {
    const Lock turn(m_turn);
    const State state = m_state;
    return state == State::OpenReadOnly || state == State::OpenControl || state == State::Lost;
}

bool CameraDevice::OpenedReadOnly() const {
    const Lock turn(m_turn);
    return ReadOnly();
}

// Asks both the state and the backend, as Require does, but neither records the loss nor throws,
// so cleanup code can use it to choose what to send.
bool CameraDevice::LostNow() const { return m_state == State::Lost || m_backend->Lost(); }

bool CameraDevice::Has(Feature feature) const {
    return Locked(Row(feature).standard,
                  [&] { return !m_names[static_cast<std::size_t>(feature)].empty(); });
}

bool CameraDevice::HasStandard(std::string_view standard) const {
    // FindFeature gives kFeatureCount for a name the table does not know. That must be tested
    // before the id is used as an index into m_names, and it makes the answer false.
    const std::size_t id = OrvixCamera::FindFeature(standard);
    return Locked(standard,
                  [&] { return id < OrvixCamera::kFeatureCount && !m_names[id].empty(); });
}

std::vector<std::string> CameraDevice::Features() const {
    return Locked("features", [&] {
        std::vector<std::string> features;
        for (std::size_t i = 0; i < OrvixCamera::kFeatureCount; ++i) {
            if (!m_names[i].empty()) {
                features.emplace_back(OrvixCamera::kFeatures[i].standard);
            }
        }
        return features;
    });
}

// Name is called inside the body here and in the readers below. So the state is checked before a
// missing feature is reported, and the name's pointer is used while the turn keeps it valid.
std::int64_t CameraDevice::Integer(Feature feature) const {
    return Locked(Row(feature).standard, [&] { return m_backend->GetInteger(Name(feature)); });
}

std::pair<std::int64_t, std::int64_t> CameraDevice::IntegerBounds(Feature feature) const {
    return Locked(Row(feature).standard, [&] { return m_backend->IntegerBounds(Name(feature)); });
}

double CameraDevice::Float(Feature feature) const {
    return Locked(Row(feature).standard, [&] { return m_backend->GetFloat(Name(feature)); });
}

std::pair<double, double> CameraDevice::FloatBounds(Feature feature) const {
    return Locked(Row(feature).standard, [&] { return m_backend->FloatBounds(Name(feature)); });
}

bool CameraDevice::Boolean(Feature feature) const {
    return Locked(Row(feature).standard, [&] { return m_backend->GetBoolean(Name(feature)); });
}

std::string CameraDevice::String(Feature feature) const {
    return Locked(Row(feature).standard, [&] { return m_backend->GetString(Name(feature)); });
}

// Gives a feature's value or one of its bounds as a double, whatever its type. Whole numbers are
// exact up to 2^53, about 9.007e15. Text, enumerations and commands are refused with
// std::invalid_argument.
double CameraDevice::Number(Feature feature, Aspect aspect) const {
    const OrvixCamera::FeatureRow& row = Row(feature);
    const bool value = aspect == Aspect::Value;
    switch (row.type) {
        case OrvixCamera::FeatureType::Float:
        case OrvixCamera::FeatureType::Integer: {
            // Gain comes before the type is looked at, because the device may have only the
            // integer GainRaw behind it, which the table's type does not tell. The bounds are read
            // only when a bound is asked for, so reading the value costs no extra device access.
            if (feature == Feature::Gain) {
                const auto [low, high] = value ? std::pair<double, double>{} : GainBounds();
                return value ? Gain() : aspect == Aspect::Minimum ? low : high;
            }
            if (feature == Feature::GevCurrentIPAddress && value) {
                return IpAddress();
            }
            if (row.type == OrvixCamera::FeatureType::Float) {
                if (value) {
                    return Float(feature);
                }
                const auto [low, high] = FloatBounds(feature);
                return aspect == Aspect::Minimum ? low : high;
            }
            if (value) {
                return static_cast<double>(Integer(feature));
            }
            const auto [low, high] = IntegerBounds(feature);
            return static_cast<double>(aspect == Aspect::Minimum ? low : high);
        }
        case OrvixCamera::FeatureType::Boolean:
            if (value) {
                return Boolean(feature) ? 1 : 0;
            }
            // The bounds of a boolean are fixed, so the device is not asked.
            return aspect == Aspect::Minimum ? 0 : 1;
        default:
            throw std::invalid_argument(std::string(row.standard) + " is not a number");
    }
}

std::string CameraDevice::Text(Feature feature) const {
    switch (feature) {
        // The model comes from the description and the serial number from SerialNumber, so both
        // can be told while the device is not reachable.
        case Feature::DeviceModelName:
            return m_description.info.model;
        case Feature::DeviceSerialNumber:
            return SerialNumber();
        default:
            break;
    }
    switch (Row(feature).type) {
        case OrvixCamera::FeatureType::String:
        case OrvixCamera::FeatureType::Enumeration:
            return String(feature);
        case OrvixCamera::FeatureType::Boolean:
            return Boolean(feature) ? "true" : "false";
        case OrvixCamera::FeatureType::Integer:
            // Going through Number, and not Integer, gives GevCurrentIPAddress its fallback to the
            // description's address. In the same way the Float case below gets the raw steps of a
            // device that has only GainRaw.
            return std::to_string(static_cast<std::int64_t>(Number(feature)));
        case OrvixCamera::FeatureType::Float:
            return FloatText(Number(feature));
        case OrvixCamera::FeatureType::Command:
            break;
    }
    throw std::logic_error(std::string(Row(feature).standard) + " is a command: it has no value");
}

// The rules that need no word from the device, in order: the table's policy, the camera's access
// mode, the host's acquisition, and the table's own limits. The first rule broken decides which
// exception the caller sees.
void CameraDevice::Admit(Feature feature, double value) const {
    const OrvixCamera::FeatureRow& row = Row(feature);
    if (row.policy == OrvixCamera::WritePolicy::ReadOnly ||
        row.policy == OrvixCamera::WritePolicy::Command) {
        throw std::logic_error(std::string(row.standard) + " cannot be written");
    }
    if (ReadOnly()) {
        throw std::logic_error(std::string(row.standard) + ": the camera is open read-only");
    }
    // Only the host's own acquisition locks: a stream that only views need pauses for the change.
    if (row.policy == OrvixCamera::WritePolicy::Locked && m_hostAcquiring) {
        throw std::logic_error(std::string(row.standard) + " cannot change during acquisition");
    }
    // The condition is written as a negated "within", so that NaN, which fails both comparisons,
    // is refused too. String rows are left out because their limit is a length, which the text
    // Write checks.
    if (row.Limited() && row.type != OrvixCamera::FeatureType::String &&
        !(value >= row.low && value <= row.high)) {
        if (feature == Feature::GevCurrentIPAddress) {
            throw std::invalid_argument("GevCurrentIPAddress must be a unicast address");
        }
        throw std::out_of_range(std::string(row.standard) + " out of range");
    }
}

// Writes a whole number under the turn. m_written takes the text of what really went to the
// device, after clamping, and WriteNumber hands it to the snapshot.
void CameraDevice::WriteLocked(Feature feature, std::int64_t value) {
    Admit(feature, static_cast<double>(value));
    const OrvixCamera::FeatureRow& row = Row(feature);
    if (row.type == OrvixCamera::FeatureType::Float) {
        // Float features, Gain among them, go to the overload for doubles, which has the raw gain
        // and clamping rules. That one comes back here only for types other than Float, so the two
        // cannot call each other without end.
        WriteLocked(feature, static_cast<double>(value));
        return;
    }
    if (row.type == OrvixCamera::FeatureType::Boolean) {
        if (value != 0 && value != 1) {
            throw std::invalid_argument(std::string(row.standard) + " must be 0 or 1");
        }
        m_backend->SetBoolean(Name(feature), value != 0);
        m_written = value != 0 ? "true" : "false";
        return;
    }
    if (row.type != OrvixCamera::FeatureType::Integer) {
        throw std::invalid_argument(std::string(row.standard) + " is not a number");
    }
    const char* name = Name(feature);
    // Clamped features take the nearest value the device allows: 5000 with bounds 16 to 2048 is
    // written as 2048. The clamp comes before CheckRegion, so the region is checked with the
    // number that will be written.
    if (row.policy == OrvixCamera::WritePolicy::Clamped) {
        const auto [low, high] = m_backend->IntegerBounds(name);
        value = std::clamp(value, low, high);
    }
    CheckRegion(feature, value);
    m_backend->SetInteger(name, value);
    m_written = std::to_string(value);
}

// The region stays on the sensor: some devices check each of its numbers against the sensor
// alone, so that Width + OffsetX could pass WidthMax.
void CameraDevice::CheckRegion(Feature feature, std::int64_t value) const {
    struct Axis {
        Feature size, offset, max;
    };
    constexpr Axis kAxes[] = {{Feature::Width, Feature::OffsetX, Feature::WidthMax},
                              {Feature::Height, Feature::OffsetY, Feature::HeightMax}};
    for (const Axis& axis : kAxes) {
        // Features other than the two sizes and the two offsets match neither axis and pass
        // without any device read.
        if (feature != axis.size && feature != axis.offset) {
            continue;
        }
        const Feature other = feature == axis.size ? axis.offset : axis.size;
        const std::string& max = m_names[static_cast<std::size_t>(axis.max)];
        const std::string& partner = m_names[static_cast<std::size_t>(other)];
        // Without a maximum or a partner to compare with, the device's own check has to decide.
        if (max.empty() || partner.empty()) {
            return;
        }
        // What the other number leaves free on this axis. With WidthMax 1920 and OffsetX 100 the
        // room is 1820, so a Width of 1820 passes and 1900 is refused. A size must be at least 1,
        // an offset at least 0.
        const std::int64_t room =
            m_backend->GetInteger(max.c_str()) - m_backend->GetInteger(partner.c_str());
        if (value < (feature == axis.size ? 1 : 0) || value > room) {
            throw std::out_of_range(std::string(Row(feature).standard) + " out of range");
        }
    }
}

// The device's range check decides first, so that a value within bounds costs one write.
void CameraDevice::WriteLocked(Feature feature, double value) {
    const OrvixCamera::FeatureRow& row = Row(feature);
    // A feature with limits of its own refuses NaN as out of them.
    if (row.Limited()) {
        // This early check only settles which exception NaN gets; Admit runs again on each path
        // below, so features without limits are checked as well.
        Admit(feature, value);
    }
    RequireNumber(value, row.standard);
    if (feature == Feature::Gain && RawGain()) {
        // Raw steps have no conversion from decibels: whole steps, clamped to their range.
        Admit(feature, value);
        const char* name = Name(Feature::GainRaw);
        const auto [low, high] = m_backend->IntegerBounds(name);
        // The inner clamp comes before the rounding, because std::llround has no defined result
        // for a double beyond the integer's range. The outer clamp then applies the device's
        // bounds: 12.6 becomes 13 steps, and 10 if the range ends at 10.
        const std::int64_t steps = std::clamp(
            static_cast<std::int64_t>(std::llround(std::clamp(value, -9e15, 9e15))), low, high);
        m_backend->SetInteger(name, steps);
        m_written = std::to_string(steps);
        return;
    }
    if (row.type != OrvixCamera::FeatureType::Float) {
        // Up to 9.0e15, just below 2^53, a double holds each whole number exactly, so the cast
        // below loses nothing. Infinity equals its own floor and is caught by the size test.
        if (value != std::floor(value) || std::fabs(value) > 9.0e15) {
            throw std::invalid_argument(std::string(row.standard) + " must be a whole number");
        }
        WriteLocked(feature, static_cast<std::int64_t>(value));
        return;
    }
    Admit(feature, value);
    const char* name = Name(feature);
    if (row.policy != OrvixCamera::WritePolicy::Clamped) {
        m_backend->SetFloat(name, value);
        m_written = FloatText(value);
        return;
    }
    try {
        m_backend->SetFloat(name, value);
        // Set only after SetFloat has returned, so m_written does not hold a value the device
        // refused.
        m_written = FloatText(value);
    } catch (const std::out_of_range&) {
        // The bounds are read only after a refusal. With bounds 10 to 1000, a write of 5000 is
        // refused, clamped and written again as 1000, and 1000 is what the snapshot gets.
        const auto [low, high] = m_backend->FloatBounds(name);
        m_backend->SetFloat(name, std::clamp(value, low, high));
        m_written = FloatText(std::clamp(value, low, high));
    }
}

template <typename Body>
void CameraDevice::Paused(Feature feature, Body&& body) {
    PausedIf(Row(feature).policy == OrvixCamera::WritePolicy::Locked, body);
}

template <typename Body>
void CameraDevice::PausedIf(bool locked, Body&& body) {
    // True only when the stream runs for the views alone on a camera open with control. While the
    // host acquires, nothing is paused: Admit or RequireStreamFree has refused the write of such a
    // feature before this point.
    const bool pause = locked && !m_hostAcquiring && !ReadOnly() && m_delivery.Running();
    if (!pause) {
        body();
        return;
    }
    StopStream(true);
    try {
        body();
    } catch (...) {
        // The stream is started again after a failed write too, or the views would stay without
        // frames because of a refused value. The body's exception then goes on to the caller.
        StartStream();
        throw;
    }
    // StartStream reads the payload size and pixel format anew, so the new stream fits what the
    // body has changed.
    StartStream();
}

// A number written with the table's policy, and the snapshot told what went to the device.
template <typename Value>
void CameraDevice::WriteNumber(Feature feature, Value value) {
    std::string name;
    std::string written;
    Locked(Row(feature).standard, [&] {
        // Cleared so that the text of an earlier write cannot be taken for this one. If it is
        // still empty afterwards, Remember reads the value back.
        m_written.clear();
        Paused(feature, [&] { WriteLocked(feature, value); });
        // Both are copied while the turn is held, since m_written is shared by all writers.
        // Remember runs after the turn is released, because it may read the device through methods
        // that take the turn.
        name = Written(feature);
        written = m_written;
    });
    Remember(name, written);
}

void CameraDevice::Write(Feature feature, std::int64_t value) { WriteNumber(feature, value); }

void CameraDevice::Write(Feature feature, double value) {
    // A NaN is refused here before the turn is taken or a stream paused. Features with limits are
    // left to WriteLocked, which reports NaN as out of range.
    if (!Row(feature).Limited()) {
        RequireNumber(value, Row(feature).standard);
    }
    WriteNumber(feature, value);
}

void CameraDevice::Write(Feature feature, std::string_view value, Caller caller) {
    const OrvixCamera::FeatureRow& row = Row(feature);
    switch (row.type) {
        case OrvixCamera::FeatureType::Command:
            Execute(feature, caller);
            return;
        case OrvixCamera::FeatureType::String:
        case OrvixCamera::FeatureType::Enumeration:
            // For text the table's upper limit is a length in bytes; a longer value is refused,
            // not cut.
            if (row.Limited() && value.size() > static_cast<std::size_t>(row.high)) {
                throw std::length_error(std::string(row.standard) + " is limited to " +
                                        std::to_string(static_cast<int>(row.high)) + " characters");
            }
            Locked(row.standard, [&] {
                // Text has no number to check, so 0 is passed: for a string Admit then applies
                // only the policy, access mode and acquisition rules.
                Admit(feature, 0);
                Paused(feature, [&] { m_backend->SetString(Name(feature), std::string(value)); });
            });
            Remember(Written(feature), std::string(value));
            return;
        case OrvixCamera::FeatureType::Boolean:
            // Only these exact spellings count: "True" or "yes" is refused.
            if (value == "true" || value == "1") {
                Write(feature, std::int64_t{1});
            } else if (value == "false" || value == "0") {
                Write(feature, std::int64_t{0});
            } else {
                throw std::invalid_argument(std::string(row.standard) +
                                            " takes true or false, not " + std::string(value));
            }
            return;
        case OrvixCamera::FeatureType::Integer:
        case OrvixCamera::FeatureType::Float:
            break;
    }
    double number = 0;
    // Integer features come through a double here as well, and WriteLocked then asks for a whole
    // number, so "12.5" is refused for them.
    if (!ReadNumber(value, number)) {
        throw std::invalid_argument(std::string(row.standard) + " takes a number, not \"" +
                                    std::string(value) + "\"");
    }
    Write(feature, number);
}

void CameraDevice::Execute(Feature feature, Caller caller) {
    // For the panel these two commands always end in an exception. The text depends on whether the
    // host acquires: then StreamLock gives the reason, otherwise the panel is pointed to the live
    // image's own Start and Stop.
    if (caller == Caller::Panel &&
        (feature == Feature::AcquisitionStart || feature == Feature::AcquisitionStop)) {
        const Lock turn(m_turn);
        const std::string why = StreamLock(Row(feature).standard, caller, false);
        if (why.empty()) {
            PanelViewOnly(Row(feature).standard);
        }
        throw std::logic_error(std::string(Row(feature).standard) + " cannot be run: " + why);
    }
    // These three have methods of their own because the core keeps state with them: who acquires,
    // and how many triggers were sent. Sending them straight to the backend would leave that state
    // wrong.
    switch (feature) {
        case Feature::AcquisitionStart:
            AcquisitionStart();
            return;
        case Feature::AcquisitionStop:
            AcquisitionStop();
            return;
        case Feature::TriggerSoftware:
            TriggerSoftware();
            return;
        default:
            break;
    }
    if (Row(feature).type != OrvixCamera::FeatureType::Command) {
        throw std::invalid_argument(std::string(Row(feature).standard) + " is not a command");
    }
    Locked(Row(feature).standard, [&] {
        if (ReadOnly()) {
            throw std::logic_error(std::string(Row(feature).standard) +
                                   ": the camera is open read-only");
        }
        m_backend->Execute(Name(feature));
    });
}

// Prefers the device's own answer and falls back to the description, so a closed camera can tell
// its serial number too. That is why it does not use Locked, which asks for a reachable device.
std::string CameraDevice::SerialNumber() const {
    const Lock turn(m_turn);
    RequireLive();
    const std::string& name = m_names[static_cast<std::size_t>(Feature::DeviceSerialNumber)];
    if (m_backend->Reachable() && !name.empty()) {
        return m_backend->GetString(name.c_str());
    }
    return m_description.info.serial;
}

// The transport knows the address it talks to even where the device has no feature for it.
std::uint32_t CameraDevice::IpAddress() const {
    const Lock turn(m_turn);
    RequireLive();
    const std::string& name = m_names[static_cast<std::size_t>(Feature::GevCurrentIPAddress)];
    if (m_backend->Reachable() && !name.empty()) {
        return static_cast<std::uint32_t>(m_backend->GetInteger(name.c_str()));
    }
    in_addr address{};
    // inet_pton returns 1 only for a well-formed address; an empty or odd text counts as a missing
    // feature. ntohl puts the first number of the address in the highest byte of the result.
    if (inet_pton(AF_INET, m_description.info.address.c_str(), &address) != 1) {
        throw FeatureMissing("GevCurrentIPAddress");
    }
    return ntohl(address.s_addr);
}

// Accepts the table's standard name or the device's own name, and returns kFeatureCount when
// neither matches. It may take the turn for the second search, so it must be called without it.
std::size_t CameraDevice::TableId(std::string_view name) const {
    const std::size_t id = OrvixCamera::FindFeature(name);
    if (id < OrvixCamera::kFeatureCount) {
        return id;
    }
    const Lock turn(m_turn);
    for (std::size_t i = 0; i < OrvixCamera::kFeatureCount; ++i) {
        if (!m_names[i].empty() && m_names[i] == name) {
            return i;
        }
    }
    return OrvixCamera::kFeatureCount;
}

namespace {

bool Writes(FeatureAccess access) {
    return access == FeatureAccess::Write || access == FeatureAccess::ReadWrite;
}

// What the core's own state takes from a feature's access.
FeatureAccess WithoutWrite(FeatureAccess access) {
    return access == FeatureAccess::ReadWrite ? FeatureAccess::Read
           : access == FeatureAccess::Write   ? FeatureAccess::None
                                              : access;
}

void RequireInRange(const FeatureInfo& info, double value) {
    // Both bounds belong to the range, and the negated form refuses NaN as well.
    if (!(value >= info.minimum && value <= info.maximum)) {
        throw std::out_of_range(info.name + " out of range: " + FloatText(value) + " is not in " +
                                FloatText(info.minimum) + ".." + FloatText(info.maximum));
    }
}

}  // namespace

// Lays the core's rules over what the backend says of a feature. With asDevice the result shows
// the device on its own: the host's acquisition and a read-only camera are left out, but the
// table's ReadOnly policy still counts. The caller holds the turn.
void CameraDevice::Adjust(FeatureInfo& info, bool asDevice, Caller caller) const {
    if (info.type == FeatureKind::Category) {
        return;
    }
    std::size_t id = OrvixCamera::kFeatureCount;
    for (std::size_t i = 0; i < OrvixCamera::kFeatureCount; ++i) {
        if (m_names[i] == info.name) {
            id = i;
            break;
        }
    }
    // The device's lock while it streams (TLParamsLocked, which the core sets) is no lock of
    // the device as such, nor of what the core pauses the views' stream for while the host does
    // not acquire.
    const bool streamLocked = info.locked && info.lockReason == "locked while acquiring";
    const bool paused = id < OrvixCamera::kFeatureCount && !m_hostAcquiring &&
                        OrvixCamera::kFeatures[id].policy == OrvixCamera::WritePolicy::Locked;
    // While only views stream, the device may report Width as locked and readable only, yet the
    // core would pause the stream and write it. So the lock is lifted and Read becomes ReadWrite.
    // This must come before the policy test below, which takes the write away again where the
    // table forbids it.
    if (streamLocked && (asDevice || paused)) {
        info.locked = false;
        info.lockReason.clear();
        if (info.access == FeatureAccess::Read) {
            info.access = FeatureAccess::ReadWrite;
        }
    }
    if (id < OrvixCamera::kFeatureCount) {
        const OrvixCamera::WritePolicy policy = OrvixCamera::kFeatures[id].policy;
        if (policy == OrvixCamera::WritePolicy::ReadOnly) {
            info.access = WithoutWrite(info.access);
        }
        if (policy == OrvixCamera::WritePolicy::Locked && m_hostAcquiring && !asDevice) {
            info.locked = true;
            info.lockReason = "locked while acquiring";
            info.access = WithoutWrite(info.access);
        }
    }
    if (!asDevice) {
        // The shallow form of the test, because Tree calls this for each node and the deep form
        // asks the device several questions. RequireStreamFree does the deep test when one feature
        // is about to be written.
        std::string why = StreamLock(info.name, caller, false);
        if (!why.empty()) {
            info.locked = true;
            info.lockReason = std::move(why);
            info.access = WithoutWrite(info.access);
        }
    }
    if (ReadOnly() && !asDevice) {
        info.access = WithoutWrite(info.access);
    }
}

// Tells why a feature may not be written while the host acquires; an empty string means that it
// may. `deep` also looks at what the write would change, which costs device calls.
std::string CameraDevice::StreamLock(const std::string& name, Caller caller, bool deep) const {
    if (!m_hostAcquiring) {
        return {};
    }
    // The host may start and stop its own acquisition, the panel may not.
    if (StartsOrStops(name)) {
        return caller == Caller::Panel ? "the host acquires: the panel neither starts nor stops it"
                                       : std::string();
    }
    if (HoldsTheStream(name)) {
        return kLockedWhileAcquiring;
    }
    if (!deep) {
        return {};
    }
    // A node under another (a register behind Width) locks as what it writes does.
    std::vector<std::string> changed;
    try {
        changed = m_backend->InvalidatedBy(name.c_str());
    } catch (const DeviceLost&) {
        throw;
    } catch (const std::exception&) {
        // If the backend cannot say what the write changes, nothing speaks against it here.
        return {};
    }
    for (const std::string& other : changed) {
        // Three tests, the cheap ones first: the name itself, then the table's Locked policy, and
        // only if neither decides, the backend's description of the feature. The first locked one
        // ends the search and is named in the reason.
        bool locked = HoldsTheStream(other) || StartsOrStops(other);
        for (std::size_t i = 0; !locked && i < OrvixCamera::kFeatureCount; ++i) {
            locked = m_names[i] == other &&
                     OrvixCamera::kFeatures[i].policy == OrvixCamera::WritePolicy::Locked;
        }
        if (!locked) {
            try {
                const FeatureInfo info = m_backend->Describe(other.c_str());
                locked = info.locked && info.lockReason == kLockedWhileAcquiring;
            } catch (const DeviceLost&) {
                // A loss goes on to Locked, which records it; swallowed here it would look like a
                // feature that locks nothing.
                throw;
            } catch (const std::exception&) {
                // A node the description names but cannot describe locks nothing.
            }
        }
        if (locked) {
            return std::string(kLockedWhileAcquiring) + ": it writes " + other;
        }
    }
    return {};
}

void CameraDevice::RequireStreamFree(const std::string& name, Caller caller) const {
    const std::string why = StreamLock(name, caller, true);
    if (!why.empty()) {
        throw std::logic_error(name + " cannot be written: " + why);
    }
}

std::vector<FeatureInfo> CameraDevice::Tree(bool asDevice, Caller caller) const {
    return Locked("ListFeatures", [&] {
        std::vector<FeatureInfo> tree = m_backend->Tree();
        for (FeatureInfo& info : tree) {
            Adjust(info, asDevice, caller);
        }
        return tree;
    });
}

std::vector<FeatureInfo> CameraDevice::TableFeatures(bool asDevice) const {
    return Locked("ListFeatures", [&] {
        std::vector<FeatureInfo> features;
        for (std::size_t i = 0; i < OrvixCamera::kFeatureCount; ++i) {
            const OrvixCamera::WritePolicy policy = OrvixCamera::kFeatures[i].policy;
            // Leaves what can be saved and written back: features the device lacks, read-only ones
            // and commands are passed over.
            if (m_names[i].empty() || policy == OrvixCamera::WritePolicy::ReadOnly ||
                policy == OrvixCamera::WritePolicy::Command) {
                continue;
            }
            try {
                FeatureInfo info = m_backend->Describe(m_names[i].c_str());
                Adjust(info, asDevice);
                features.push_back(std::move(info));
            } catch (const DeviceLost&) {
                throw;
            } catch (const std::exception&) {
                // A node the device names but cannot describe has nothing to save.
            }
        }
        return features;
    });
}

// The feature and what a write of it invalidates.
std::vector<std::string> CameraDevice::WithInvalidated(const std::string& name) const {
    std::vector<std::string> names{name};
    try {
        const std::vector<std::string> invalidated = InvalidatedBy(name);
        names.insert(names.end(), invalidated.begin(), invalidated.end());
    } catch (const std::exception&) {
        // The written feature's own line is read all the same.
    }
    return names;
}

std::vector<std::string> CameraDevice::InvalidatedBy(std::string_view name) const {
    // Looked up before Locked, because TableId may take the turn itself. A table feature is then
    // asked for by the device's name, another one by the name as given.
    const std::size_t id = TableId(name);
    return Locked(name, [&] {
        const std::string device =
            id < OrvixCamera::kFeatureCount ? Name(static_cast<Feature>(id)) : std::string(name);
        return m_backend->InvalidatedBy(device.c_str());
    });
}

std::string CameraDevice::DescriptionDocument() const {
    return Locked("GetDeviceDescription", [&] { return m_backend->DescriptionDocument(); });
}

FeatureInfo CameraDevice::DescribeFeature(std::string_view name) const {
    // A string_view need not end in a zero, and the backend takes a C string, so the name is
    // copied.
    const std::string feature(name);
    return Locked(name, [&] {
        FeatureInfo info = m_backend->Describe(feature.c_str());
        Adjust(info);
        return info;
    });
}

std::string CameraDevice::OtherText(std::string_view name) const {
    const std::string feature(name);
    return Locked(name, [&] {
        const FeatureInfo info = m_backend->Describe(feature.c_str());
        if (!info.available) {
            throw std::logic_error(feature + " is not available now");
        }
        return ValueText(feature, info.type);
    });
}

// For a caller that already knows the type: it asks only whether the feature is available, and not
// for the full description.
std::string CameraDevice::OtherText(const std::string& name, FeatureKind type) const {
    return Locked(name, [&] {
        if (!m_backend->Available(name.c_str())) {
            throw std::logic_error(name + " is not available now");
        }
        return ValueText(name, type);
    });
}

// The caller holds the turn.
std::string CameraDevice::ValueText(const std::string& feature, FeatureKind type) const {
    const char* device = feature.c_str();
    switch (type) {
        case FeatureKind::Integer:
            return std::to_string(m_backend->GetInteger(device));
        case FeatureKind::Float:
            return FloatText(m_backend->GetFloat(device));
        case FeatureKind::Boolean:
            return m_backend->GetBoolean(device) ? "true" : "false";
        case FeatureKind::Enumeration:
        case FeatureKind::String:
            return m_backend->GetString(device);
        case FeatureKind::Command:
            throw std::logic_error(feature + " is a command: it has no value");
        case FeatureKind::Register:
        case FeatureKind::Category:
            break;
    }
    throw std::invalid_argument(feature + " has no value as text");
}

double CameraDevice::OtherNumber(std::string_view name, Aspect aspect) const {
    const std::string feature(name);
    return Locked(name, [&] {
        const FeatureInfo info = m_backend->Describe(feature.c_str());
        const bool value = aspect == Aspect::Value;
        // Only the value needs the feature to be available; its bounds can be asked for at other
        // times too.
        if (value && !info.available) {
            throw std::logic_error(feature + " is not available now");
        }
        switch (info.type) {
            case FeatureKind::Integer:
                if (value) {
                    return static_cast<double>(m_backend->GetInteger(feature.c_str()));
                }
                return aspect == Aspect::Minimum ? info.minimum : info.maximum;
            case FeatureKind::Float:
                if (value) {
                    return m_backend->GetFloat(feature.c_str());
                }
                return aspect == Aspect::Minimum ? info.minimum : info.maximum;
            case FeatureKind::Boolean:
                if (value) {
                    return m_backend->GetBoolean(feature.c_str()) ? 1.0 : 0.0;
                }
                return aspect == Aspect::Minimum ? 0.0 : 1.0;
            default:
                throw std::invalid_argument(feature + " is not a number");
        }
    });
}

// The caller holds the turn.
FeatureInfo CameraDevice::Writable(const std::string& name, Caller caller) const {
    // The order matters: Adjust adds the core's locks to the description, RequireWritable judges
    // the result, and the deep stream test comes last because it may ask the device more. The
    // description is returned so that the caller can check range, step and entries without a
    // second read.
    FeatureInfo info = m_backend->Describe(name.c_str());
    Adjust(info, false, caller);
    RequireWritable(info);
    RequireStreamFree(name, caller);
    return info;
}

void CameraDevice::RequireWritable(const FeatureInfo& info) const {
    const std::string& name = info.name;
    if (ReadOnly()) {
        throw std::logic_error(name + ": the camera is open read-only");
    }
    if (!info.available) {
        throw std::logic_error(name + " is not available now");
    }
    // Comes before the test of access, because Adjust takes write access from features it locks.
    // The other way round, the caller would get a bare refusal without the reason.
    if (info.locked) {
        throw std::logic_error(
            name + " cannot be written: " + (info.lockReason.empty() ? "locked" : info.lockReason));
    }
    if (!Writes(info.access)) {
        throw std::logic_error(name + " cannot be written");
    }
}

void CameraDevice::OtherWrite(std::string_view name, std::string_view value, Caller caller) {
    const std::string feature(name);
    const std::string text(value);
    if (StartsOrStops(feature)) {
        // The device's own abort would end the stream under the core: for the host it is the
        // host's stop.
        if (caller == Caller::Host && feature == "AcquisitionAbort") {
            AcquisitionStop();
            return;
        }
        // IsAcquiring takes the turn, so it is asked before Locked. If the host does acquire,
        // Writable refuses the command below with its own reason.
        if (caller == Caller::Panel && !IsAcquiring()) {
            PanelViewOnly(feature);
        }
    }
    // What holds the stream in place, written while only views stream, is written with the views'
    // stream paused: starting it again sets the stream's transport anew.
    Locked(name, [&] {
        const FeatureInfo info = Writable(feature, caller);
        PausedIf(HoldsTheStream(feature), [&] { WriteText(info, text); });
    });
    // Done after the turn is released, since the read takes it again. The value is read back from
    // the device, because this path does not keep what was written.
    Refresh(feature);
}

void CameraDevice::WriteByName(std::string_view name, std::string_view value, Caller caller) {
    // Features of the table go through their policies, all others through the checks on the
    // backend's description.
    const std::size_t id = TableId(name);
    if (id < OrvixCamera::kFeatureCount) {
        Write(static_cast<Feature>(id), value, caller);
    } else {
        OtherWrite(name, value, caller);
    }
}

void CameraDevice::WriteByName(std::string_view name, double value, Caller caller) {
    const std::size_t id = TableId(name);
    if (id < OrvixCamera::kFeatureCount) {
        // The numeric Write needs no caller: a command given a number is refused for host and
        // panel alike, so this path cannot start or stop the stream.
        Write(static_cast<Feature>(id), value);
    } else {
        OtherWrite(name, value, caller);
    }
}

// The caller holds the turn.
void CameraDevice::WriteText(const FeatureInfo& info, const std::string& text) {
    const std::string& feature = info.name;
    const char* device = feature.c_str();
    switch (info.type) {
        case FeatureKind::Command:
            m_backend->Execute(device);
            return;
        case FeatureKind::String:
            m_backend->SetString(device, text);
            return;
        case FeatureKind::Enumeration: {
            // The entry must be known and available now; the test uses the description the caller
            // has just read.
            const auto entry = std::find_if(info.entries.begin(), info.entries.end(),
                                            [&](const FeatureEntry& e) { return e.name == text; });
            if (entry == info.entries.end() || !entry->available) {
                throw std::invalid_argument(feature + " has no available entry \"" + text + "\"");
            }
            m_backend->SetString(device, text);
            return;
        }
        case FeatureKind::Boolean:
            if (text == "true" || text == "1") {
                m_backend->SetBoolean(device, true);
            } else if (text == "false" || text == "0") {
                m_backend->SetBoolean(device, false);
            } else {
                throw std::invalid_argument(feature + " takes true or false, not " + text);
            }
            return;
        case FeatureKind::Integer: {
            std::int64_t number = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, number);
            // All of the text must be used up: "12.5" and "12 " stop before the end and are
            // refused, as is a number too large for 64 bits, which sets the error.
            if (error != std::errc() || stop != end) {
                throw std::invalid_argument(feature + " takes a whole number, not \"" + text +
                                            "\"");
            }
            RequireInRange(info, static_cast<double>(number));
            const auto step = static_cast<std::int64_t>(info.increment);
            // Steps count from the minimum, not from zero: with a minimum of 16 and steps of 8, 24
            // passes and 20 does not. A step of 0 or 1 skips the test, which also keeps zero out
            // of the division.
            if (step > 1 && (number - static_cast<std::int64_t>(info.minimum)) % step != 0) {
                throw std::out_of_range(feature + " moves in steps of " + std::to_string(step));
            }
            m_backend->SetInteger(device, number);
            return;
        }
        case FeatureKind::Float: {
            double number = 0;
            if (!ReadNumber(text, number) || std::isnan(number)) {
                throw std::invalid_argument(feature + " takes a number, not \"" + text + "\"");
            }
            RequireInRange(info, number);
            m_backend->SetFloat(device, number);
            return;
        }
        case FeatureKind::Register:
        case FeatureKind::Category:
            break;
    }
    throw std::invalid_argument(feature + " cannot be written as text");
}

void CameraDevice::OtherWrite(std::string_view name, double value, Caller caller) {
    const std::string feature(name);
    Locked(name, [&] {
        const FeatureInfo info = Writable(feature, caller);
        if (std::isnan(value)) {
            throw std::invalid_argument(feature + " must be a number");
        }
        PausedIf(HoldsTheStream(feature), [&] {
            // The returns inside this switch leave only the inner lambda, so a paused stream is
            // started again and Refresh still runs.
            switch (info.type) {
                case FeatureKind::Float:
                    RequireInRange(info, value);
                    m_backend->SetFloat(feature.c_str(), value);
                    return;
                case FeatureKind::Boolean:
                    if (value != 0 && value != 1) {
                        throw std::invalid_argument(feature + " must be 0 or 1");
                    }
                    m_backend->SetBoolean(feature.c_str(), value != 0);
                    return;
                case FeatureKind::Integer: {
                    if (value != std::floor(value) || std::fabs(value) > 9.0e15) {
                        throw std::invalid_argument(feature + " must be a whole number");
                    }
                    RequireInRange(info, value);
                    const auto number = static_cast<std::int64_t>(value);
                    const auto step = static_cast<std::int64_t>(info.increment);
                    if (step > 1 &&
                        (number - static_cast<std::int64_t>(info.minimum)) % step != 0) {
                        throw std::out_of_range(feature + " moves in steps of " +
                                                std::to_string(step));
                    }
                    m_backend->SetInteger(feature.c_str(), number);
                    return;
                }
                // Commands, text, enumerations and registers end here, so a number can neither run
                // a command nor choose an entry.
                default:
                    throw std::invalid_argument(feature + " is not a number");
            }
        });
    });
    Refresh(feature);
}

namespace {

bool HasValue(FeatureKind type) {
    return type == FeatureKind::Integer || type == FeatureKind::Float ||
           type == FeatureKind::Boolean || type == FeatureKind::Enumeration ||
           type == FeatureKind::String;
}

}  // namespace

FeatureInfo CameraDevice::LoadOther(const std::string& name, const std::string& value) {
    return Locked(name, [&] {
        FeatureInfo info = m_backend->Describe(name.c_str());
        Adjust(info);
        // Commands, registers and categories are not written during a load; the returned
        // description tells the caller the type. The snapshot is not touched here: Loaded brings
        // it up to date afterwards.
        if (HasValue(info.type)) {
            RequireWritable(info);
            RequireStreamFree(name, Caller::Host);
            WriteText(info, value);
        }
        return info;
    });
}

// The same checks as CheckRegion's, against what the region is known to be: read once, then as
// written.
std::vector<std::exception_ptr> CameraDevice::LoadRegion(const std::vector<Setting>& lines) {
    struct Axis {
        Feature size, offset, max;
        // Indices into `lines`; none where the lines do not set it.
        std::size_t sizeLine, offsetLine;
        bool checked = false;
        std::int64_t room = 0, offsetNow = 0, sizeNow = 0;
        bool roomKnown = false, offsetKnown = false, sizeKnown = false;
    };
    constexpr auto kNone = static_cast<std::size_t>(-1);
    std::vector<std::exception_ptr> outcomes(lines.size());
    std::vector<std::int64_t> values(lines.size());
    Axis axes[] = {{Feature::Width, Feature::OffsetX, Feature::WidthMax, kNone, kNone},
                   {Feature::Height, Feature::OffsetY, Feature::HeightMax, kNone, kNone}};
    std::vector<std::pair<std::string, std::string>> remembered;
    Locked("the region", [&] {
        const auto outcome = [&](std::size_t i, auto&& body) {
            try {
                body();
            } catch (const DeviceLost&) {
                // A failed line is noted and the others go on, but a lost device ends the whole
                // load, as no further line could succeed.
                throw;
            } catch (const std::exception&) {
                outcomes[i] = std::current_exception();
            }
        };
        const auto read = [&](Feature feature) {
            return m_backend->GetInteger(m_names[static_cast<std::size_t>(feature)].c_str());
        };
        for (std::size_t i = 0; i < lines.size(); ++i) {
            outcome(i, [&] {
                std::size_t id = OrvixCamera::FindFeature(lines[i].name);
                // The search by device name is done in place, because the turn is already held
                // here and TableId would take it.
                for (std::size_t n = 0; id == OrvixCamera::kFeatureCount && n < m_names.size();
                     ++n) {
                    id = m_names[n] == lines[i].name ? n : id;
                }
                Axis* axis = nullptr;
                for (Axis& a : axes) {
                    if (id == static_cast<std::size_t>(a.size) ||
                        id == static_cast<std::size_t>(a.offset)) {
                        axis = &a;
                    }
                }
                if (axis == nullptr) {
                    throw std::invalid_argument(lines[i].name + " is not part of the region");
                }
                const auto feature = static_cast<Feature>(id);
                // Called for its exception alone: a line for a feature the device lacks fails
                // here.
                Name(feature);
                double number = 0;
                if (!ReadNumber(lines[i].value, number)) {
                    throw std::invalid_argument(std::string(Row(feature).standard) +
                                                " takes a number, not \"" + lines[i].value + "\"");
                }
                if (number != std::floor(number) || std::fabs(number) > 9.0e15) {
                    throw std::invalid_argument(std::string(Row(feature).standard) +
                                                " must be a whole number");
                }
                values[i] = static_cast<std::int64_t>(number);
                // The line's index is stored only after this check, so an axis does not count a
                // refused line as given when the offsets are planned below.
                Admit(feature, static_cast<double>(values[i]));
                (feature == axis->size ? axis->sizeLine : axis->offsetLine) = i;
            });
        }
        // The policy of Width stands for the whole region, so the stream stops once for all lines
        // and not once for each number.
        Paused(Feature::Width, [&] {
            // Each number is read at most once, and only where a check needs it: a size written
            // with its offset at 0 is the device's own check, as is an offset of 0.
            for (Axis& axis : axes) {
                axis.checked = !m_names[static_cast<std::size_t>(axis.max)].empty() &&
                               !m_names[static_cast<std::size_t>(axis.size)].empty() &&
                               !m_names[static_cast<std::size_t>(axis.offset)].empty();
            }
            const auto room = [&](Axis& axis) {
                // This is the axis maximum as read, with nothing taken off; each use below
                // subtracts the size or offset itself.
                if (!axis.roomKnown) {
                    axis.room = read(axis.max);
                    axis.roomKnown = true;
                }
                return axis.room;
            };
            const auto offsetNow = [&](Axis& axis) {
                if (!axis.offsetKnown) {
                    axis.offsetNow = read(axis.offset);
                    axis.offsetKnown = true;
                }
                return axis.offsetNow;
            };
            const auto sizeNow = [&](Axis& axis) {
                if (!axis.sizeKnown) {
                    axis.sizeNow = read(axis.size);
                    axis.sizeKnown = true;
                }
                return axis.sizeNow;
            };
            const auto write = [&](Axis& axis, bool size, std::int64_t value) {
                const Feature feature = size ? axis.size : axis.offset;
                // The known size or offset changes only after the device took the write. A refused
                // write therefore leaves the last good number for the checks that follow.
                m_backend->SetInteger(Name(feature), value);
                (size ? axis.sizeNow : axis.offsetNow) = value;
                (size ? axis.sizeKnown : axis.offsetKnown) = true;
            };
            std::vector<bool> done(lines.size(), false);
            // The offsets go first where the new size may not fit with the current ones: an
            // offset of 0 as the lines have it, any other put to 0 and written again below.
            for (Axis& axis : axes) {
                if (!axis.checked || axis.sizeLine == kNone || axis.offsetLine == kNone) {
                    continue;
                }
                const std::size_t line = axis.offsetLine;
                // Take a maximum of 1920 and a present offset of 800, with lines for size 1600 and
                // offset 200. Only 1120 is free, so size 1600 would be refused. The offset goes to
                // 0 first, then 1600 is written, and 200 fits in the 320 left. A line that asks
                // for offset 0 is simply written early and marked done.
                if (values[line] == 0) {
                    outcome(line, [&] {
                        write(axis, false, 0);
                        remembered.emplace_back(Written(axis.offset), "0");
                    });
                    done[line] = true;
                } else if (values[axis.sizeLine] > room(axis) - offsetNow(axis)) {
                    // Written as the lines have it below, and reported there.
                    outcome(line, [&] { write(axis, false, 0); });
                    // The move to 0 is only a step on the way, so its failure is not the line's
                    // result. Clearing it also keeps the loop below from skipping the line.
                    outcomes[line] = nullptr;
                }
            }
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (outcomes[i] != nullptr || done[i]) {
                    continue;
                }
                outcome(i, [&] {
                    Axis& axis =
                        i == axes[0].sizeLine || i == axes[0].offsetLine ? axes[0] : axes[1];
                    const bool size = i == axis.sizeLine;
                    const std::int64_t value = values[i];
                    if (axis.checked) {
                        const bool fits =
                            size
                                ? value >= 1 && (offsetNow(axis) == 0 ||
                                                 value <= room(axis) - offsetNow(axis))
                                : value >= 0 && (value == 0 || value <= room(axis) - sizeNow(axis));
                        if (!fits) {
                            throw std::out_of_range(
                                std::string(Row(size ? axis.size : axis.offset).standard) +
                                " out of range");
                        }
                    }
                    write(axis, size, value);
                    remembered.emplace_back(Written(size ? axis.size : axis.offset),
                                            std::to_string(value));
                });
            }
        });
    });
    // After the turn is released, because Remember may read the device. On the thread of a running
    // load it does nothing, and Loaded does the work instead.
    for (const auto& [name, written] : remembered) {
        Remember(name, written);
    }
    return outcomes;
}

// Marks this thread as the one loading settings for as long as the object lives. Remember and
// Refresh then do nothing on this thread, while writes from other threads still update the
// snapshot.
CameraDevice::Loading::Loading(CameraDevice& device) : m_device(device) {
    const std::lock_guard<std::mutex> settings(m_device.m_settingsMutex);
    m_device.m_loader = std::this_thread::get_id();
}

CameraDevice::Loading::~Loading() {
    const std::lock_guard<std::mutex> settings(m_device.m_settingsMutex);
    // An empty thread id matches no running thread, so afterwards LoadingHere is false everywhere.
    m_device.m_loader = {};
}

// Takes the settings mutex itself, so it must not be called with that mutex held: std::mutex
// cannot be locked twice by one thread.
bool CameraDevice::LoadingHere() const {
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    return m_loader == std::this_thread::get_id();
}

// Brings the snapshot up to date after a load. Values the load has read back are copied in; lines
// that its writes may have moved, but that were not read, are read from the device once each.
void CameraDevice::Loaded(const std::vector<Setting>& read, const std::vector<LoadWrite>& written) {
    const auto wasRead = [&](const std::string& feature) {
        return std::any_of(read.begin(), read.end(),
                           [&](const Setting& line) { return line.name == feature; });
    };
    std::vector<std::string> stale;
    {
        // The values read back and the lines left stale, under one hold of the snapshot.
        const std::lock_guard<std::mutex> settings(m_settingsMutex);
        // While a replay is due the snapshot must keep the settings from before the loss.
        if (m_replayPending) {
            return;
        }
        const auto kept = [&](const std::string& feature) {
            return std::any_of(m_snapshot.begin(), m_snapshot.end(),
                               [&](const Setting& line) { return line.name == feature; });
        };
        for (const Setting& line : read) {
            for (Setting& snapshot : m_snapshot) {
                if (snapshot.name == line.name) {
                    snapshot.value = line.value;
                }
            }
        }
        const auto consider = [&](const std::string& feature) {
            // Listed only if not read already, not listed yet, and part of the snapshot, so that
            // no device read is wasted or done twice.
            if (!wasRead(feature) &&
                std::find(stale.begin(), stale.end(), feature) == stale.end() && kept(feature)) {
                stale.push_back(feature);
            }
        };
        for (const LoadWrite& write : written) {
            consider(write.name);
            for (const std::string& feature : write.invalidated) {
                consider(feature);
            }
        }
    }
    const auto keep = [&](const std::string& feature, const std::string& value) {
        const std::lock_guard<std::mutex> settings(m_settingsMutex);
        // Asked again for each line, because the mutex was free during the read and a Close after
        // a loss may have come in between.
        if (m_replayPending) {
            return;
        }
        for (Setting& line : m_snapshot) {
            if (line.name == feature) {
                line.value = value;
            }
        }
    };
    for (const std::string& feature : stale) {
        try {
            const std::size_t id = TableId(feature);
            // The value is read before keep takes the settings mutex. Reading takes the turn, and
            // Close takes the mutex under the turn, so holding the mutex here could make the two
            // threads wait for each other.
            keep(feature, id < OrvixCamera::kFeatureCount ? Text(static_cast<Feature>(id))
                                                          : OtherText(feature));
        } catch (const std::exception&) {
            // A line that cannot be read keeps what it had; a loss is the host's next call's to
            // tell, the load's report is whole.
        }
    }
}

// True only if GainRaw is there and Gain is not. If both are missing it is false, and Gain is then
// reported missing under its own name.
bool CameraDevice::RawGain() const {
    return m_names[static_cast<std::size_t>(Feature::Gain)].empty() &&
           !m_names[static_cast<std::size_t>(Feature::GainRaw)].empty();
}

double CameraDevice::Gain() const {
    return Locked("Gain", [&] {
        if (RawGain()) {
            // Raw steps are returned as they are, with no conversion to decibels; GainBounds uses
            // the same unit, so value and bounds can be compared.
            return static_cast<double>(m_backend->GetInteger(Name(Feature::GainRaw)));
        }
        return m_backend->GetFloat(Name(Feature::Gain));
    });
}

std::pair<double, double> CameraDevice::GainBounds() const {
    return Locked("Gain", [&] {
        if (RawGain()) {
            const auto [low, high] = m_backend->IntegerBounds(Name(Feature::GainRaw));
            // The pair's type is written out because both returns of the lambda must have the same
            // type, and the bounds here are integers.
            return std::pair<double, double>{static_cast<double>(low), static_cast<double>(high)};
        }
        return m_backend->FloatBounds(Name(Feature::Gain));
    });
}

std::chrono::milliseconds CameraDevice::FrameTimeoutNow() const {
    const std::string& rate = m_names[static_cast<std::size_t>(Feature::AcquisitionFrameRate)];
    // Without a reachable device or a frame rate feature, a rate of 0 gives the plain one second.
    if (!m_backend->Reachable() || rate.empty()) {
        return FrameTimeoutAt(0);
    }
    return FrameTimeoutAt(m_backend->GetFloat(rate.c_str()));
}

// A camera that is not open yet has no frame rate to tell: a second then.
std::chrono::milliseconds CameraDevice::FrameTimeout() const {
    const Lock turn(m_turn);
    RequireLive();
    return FrameTimeoutNow();
}

// The caller holds the turn.
void CameraDevice::StartStream() {
    // One stream serves host and views, so a second start joins the one that runs.
    if (m_delivery.Running()) {
        return;
    }
    std::shared_ptr<OrvixCamera::Stream> stream;
    try {
        // The payload size, the mode and the format are read before the stream opens, since the
        // stream is opened for exactly these. It is open before AcquisitionStart runs, so the
        // first frame has somewhere to go.
        const auto payload =
            static_cast<std::size_t>(m_backend->GetInteger(Name(Feature::PayloadSize)));
        const std::string& mode = m_names[static_cast<std::size_t>(Feature::AcquisitionMode)];
        m_singleFrame = !mode.empty() && m_backend->GetString(mode.c_str()) == "SingleFrame";
        const std::string& format = m_names[static_cast<std::size_t>(Feature::PixelFormat)];
        const std::string pixelFormat = format.empty() ? "" : m_backend->GetString(format.c_str());
        m_frameTimeout = FrameTimeoutNow();
        stream = m_backend->OpenStream(payload, pixelFormat);
        LockTransportParams(true);
        m_backend->Execute(Name(Feature::AcquisitionStart));
    } catch (const DeviceLost&) {
        MarkLost();
        RequireLive();
        throw;
    }
    // The delivery gets the stream only after the device has accepted the start. If a step above
    // throws, Running stays false and the local pointer lets go of the stream.
    m_delivery.Start(std::move(stream), *m_backend, [this] { MarkLost(); });
}

// The caller holds the turn.
void CameraDevice::StopStream(bool stopDevice) {
    // The delivery stops before the device is told, so the host's side is released even if the
    // command below throws; Close and Retire count on this. If no stream ran, no command is sent.
    if (!m_delivery.Stop()) {
        return;
    }
    if (stopDevice) {
        m_backend->Execute(Name(Feature::AcquisitionStop));
        LockTransportParams(false);
    }
}

// GenICam's TLParamsLocked is the host's to set while the device streams: what the description
// locks with it (pIsLocked) then shows locked, and its writes are refused.
void CameraDevice::LockTransportParams(bool locked) {
    constexpr const char* kLock = "TLParamsLocked";
    // Read-only access cannot set the lock, and a device without this feature needs nothing done.
    if (ReadOnly() || !m_backend->Has(kLock)) {
        return;
    }
    try {
        m_backend->SetInteger(kLock, locked ? 1 : 0);
    } catch (const DeviceLost&) {
        throw;
    } catch (const std::exception&) {
        // A device that keeps it itself (read only, or a value of its own) is left alone.
    }
}

void CameraDevice::AcquisitionStart() {
    const Lock turn(m_turn);
    Require(Need::Control, "AcquisitionStart");
    if (m_hostAcquiring) {
        return;
    }
    // The host's side opens before the stream starts, so that the first frames are not missed, and
    // it closes again if the start fails.
    m_delivery.OpenHost();
    try {
        StartStream();
    } catch (...) {
        m_delivery.CloseHost();
        throw;
    }
    // Set last: it locks features against writes, and a failed start must not leave them locked.
    m_hostAcquiring = true;
}

// Ends the host's acquisition; the stream goes on while views need it.
void CameraDevice::AcquisitionStop() {
    const Lock turn(m_turn);
    if (!m_hostAcquiring) {
        return;
    }
    // Cleared before anything that can throw, so the features are free again even if the device
    // does not take the stop.
    m_hostAcquiring = false;
    m_delivery.CloseHost();
    if (m_views > 0) {
        return;
    }
    // A lost device has nothing left to stop: only the host's side of the stream is released.
    if (LostNow()) {
        MarkLost();
        StopStream(false);
        return;
    }
    try {
        StopStream(true);
    } catch (const DeviceLost&) {
        // Lost during the stop: the stream is released already, and the loss is told elsewhere.
        MarkLost();
    }
}

bool CameraDevice::IsAcquiring() const {
    const Lock turn(m_turn);
    return m_hostAcquiring;
}

void CameraDevice::TriggerSoftware() {
    const Lock turn(m_turn);
    Require(Need::Control, "TriggerSoftware");
    try {
        m_backend->Execute(Name(Feature::TriggerSoftware));
    } catch (const DeviceLost&) {
        MarkLost();
        RequireLive();
        throw;
    }
    // Counted only after the device has accepted the command.
    m_delivery.CountTrigger();
}

void CameraDevice::RequireHostAcquiring() const {
    const Lock turn(m_turn);
    Require(Need::Open, "Grab");
    if (!m_hostAcquiring) {
        throw std::logic_error("Grab: acquisition is not running");
    }
}

// Waits for the frame at the front of the host's queue and leaves it there; Took or Take removes
// it. `timeout` is how long to wait now, `reported` is the time the message names: they differ
// when Grab waits again with what is left.
std::shared_ptr<const FrameBuffer> CameraDevice::HostFrame(std::chrono::milliseconds timeout,
                                                           std::chrono::milliseconds reported) {
    RequireHostAcquiring();
    // The wait holds no turn: other calls on the camera go on meanwhile.
    bool stopped = false;
    std::shared_ptr<const FrameBuffer> frame = m_delivery.HostFrame(timeout, stopped);
    if (frame != nullptr) {
        return frame;
    }
    if (stopped) {
        // Comes first, so that a stream that ended with the device is told as a loss and not as a
        // stop.
        RequireLive();
        throw std::logic_error("Grab: acquisition stopped while waiting for a frame");
    }
    // A quiet stream is either a slow device or a lost one: one register read tells.
    Locked("Grab", [&] { return m_backend->GetInteger(Name(Feature::PayloadSize)); });
    // Reached only if the device has just answered the read above, so the camera is still there
    // and merely slow.
    throw GrabTimeout("Grab: no frame within " + std::to_string(reported.count()) + " ms");
}

// The host took the frame at the front of its queue.
void CameraDevice::Took(const std::shared_ptr<const FrameBuffer>& frame) {
    m_delivery.Take(frame, true);
    // AcquisitionStop takes the turn, so Took must be called without it.
    if (m_singleFrame) {
        // The one frame asked for has come.
        try {
            AcquisitionStop();
        } catch (const std::exception&) {
            // The device stops by itself after a single frame.
        }
    }
}

std::shared_ptr<const FrameBuffer> CameraDevice::GrabFrame(std::chrono::milliseconds timeout) {
    std::shared_ptr<const FrameBuffer> frame = HostFrame(timeout, timeout);
    Took(frame);
    return frame;
}

std::size_t CameraDevice::Grab(void* buffer, std::size_t size) {
    RequireHostAcquiring();
    const std::chrono::milliseconds timeout = [&] {
        // The timeout is set by StartStream under the turn, so it is read under the turn as well.
        const Lock turn(m_turn);
        return m_frameTimeout;
    }();
    if (size != 0 && buffer == nullptr) {
        throw std::invalid_argument("Grab: null buffer");
    }
    // One deadline covers all rounds of the loop. With 1200 ms and an incomplete frame after 900,
    // the next wait has 300 ms, so broken frames cannot stretch the call. The steady clock does
    // not jump when the system time is set.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Past the deadline the time left is negative and is raised to 0, which means no further
        // waiting.
        std::shared_ptr<const FrameBuffer> frame =
            HostFrame(std::max(left, std::chrono::milliseconds(0)), timeout);
        if (!frame->complete) {
            // Grab hands over whole frames only; GrabFrame shows the others too.
            m_delivery.Take(frame, false);
            continue;
        }
        // Tested before Took, so a buffer that is too small costs no frame: the caller can come
        // back with a larger one.
        if (size < frame->size) {
            throw std::length_error("Grab: the frame has " + std::to_string(frame->size) +
                                    " bytes, the buffer " + std::to_string(size) +
                                    "; the frame stays for the next Grab");
        }
        // std::memcpy must not be given a null pointer even for zero bytes, and a null buffer is
        // allowed when its size is 0.
        if (frame->size != 0) {
            std::memcpy(buffer, frame->data, frame->size);
        }
        Took(frame);
        return frame->size;
    }
}

std::uint64_t CameraDevice::DroppedFrameCount() const { return m_delivery.DroppedFrameCount(); }

void CameraDevice::AddView() {
    const Lock turn(m_turn);
    // Counted even if no stream can start now; Open starts one later for the views that wait.
    ++m_views;
    if (m_state == State::OpenControl && !m_delivery.Running()) {
        try {
            StartStream();
        } catch (const std::exception&) {
            // The view stays without frames; the host's calls say why.
        }
    }
}

void CameraDevice::RemoveView() {
    const Lock turn(m_turn);
    // A call too many is ignored, so the count cannot drop below zero.
    if (m_views == 0) {
        return;
    }
    // The stream ends only with the last view, and only if the host does not acquire; otherwise
    // AcquisitionStop ends it later.
    if (--m_views == 0 && !m_hostAcquiring && m_delivery.Running()) {
        try {
            StopStream(!LostNow());
        } catch (const std::exception&) {
            // A device that cannot be told to stop is released when it is closed.
        }
    }
}

std::shared_ptr<const FrameBuffer> CameraDevice::After(std::uint64_t sequence,
                                                       std::chrono::milliseconds timeout) const {
    bool lost = false;
    // Waits without the turn, so a view that waits for a frame does not hold up other calls.
    std::shared_ptr<const FrameBuffer> frame = m_delivery.After(sequence, timeout, lost);
    if (lost) {
        RequireLive();
    }
    return frame;
}

bool CameraDevice::Gone() const { return m_delivery.Gone(); }

std::uint64_t CameraDevice::FrameCount() const { return m_delivery.FrameCount(); }
std::uint64_t CameraDevice::IncompleteFrameCount() const {
    return m_delivery.IncompleteFrameCount();
}
StreamStatistics CameraDevice::Statistics() const { return m_delivery.Statistics(); }
std::uint64_t CameraDevice::SoftwareTriggerCount() const {
    return m_delivery.SoftwareTriggerCount();
}

void CameraDevice::SetReplay(bool replay) {
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    m_replay = replay;
}

bool CameraDevice::Replay() const {
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    return m_replay;
}

void CameraDevice::KeepSnapshot(std::vector<Setting> snapshot) {
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    m_snapshot = std::move(snapshot);
}

std::vector<CameraDevice::Setting> CameraDevice::TakeReplay() {
    {
        const Lock turn(m_turn);
        // Settings can only be written with control. After a read-only open the replay stays due
        // and is given out at a later open with control.
        if (m_state != State::OpenControl) {
            return {};
        }
    }
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    // The flag is cleared even if replay is switched off, so the snapshot follows writes again.
    // Because it is cleared here, a second call gets nothing.
    const bool pending = std::exchange(m_replayPending, false);
    if (!m_replay || !pending) {
        return {};
    }
    return m_snapshot;
}

void CameraDevice::KeepReplayReport(SettingsReport report) {
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    m_replayReport = std::move(report);
}

SettingsReport CameraDevice::ReplayReport() const {
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    return m_replayReport;
}

// The written feature's line takes what was written, without reading the device back, so that a
// write costs no more than the write; one the core did not see written is read back instead.
void CameraDevice::Remember(const std::string& name, const std::string& written) {
    if (LoadingHere()) {
        return;
    }
    if (written.empty()) {
        Refresh(name);
        return;
    }
    const std::lock_guard<std::mutex> settings(m_settingsMutex);
    // With no snapshot there is nothing to update, and while a replay is due the old settings must
    // stay. Below, only lines already in the snapshot change; none is added.
    if (m_snapshot.empty() || m_replayPending) {
        return;
    }
    for (Setting& line : m_snapshot) {
        if (line.name == name) {
            line.value = written;
        }
    }
}

// One read of each line the write may have moved: the snapshot stays current without reading the
// whole tree again. A read that fails keeps the line as it was.
void CameraDevice::Refresh(const std::string& name) {
    if (name.empty() || LoadingHere()) {
        return;
    }
    // The mutex is held for this look only and is free again before the device is read, since the
    // reads take the turn.
    const auto kept = [&](const std::string& feature) {
        const std::lock_guard<std::mutex> settings(m_settingsMutex);
        return std::any_of(m_snapshot.begin(), m_snapshot.end(),
                           [&](const Setting& line) { return line.name == feature; });
    };
    {
        const std::lock_guard<std::mutex> settings(m_settingsMutex);
        // Tested before WithInvalidated, so that a camera without a snapshot pays no device calls
        // after a write.
        if (m_snapshot.empty() || m_replayPending) {
            return;
        }
    }
    for (const std::string& feature : WithInvalidated(name)) {
        // Features that are not part of the snapshot are skipped without being read.
        if (!kept(feature)) {
            continue;
        }
        std::string value;
        try {
            const std::size_t id = TableId(feature);
            value = id < OrvixCamera::kFeatureCount ? Text(static_cast<Feature>(id))
                                                    : OtherText(feature);
        } catch (const std::exception&) {
            continue;
        }
        const std::lock_guard<std::mutex> settings(m_settingsMutex);
        for (Setting& line : m_snapshot) {
            if (line.name == feature) {
                line.value = value;
            }
        }
    }
}

}  // namespace Orvix::Detail
