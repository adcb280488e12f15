/*
 * Builds a JSON document as one growing string, with strings escaped and repaired to valid UTF-8.
 * Every value passes through BeforeValue, which places the comma, line break and indentation from
 * two pieces of state: a stack with one flag per open container, and a mark that a key has just
 * been written. Opening pushes onto the stack and closing pops it, so its depth is also the
 * indentation. The writer does not check the order of calls: the caller must pair each begin with
 * its end and follow each key with one value.
 */
#include "Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace OrvixTool {

namespace {

// The length of the valid UTF-8 sequence at `at`, 0 for none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The smallest code point that needs this many bytes. Overlong forms fall below it: C0 AF
    // decodes to 0x2F, under 0x80, and is refused.
    std::uint32_t low = 0;
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        low = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        low = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Surrogates have no valid UTF-8 form, even when the bits are well formed.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8Length(text, i);
        // Steps over one byte only, so that a valid character right after a broken sequence is
        // kept. A cut-off E2 82 thus gives two replacement characters.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out + "\"";
}

void JsonWriter::NewLine() {
    m_text += '\n';
    m_text.append(m_filled.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
    // The key already wrote the comma and indentation, so its value stays on the same line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_filled.empty()) {
        // The comma is written ahead of the next member, not behind the last one, so none trails
        // before a closing bracket.
        if (m_filled.back()) {
            m_text += ',';
        }
        m_filled.back() = true;
        NewLine();
    }
}

void JsonWriter::Open(char bracket) {
    // Must come before the push: the container counts as a member of its parent, not of itself.
    BeforeValue();
    m_text += bracket;
    m_filled.push_back(false);
}

void JsonWriter::Close(char bracket) {
    const bool filled = m_filled.back();
    // Popped before NewLine, so that the bracket lines up with the line that opened it. An empty
    // container skips the break and prints as {} or []. A container must be open here.
    m_filled.pop_back();
    if (filled) {
        NewLine();
    }
    m_text += bracket;
    if (m_filled.empty()) {
        m_text += '\n';
    }
}

JsonWriter& JsonWriter::BeginObject() {
    Open('{');
    return *this;
}
JsonWriter& JsonWriter::EndObject() {
    Close('}');
    return *this;
}
JsonWriter& JsonWriter::BeginArray() {
    Open('[');
    return *this;
}
JsonWriter& JsonWriter::EndArray() {
    Close(']');
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    BeforeValue();
    m_text += JsonQuoted(key) + ": ";
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
    BeforeValue();
    m_text += JsonQuoted(value);
    return *this;
}

JsonWriter& JsonWriter::Number(double value) {
    BeforeValue();
    // JSON has no infinities or NaN.
    if (!std::isfinite(value)) {
        m_text += "null";
        return *this;
    }
    // The shortest text that reads back as the same double, whatever the locale.
    char text[64];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
    // error code is not looked at.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_text.append(text, end);
    return *this;
}

JsonWriter& JsonWriter::Integer(std::int64_t value) {
    BeforeValue();
    // Written from the integer itself, since going through double would lose digits above 2^53.
    m_text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Unsigned(std::uint64_t value) {
    BeforeValue();
    m_text += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    m_text += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    m_text += "null";
    return *this;
}

}  // namespace OrvixTool
