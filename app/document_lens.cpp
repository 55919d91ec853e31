/*
 * Chooses the text that names an image's lens. The lens text held in the image info comes first
 * and is used only if it is well-formed UTF-8. Otherwise a description such as "24-70mm (f/2.8)"
 * is put together from the focal lengths and apertures, and there is no result when those are
 * missing too. The numbers arrive as numerator and denominator pairs, so each denominator is
 * tested before the pair is divided.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/document_metadata.h"
#include "rawdecoder/image_info.h"

namespace document_metadata {
namespace {

bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    // A lead byte that starts no sequence has length 0, and a sequence cut off by the end of the
    // text is refused before its bytes are read.
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the payload bits of the lead byte: for length 3, 0x7F >> 3 is 0x0F, the low
    // four bits.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the code space are not UTF-8.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 80 decode to 0, below the 0x80 that two bytes must reach, so they are refused.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      return false;
    i += length;
  }
  return true;
}

// The caller makes sure that r[1] is not 0.
double quotient(const uint32_t (&r)[2]) { return static_cast<double>(r[0]) / r[1]; }

// The lens told by its focal lengths and apertures, when the file gives both focal lengths.
std::optional<std::string> focalText(const _QVImageInfo& info) {
  if (info.min_focal_length[0] == 0 || info.min_focal_length[1] == 0 ||
      info.max_focal_length[0] == 0 || info.max_focal_length[1] == 0)
    return std::nullopt;
  // Adding 0.5 before the cast rounds to whole millimetres: 18.5 gives 19.
  const int a = static_cast<int>(quotient(info.min_focal_length) + 0.5);
  const int b = static_cast<int>(quotient(info.max_focal_length) + 0.5);
  char text[128];
  if (info.min_focal_length_aperture[1] != 0 && info.max_focal_length_aperture[1] != 0) {
    const double f1 = quotient(info.min_focal_length_aperture);
    const double f2 = quotient(info.max_focal_length_aperture);
    if (a != b && f1 == f2)
      std::snprintf(text, sizeof text, "%d-%dmm (f/%.1f)", a, b, f1);
    else if (a != b)
      std::snprintf(text, sizeof text, "%d-%dmm (f/%.1f-%.1f)", a, b, f1, f2);
    else if (f1 == f2)
      std::snprintf(text, sizeof text, "%dmm (f/%.1f)", a, f1);
    else
      std::snprintf(text, sizeof text, "%dmm (f/%.1f-%.1f)", a, f1, f2);
  } else if (info.max_aperture[1] != 0) {
    // This aperture is a base-2 logarithm of the squared f-number: 3 gives 2^1.5, shown as f/2.8.
    const double f = std::pow(2.0, quotient(info.max_aperture) / 2);
    if (a != b)
      std::snprintf(text, sizeof text, "%d-%dmm (f/%.1f)", a, b, f);
    else
      std::snprintf(text, sizeof text, "%dmm (f/%.1f)", a, f);
  } else {
    if (a == 0) return std::nullopt;
    if (a != b)
      std::snprintf(text, sizeof text, "%d-%dmm", a, b);
    else
      std::snprintf(text, sizeof text, "%dmm", a);
  }
  return text;
}

}  // namespace

std::optional<std::string> lens(const _QVImageInfo& info) {
  std::string_view text;
  // The model is a pointer that may be null; the name is a fixed array that may lack a terminator,
  // hence strnlen.
  if (info.lens_model && info.lens_model[0] != 0)
    text = info.lens_model;
  else
    text = {info.lens_name_str, strnlen(info.lens_name_str, sizeof info.lens_name_str)};
  if (!text.empty() && validUtf8(text)) return std::string(text);
  return focalText(info);
}

}  // namespace document_metadata
