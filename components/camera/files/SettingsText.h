// The text of a settings file, split into its "Name = value" lines: no device, no file system,
// so that it can be fuzzed alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "OrvixExport.h"

namespace Orvix::Detail {

// Far above what any camera saves (a few hundred lines of a few dozen bytes), low enough that a
// hostile file costs little to refuse.
inline constexpr std::size_t kSettingsFileBytes = std::size_t{4} << 20;
inline constexpr std::size_t kSettingsLineBytes = std::size_t{64} << 10;
inline constexpr std::size_t kSettingsLines = 100000;

struct SettingsLine {
    std::string name;
    std::string value;
};

struct SettingsText {
    // Each feature's last line, in the file's order.
    std::vector<SettingsLine> lines;
    // (path:line or the feature, reason) for each line not taken.
    struct Refusal {
        std::string feature;
        std::string reason;
    };
    std::vector<Refusal> refused;
};

// Splits `text` into lines ("\n", a "\r" before it ignored). A line that is neither a comment
// nor "Name = value", or holds a NUL, is refused by its number; so is each line of a feature
// that a later line sets again (the last one is kept). Throws std::runtime_error naming `path` and
// the cap for a text of more than kSettingsFileBytes, a line longer than kSettingsLineBytes or more
// than kSettingsLines lines.
ORVIX_CAMERA_API SettingsText ParseSettingsText(std::string_view text, const std::string& path);

// `text` whole when short, else its start and "...": what a reason may quote of a value.
ORVIX_CAMERA_API std::string Shortened(std::string_view text);

// `reason` with every long quotation of `value` in it shortened.
ORVIX_CAMERA_API std::string WithShortenedValue(std::string reason, std::string_view value);

// Reads `text` as a std::istringstream in the classic locale reads a double, with nothing but
// white space after it: false where that read fails. A plain decimal is read without a stream.
ORVIX_CAMERA_API bool ReadNumber(std::string_view text, double& value);

// `value` as a stream in the classic locale writes it with std::setprecision(17).
ORVIX_CAMERA_API std::string NumberText(double value);

}  // namespace Orvix::Detail
