#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The text of an EXIF UserComment value, as UTF-8: `value` holds the 8-byte character code and
// the text behind it. ASCII, UTF-16 (its byte-order mark honoured, else the file's `order`),
// JIS X 0208 and, for any other code, Mac Roman. The text ends at its first NUL. None when there
// is no text: an ASCII or unnamed text that starts with a NUL or a space, an empty text, or bytes
// that are not valid in the encoding.
std::optional<std::string> exif_user_comment_text(std::span<const uint8_t> value, int16_t order);
