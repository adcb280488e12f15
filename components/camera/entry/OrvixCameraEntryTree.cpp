// C entry points for a generic feature panel: the bound camera's feature tree, what a write
// invalidates, settings files with their report, and user sets. Lists travel as text, one item a
// line with tab-separated fields, so that the managed side needs no structure layout of them.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixCamera.h"
#include "core/CameraRegistry.h"
#include "entry/EntryCalls.h"
#include "entry/OrvixCameraEntryTree.h"

namespace {

using Orvix::Detail::Entry::Bound;
using Orvix::Detail::Entry::Hand;
using Orvix::Detail::Entry::Refused;

// One field: its separators would split it.
std::string Field(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r' || c == '\x1f') {
            c = ' ';
        }
    }
    return out;
}

// Round-trips a double whatever the host's locale: %a is locale-free but unreadable, so the
// decimal point is put back by hand.
std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    const char* point = std::localeconv()->decimal_point;
    std::string out(text);
    if (point != nullptr && point[0] != '.' && point[0] != '\0') {
        const auto at = out.find(point[0]);
        if (at != std::string::npos) {
            out[at] = '.';
        }
    }
    return out;
}

std::string Issues(const char* kind, const std::vector<Orvix::SettingsIssue>& issues) {
    std::string text;
    for (const Orvix::SettingsIssue& issue : issues) {
        text += std::string(kind) + '\t' + Field(issue.feature) + '\t' + Field(issue.reason) + '\n';
    }
    return text;
}

std::string Report(const Orvix::SettingsReport& report) {
    std::string text;
    for (const std::string& name : report.written) {
        text += "written\t" + Field(name) + '\n';
    }
    return text + Issues("refused", report.refused) + Issues("clamped", report.clamped) +
           Issues("missing", report.missing);
}

std::string Lines(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += Field(name) + '\n';
    }
    return text;
}

}  // namespace

extern "C" {

std::int32_t OrvixCamera_ListFeatures(std::uint64_t token, char* buffer, std::int32_t bufferSize,
                                      std::int32_t* needed, char* error, std::int32_t errorSize) {
    return Orvix::Detail::Entry::BoundCallOf(
        token, error, errorSize, [&](const Orvix::Detail::BoundCall& call) {
            std::string text;
            for (const Orvix::FeatureInfo& info : call.PanelTree()) {
                std::string entries;
                for (const Orvix::FeatureEntry& entry : info.entries) {
                    entries += (entries.empty() ? "" : "\x1f") + Field(entry.name) +
                               (entry.available ? "=1" : "=0");
                }
                text += Field(info.name) + '\t' + Field(info.displayName) + '\t' +
                        Field(info.description) + '\t' + Field(info.category) + '\t' +
                        std::to_string(static_cast<int>(info.type)) + '\t' +
                        std::to_string(static_cast<int>(info.access)) + '\t' +
                        (info.available ? "1" : "0") + '\t' + (info.locked ? "1" : "0") + '\t' +
                        Field(info.lockReason) + '\t' +
                        std::to_string(static_cast<int>(info.visibility)) + '\t' +
                        Field(info.unit) + '\t' + Field(info.representation) + '\t' +
                        Number(info.minimum) + '\t' + Number(info.maximum) + '\t' +
                        Number(info.increment) + '\t' + entries + '\n';
            }
            Hand(text, buffer, bufferSize, needed);
        });
}

std::int32_t OrvixCamera_InvalidatedBy(std::uint64_t token, const char* feature, char* buffer,
                                       std::int32_t bufferSize, std::int32_t* needed, char* error,
                                       std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (feature == nullptr) {
            throw Refused("null feature");
        }
        Hand(Lines(camera.InvalidatedBy(feature)), buffer, bufferSize, needed);
    });
}

std::int32_t OrvixCamera_SaveSettings(std::uint64_t token, const char* path, char* buffer,
                                      std::int32_t bufferSize, std::int32_t* needed, char* error,
                                      std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (path == nullptr) {
            throw Refused("null path");
        }
        Hand(Report(camera.SaveSettings(path)), buffer, bufferSize, needed);
    });
}

std::int32_t OrvixCamera_BoundLive(std::uint64_t token, char* error, std::int32_t errorSize) {
    return Orvix::Detail::Entry::BoundCallOf(
        token, error, errorSize,
        [&](const Orvix::Detail::BoundCall& call) { call.PanelRequireLive(); });
}

std::int32_t OrvixCamera_Reconnect(std::uint64_t token, char* buffer, std::int32_t bufferSize,
                                   std::int32_t* needed, char* error, std::int32_t errorSize) {
    return Orvix::Detail::Entry::BoundCallOf(
        token, error, errorSize, [&](const Orvix::Detail::BoundCall& call) {
            if (needed == nullptr) {
                throw Refused("null result");
            }
            Hand(Report(call.PanelReconnect()), buffer, bufferSize, needed);
        });
}

std::int32_t OrvixCamera_LoadSettings(std::uint64_t token, const char* path, char* buffer,
                                      std::int32_t bufferSize, std::int32_t* needed, char* error,
                                      std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (path == nullptr) {
            throw Refused("null path");
        }
        Hand(Report(camera.LoadSettings(path)), buffer, bufferSize, needed);
    });
}

std::int32_t OrvixCamera_ListUserSets(std::uint64_t token, char* buffer, std::int32_t bufferSize,
                                      std::int32_t* needed, char* error, std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        Hand(Lines(camera.ListUserSets()), buffer, bufferSize, needed);
    });
}

std::int32_t OrvixCamera_UserSet(std::uint64_t token, const char* name, std::int32_t save,
                                 char* error, std::int32_t errorSize) {
    return Bound(token, error, errorSize, [&](Orvix::Camera& camera) {
        if (name == nullptr) {
            throw Refused("null user set");
        }
        if (save != 0) {
            camera.SaveUserSet(name);
        } else {
            camera.LoadUserSet(name);
        }
    });
}
}
