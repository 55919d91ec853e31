#pragma once

#include <string>

#include <exempi/xmp.h>

// The toolkit's text of a date record: "YYYY", "YYYY-MM" or "YYYY-MM-DD" for the date part
// (shorter when the month or the day is 0), then, when the record has a time, "Thh:mm",
// ":ss" when the seconds or the nanoseconds are not 0, and ".fraction" (nine digits without
// their trailing zeros) when the nanoseconds are not 0. A record without a date and a time
// gives an empty text; the time zone is written only when `has_time_zone` is set ("Z" or
// "+hh:mm"). Fields beyond their ranges are clamped to them.
struct XmpDateParts {
  XmpDateTime value{};
  bool has_date = false;
  bool has_time = false;
  bool has_time_zone = false;
};
std::string xmp_date_text(const XmpDateParts& date);
