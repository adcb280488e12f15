// How both dialogs turn a narrow title into the UTF-16 text the components take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvix::Dialogs {

// A narrow title widened for one call: one code unit per byte, of the byte's unsigned value.
// 7-bit text keeps its characters, and bytes 0x80 to 0xFF become U+0080 to U+00FF; the title
// comes in no declared code page, so no byte is dropped or merged. A title of up to kInline bytes
// (the usual kind) is widened into the object itself, so that passing it on allocates nothing on
// the native heap.
class WideTitle {
  public:
    static constexpr std::size_t kInline = 256;

    // Throws std::invalid_argument for a null title.
    explicit WideTitle(const char* title);
    WideTitle(const WideTitle&) = delete;
    WideTitle& operator=(const WideTitle&) = delete;

    std::u16string_view View() const noexcept { return {m_text, m_length}; }

  private:
    std::size_t m_length;
    char16_t* m_text;
    std::u16string m_long;
    char16_t m_inline[kInline];
};

// A UTF-8 title as UTF-16: each well-formed sequence becomes its character, and each maximal
// ill-formed part (a stray or overlong byte, a truncated sequence, an encoded surrogate, a value
// past U+10FFFF) becomes one U+FFFD, as Unicode recommends. Nothing is refused; NUL bytes stay.
std::u16string Utf8Title(std::string_view title);

}  // namespace Orvix::Dialogs
