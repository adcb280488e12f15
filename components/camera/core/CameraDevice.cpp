/*
 * Stands between the host's calls and a Backend that merely reads and writes features under the
 * device's own names. Opening connects the backend and resolves which of those names serves each
 * feature of the table; later calls look the name up there and run under checks of the camera's
 * state. A write passes the table's policy, may be clamped or refused, and notes in m_written what
 * went to the device, which is then passed to the settings snapshot. Closing and retiring stop the
 * stream before they disconnect. Once the device is lost, calls that go through Require throw
 * DeviceLost until the camera is closed.
 */
#include "core/CameraDevice.h"
#include "core/CameraDevicePrivate.h"

#include <arpa/inet.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "files/SettingsText.h"

namespace Orvix::Detail {

using namespace DeviceRules;

namespace {

// The table's standard names with their lengths, measured once rather than at each look-up.
constexpr auto kStandardNames = [] {
    std::array<std::string_view, Orvix::Detail::kFeatureCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = Orvix::Detail::kFeatures[i].standard;
    }
    return names;
}();

// The length is compared first: for a shorter name the subtraction would wrap around and substr
// would throw.
bool EndsWithSelector(std::string_view name) {
    constexpr std::string_view kSelector = "Selector";
    return name.size() >= kSelector.size() &&
           name.substr(name.size() - kSelector.size()) == kSelector;
}

// An entry the device refused, with the entries it offers now, so that the host need not ask.
[[noreturn]] void RefuseEntry(Orvix::Detail::Backend& backend, const char* device,
                              const char* standard, std::string_view value) {
    // The list of entries is a courtesy, so a failure to read it is swallowed and the refusal goes
    // out without it. A lost device is the exception: DeviceLost is caught ahead of the general
    // handler and passed on, because it matters more to the host than a wrong entry.
    std::string offered;
    try {
        for (const FeatureEntry& entry : backend.Describe(device).entries) {
            if (entry.available) {
                offered += (offered.empty() ? "" : ", ") + entry.name;
            }
        }
    } catch (const DeviceLost&) {
        throw;
    } catch (const std::exception&) {
        // The refusal stands without the list.
    }
    throw std::invalid_argument(std::string(standard) + " has no entry \"" + std::string(value) +
                                "\"" + (offered.empty() ? "" : "; the device offers " + offered));
}

}  // namespace

// A device in memory is reachable at once and can tell its names here; a real one has them
// resolved in Open, after it is connected.
CameraDevice::CameraDevice(Description description, std::unique_ptr<Orvix::Detail::Backend> backend)
    : m_description(std::move(description)), m_backend(std::move(backend)) {
    if (m_backend->Reachable()) {
        ResolveNames();
    }
}

CameraDevice::~CameraDevice() { Retire(); }

// Callers are served in the order they took their tickets, which a plain std::mutex does not
// promise. A caller that draws ticket 5 waits until m_serving reaches 5, that is, until the
// holders of the earlier tickets have unlocked. A thread that already holds the lock must not lock
// it again: it would wait for its own unlock.
void FairMutex::lock() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::uint64_t ticket = m_next++;
    m_turn.wait(lock, [&] { return m_serving == ticket; });
}

void FairMutex::unlock() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_serving;
    }
    // Each waiter waits for its own number, so they are all woken. Waking a single one could pick
    // the wrong ticket, which would go back to sleep while the right one was not told.
    m_turn.notify_all();
}

// Ends the camera for good. Unlike Close it also drops the views, so nothing is left that would
// want a stream again. An exception while the stream stops does not keep the backend from being
// disconnected.
void CameraDevice::Retire() {
    const Lock turn(m_turn);
    if (!m_delivery.Retire()) {
        return;
    }
    m_hostAcquiring = false;
    m_views = 0;
    try {
        StopStream(!LostNow());
    } catch (const std::exception&) {
        // The stream is released either way.
    }
    m_backend->Disconnect();
    m_state = State::Retired;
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
        case State::Retired:
            break;
    }
    return "destroyed";
}

