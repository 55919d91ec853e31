#pragma once

#include <string>
#include <string_view>

// Replaces every `token` in `text` by `with`; text put in is not searched again.
inline void replace_all(std::string& text, std::string_view token, const std::string& with) {
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + with.size())) {
    text.replace(at, token.size(), with);
  }
}
