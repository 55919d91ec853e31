/*
 * Turns the raw bytes of an EXIF UserComment into UTF-8. The first 8 bytes choose the encoding,
 * the rest is cut at its first NUL and handed to the converter, and a failed or empty conversion
 * comes back as no value. The file's byte order matters to the UTF-16 branch alone, where a mark
 * in the text overrides it.
 */
#include "rawdecoder/tiff/exif_user_comment.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/codec/byte_order.h"
#include "rawdecoder/tiff/text_encoding.h"

namespace {

constexpr size_t kCodeSize = 8;

enum class CommentCode { kAscii, kUnicode, kJis, kOther };

// Compares all 8 bytes, the padding NULs included, so `code` must hold at least 8. "ASCII" padded
// with spaces is therefore kOther.
CommentCode comment_code(std::span<const uint8_t> code) {
  auto is = [&](const char(&name)[kCodeSize + 1]) {
    return std::memcmp(code.data(), name, kCodeSize) == 0;
  };
  if (is("ASCII\0\0\0")) return CommentCode::kAscii;
  if (is("UNICODE\0")) return CommentCode::kUnicode;
  if (is("JIS\0\0\0\0\0")) return CommentCode::kJis;
  return CommentCode::kOther;
}

// UTF-16 text up to its first NUL unit (an odd last byte is no unit).
std::string_view up_to_utf16_nul(std::string_view text) {
  // Steps by whole units: 01 00 00 41 is two units, and the zeros in its middle do not end the
  // text.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    if (text[i] == '\0' && text[i + 1] == '\0') return text.substr(0, i);
  }
  return text.substr(0, text.size() & ~size_t{1});
}

std::optional<std::string> utf16_text(std::string_view text, int16_t order) {
  const bool big_endian_mark = text.starts_with("\xFE\xFF");
  const bool little_endian_mark = text.starts_with("\xFF\xFE");
  const char* encoding = is_little_endian_order(order) ? "UTF-16LE" : "UTF-16BE";
  if (big_endian_mark || little_endian_mark) {
    encoding = big_endian_mark ? "UTF-16BE" : "UTF-16LE";
    // The mark only tells the byte order, so it is taken off before the conversion.
    text.remove_prefix(2);
  }
  return convert_text_encoding(up_to_utf16_nul(text), encoding, "UTF-8");
}

}  // namespace

std::optional<std::string> exif_user_comment_text(std::span<const uint8_t> value, int16_t order) {
  if (value.size() <= kCodeSize) return std::nullopt;
  const CommentCode code = comment_code(value.first(kCodeSize));
  const std::string_view text(reinterpret_cast<const char*>(value.data()) + kCodeSize,
                              value.size() - kCodeSize);
  // The size check above guarantees text[0]. UTF-16 is exempt from this test because a big-endian
  // "A" is 00 41 and starts with a zero byte.
  if ((code == CommentCode::kAscii || code == CommentCode::kOther) &&
      (text[0] == '\0' || text[0] == ' ')) {
    return std::nullopt;
  }
  std::optional<std::string> utf8;
  switch (code) {
    case CommentCode::kAscii:
      utf8 = convert_text_encoding(up_to_nul(text), "ASCII", "UTF-8");
      break;
    case CommentCode::kUnicode:
      utf8 = utf16_text(text, order);
      break;
    case CommentCode::kJis:
      // Two-byte JIS X 0208 codes, designated as such for the converter.
      utf8 = convert_text_encoding("\x1b$B" + std::string(up_to_nul(text)) + "\x1b(B",
                                   "ISO-2022-JP", "UTF-8");
      break;
    case CommentCode::kOther:
      utf8 = convert_text_encoding(up_to_nul(text), "MACINTOSH", "UTF-8");
      break;
  }
  if (!utf8 || utf8->empty()) return std::nullopt;
  return utf8;
}
