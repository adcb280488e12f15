// UTF-8 titles: any bytes decode without failing into well-formed UTF-16, and well-formed UTF-8
// comes back as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogs/TitleWidening.h"

namespace {

// Whether UTF-16 text pairs every surrogate.
bool WellFormed(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // The length is tested first, so a high surrogate at the very end is refused without
            // reading past the text.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            // Steps over the low half just checked; otherwise the next round would take it for a
            // lone one.
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// UTF-16 back to UTF-8, for text without replacement characters.
std::string Utf8(const std::u16string& text) {
    // Relies on WellFormed having accepted the text: the pair step below reads the next unit
    // without a bounds check.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        // Picks the shortest encoding, the only well-formed one: 0x20AC falls in the three-byte
        // range and becomes E2 82 AC.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view utf8(reinterpret_cast<const char*>(data), size);
    const std::u16string wide = Orvix::Dialogs::Utf8Title(utf8);
    // One to three bytes decode to one unit and four bytes to two, so the result can't have more
    // units than the input has bytes.
    if (!WellFormed(wide) || wide.size() > size) {
        std::abort();
    }
    // No replacement character means nothing was refused, so the bytes must match exactly. Input
    // that itself encodes U+FFFD skips this comparison too.
    if (wide.find(u'\uFFFD') == std::u16string::npos && Utf8(wide) != utf8) {
        std::abort();
    }
    return 0;
}
