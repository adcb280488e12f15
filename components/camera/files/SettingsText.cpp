#include "files/SettingsText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

namespace Orvix::Detail {
namespace {

constexpr std::size_t kQuoted = 48;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && Blank(text[first])) {
        ++first;
    }
    std::size_t end = text.size();
    while (end > first && Blank(text[end - 1])) {
        --end;
    }
    return text.substr(first, end - first);
}

// One line: false for one that is neither a comment nor "Name = value". `name` is the name's
// place in `text`.
bool Parse(std::string_view text, SettingsLine& line, std::string_view& name, bool& comment) {
    text = Trimmed(text);
    comment = text.empty() || text.front() == '#';
    if (comment) {
        return true;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    name = Trimmed(text.substr(0, equals));
    line.name = std::string(name);
    std::string_view value = Trimmed(text.substr(equals + 1));
    if (line.name.empty() || line.name.find_first_of(" \t#\"") != std::string::npos) {
        return false;
    }
    line.value.clear();
    if (!value.empty() && value.front() == '"') {
        std::size_t i = 1;
        for (; i < value.size() && value[i] != '"'; ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                ++i;
            }
            line.value += value[i];
        }
        if (i >= value.size()) {
            return false;
        }
        const std::string_view rest = Trimmed(value.substr(i + 1));
        return rest.empty() || rest.front() == '#';
    }
    line.value = std::string(Trimmed(value.substr(0, value.find('#'))));
    return true;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// "-"? digits ("." digits)? ([eE] [+-]? digits)? and nothing else: text that a stream and
// std::from_chars both read whole, to the same correctly rounded double.
bool PlainDecimal(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && Digit(text[i])) {
            ++i;
        }
        return i > start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    if (!digits()) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits()) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (!digits()) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

SettingsText ParseSettingsText(std::string_view text, const std::string& path) {
    if (text.size() > kSettingsFileBytes) {
        throw std::runtime_error("the settings file " + path + " is larger than " +
                                 std::to_string(kSettingsFileBytes) + " bytes");
    }
    SettingsText parsed;
    // Each feature's last line so far: one lookup a line keeps a file of duplicates linear. The
    // names are looked up where they stand in `text`, which outlives the map.
    struct Seen {
        std::size_t number;
        std::size_t index;
    };
    std::unordered_map<std::string_view, Seen> last;
    std::vector<std::size_t> replaced;
    // Room for a file as a camera saves it; a longer one grows as it goes, so that a file of
    // blank lines costs no more than it did.
    const std::size_t room =
        std::min<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1, 1024);
    parsed.lines.reserve(room);
    last.reserve(room);
    std::size_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view content = text.substr(at, end - at);
        at = end + 1;
        if (++number > kSettingsLines) {
            throw std::runtime_error("the settings file " + path + " has more than " +
                                     std::to_string(kSettingsLines) + " lines");
        }
        if (content.size() > kSettingsLineBytes) {
            throw std::runtime_error("line " + std::to_string(number) + " of the settings file " +
                                     path + " is longer than " +
                                     std::to_string(kSettingsLineBytes) + " bytes");
        }
        SettingsLine line;
        std::string_view name;
        bool comment = false;
        // A NUL would cut the name or value short wherever it is passed on as C text.
        if (content.find('\0') != std::string_view::npos || !Parse(content, line, name, comment)) {
            parsed.refused.push_back(
                {path + ":" + std::to_string(number), "not a \"Name = value\" line"});
            continue;
        }
        if (comment) {
            continue;
        }
        const auto [seen, added] = last.try_emplace(name, Seen{number, parsed.lines.size()});
        if (!added) {
            // The later line wins, as if the earlier one had not been written.
            parsed.refused.push_back({path + ":" + std::to_string(seen->second.number),
                                      Shortened(line.name) + " is set again on line " +
                                          std::to_string(number) + ", whose value is loaded"});
            replaced.push_back(seen->second.index);
            seen->second = {number, parsed.lines.size()};
        }
        parsed.lines.push_back(std::move(line));
    }
    if (!replaced.empty()) {
        std::vector<bool> gone(parsed.lines.size(), false);
        for (const std::size_t index : replaced) {
            gone[index] = true;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
            if (gone[i]) {
                continue;
            }
            // Not onto itself: a string moved onto itself may be left empty.
            if (kept != i) {
                parsed.lines[kept] = std::move(parsed.lines[i]);
            }
            ++kept;
        }
        parsed.lines.resize(kept);
    }
    return parsed;
}

std::string Shortened(std::string_view text) {
    if (text.size() <= kQuoted) {
        return std::string(text);
    }
    return std::string(text.substr(0, kQuoted)) + "...";
}

std::string WithShortenedValue(std::string reason, std::string_view value) {
    if (value.size() <= kQuoted) {
        return reason;
    }
    const std::string shortened = Shortened(value);
    for (std::size_t at = reason.find(value); at != std::string::npos;
         at = reason.find(value, at + shortened.size())) {
        reason.replace(at, value.size(), shortened);
    }
    return reason;
}

bool ReadNumber(std::string_view text, double& value) {
    if (PlainDecimal(text)) {
        double number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        // Out of range is the stream's to tell, as it always was.
        if (error == std::errc() && end == text.data() + text.size()) {
            value = number;
            return true;
        }
    }
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    double number = 0;
    if (!(in >> number) || !(in >> std::ws).eof()) {
        return false;
    }
    value = number;
    return true;
}

std::string NumberText(double value) {
    // "%.17g" at most: a sign, 17 digits, the point and a four-character exponent.
    char text[32];
    // A whole number of fewer than 17 digits is written as its digits alone, which is what
    // "%.17g" makes of it; only -0 keeps a sign the integer would lose.
    if (value == std::trunc(value) && std::fabs(value) < 1e16 &&
        !(value == 0 && std::signbit(value))) {
        const auto [end, error] =
            std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(value));
        return {text, end};
    }
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    if (error == std::errc()) {
        return {text, end};
    }
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(17) << value;
    return out.str();
}

}  // namespace Orvix::Detail
