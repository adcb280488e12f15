// The camera library's exceptions, and the identifier's text form.
#include <cstdio>

#include "OrvixCamera.h"

namespace Orvix {

// The feature's name is kept apart from the message, so that a handler need not cut it out of the
// text.
FeatureMissing::FeatureMissing(const std::string& feature)
    : std::logic_error("the camera has no feature " + feature), m_feature(feature) {}
FeatureMissing::~FeatureMissing() = default;

DeviceLost::DeviceLost(const std::string& what) : std::runtime_error(what) {}
DeviceLost::~DeviceLost() = default;

GrabTimeout::GrabTimeout(const std::string& what) : std::runtime_error(what) {}
GrabTimeout::~GrabTimeout() = default;

DeviceBusy::DeviceBusy(const std::string& what) : std::runtime_error(what) {}
DeviceBusy::~DeviceBusy() = default;

// Five groups come from four words: with words 12345678, 9abcdef0, 11223344 and 55667788 in hex,
// the text is 12345678-9abc-def0-1122-334455667788. The last group joins the low half of the third
// word to the whole fourth.
std::string ToString(const ZetGuid& guid) {
    // 32 digits, 4 hyphens and the closing null.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%04x%08x", guid.value[0],
                  guid.value[1] >> 16, guid.value[1] & 0xffffu, guid.value[2] >> 16,
                  guid.value[2] & 0xffffu, guid.value[3]);
    return text;
}

// Takes exactly the form ToString writes, in either letter case; on failure guid keeps its old
// value.
bool FromString(std::string_view text, ZetGuid& guid) {
    constexpr std::string_view kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    if (text.size() != kShape.size()) {
        return false;
    }
    ZetGuid parsed{};
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (kShape[i] == '-') {
            if (c != '-') {
                return false;
            }
            continue;
        }
        unsigned nibble = 0;
        if (c >= '0' && c <= '9') {
            nibble = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            nibble = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            nibble = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // Hyphens are not counted, so digits 0 to 7 fill the first word and 24 to 31 the last,
        // highest digit first.
        std::uint32_t& word = parsed.value[digits / 8];
        word = (word << 4) | nibble;
        ++digits;
    }
    guid = parsed;
    return true;
}

}  // namespace Orvix
