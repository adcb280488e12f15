#include "TitleWidening.h"

#include <cstring>
#include <stdexcept>

namespace Orvix {

std::u16string WidenTitle(const char* title) {
    if (title == nullptr) {
        throw std::invalid_argument("SetTitle: the title must not be null");
    }
    const std::size_t length = std::strlen(title);
    std::u16string wide(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) {
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(title[i]));
    }
    return wide;
}

}  // namespace Orvix
