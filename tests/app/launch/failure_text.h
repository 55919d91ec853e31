#pragma once

#include <cstdint>
#include <regex>
#include <string>

namespace app_test {

// 24117248 as "24,117,248", as the failure sentences write byte counts.
inline std::string withThousands(uintmax_t value) {
  std::string digits = std::to_string(value);
  for (auto at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

// `text` matched literally inside a regular expression.
inline std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

}  // namespace app_test
