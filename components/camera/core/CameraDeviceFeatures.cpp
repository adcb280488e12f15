// CameraDevice's feature tree and its features by the device's own names: their descriptions
// with the core's locks and access, the writes the description checks, and a settings load's
// writes of them and of the region.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/CameraDevice.h"
#include "core/CameraDevicePrivate.h"

namespace Orvix::Detail {

using namespace DeviceRules;

namespace {

bool Writes(FeatureAccess access) {
    return access == FeatureAccess::Write || access == FeatureAccess::ReadWrite;
}

// What the core's own state takes from a feature's access.
FeatureAccess WithoutWrite(FeatureAccess access) {
    // Locks, read-only table rows and a read-only camera all take write access through here, so
    // what could be read stays readable and a write-only feature ends with no access at all.
    return access == FeatureAccess::ReadWrite ? FeatureAccess::Read
           : access == FeatureAccess::Write   ? FeatureAccess::None
                                              : access;
}

void RequireInRange(const FeatureInfo& info, double value) {
    // Written as a negated "inside" test so that NaN is refused too: both comparisons are false
    // for NaN, while a test for below or above would let it through.
    if (!(value >= info.minimum && value <= info.maximum)) {
        throw std::out_of_range(info.name + " out of range: " + FloatText(value) + " is not in " +
                                FloatText(info.minimum) + ".." + FloatText(info.maximum));
    }
}

}  // namespace

// Turns the backend's description into what this caller may do, in place. The steps build on each
// other: first the device's own stream lock is lifted where it does not count, then the table's
// policy, the host's stream and a read-only camera take write access away again. With asDevice
// set, the host's acquisition and the read-only opening are left out, so the result describes the
// device itself. The shown callers hold the turn, which keeps m_hostAcquiring steady meanwhile.
void CameraDevice::Adjust(FeatureInfo& info, bool asDevice, Caller caller) const {
    if (info.type == FeatureKind::Category) {
        return;
    }
    // kFeatureCount stands for "not in the table". Such a feature skips the policy steps below but
    // still gets the stream lock and the read-only step.
    std::size_t id = Orvix::Detail::kFeatureCount;
    for (std::size_t i = 0; i < Orvix::Detail::kFeatureCount; ++i) {
        if (m_names[i] == info.name) {
            id = i;
            break;
        }
    }
    // The device's lock while it streams (TLParamsLocked, which the core sets) is no lock of
    // the device as such, nor of what the core pauses the views' stream for while the host does
    // not acquire.
    const bool streamLocked = info.locked && info.lockReason == "locked while acquiring";
    // A table feature with the Locked policy is written through Paused, which stops the views'
    // stream first. While the host does not acquire, the device's lock is therefore no obstacle
    // and should not be shown as one.
    const bool paused = id < Orvix::Detail::kFeatureCount && !m_hostAcquiring &&
                        Orvix::Detail::kFeatures[id].policy == Orvix::Detail::WritePolicy::Locked;
    if (streamLocked && (asDevice || paused)) {
        info.locked = false;
        info.lockReason.clear();
        // The lock had left the feature at Read, so lifting it gives write access back. This has
        // to come before the policy step, which takes write access away again from a ReadOnly row.
        if (info.access == FeatureAccess::Read) {
            info.access = FeatureAccess::ReadWrite;
        }
    }
    if (id < Orvix::Detail::kFeatureCount) {
        const Orvix::Detail::WritePolicy policy = Orvix::Detail::kFeatures[id].policy;
        // Applies with asDevice set as well: a ReadOnly row is not offered for writing in either
        // view.
        if (policy == Orvix::Detail::WritePolicy::ReadOnly) {
            info.access = WithoutWrite(info.access);
        }
        // The table's own lock does not depend on the device reporting one: a Locked row closes as
        // soon as the host acquires.
        if (policy == Orvix::Detail::WritePolicy::Locked && m_hostAcquiring && !asDevice) {
            info.locked = true;
            info.lockReason = "locked while acquiring";
            info.access = WithoutWrite(info.access);
        }
    }
    if (!asDevice) {
        // The shallow check, so that listing a whole tree does not ask the backend what each node
        // writes. A node locked merely through another one is found later, by RequireStreamFree at
        // the write.
        std::string why = StreamLock(info.name, caller, false);
        if (!why.empty()) {
            info.locked = true;
            info.lockReason = std::move(why);
            info.access = WithoutWrite(info.access);
        }
    }
    // Comes last so that no earlier step can hand write access back. The locked flag stays as it
    // is, since RequireWritable reports a read-only camera by its own message.
    if (ReadOnly() && !asDevice) {
        info.access = WithoutWrite(info.access);
    }
}

// Gives the reason why the host's stream forbids a write, or an empty string where it does not.
// The name alone settles the first cases; with deep set, the backend is also asked what the write
// changes, and one changed feature that is locked is enough to refuse it.
std::string CameraDevice::StreamLock(const std::string& name, Caller caller, bool deep) const {
    if (!m_hostAcquiring) {
        return {};
    }
    // Decided before the deep check, so the host's own start or stop is not refused over the
    // stream features that the command may change.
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
        // Goes on to Locked, which marks the camera lost on this type. The handler below would
        // answer "no lock" instead.
        throw;
    } catch (const std::exception&) {
        return {};
    }
    for (const std::string& other : changed) {
        // The tests run from cheap to costly: fixed names, then the table's policy, and the
        // backend's description just for what is still undecided.
        bool locked = HoldsTheStream(other) || StartsOrStops(other);
        for (std::size_t i = 0; !locked && i < Orvix::Detail::kFeatureCount; ++i) {
            locked = m_names[i] == other &&
                     Orvix::Detail::kFeatures[i].policy == Orvix::Detail::WritePolicy::Locked;
        }
        if (!locked) {
            try {
                const FeatureInfo info = m_backend->Describe(other.c_str());
                // This description has not been through Adjust, so it is the device's own lock
                // that counts here. A lock for another reason does not make the written node
                // stream-locked.
                locked = info.locked && info.lockReason == kLockedWhileAcquiring;
            } catch (const DeviceLost&) {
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
    // The deep check asks the backend, so it is made for an actual write. It catches a node that
    // looks free by its own name but changes a locked one.
    const std::string why = StreamLock(name, caller, true);
    if (!why.empty()) {
        throw std::logic_error(name + " cannot be written: " + why);
    }
}

std::vector<FeatureInfo> CameraDevice::Tree(bool asDevice, Caller caller) const {
    // The whole tree is read and adjusted in one turn, so all nodes are judged against the same
    // acquisition state.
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
        for (std::size_t i = 0; i < Orvix::Detail::kFeatureCount; ++i) {
            const Orvix::Detail::WritePolicy policy = Orvix::Detail::kFeatures[i].policy;
            // An empty name means the device lacks the row, so there is nothing to describe.
            // ReadOnly rows and commands have no value that could be written back.
            if (m_names[i].empty() || policy == Orvix::Detail::WritePolicy::ReadOnly ||
                policy == Orvix::Detail::WritePolicy::Command) {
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
    // The written feature comes first and stays in the list even when the backend cannot say what
    // else changes.
    std::vector<std::string> names{name};
    try {
        const std::vector<std::string> invalidated = InvalidatedBy(name);
        names.insert(names.end(), invalidated.begin(), invalidated.end());
    } catch (const std::exception&) {
        // The written feature's own line is read all the same.
    }
    return names;
}

// What a write invalidates follows from the description, which stays as it is while the
// connection lasts: each answer is kept by the name asked, and given again while the device still
// has the feature; asked anew where it has not, so that the backend's own error is thrown.
std::vector<std::string> CameraDevice::InvalidatedBy(std::string_view name) const {
    std::vector<std::string> kept;
    const bool known = Locked(name, [&] {
        const auto found = m_invalidated.find(name);
        // A kept answer counts only while the backend still has the device's name stored with it.
        // Otherwise this reports a miss and the lookup below runs again.
        if (found == m_invalidated.end() || !m_backend->Has(found->second.device.c_str())) {
            return false;
        }
        kept = found->second.invalidated;
        return true;
    });
    if (known) {
        return kept;
    }
    // The table lookup and the backend call come after the first turn has ended. Another thread
    // may store the same answer in between, in which case insert_or_assign simply replaces it.
    const std::size_t id = TableId(name);
    return Locked(name, [&] {
        // A table feature is asked for by the device's name for it, any other by the name given.
        // The entry is filed under the name asked, so two names for one feature have an entry
        // each.
        std::string device =
            id < Orvix::Detail::kFeatureCount ? Name(static_cast<Feature>(id)) : std::string(name);
        // If this throws, nothing is stored, and the next call asks the backend again.
        std::vector<std::string> invalidated = m_backend->InvalidatedBy(device.c_str());
        m_invalidated.insert_or_assign(std::string(name),
                                       Invalidated{std::move(device), invalidated});
        return invalidated;
    });
}

std::vector<std::optional<std::vector<std::string>>> CameraDevice::KnownInvalidatedBy(
    const std::vector<std::string_view>& names) const {
    // Looks in the kept answers alone and does not ask the backend for missing ones. The result
    // has one slot per name, in order: an empty optional means not asked yet, an empty list means
    // the write is known to change nothing else.
    return Locked("what a write invalidates", [&] {
        std::vector<std::optional<std::vector<std::string>>> known(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto found = m_invalidated.find(names[i]);
            if (found != m_invalidated.end()) {
                known[i] = found->second.invalidated;
            }
        }
        return known;
    });
}

std::string CameraDevice::DescriptionDocument() const {
    return Locked("GetDeviceDescription", [&] { return m_backend->DescriptionDocument(); });
}

FeatureInfo CameraDevice::DescribeFeature(std::string_view name) const {
    // A string_view need not end in a null character, and the backend takes a C string, hence the
    // copy.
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
        // Checked before the read so that the caller gets this reason rather than whatever the
        // backend makes of reading an unavailable node.
        if (!info.available) {
            throw std::logic_error(feature + " is not available now");
        }
        return ValueText(feature, info.type);
    });
}

std::string CameraDevice::OtherText(const std::string& name, FeatureKind type) const {
    return Locked(name, [&] {
        // For a caller that knows the type already: asking for availability replaces the full
        // description. The type must be the feature's own, since it picks the getter that
        // ValueText calls.
        if (!m_backend->Available(name.c_str())) {
            throw std::logic_error(name + " is not available now");
        }
        return ValueText(name, type);
    });
}

// The caller holds the turn.
std::string CameraDevice::ValueText(const std::string& feature, FeatureKind type) const {
    const char* device = feature.c_str();
    // The text forms match what WriteText takes: "true" and "false" for a Boolean and the entry's
    // name for an enumeration, so a value read here can be written back. Registers and categories
    // leave the switch for the throw below.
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
        // Only the value needs the feature to be available. Its limits come from the description
        // and are given even when it is not.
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
                // A Boolean has no limits in its description, so it counts as a number from 0 to
                // 1, in line with the numeric OtherWrite.
                return aspect == Aspect::Minimum ? 0.0 : 1.0;
            default:
                throw std::invalid_argument(feature + " is not a number");
        }
    });
}

