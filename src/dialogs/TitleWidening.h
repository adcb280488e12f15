// How both dialogs turn a narrow title into the UTF-16 text the components take.
#pragma once

#include <string>

namespace Orvix {

// One code unit per byte, of the byte's unsigned value: 7-bit text keeps its characters, and
// bytes 0x80 to 0xFF become U+0080 to U+00FF. The title comes in no declared code page, so no
// byte is dropped or merged. Throws std::invalid_argument for a null title.
std::u16string WidenTitle(const char* title);

}  // namespace Orvix
