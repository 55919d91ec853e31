/*
 * Turns typed text into numbers and numbers into display text. The readers report no errors: text
 * without a usable number simply becomes 0.
 */
#include "app/settingspanel/control_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

int32_t textIntValue(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int64_t value = 0;
  // One past the int32 maximum, so that negation can reach -2147483648; a positive 2147483648 is
  // cut to 2147483647 below.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
    // Clamping at each digit keeps the next multiplication by ten within 64 bits, however long the
    // text is.
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

double textDecimalValue(std::string_view text) {
  std::string cleaned;
  for (char c : text) {
    if (c == '+') continue;
    cleaned.push_back(c == ',' ? '.' : c);
  }
  size_t first = cleaned.find_first_not_of(" \t");
  size_t last = cleaned.find_last_not_of(" \t");
  // Text of blanks only has no first or last position to build the pointers from.
  if (first == std::string::npos) return 0;
  const char* begin = cleaned.data() + first;
  const char* end = cleaned.data() + last + 1;
  double value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
  // Parsing stops at the first character that does not fit, so `stop != end` rejects "1.5x"
  // instead of reading 1.5.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return 0;
  return value;
}

std::string formatTwoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string formatSignedTwoDecimals(double value, bool plusAtZero) {
  // The sign is chosen from the unrounded value: 0.001 becomes "+0.00". A negative value gets its
  // minus from the formatting.
  const bool plus = value > 0 || (plusAtZero && value == 0);
  return (plus ? "+" : "") + formatTwoDecimals(value);
}

std::string shortestFloatText(float value) {
  char text[128];  // room for any float in fixed notation
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, result.ptr);
}
