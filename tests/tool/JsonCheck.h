// A small JSON reader for the tests: enough to parse the tool's output back and look into it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace OrvixToolTest {

// Turns JSON text into a tree that tests can look into by key and index. A Json carries a type tag
// beside one field for each kind of value, and fields that don't belong to its type keep their
// defaults, so a test that cares about the kind has to look at the type. JsonReader::Parse builds
// the tree by recursive descent: Value picks the kind from the next character and calls itself for
// what is nested, and one shared position moves forward through the text. Errors are thrown, so a
// caller gets a whole document or none.
struct Json {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    // In the document's order.
    std::vector<std::pair<std::string, Json>> members;

    // The member of that key; throws when there is none.
    const Json& operator[](const std::string& key) const {
        // A linear search in which the first of two equal keys wins; the reader keeps both in
        // members. The reference returned leads into this object and lasts no longer than it.
        for (const auto& [name, value] : members) {
            if (name == key) {
                return value;
            }
        }
        throw std::out_of_range("no member \"" + key + "\"");
    }
    bool Has(const std::string& key) const {
        for (const auto& member : members) {
            if (member.first == key) {
                return true;
            }
        }
        return false;
    }
    // Keeps order and duplicates, so comparing the list with an expected one checks the layout of
    // an object as well as its names.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& member : members) {
            keys.push_back(member.first);
        }
        return keys;
    }
};

class JsonReader {
  public:
    // The document `text` holds; throws std::runtime_error naming the offset of what is wrong.
    static Json Parse(const std::string& text) {
        JsonReader reader(text);
        Json value = reader.Value();
        // Space after the value is allowed, such as the newline that ends the tool's output;
        // anything else left over is an error.
        reader.Space();
        if (reader.m_at != text.size()) {
            reader.Fail("text after the document");
        }
        return value;
    }

  private:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(m_at));
    }
    void Space() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\r' || m_text[m_at] == '\t')) {
            ++m_at;
        }
    }
    // Skips space even when the character then doesn't match, which leaves the position on the
    // next thing to read. That is what lets callers try one character after another.
    bool Take(char c) {
        Space();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) {
            Fail(std::string("expected '") + c + "'");
        }
    }
    // Looks at the exact position, so space has to be skipped before. What follows the word isn't
    // looked at: in "truex" the word is taken, and the x fails in whatever reads next.
    bool Word(const char* word) {
        const std::string w(word);
        if (m_text.compare(m_at, w.size(), w) == 0) {
            m_at += w.size();
            return true;
        }
        return false;
    }
    std::string String() {
        Expect('"');
        std::string out;
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            const char c = m_text[m_at++];
            // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be
            // negative and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                Fail("a control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) {
                Fail("an escape cut short");
            }
            const char e = m_text[m_at++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (m_at + 4 > m_text.size()) {
                        Fail("a \\u escape cut short");
                    }
                    const long code = std::strtol(m_text.substr(m_at, 4).c_str(), nullptr, 16);
                    m_at += 4;
                    // The tool escapes control characters only.
                    out += static_cast<char>(code);
                    break;
                }
                default:
                    Fail("an unknown escape");
            }
        }
        // The loop also ends when the text runs out; this is where a string without its closing
        // quote fails.
        Expect('"');
        return out;
    }
    Json Value() {
        Space();
        if (m_at >= m_text.size()) {
            Fail("a value missing");
        }
        Json value;
        const char c = m_text[m_at];
        if (c == '{') {
            value.type = Json::Type::Object;
            ++m_at;
            // The empty object is taken here, since the loop below demands a key. After a comma it
            // demands another one, so a trailing comma is an error.
            if (!Take('}')) {
                do {
                    Space();
                    std::string key = String();
                    Expect(':');
                    value.members.emplace_back(std::move(key), Value());
                } while (Take(','));
                Expect('}');
            }
        } else if (c == '[') {
            value.type = Json::Type::Array;
            ++m_at;
            if (!Take(']')) {
                do {
                    value.items.push_back(Value());
                } while (Take(','));
                Expect(']');
            }
        } else if (c == '"') {
            value.type = Json::Type::String;
            value.text = String();
        } else if (Word("true") || Word("false")) {
            value.type = Json::Type::Bool;
            // Word has already moved past the letters, so the last two tell which word it was:
            // "ue" ends true, "se" ends false.
            value.boolean = m_text[m_at - 1] == 'e' && m_text[m_at - 2] == 'u';
        } else if (Word("null")) {
            value.type = Json::Type::Null;
        } else {
            // strtod finds the end of the number by itself, and c_str() gives it a terminated text
            // to stop in. For "-3," it stops at the comma and the position moves on by 2; if it
            // took nothing, there was no value here.
            const char* begin = m_text.c_str() + m_at;
            char* end = nullptr;
            value.number = std::strtod(begin, &end);
            if (end == begin) {
                Fail("no value");
            }
            value.type = Json::Type::Number;
            m_at += static_cast<std::size_t>(end - begin);
        }
        return value;
    }

    // A reference, not a copy: the text has to outlive the reader, which holds because the reader
    // is a local of Parse.
    const std::string& m_text;
    std::size_t m_at = 0;
};

}  // namespace OrvixToolTest
