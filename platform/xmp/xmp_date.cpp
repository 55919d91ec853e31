/*
 * Turns a date record into text by appending pieces to one fixed buffer: the date, then the time,
 * then the zone. Each number is clamped before it is formatted, which bounds the width of each
 * piece: the longest text has 35 characters, well inside the buffer.
 */
#include "platform/xmp/xmp_date.h"

#include <algorithm>
#include <cstdio>

namespace {

int32_t clamped(int32_t value, int32_t low, int32_t high) { return std::clamp(value, low, high); }

}  // namespace

std::string xmp_date_text(const XmpDateParts& date) {
  const XmpDateTime& v = date.value;
  char text[64] = {};
  int length = 0;
  auto append = [&](const char* format, auto... values) {
    length +=
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length), format, values...);
  };
  if (date.has_date) {
    append("%.4d", clamped(v.year, 0, 9999));
    if (v.month != 0) {
      append("-%.2d", clamped(v.month, 1, 12));
      // Nested under the month: a day without a month is left out.
      if (v.day != 0) append("-%.2d", clamped(v.day, 1, 31));
    }
  }
  if (date.has_time) {
    const int32_t nanoseconds = clamped(v.nanoSecond, 0, 999999999);
    append("T%.2d:%.2d", clamped(v.hour, 0, 23), clamped(v.minute, 0, 59));
    if (v.second != 0 || nanoseconds != 0) append(":%.2d", clamped(v.second, 0, 59));
    if (nanoseconds != 0) {
      // 120000000 is written as ".120000000" and cut back to ".12"; the loop stops in time because
      // a value other than 0 has a digit to stop at.
      append(".%.9d", nanoseconds);
      while (text[length - 1] == '0') text[--length] = '\0';
    }
    // Nested under the time, so a date alone gets no zone even when has_time_zone is set.
    if (date.has_time_zone) {
      if (v.tzSign == 0) {
        append("%c", 'Z');
      } else {
        append("%c%.2d:%.2d", v.tzSign < 0 ? '-' : '+', clamped(v.tzHour, 0, 23),
               clamped(v.tzMinute, 0, 59));
      }
    }
  }
  return std::string(text, static_cast<size_t>(length));
}
