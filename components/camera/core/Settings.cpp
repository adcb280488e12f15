// Camera::SaveSettings and LoadSettings: a camera's writable features in a text file, one
// "Name = value" a line (the format is described in OrvixCamera.h).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvixCamera.h"
#include "backends/aravis/Transport.h"
#include "core/CameraDevice.h"
#include "core/FeatureTable.h"
#include "files/SafeFiles.h"
#include "files/SettingsText.h"

#ifndef ORVIX_CAMERA_VERSION
#define ORVIX_CAMERA_VERSION "0"
#endif

namespace Orvix {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Transport addresses and the device's own locks belong to the one device, not to its settings:
// a file loaded into another camera must not take over its address.
bool Kept(std::string_view name) {
    // Each prefix starts with one of these: most names are told by their first letter.
    if (name.empty() || (name.front() != 'A' && name.front() != 'G' && name.front() != 'T')) {
        return true;
    }
    constexpr std::string_view kSkipped[] = {"Arv",          "GevCurrentIP",  "GevPersistent",
                                             "GevHeartbeat", "GevSCDA",       "GevSCPHostPort",
                                             "GevSCSP",      "TLParamsLocked"};
    return std::none_of(std::begin(kSkipped), std::end(kSkipped),
                        [&](std::string_view prefix) { return StartsWith(name, prefix); });
}

bool HasValue(FeatureKind type) {
    return type == FeatureKind::Integer || type == FeatureKind::Float ||
           type == FeatureKind::Boolean || type == FeatureKind::Enumeration ||
           type == FeatureKind::String;
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c == '\n' ? ' ' : c;
    }
    return out + '"';
}

using Line = Detail::CameraDevice::Setting;

// The order a device's dependencies allow: selectors before what they select, modes (which
// decide whether a value may be written at all) before values, the format before the region, the
// region's size before its offsets. An automatic control that is on holds the value it controls:
// it goes last, after that value, and one that is off goes with the modes, before it.
int Rank(std::string_view name, std::string_view value) {
    if (EndsWith(name, "Selector")) {
        return 0;
    }
    if (EndsWith(name, "Auto") && value != "Off") {
        return 6;
    }
    if (EndsWith(name, "Mode") || EndsWith(name, "Auto")) {
        return 1;
    }
    if (name == "PixelFormat" || StartsWith(name, "Binning") || StartsWith(name, "Decimation")) {
        return 2;
    }
    if (name == "Width" || name == "Height") {
        return 3;
    }
    if (name == "OffsetX" || name == "OffsetY") {
        return 4;
    }
    return 5;
}

bool Number(const std::string& text, double& value) {
    if (text == "true" || text == "false") {
        value = text == "true" ? 1 : 0;
        return true;
    }
    return Detail::ReadNumber(text, value);
}

// Whether the camera reads back what the file asked for: the same text, or the same number
// within what a float's text may lose.
bool Same(const std::string& asked, const std::string& read) {
    if (asked == read) {
        return true;
    }
    double a = 0;
    double b = 0;
    if (!Number(asked, a) || !Number(read, b)) {
        return false;
    }
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

constexpr const char* kTransport =
    "belongs to the device's own transport, which a settings file does not set";

// The transport feature a line would write, directly or through the node it names; empty for
// none. `invalidated` gets what a write of the line invalidates, kept for the snapshot's update
// (empty where the description cannot tell); `known` is the connection's earlier answer.
std::string TransportWritten(const Detail::CameraDevice& device, const std::string& name,
                             std::optional<std::vector<std::string>> known,
                             std::vector<std::string>& invalidated) {
    if (!Kept(name)) {
        return name;
    }
    try {
        // An answer the connection gave before stands where it names no transport feature: were
        // the device to have lost the feature since, the write says so all the same.
        if (known && std::all_of(known->begin(), known->end(), Kept)) {
            invalidated = std::move(*known);
            return {};
        }
        invalidated = device.InvalidatedBy(name);
        for (const std::string& changed : invalidated) {
            if (!Kept(changed)) {
                return changed;
            }
        }
    } catch (const DeviceLost&) {
        throw;
    } catch (const std::exception&) {
        // The write itself says what is wrong with the name.
    }
    return {};
}

}  // namespace

