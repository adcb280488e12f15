// Title widening: every byte up to the first NUL becomes exactly one code unit of its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dialogs/TitleWidening.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    const Orvix::Dialogs::WideTitle widened(narrow.c_str());
    const std::u16string_view wide = widened.View();
    const std::size_t length = narrow.find('\0') == std::string::npos ? size : narrow.find('\0');
    if (wide.size() != length) {
        std::abort();
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (wide[i] != static_cast<char16_t>(data[i])) {
            std::abort();
        }
    }
    return 0;
}
