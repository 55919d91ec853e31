/*
 * Puts commas into a number's decimal text, working from the right.
 */
#include "platform/foundation/grouped_digits.h"

std::string groupedDigits(uint64_t value) {
  std::string digits = std::to_string(value);
  // Signed, because a short number such as 12 starts at -1.
  for (auto at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}
