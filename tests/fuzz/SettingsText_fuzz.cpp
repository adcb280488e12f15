// The settings file's line reader: any bytes are read or refused over a cap, and what is read
// holds one line a feature, names a device could take and reasons of a bounded size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

#include "files/SettingsText.h"

namespace {

// Whether `text` is over one of the caps, counted as plainly as possible.
bool OverACap(std::string_view text) {
    std::size_t lines = 0;
    std::size_t longest = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        ++lines;
        longest = std::max(longest, end - at);
        at = end + 1;
    }
    return text.size() > Orvix::Detail::kSettingsFileBytes ||
           lines > Orvix::Detail::kSettingsLines || longest > Orvix::Detail::kSettingsLineBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t lines =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    Orvix::Detail::SettingsText parsed;
    try {
        parsed = Orvix::Detail::ParseSettingsText(text, "f");
    } catch (const std::runtime_error&) {
        if (!OverACap(text)) std::abort();
        return 0;
    }
    if (OverACap(text) || parsed.lines.size() + parsed.refused.size() > lines) std::abort();
    std::unordered_set<std::string> names;
    for (const Orvix::Detail::SettingsLine& line : parsed.lines) {
        if (line.name.empty() ||
            line.name.find_first_of(std::string(" \t#\"\0", 5)) != std::string::npos ||
            line.value.find('\0') != std::string::npos || !names.insert(line.name).second) {
            std::abort();
        }
    }
    for (const auto& refusal : parsed.refused) {
        if (refusal.reason.size() > 200 || refusal.feature.size() > 16) std::abort();
    }
    return 0;
}
