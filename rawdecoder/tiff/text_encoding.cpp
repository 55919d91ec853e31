#include "rawdecoder/tiff/text_encoding.h"

#include <iconv.h>

#include <cerrno>

std::optional<std::string> convert_text_encoding(std::string_view text, const char* from,
                                                 const char* to) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 2 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  size_t in_left = text.size();
  size_t written = 0;
  bool ok = true;
  // The input, then a flush (null input) that ends any shift state of the target.
  for (bool flushing = false;;) {
    char* out_ptr = out.data() + written;
    size_t out_left = out.size() - written;
    const size_t result = flushing ? iconv(converter, nullptr, nullptr, &out_ptr, &out_left)
                                   : iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
    written = out.size() - out_left;
    if (result != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;
    } else if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      ok = false;  // an invalid or incomplete sequence, or a character with no form in `to`
      break;
    }
  }
  iconv_close(converter);
  if (!ok) return std::nullopt;
  out.resize(written);
  return out;
}
