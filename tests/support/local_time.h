#pragma once

#include <ctime>

namespace test_support {

// 12:34:56 local time on the day: the same calendar date in every time zone tests run in.
inline std::time_t local_midday(int year, int month, int day) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = 12;
  when.tm_min = 34;
  when.tm_sec = 56;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

}  // namespace test_support