std::vector<Detail::CameraDevice::Setting> Detail::SavedSettings(const Camera& camera,
                                                                 const CameraDevice& device,
                                                                 SettingsReport& report) {
    std::vector<Line> lines;
    std::vector<FeatureInfo> features = device.Tree(true);
    // What the typed members reach outside the description's categories, after those inside.
    for (FeatureInfo& info : device.TableFeatures(true)) {
        if (std::none_of(features.begin(), features.end(),
                         [&](const FeatureInfo& listed) { return listed.name == info.name; })) {
            features.push_back(std::move(info));
        }
    }
    for (const FeatureInfo& info : features) {
        if (!HasValue(info.type) || info.access != FeatureAccess::ReadWrite || !info.available ||
            !Kept(info.name)) {
            continue;
        }
        try {
            lines.push_back(
                {info.name, camera.GetFeatureText(info.name), info.type == FeatureKind::String});
            report.written.push_back(info.name);
        } catch (const DeviceLost&) {
            throw;
        } catch (const std::exception& e) {
            report.refused.push_back({info.name, e.what()});
        }
    }
    return lines;
}

SettingsReport Detail::LoadedSettings(Camera& /*camera*/, CameraDevice& device,
                                      std::vector<CameraDevice::Setting> lines,
                                      SettingsReport report) {
    // GLib's message handler is set once for the load, not around each of its calls into Aravis.
    const Orvix::Detail::TransportCall quiet;
    // Each line ranked once, not at each comparison of the sort.
    std::vector<int> ranks;
    {
        std::vector<std::pair<int, std::size_t>> order;
        order.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            order.emplace_back(Rank(lines[i].name, lines[i].value), i);
        }
        // By rank, then by the file's order: the pairs are distinct, so a plain sort keeps lines of
        // one rank in order (stable_sort's buffer trips the sanitizers' new/free check here).
        std::sort(order.begin(), order.end());
        std::vector<Line> sorted;
        sorted.reserve(lines.size());
        ranks.reserve(lines.size());
        for (const auto& [rank, i] : order) {
            sorted.push_back(std::move(lines[i]));
            ranks.push_back(rank);
        }
        lines = std::move(sorted);
    }
    const auto inRegion = [&](std::size_t i) { return ranks[i] == 3 || ranks[i] == 4; };

    // The snapshot is brought up to date once, from the read-back, not after each write.
    const CameraDevice::Loading loading(device);
    const auto refused = [&](const Line& line, const std::exception& e) {
        if (dynamic_cast<const FeatureMissing*>(&e) != nullptr) {
            report.missing.push_back({line.name, "the camera has no such feature"});
        } else {
            report.refused.push_back({line.name, Detail::WithShortenedValue(e.what(), line.value)});
        }
    };
    constexpr const char* kValueless = "has no value to load: settings hold values";
    constexpr std::size_t kOther = Orvix::Detail::kFeatureCount;

    // What was written: the table's id to read it back by, or for a feature outside the table
    // the description's type.
    struct Applied {
        const Line* line;
        std::size_t id;
        FeatureKind type;
    };
    std::vector<Applied> applied;
    applied.reserve(lines.size());
    // What each line's write invalidates, asked once for both the transport check and the
    // snapshot; the region's lines after its first are asked at the end.
    std::vector<std::vector<std::string>> invalidated(lines.size());
    std::vector<bool> asked(lines.size(), false);
    std::vector<Line> read;
    read.reserve(lines.size());
    report.written.reserve(report.written.size() + lines.size());
    // How many of `applied` the read-back has been through.
    std::size_t through = 0;
    try {
        // The connection's earlier answers for every line, asked under one turn; where that
        // fails each line asks for itself, and its write tells why.
        std::vector<std::optional<std::vector<std::string>>> known(lines.size());
        try {
            std::vector<std::string_view> names;
            names.reserve(lines.size());
            for (const Line& line : lines) {
                names.emplace_back(line.name);
            }
            known = device.KnownInvalidatedBy(names);
        } catch (const DeviceLost&) {
            throw;
        } catch (const std::exception&) {
            known.assign(lines.size(), std::nullopt);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            const std::string transport =
                TransportWritten(device, line.name, std::move(known[i]), invalidated[i]);
            asked[i] = true;
            if (!transport.empty()) {
                const std::string why = transport == line.name
                                            ? std::string(kTransport)
                                            : "writes " + transport + ", which " + kTransport;
                report.refused.push_back({line.name, why});
                continue;
            }
            if (inRegion(i)) {
                // The region's lines are next to each other: written together, checked once.
                std::size_t end = i;
                while (end < lines.size() && inRegion(end)) {
                    ++end;
                }
                const std::vector<Line> region(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                               lines.begin() + static_cast<std::ptrdiff_t>(end));
                const std::vector<std::exception_ptr> outcomes = device.LoadRegion(region);
                for (std::size_t r = 0; r < region.size(); ++r) {
                    if (outcomes[r] == nullptr) {
                        applied.push_back({&lines[i + r], device.TableId(lines[i + r].name),
                                           FeatureKind::Category});
                        continue;
                    }
                    try {
                        std::rethrow_exception(outcomes[r]);
                    } catch (const std::exception& e) {
                        refused(lines[i + r], e);
                    }
                }
                i = end - 1;
                continue;
            }
            try {
                const std::size_t id = device.TableId(line.name);
                if (id < kOther) {
                    if (Orvix::Detail::kFeatures[id].type == Orvix::Detail::FeatureType::Command) {
                        report.refused.push_back({line.name, kValueless});
                        continue;
                    }
                    // As Camera::SetFeatureText writes it, without finding the name again.
                    device.Write(static_cast<Orvix::Detail::Feature>(id), line.value,
                                 CameraDevice::Caller::Host);
                    applied.push_back({&line, id, FeatureKind::Category});
                    continue;
                }
                // A line of a command would execute it: the one description tells.
                const FeatureInfo info = device.LoadOther(line.name, line.value);
                if (!HasValue(info.type)) {
                    report.refused.push_back({line.name, kValueless});
                    continue;
                }
                applied.push_back({&line, kOther, info.type});
            } catch (const DeviceLost&) {
                throw;
            } catch (const std::exception& e) {
                refused(line, e);
            }
        }
        // Read back after every write: a later write may have moved an earlier one.
        for (const Applied& entry : applied) {
            const Line& line = *entry.line;
            try {
                // As Camera::GetFeatureText reads it, without finding the name again.
                std::string value = entry.id < kOther
                                        ? device.Text(static_cast<Orvix::Detail::Feature>(entry.id))
                                        : device.OtherText(line.name, entry.type);
                if (Same(line.value, value)) {
                    report.written.push_back(line.name);
                } else {
                    report.clamped.push_back(
                        {line.name, "asked for " + Detail::Shortened(line.value) +
                                        ", the camera has " + Detail::Shortened(value)});
                }
                read.push_back({line.name, std::move(value), line.quoted});
            } catch (const DeviceLost&) {
                throw;
            } catch (const std::exception& e) {
                report.refused.push_back(
                    {line.name,
                     "cannot be read back: " + Detail::WithShortenedValue(e.what(), line.value)});
            }
            ++through;
        }
    } catch (const DeviceLost&) {
        // A camera that comes back is given what was written before the loss, as read back or
        // else as the file has it.
        std::vector<Line> kept = read;
        for (std::size_t i = through; i < applied.size(); ++i) {
            kept.push_back(*applied[i].line);
        }
        device.Loaded(kept, {});
        throw;
    }
    std::vector<CameraDevice::LoadWrite> written;
    written.reserve(applied.size());
    for (const Applied& entry : applied) {
        const auto i = static_cast<std::size_t>(entry.line - lines.data());
        if (!asked[i]) {
            try {
                invalidated[i] = device.InvalidatedBy(entry.line->name);
            } catch (const std::exception&) {
                // The written feature's own line is read all the same.
            }
        }
        written.push_back({std::move(lines[i].name), std::move(invalidated[i])});
    }
    device.Loaded(read, std::move(written));
    return report;
}

