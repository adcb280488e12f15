// Orvix camera library: what Camera::SaveSettings, LoadSettings and a replay after a loss
// report. Part of OrvixCamera.h, which includes every part; each part stands alone.
#pragma once

#include <string>
#include <vector>

namespace Orvix {

// One feature a load could not set as the file asks, and why.
struct SettingsIssue {
    std::string feature;
    std::string reason;
};

// What SaveSettings wrote or LoadSettings did. `written` lists the features saved, or the ones
// loaded that read back as the file has them; `refused` those the camera refused (out of range,
// locked while the host acquires, not writable, a line that is not "Name = value"), `clamped`
// those it took but reads back otherwise (clamped or rounded to its range or steps), `missing`
// those the camera does not have. A load that is Ok() left the camera as the file says.
struct SettingsReport {
    std::vector<std::string> written;
    std::vector<SettingsIssue> refused;
    std::vector<SettingsIssue> clamped;
    std::vector<SettingsIssue> missing;
    bool Ok() const { return refused.empty() && clamped.empty() && missing.empty(); }
    // The name of 2.10.3, kept for hosts written against it.
    [[deprecated("use Ok()")]] bool ok() const { return Ok(); }
};

}  // namespace Orvix
