#pragma once

#include <string>

namespace foundation {

// Appends the UTF-8 form of code point `c`; a value past U+10FFFF appends U+FFFD instead.
void append_utf8(std::string& out, char32_t c);

}  // namespace foundation
