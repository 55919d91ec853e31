#include "platform/imageio/libjpeg_warnings.h"

#include <array>
#include <cstdio>
#include <string_view>

// libjpeg's headers need FILE and size_t declared first.
#include <jpeglib.h>

#include <jerror.h>  // extends jpeglib.h

namespace image_source_formats {
namespace {

// The warnings after which libjpeg's rows hold pixels lost or made up: its data ran out or broke
// off at a marker, a code matched none of its tables, a restart marker was lost.
constexpr std::array<J_MESSAGE_CODE, 5> kDamage = {
    JWRN_JPEG_EOF, JWRN_HIT_MARKER, JWRN_HUFF_BAD_CODE, JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC};
constexpr unsigned kRestartMarkers = 8;  // RST0 to RST7
// A writer aligning its strips or tiles pads them with fewer bytes. More left unread before the
// marker that ends a scan's data are data its decoder made no pixel of: it lost its place.
constexpr unsigned kMostPaddingBytes = 16;

// libjpeg's own text for `code`, as it formats it; null when its table has none.
const char* libjpeg_format(J_MESSAGE_CODE code) {
  static const jpeg_error_mgr messages = [] {
    jpeg_error_mgr manager{};
    jpeg_std_error(&manager);
    return manager;
  }();
  if (static_cast<int>(code) > messages.last_jpeg_message) return nullptr;
  return messages.jpeg_message_table[code];
}

bool ends_scan_data(unsigned marker) {
  return marker == JPEG_EOI || (marker >= JPEG_RST0 && marker < JPEG_RST0 + kRestartMarkers);
}

// "N extraneous bytes before marker 0xM": bytes skipped between segments lose nothing, but
// before the end of a scan's data they may be data its decoder did not use.
bool scan_data_left_unread(const char* message) {
  const char* format = libjpeg_format(JWRN_EXTRANEOUS_DATA);
  unsigned bytes = 0, marker = 0;
  return format != nullptr && std::sscanf(message, format, &bytes, &marker) == 2 &&
         ends_scan_data(marker) && bytes > kMostPaddingBytes;
}

// The warning is libjpeg's `code`: its text starts as the code's text up to the first value.
bool is_message(std::string_view message, J_MESSAGE_CODE code) {
  const char* format = libjpeg_format(code);
  if (format == nullptr) return false;
  const std::string_view text(format);
  return message.starts_with(text.substr(0, text.find('%')));
}

}  // namespace

bool libjpeg_warning_reports_damage(const char* message) {
  for (const J_MESSAGE_CODE code : kDamage)
    if (is_message(message, code)) return true;
  return scan_data_left_unread(message);
}

bool libjpeg_error_lacks_table(const char* message) {
  return is_message(message, JERR_NO_QUANT_TABLE) || is_message(message, JERR_NO_HUFF_TABLE);
}

}  // namespace image_source_formats
