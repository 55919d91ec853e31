/*
 * Checks how date parts become XMP date text. The cases derive from one another: a full date loses
 * its time, then its month, while another gains a time zone.
 */
#include "platform/xmp/xmp_date.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
  XmpDateParts date;
  const char* text;
};

XmpDateParts date_time(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi, int32_t s,
                       int32_t ns) {
  XmpDateParts parts;
  // The three zeros before the nanoseconds are the time zone fields, which has_time_zone leaves
  // out of the text unless a case sets it.
  parts.value = XmpDateTime{y, mo, d, h, mi, s, 0, 0, 0, ns};
  parts.has_date = true;
  parts.has_time = true;
  return parts;
}

TEST(XmpDateText, FollowsTheToolkitsForm) {
  XmpDateParts date_only = date_time(2021, 3, 4, 0, 0, 0, 0);
  date_only.has_time = false;
  XmpDateParts year_only = date_only;
  // A month of 0 ends the text after the year, although a day is still set.
  year_only.value.month = 0;
  XmpDateParts east = date_time(2021, 3, 4, 10, 30, 0, 0);
  east.has_time_zone = true;
  east.value.tzSign = 1;
  east.value.tzHour = 1;
  XmpDateParts utc = east;
  // A sign of 0 yields Z even though tzHour is still 1 from the copy.
  utc.value.tzSign = 0;
  // Fields above their range are held to its top: year 20210 becomes 9999, month 13 becomes 12,
  // and 2000000000 nanoseconds become 999999999.
  XmpDateParts wild = date_time(20210, 13, 40, 25, 61, 61, 2000000000);
  const DateCase cases[] = {
      {date_time(2021, 3, 4, 10, 30, 7, 0), "2021-03-04T10:30:07"},
      // Seconds of 0 are left out unless there is a fraction.
      {date_time(2021, 3, 4, 10, 30, 0, 0), "2021-03-04T10:30"},
      {date_time(2021, 3, 4, 10, 30, 0, 120000000), "2021-03-04T10:30:00.12"},
      {date_time(2021, 3, 4, 0, 0, 0, 1), "2021-03-04T00:00:00.000000001"},
      {date_only, "2021-03-04"},
      {year_only, "2021"},
      {east, "2021-03-04T10:30+01:00"},
      {utc, "2021-03-04T10:30Z"},
      {wild, "9999-12-31T23:59:59.999999999"},
      {XmpDateParts{}, ""},
  };
  for (const DateCase& c : cases) EXPECT_EQ(xmp_date_text(c.date), c.text);
}

}  // namespace