// Moves just the two open states to Lost; a closed or retired camera keeps its state. The
// compare-and-exchange keeps this from overwriting a state that another thread sets at the same
// moment.
void CameraDevice::MarkLost() const {
    State open = State::OpenControl;
    if (!m_state.compare_exchange_strong(open, State::Lost)) {
        // The failed exchange has put the actual state into this variable, so the expected value
        // must be set again before the second try.
        open = State::OpenReadOnly;
        m_state.compare_exchange_strong(open, State::Lost);
    }
    m_delivery.TellLost();
}

void CameraDevice::Require(Need need, std::string_view what) const {
    // Loss is tested before the need, so that even Need::Live throws DeviceLost. The backend is
    // asked too, since it may know of the loss before m_state shows it.
    if (m_state == State::Lost || m_backend->Lost()) {
        MarkLost();
        throw DeviceLost("the camera " + m_description.info.model + " (" +
                         m_description.info.serial + ") was lost: it no longer answers");
    }
    const State state = m_state;
    const bool open = state == State::OpenReadOnly || state == State::OpenControl;
    switch (need) {
        // Any state but a lost one will do, a closed camera included.
        case Need::Live:
            return;
        case Need::Reachable:
            // Asks the backend rather than the state, which lets a device in memory answer while
            // it is still closed.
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
            // An open camera without control gets a message of its own; the general one below
            // would tell the host to open a camera that is open already.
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

void CameraDevice::ResolveNames() {
    // A new connection may bring another description.
    m_invalidated.clear();
    // The standard name is tried first, then the two fallbacks in the table's order, and the first
    // one the device has is kept. An entry left empty means that the device lacks the feature;
    // Has, Name and RawGain rely on that, so old names must be cleared even where nothing replaces
    // them.
    for (std::size_t i = 0; i < Orvix::Detail::kFeatureCount; ++i) {
        const Orvix::Detail::FeatureRow& row = Orvix::Detail::kFeatures[i];
        m_names[i].clear();
        for (const char* candidate : {row.standard, row.fallbacks[0], row.fallbacks[1]}) {
            if (*candidate != '\0' && m_backend->Has(candidate)) {
                m_names[i] = candidate;
                break;
            }
        }
    }
}

// The name a write of the feature really goes to, which for Gain on a device with raw steps is
// GainRaw's. It is empty for a missing feature, where Name would throw.
std::string CameraDevice::Written(Feature feature) const {
    if (feature == Feature::Gain && RawGain()) {
        return m_names[static_cast<std::size_t>(Feature::GainRaw)];
    }
    return m_names[static_cast<std::size_t>(feature)];
}

// The pointer leads into m_names and holds until names are resolved again, so it should be used
// under the same turn and not stored.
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
    // A camera that is not closed is left as it is, whatever mode is asked for; changing the mode
    // takes a Close first.
    if (m_state != State::Closed) {
        return false;
    }
    m_backend->Connect(mode);
    // A real device tells its names once it is connected.
    ResolveNames();
    m_mode = mode;
    // The state changes after Connect and ResolveNames have come through, so an exception from
    // either leaves the camera closed and Open can be tried again.
    m_state = mode == AccessMode::ReadOnly ? State::OpenReadOnly : State::OpenControl;
    // Views may have been waiting since before the camera was opened, or since the last Close,
    // which leaves their count alone. A read-only camera starts no stream for them. A failure to
    // start does not undo the opening.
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
    // Must be asked before Disconnect, after which the backend no longer reports the loss. The
    // answer is needed twice: for how the stream is stopped, and to tell the snapshot at the end
    // that the camera closed because its device was lost.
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
        m_snapshot.DeviceLost();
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

bool CameraDevice::LostNow() const { return m_state == State::Lost || m_backend->Lost(); }

bool CameraDevice::Has(Feature feature) const {
    return Locked(Row(feature).standard,
                  [&] { return !m_names[static_cast<std::size_t>(feature)].empty(); });
}

bool CameraDevice::HasStandard(std::string_view standard) const {
    const std::size_t id = Orvix::Detail::FindFeature(standard);
    // FindFeature gives a number of kFeatureCount or above for a name the table does not know, so
    // the bound is checked before the number is used as an index.
    return Locked(standard,
                  [&] { return id < Orvix::Detail::kFeatureCount && !m_names[id].empty(); });
}

std::vector<std::string> CameraDevice::Features() const {
    return Locked("features", [&] {
        std::vector<std::string> features;
        for (std::size_t i = 0; i < Orvix::Detail::kFeatureCount; ++i) {
            if (!m_names[i].empty()) {
                features.emplace_back(Orvix::Detail::kFeatures[i].standard);
            }
        }
        return features;
    });
}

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

// Reads a value or one end of its range as a double for any numeric feature. Gain takes its own
// path because it may exist as raw steps, and the IP address because the transport may know it
// where the device has no such feature. A Boolean counts as 0 or 1 with the range 0 to 1.
double CameraDevice::Number(Feature feature, Aspect aspect) const {
    const Orvix::Detail::FeatureRow& row = Row(feature);
    const bool value = aspect == Aspect::Value;
    switch (row.type) {
        case Orvix::Detail::FeatureType::Float:
        case Orvix::Detail::FeatureType::Integer: {
            if (feature == Feature::Gain) {
                // The bounds are left unread when just the value is wanted, which saves asking the
                // device for them.
                const auto [low, high] = value ? std::pair<double, double>{} : GainBounds();
                return value ? Gain() : aspect == Aspect::Minimum ? low : high;
            }
            if (feature == Feature::GevCurrentIPAddress && value) {
                return IpAddress();
            }
            if (row.type == Orvix::Detail::FeatureType::Float) {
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
        case Orvix::Detail::FeatureType::Boolean:
            if (value) {
                return Boolean(feature) ? 1 : 0;
            }
            return aspect == Aspect::Minimum ? 0 : 1;
        default:
            throw std::invalid_argument(std::string(row.standard) + " is not a number");
    }
}

std::string CameraDevice::Text(Feature feature) const {
    // These two are answered before the type is looked at, because the camera's description can
    // supply them even where the device offers no such feature.
    switch (feature) {
        case Feature::DeviceModelName:
            return m_description.info.model;
        case Feature::DeviceSerialNumber:
            return SerialNumber();
        default:
            break;
    }
    switch (Row(feature).type) {
        case Orvix::Detail::FeatureType::String:
        case Orvix::Detail::FeatureType::Enumeration:
            return String(feature);
        case Orvix::Detail::FeatureType::Boolean:
            return Boolean(feature) ? "true" : "false";
        case Orvix::Detail::FeatureType::Integer:
            // Goes through Number rather than Integer, so that GevCurrentIPAddress keeps its
            // fallback to the address in the description.
            return std::to_string(static_cast<std::int64_t>(Number(feature)));
        case Orvix::Detail::FeatureType::Float:
            return FloatText(Number(feature));
        case Orvix::Detail::FeatureType::Command:
            break;
    }
    throw std::logic_error(std::string(Row(feature).standard) + " is a command: it has no value");
}

// Checks what needs no question to the device: the policy, the access mode, the acquisition lock
// and the table's own limits. Clamping comes later, so a value outside the table's limits is
// refused even for a feature whose policy is Clamped.
void CameraDevice::Admit(Feature feature, double value) const {
    const Orvix::Detail::FeatureRow& row = Row(feature);
    if (row.policy == Orvix::Detail::WritePolicy::ReadOnly ||
        row.policy == Orvix::Detail::WritePolicy::Command) {
        throw std::logic_error(std::string(row.standard) + " cannot be written");
    }
    if (ReadOnly()) {
        throw std::logic_error(std::string(row.standard) + ": the camera is open read-only");
    }
    // Only the host's own acquisition locks: a stream that only views need pauses for the change.
    if (row.policy == Orvix::Detail::WritePolicy::Locked && m_hostAcquiring) {
        throw std::logic_error(std::string(row.standard) + " cannot change during acquisition");
    }
    // Written as a negated "within" so that NaN, which fails both comparisons, is refused too. A
    // String row is left out because its limit is a length, which Write checks.
    if (row.Limited() && row.type != Orvix::Detail::FeatureType::String &&
        !(value >= row.low && value <= row.high)) {
        if (feature == Feature::GevCurrentIPAddress) {
            throw std::invalid_argument("GevCurrentIPAddress must be a unicast address");
        }
        throw std::out_of_range(std::string(row.standard) + " out of range");
    }
}

void CameraDevice::WriteLocked(Feature feature, std::int64_t value) {
    Admit(feature, static_cast<double>(value));
    const Orvix::Detail::FeatureRow& row = Row(feature);
    // The floating-point overload takes over, as it knows the raw steps of Gain and how to clamp a
    // float.
    if (row.type == Orvix::Detail::FeatureType::Float) {
        WriteLocked(feature, static_cast<double>(value));
        return;
    }
    if (row.type == Orvix::Detail::FeatureType::Boolean) {
        if (value != 0 && value != 1) {
            throw std::invalid_argument(std::string(row.standard) + " must be 0 or 1");
        }
        m_backend->SetBoolean(Name(feature), value != 0);
        m_written = value != 0 ? "true" : "false";
        return;
    }
    if (row.type != Orvix::Detail::FeatureType::Integer) {
        throw std::invalid_argument(std::string(row.standard) + " is not a number");
    }
    const char* name = Name(feature);
    // The device's bounds are read at each write, since they can change with other settings. What
    // reaches m_written is the value after clamping.
    if (row.policy == Orvix::Detail::WritePolicy::Clamped) {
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
        if (feature != axis.size && feature != axis.offset) {
            continue;
        }
        // The limit for one number depends on its partner's present value. With WidthMax 1920 and
        // OffsetX 320, Width may be 1 to 1600; with Width 1600, OffsetX may be 0 to 320. To widen
        // to the full 1920 the host therefore has to lower the offset first.
        const Feature other = feature == axis.size ? axis.offset : axis.size;
        const std::string& max = m_names[static_cast<std::size_t>(axis.max)];
        const std::string& partner = m_names[static_cast<std::size_t>(other)];
        // Without the maximum or the partner there is nothing to compare with, and the device's
        // own check decides.
        if (max.empty() || partner.empty()) {
            return;
        }
        const std::int64_t room =
            m_backend->GetInteger(max.c_str()) - m_backend->GetInteger(partner.c_str());
        if (value < (feature == axis.size ? 1 : 0) || value > room) {
            throw std::out_of_range(std::string(Row(feature).standard) + " out of range");
        }
    }
}

// The device's range check decides first, so that a value within bounds costs one write.
void CameraDevice::WriteLocked(Feature feature, double value) {
    const Orvix::Detail::FeatureRow& row = Row(feature);
    // A feature with limits of its own refuses NaN as out of them.
    if (row.Limited()) {
        Admit(feature, value);
    }
    RequireNumber(value, row.standard);
    if (feature == Feature::Gain && RawGain()) {
        // Raw steps have no conversion from decibels: whole steps, clamped to their range.
        Admit(feature, value);
        const char* name = Name(Feature::GainRaw);
        const auto [low, high] = m_backend->IntegerBounds(name);
        // The inner clamp keeps the value within what llround can convert, as the result for a
        // number too large is unspecified. The outer one applies the device's range: 12.6 is
        // rounded to 13 and, with steps from 0 to 10, written as 10.
        const std::int64_t steps = std::clamp(
            static_cast<std::int64_t>(std::llround(std::clamp(value, -9e15, 9e15))), low, high);
        m_backend->SetInteger(name, steps);
        m_written = std::to_string(steps);
        return;
    }
    if (row.type != Orvix::Detail::FeatureType::Float) {
        // Up to 9.0e15, just below 2 to the power 53, a double holds whole numbers exactly, so the
        // cast beneath changes nothing. Infinity equals its own floor and is caught by the
        // magnitude.
        if (value != std::floor(value) || std::fabs(value) > 9.0e15) {
            throw std::invalid_argument(std::string(row.standard) + " must be a whole number");
        }
        WriteLocked(feature, static_cast<std::int64_t>(value));
        return;
    }
    Admit(feature, value);
    const char* name = Name(feature);
    if (row.policy != Orvix::Detail::WritePolicy::Clamped) {
        m_backend->SetFloat(name, value);
        m_written = FloatText(value);
        return;
    }
    try {
        m_backend->SetFloat(name, value);
        m_written = FloatText(value);
    } catch (const std::out_of_range&) {
        // Reached when the device refuses the value, and just then are the bounds read. A value of
        // 120 against bounds of 1 to 100 is written again as 100, and 100 is what the snapshot is
        // told.
        const auto [low, high] = m_backend->FloatBounds(name);
        m_backend->SetFloat(name, std::clamp(value, low, high));
        m_written = FloatText(std::clamp(value, low, high));
    }
}

// A number written with the table's policy, and the snapshot told what went to the device.
template <typename Value>
void CameraDevice::WriteNumber(Feature feature, Value value) {
    // Both strings are copied out while the lock is held, because m_written belongs to the camera
    // and another thread's write may replace it as soon as the lock is released. The snapshot is
    // told afterwards, as a read-back through ReadForSnapshot takes the turn itself.
    std::string name;
    std::string written;
    Locked(Row(feature).standard, [&] {
        // Cleared so that text from an earlier write cannot pass for this one; if it stays empty,
        // Remember reads the feature back.
        m_written.clear();
        Paused(feature, [&] { WriteLocked(feature, value); });
        name = Written(feature);
        written = m_written;
    });
    Remember(name, written);
}

void CameraDevice::Write(Feature feature, std::int64_t value) { WriteNumber(feature, value); }

void CameraDevice::Write(Feature feature, double value) {
    // Refuses a value that is no number before the lock is taken. Rows with limits are left to
    // Admit, which reports it as out of range.
    if (!Row(feature).Limited()) {
        RequireNumber(value, Row(feature).standard);
    }
    WriteNumber(feature, value);
}

void CameraDevice::Write(Feature feature, std::string_view value, Caller caller) {
    const Orvix::Detail::FeatureRow& row = Row(feature);
    switch (row.type) {
        case Orvix::Detail::FeatureType::Command:
            Execute(feature, caller);
            return;
        case Orvix::Detail::FeatureType::String:
        case Orvix::Detail::FeatureType::Enumeration:
            // The table's upper limit counts bytes of the text here, and the device is not asked
            // before a text that is too long is refused.
            if (row.Limited() && value.size() > static_cast<std::size_t>(row.high)) {
                throw std::length_error(std::string(row.standard) + " is limited to " +
                                        std::to_string(static_cast<int>(row.high)) + " characters");
            }
            Locked(row.standard, [&] {
                // The 0 is a filler: a String row skips the comparison with the limits, and the
                // policy, access and acquisition checks do not look at the value.
                Admit(feature, 0);
                Paused(feature, [&] {
                    try {
                        m_backend->SetString(Name(feature), std::string(value));
                    } catch (const std::invalid_argument&) {
                        // An invalid argument means an unknown entry for an enumeration alone; for
                        // a plain string the backend's own message goes on to the host.
                        if (row.type != Orvix::Detail::FeatureType::Enumeration) {
                            throw;
                        }
                        RefuseEntry(*m_backend, Name(feature), row.standard, value);
                    }
                });
            });
            // A selector's write moves what it selects: their lines are read again.
            if (EndsWithSelector(row.standard)) {
                Refresh(Written(feature));
            } else {
                Remember(Written(feature), std::string(value));
            }
            return;
        case Orvix::Detail::FeatureType::Boolean:
            // Just these four spellings are taken, in lower case; "True" is refused. They go on as
            // 1 or 0 to the integer overload.
            if (value == "true" || value == "1") {
                Write(feature, std::int64_t{1});
            } else if (value == "false" || value == "0") {
                Write(feature, std::int64_t{0});
            } else {
                throw std::invalid_argument(std::string(row.standard) +
                                            " takes true or false, not " + std::string(value));
            }
            return;
        case Orvix::Detail::FeatureType::Integer:
        case Orvix::Detail::FeatureType::Float:
            break;
    }
    double number = 0;
    if (!ReadNumber(value, number)) {
        throw std::invalid_argument(std::string(row.standard) + " takes a number, not \"" +
                                    std::string(value) + "\"");
    }
    // Integer features come this way too, so their text is read as a double and must come out
    // whole: 12.5 is refused, not rounded.
    Write(feature, number);
}

void CameraDevice::Execute(Feature feature, Caller caller) {
    // This branch ends in an exception on every path: the panel does not start or stop the
    // acquisition here. StreamLock is asked first, so that a reason it knows is the one the
    // message gives.
    if (caller == Caller::Panel &&
        (feature == Feature::AcquisitionStart || feature == Feature::AcquisitionStop)) {
        const Lock turn(m_turn);
        const std::string why = StreamLock(Row(feature).standard, caller, false);
        if (why.empty()) {
            PanelViewOnly(Row(feature).standard);
        }
        throw std::logic_error(std::string(Row(feature).standard) + " cannot be run: " + why);
    }
    // These three have methods of their own that do more than run a command, so they must not
    // reach the plain Execute at the end.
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
    if (Row(feature).type != Orvix::Detail::FeatureType::Command) {
        throw std::invalid_argument(std::string(Row(feature).standard) + " is not a command");
    }
    Locked(Row(feature).standard, [&] {
        // Commands do not pass through Admit, which would refuse them as not writable, so the
        // read-only check is repeated here.
        if (ReadOnly()) {
            throw std::logic_error(std::string(Row(feature).standard) +
                                   ": the camera is open read-only");
        }
        m_backend->Execute(Name(feature));
    });
}

std::string CameraDevice::SerialNumber() const {
    const Lock turn(m_turn);
    RequireLive();
    const std::string& name = m_names[static_cast<std::size_t>(Feature::DeviceSerialNumber)];
    // A device that cannot be reached yet, or has no such feature, is answered for by the serial
    // in the camera's description, so the number can be read before Open.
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
    if (inet_pton(AF_INET, m_description.info.address.c_str(), &address) != 1) {
        throw FeatureMissing("GevCurrentIPAddress");
    }
    return ntohl(address.s_addr);
}

std::size_t CameraDevice::TableId(std::string_view name) const {
    // As FindFeature finds a standard name.
    for (std::size_t i = 0; i < kStandardNames.size(); ++i) {
        if (kStandardNames[i] == name) {
            return i;
        }
    }
    // The standard names above are constant and need no lock; m_names changes when the camera is
    // opened, so the turn is taken for it. A standard name wins over a device's own name spelled
    // alike, and kFeatureCount stands for no match.
    const Lock turn(m_turn);
    for (std::size_t i = 0; i < Orvix::Detail::kFeatureCount; ++i) {
        if (!m_names[i].empty() && m_names[i] == name) {
            return i;
        }
    }
    return Orvix::Detail::kFeatureCount;
}

// Marks a load of settings for as long as the object lives. The destructor ends it, so an
// exception in the middle does not leave the snapshot in loading.
CameraDevice::Loading::Loading(CameraDevice& device) : m_device(device) {
    m_device.m_snapshot.BeginLoad();
}

CameraDevice::Loading::~Loading() { m_device.m_snapshot.EndLoad(); }

// A feature that cannot be read gives nullopt instead of an exception, so that one failure does
// not end the snapshot's pass over the others. Names outside the table are read through OtherText.
std::optional<std::string> CameraDevice::ReadForSnapshot(const std::string& feature) const {
    try {
        const std::size_t id = TableId(feature);
        return id < Orvix::Detail::kFeatureCount ? Text(static_cast<Feature>(id))
                                                 : OtherText(feature);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Gathers the features written and those their writes may have changed, so that the snapshot knows
// which values the load may have moved. The strings are moved out of the caller's list, which was
// taken by value for that.
void CameraDevice::Loaded(const std::vector<Setting>& read, std::vector<LoadWrite> written) {
    std::vector<std::string> touched;
    for (LoadWrite& write : written) {
        touched.push_back(std::move(write.name));
        touched.insert(touched.end(), std::make_move_iterator(write.invalidated.begin()),
                       std::make_move_iterator(write.invalidated.end()));
    }
    m_snapshot.Loaded(read, touched, [this](const std::string& f) { return ReadForSnapshot(f); });
}

// True when the device has no Gain but does have GainRaw. Gain, GainBounds, Written and
// WriteLocked all ask this, so reading, range and writing agree on the unit.
bool CameraDevice::RawGain() const {
    return m_names[static_cast<std::size_t>(Feature::Gain)].empty() &&
           !m_names[static_cast<std::size_t>(Feature::GainRaw)].empty();
}

double CameraDevice::Gain() const {
    return Locked("Gain", [&] {
        if (RawGain()) {
            // In this case the number is in the device's raw steps, not in decibels.
            return static_cast<double>(m_backend->GetInteger(Name(Feature::GainRaw)));
        }
        return m_backend->GetFloat(Name(Feature::Gain));
    });
}

std::pair<double, double> CameraDevice::GainBounds() const {
    return Locked("Gain", [&] {
        if (RawGain()) {
            const auto [low, high] = m_backend->IntegerBounds(Name(Feature::GainRaw));
            // The pair's type is spelled out because both returns of the lambda must have the type
            // that FloatBounds gives.
            return std::pair<double, double>{static_cast<double>(low), static_cast<double>(high)};
        }
        return m_backend->FloatBounds(Name(Feature::Gain));
    });
}

std::chrono::milliseconds CameraDevice::FrameTimeoutNow() const {
    const std::string& rate = m_names[static_cast<std::size_t>(Feature::AcquisitionFrameRate)];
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

void CameraDevice::SetReplay(bool replay) { m_snapshot.SetReplay(replay); }
bool CameraDevice::Replay() const { return m_snapshot.Replay(); }
void CameraDevice::KeepSnapshot(std::vector<Setting> snapshot) {
    m_snapshot.Keep(std::move(snapshot));
}

std::vector<CameraDevice::Setting> CameraDevice::TakeReplay() {
    {
        // The turn is held for the look at the state and released before the snapshot is asked.
        // Without control the settings could not be written back, so the list comes back empty and
        // the snapshot is not asked to give it up.
        const Lock turn(m_turn);
        if (m_state != State::OpenControl) {
            return {};
        }
    }
    return m_snapshot.TakeReplay();
}

void CameraDevice::KeepReplayReport(SettingsReport report) {
    m_snapshot.KeepReplayReport(std::move(report));
}
SettingsReport CameraDevice::ReplayReport() const { return m_snapshot.ReplayReport(); }

// A feature the core did not see written is read back instead.
void CameraDevice::Remember(const std::string& name, const std::string& written) {
    if (written.empty()) {
        Refresh(name);
        return;
    }
    m_snapshot.Remember(name, written);
}

void CameraDevice::Refresh(const std::string& name) {
    // Nothing is read from the device while the snapshot is not following, so writes then cost no
    // extra traffic.
    if (name.empty() || !m_snapshot.Following()) {
        return;
    }
    // Reads the feature again together with those its write may have changed, as their remembered
    // values may be out of date.
    m_snapshot.Refresh(WithInvalidated(name),
                       [this](const std::string& f) { return ReadForSnapshot(f); });
}

}  // namespace Orvix::Detail
