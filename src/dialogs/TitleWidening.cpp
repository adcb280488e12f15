#include "TitleWidening.h"

#include <cstring>
#include <stdexcept>

namespace Orvix {
namespace {

std::size_t CheckedLength(const char* title) {
    if (title == nullptr) {
        throw std::invalid_argument("SetTitle: the title must not be null");
    }
    return std::strlen(title);
}

void Widen(const char* title, std::size_t length, char16_t* out) noexcept {
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(title[i]));
    }
}

}  // namespace

WideTitle::WideTitle(const char* title) : m_length(CheckedLength(title)), m_text(m_inline) {
    if (m_length > kInline) {
        m_long.resize(m_length);
        m_text = m_long.data();
    }
    Widen(title, m_length, m_text);
}

}  // namespace Orvix
