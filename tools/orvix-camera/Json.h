// A small JSON writer for the tool's --json output: two-space indentation, keys in the order
// written, numbers in the C locale, so that the output is the same from run to run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OrvixTool {

// `text` as a JSON string, quotes included; bytes that are not valid UTF-8 become U+FFFD.
std::string JsonQuoted(std::string_view text);

class JsonWriter {
  public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view value);
    JsonWriter& Number(double value);
    JsonWriter& Integer(std::int64_t value);
    JsonWriter& Unsigned(std::uint64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // Key and value at once.
    JsonWriter& Field(std::string_view key, std::string_view value) {
        return Key(key).String(value);
    }
    JsonWriter& Field(std::string_view key, const char* value) { return Key(key).String(value); }
    JsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }

    // The document, ending with a newline once the outermost value is closed.
    const std::string& Text() const { return m_text; }

  private:
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);
    void NewLine();

    std::string m_text;
    // For each open container: whether it holds a member yet.
    std::vector<bool> m_filled;
    bool m_afterKey = false;
};

}  // namespace OrvixTool