// The caller holds the turn.
FeatureInfo CameraDevice::Writable(const std::string& name, Caller caller) const {
    // The gate for both OtherWrite overloads. The cheap checks on the description come before the
    // deep one, which asks the backend again. The description returned carries the limits, step
    // and entries that the value is then checked against.
    FeatureInfo info = m_backend->Describe(name.c_str());
    Adjust(info, false, caller);
    RequireWritable(info);
    RequireStreamFree(name, caller);
    return info;
}

void CameraDevice::RequireWritable(const FeatureInfo& info) const {
    const std::string& name = info.name;
    // The order of these checks decides which reason the caller reads. Adjust has already taken
    // write access away for a read-only camera or a lock, so testing the access first would hide
    // both behind the bare last message.
    if (ReadOnly()) {
        throw std::logic_error(name + ": the camera is open read-only");
    }
    if (!info.available) {
        throw std::logic_error(name + " is not available now");
    }
    if (info.locked) {
        throw std::logic_error(
            name + " cannot be written: " + (info.lockReason.empty() ? "locked" : info.lockReason));
    }
    if (!Writes(info.access)) {
        throw std::logic_error(name + " cannot be written");
    }
}

// Start and stop commands are sorted out before the turn is taken. Anything else is checked and
// written in one turn, so the host cannot begin acquiring between the check and the write.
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
        // While the host does acquire, the panel's command is refused too, but by StreamLock
        // through Writable and with a different reason.
        if (caller == Caller::Panel && !IsAcquiring()) {
            PanelViewOnly(feature);
        }
    }
    // What holds the stream in place, written while only views stream, is written with the views'
    // stream paused: starting it again sets the stream's transport anew.
    Locked(name, [&] {
        // Checked before the pause, so a write refused for access or a lock does not interrupt the
        // views.
        const FeatureInfo info = Writable(feature, caller);
        PausedIf(HoldsTheStream(feature), [&] { WriteText(info, text); });
    });
    // Reached only after a write that went through, and outside the turn taken above.
    Refresh(feature);
}

