#include "TitleWidening.h"

#include <cstring>
#include <stdexcept>

namespace Orvix::Dialogs {
namespace {

std::size_t CheckedLength(const char* title) {
    if (title == nullptr) {
        throw std::invalid_argument("SetTitle: the title must not be null");
    }
    return std::strlen(title);
}

void Widen(const char* title, std::size_t length, char16_t* out) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        // Without the unsigned step a signed char would extend its sign: 0xE9 would become 0xFFE9
        // instead of 0x00E9.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(title[i]));
    }
}

}  // namespace

// m_length is declared first, so the null check runs before anything reads the title. 256 bytes
// still fit inline; 257 go to m_long.
WideTitle::WideTitle(const char* title) : m_length(CheckedLength(title)), m_text(m_inline) {
    if (m_length > kInline) {
        m_long.resize(m_length);
        m_text = m_long.data();
    }
    Widen(title, m_length, m_text);
}

std::u16string Utf8Title(std::string_view title) {
    constexpr char16_t kReplacement = u'\uFFFD';
    std::u16string out;
    out.reserve(title.size());
    std::size_t i = 0;
    while (i < title.size()) {
        const auto lead = static_cast<unsigned char>(title[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The sequence's length and the range its second byte must fall in.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        if (length == 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // The mask keeps the lead's payload bits: E2 82 AC starts as 0x2, then becomes 0x82 and
        // finally 0x20AC.
        char32_t code = lead & (0x7F >> length);
        std::size_t taken = 1;
        for (; taken < length && i + taken < title.size(); ++taken) {
            const auto next = static_cast<unsigned char>(title[i + taken]);
            const unsigned char from = taken == 1 ? low : 0x80;
            const unsigned char to = taken == 1 ? high : 0xBF;
            if (next < from || next > to) {
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (taken < length) {
            out.push_back(kReplacement);
            // Skips only the accepted bytes, so the one that broke the sequence is read again as a
            // lead: E2 82 41 gives U+FFFD, then "A".
            i += taken;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            // For U+1F600 the remainder is 0xF600, which splits into 0xD83D and 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

}  // namespace Orvix::Dialogs