SettingsReport Camera::SaveSettings(const std::string& path) const {
    SettingsReport report;
    std::ostringstream text;
    text << "# Orvix camera settings: one feature a line, \"Name = value\"\n"
         << "# Model: " << GetDeviceModelName() << "\n"
         << "# Serial: " << GetDeviceSerialNumber() << "\n"
         << "# Library: " << ORVIX_CAMERA_VERSION << "\n";
    for (const Line& line : Detail::SavedSettings(*this, Device(), report)) {
        text << line.name << " = " << (line.quoted ? Quoted(line.value) : line.value) << "\n";
    }
    std::string written;
    try {
        written = text.str();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("cannot write the settings file " + path + ": out of memory");
    }
    Detail::ReplaceFile(path, {written}, "settings file");
    return report;
}

SettingsReport Camera::LoadSettings(const std::string& path) {
    SettingsReport report;
    std::vector<Line> lines;
    try {
        Detail::SettingsText parsed = Detail::ParseSettingsText(
            Detail::ReadRegularFile(path, Detail::kSettingsFileBytes, "settings file"), path);
        lines.reserve(parsed.lines.size());
        for (Detail::SettingsLine& line : parsed.lines) {
            lines.push_back({std::move(line.name), std::move(line.value)});
        }
        for (Detail::SettingsText::Refusal& refusal : parsed.refused) {
            report.refused.push_back({std::move(refusal.feature), std::move(refusal.reason)});
        }
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("cannot read the settings file " + path + ": out of memory");
    } catch (const std::length_error&) {
        throw std::runtime_error("cannot read the settings file " + path + ": too long");
    }
    return Detail::LoadedSettings(*this, Device(), std::move(lines), std::move(report));
}

}  // namespace Orvix