void CameraDevice::WriteByName(std::string_view name, std::string_view value, Caller caller) {
    // TableId decides the route: a table feature goes through Write and its typed row, any other
    // through the checks on the device's description. The numeric overload splits the same way.
    const std::size_t id = TableId(name);
    if (id < Orvix::Detail::kFeatureCount) {
        Write(static_cast<Feature>(id), value, caller);
    } else {
        OtherWrite(name, value, caller);
    }
}

void CameraDevice::WriteByName(std::string_view name, double value, Caller caller) {
    const std::size_t id = TableId(name);
    if (id < Orvix::Detail::kFeatureCount) {
        Write(static_cast<Feature>(id), value);
    } else {
        OtherWrite(name, value, caller);
    }
}

// The caller holds the turn.
void CameraDevice::WriteText(const FeatureInfo& info, const std::string& text) {
    // Checks the text against the description it is given, then calls the setter for that type.
    // The description must be fresh and already found writable, because access is not checked
    // again here. A command ignores the text.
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
            // The match is exact, including case. An entry that exists but is unavailable at the
            // moment is refused like an unknown one.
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
            // The whole text must be one decimal integer. "12 " and "1.5" stop before the end, an
            // empty text or a leading plus sign is an error, and so is a number too large for 64
            // bits.
            const auto [stop, error] = std::from_chars(text.data(), end, number);
            if (error != std::errc() || stop != end) {
                throw std::invalid_argument(feature + " takes a whole number, not \"" + text +
                                            "\"");
            }
            RequireInRange(info, static_cast<double>(number));
            const auto step = static_cast<std::int64_t>(info.increment);
            // Steps count from the minimum, not from zero. With minimum 16 and step 8, 100 is
            // refused because 84 % 8 is 4, while 104 passes because 88 % 8 is 0. An increment
            // below 1 becomes step 0 and skips the test, which also avoids a division by zero.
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
        // The returns below leave just this body, so a paused stream is started again after them.
        // PausedIf also restarts it when a check throws.
        PausedIf(HoldsTheStream(feature), [&] {
            switch (info.type) {
                case FeatureKind::Float:
                    RequireInRange(info, value);
                    m_backend->SetFloat(feature.c_str(), value);
                    return;
                case FeatureKind::Boolean:
                    // Stricter than a cast to bool, which would take 0.5 or -3 for true.
                    if (value != 0 && value != 1) {
                        throw std::invalid_argument(feature + " must be 0 or 1");
                    }
                    m_backend->SetBoolean(feature.c_str(), value != 0);
                    return;
                case FeatureKind::Integer: {
                    // Infinity equals its own floor, so the size limit is what stops it. The limit
                    // also lies below 2^53, so the cast further down is exact and cannot overflow.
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
                // Commands, strings, enumerations, registers and categories end here, so a number
                // cannot run a command.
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
        // A line that names a command, register or category is passed over without an error, so
        // loading settings does not execute anything. The caller can tell from the type in the
        // returned description, which was read before the write.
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
    // One direction of the region. The three numbers are what the load believes the camera holds,
    // valid once their Known flag is set; they are read through the small functions below, not
    // directly.
    struct Axis {
        Feature size, offset, max;
        // Indices into `lines`; none where the lines do not set it.
        std::size_t sizeLine, offsetLine;
        bool checked = false;
        std::int64_t room = 0, offsetNow = 0, sizeNow = 0;
        bool roomKnown = false, offsetKnown = false, sizeKnown = false;
    };
    // The largest index value, which no line can have, so comparing a line's index with it is
    // false.
    constexpr auto kNone = static_cast<std::size_t>(-1);
    // One slot per line, in the same order. A null slot means the line was written; otherwise it
    // holds that line's error.
    std::vector<std::exception_ptr> outcomes(lines.size());
    std::vector<std::int64_t> values(lines.size());
    Axis axes[] = {{Feature::Width, Feature::OffsetX, Feature::WidthMax, kNone, kNone},
                   {Feature::Height, Feature::OffsetY, Feature::HeightMax, kNone, kNone}};
    std::vector<std::pair<std::string, std::string>> remembered;
    Locked("the region", [&] {
        // Keeps a line's failure in its own slot so that the other lines go on. A lost device ends
        // the whole load instead, and nothing is remembered then.
        const auto outcome = [&](std::size_t i, auto&& body) {
            try {
                body();
            } catch (const DeviceLost&) {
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
                std::size_t id = Orvix::Detail::FindFeature(lines[i].name);
                // The standard name wins. The device's own names are searched only where it gave
                // no match, and the loop ends at the first hit.
                for (std::size_t n = 0; id == Orvix::Detail::kFeatureCount && n < m_names.size();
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
                // A name that matched nothing ends up here as well, since kFeatureCount equals
                // none of the four features.
                if (axis == nullptr) {
                    throw std::invalid_argument(lines[i].name + " is not part of the region");
                }
                const auto feature = static_cast<Feature>(id);
                Name(feature);
                double number = 0;
                if (!ReadNumber(lines[i].value, number)) {
                    throw std::invalid_argument(std::string(Row(feature).standard) +
                                                " takes a number, not \"" + lines[i].value + "\"");
                }
                // NaN is caught by the first test, as it differs from itself, and infinity by the
                // second. What remains converts to a 64-bit integer exactly.
                if (number != std::floor(number) || std::fabs(number) > 9.0e15) {
                    throw std::invalid_argument(std::string(Row(feature).standard) +
                                                " must be a whole number");
                }
                values[i] = static_cast<std::int64_t>(number);
                // A line is entered in its axis only after passing all checks so far. A malformed
                // offset therefore counts as not given, and the size is checked against the offset
                // the camera has now.
                Admit(feature, static_cast<double>(values[i]));
                (feature == axis->size ? axis->sizeLine : axis->offsetLine) = i;
            });
        }
        // One pause spans all writes, so a views' stream is stopped and started once for the load
        // and not once per line.
        Paused(Feature::Width, [&] {
            // Each number is read at most once, and only where a check needs it: a size written
            // with its offset at 0 is the device's own check, as is an offset of 0.
            for (Axis& axis : axes) {
                // Without all three names the sums below cannot be made. Such an axis is written
                // unchecked here and left to the device's own limits.
                axis.checked = !m_names[static_cast<std::size_t>(axis.max)].empty() &&
                               !m_names[static_cast<std::size_t>(axis.size)].empty() &&
                               !m_names[static_cast<std::size_t>(axis.offset)].empty();
            }
            const auto room = [&](Axis& axis) {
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
                // The believed value changes only after the device took the write. If this throws,
                // the later checks still use the previous one.
                m_backend->SetInteger(Name(feature), value);
                (size ? axis.sizeNow : axis.offsetNow) = value;
                (size ? axis.sizeKnown : axis.offsetKnown) = true;
            };
            std::vector<bool> done(lines.size(), false);
            // The offsets go first where the new size may not fit with the current ones: an
            // offset of 0 as the lines have it, any other put to 0 and written again below.
            for (Axis& axis : axes) {
                // With just one of the two lines there is no new offset to make way for the size,
                // so the camera's current value stays and the line is checked against it.
                if (!axis.checked || axis.sizeLine == kNone || axis.offsetLine == kNone) {
                    continue;
                }
                const std::size_t line = axis.offsetLine;
                // With room for 1000, offset 400 and width 600 now, the lines width 800 and offset
                // 100 would fail at once, as 800 is more than 1000 - 400. Putting the offset to 0
                // lets the width in, and then 100 fits within 1000 - 800.
                if (values[line] == 0) {
                    outcome(line, [&] {
                        write(axis, false, 0);
                        remembered.emplace_back(Written(axis.offset), "0");
                    });
                    done[line] = true;
                } else if (values[axis.sizeLine] > room(axis) - offsetNow(axis)) {
                    // Written as the lines have it below, and reported there.
                    outcome(line, [&] { write(axis, false, 0); });
                    // The loop below skips lines that have an error, so a failure of this interim
                    // write is cleared to let the line's real value be tried.
                    outcomes[line] = nullptr;
                }
            }
            // The lines go out in their given order, and each check sees what the earlier ones
            // wrote.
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
                        // A size has to fit beside the current offset and an offset beside the
                        // current size: with room for 1000 and offset 100, width 900 passes and
                        // 901 does not. The tests for 0 come first so that nothing is read from
                        // the device when the sum is not needed.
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
                    // Noted only after the write succeeded, and as the number parsed rather than
                    // the line's own text. The interim 0 above is not noted.
                    remembered.emplace_back(Written(size ? axis.size : axis.offset),
                                            std::to_string(value));
                });
            }
        });
    });
    // Done after the turn has ended, in the order of the writes, so a feature written later is
    // also remembered later.
    for (const auto& [name, written] : remembered) {
        Remember(name, written);
    }
    return outcomes;
}

}  // namespace Orvix::Detail
