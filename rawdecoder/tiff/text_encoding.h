#pragma once

#include <optional>
#include <string>
#include <string_view>

// Converts text between two iconv encodings ("UTF-8", "UTF-16LE", "ISO-2022-JP", "MACINTOSH",
// ...). None when a byte sequence is invalid in `from`, a character has no form in `to`, or the
// encodings are unknown; converting from "UTF-8" to "UTF-8" validates.
std::optional<std::string> convert_text_encoding(std::string_view text, const char* from,
                                                 const char* to);

// The text before its first NUL; all of it when it has none.
inline std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }
