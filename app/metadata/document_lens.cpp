/*
 * Finds the text that describes an image's lens and tells which lens corrections its DNG data
 * carries. lens() tries three sources in turn: the name written in the file, the maker's lens
 * number looked up through makerLensName, and a description that focalText builds from focal
 * lengths and apertures. makerLensName chooses by the camera's make how the lensID bytes form a
 * dictionary key; Canon numbers go through decide_canon_lens first, since several lenses can share
 * one.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "app/metadata/canon_lens_names.h"
#include "app/metadata/document_metadata.h"
#include "app/metadata/lens_dictionaries.h"
#include "rawdecoder/record/image_info.h"

namespace document_metadata {
namespace {

// Red and blue planes of their own shift colours against green: chromatic aberration.
constexpr uint8_t kPlanesWithColorShift = 3;

bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    // Keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. E2 82 AC starts as 2,
    // becomes 0x82 and then 0x20AC.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the code space are not UTF-8.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, which is below the 0x80 that two bytes must reach, so it is refused.
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
      return false;
    i += length;
  }
  return true;
}

double quotient(const uint32_t (&r)[2]) { return static_cast<double>(r[0]) / r[1]; }

// The lens told by its focal lengths and apertures, when the file gives both focal lengths.
std::optional<std::string> focalText(const _QVImageInfo& info) {
  if (info.metadata.min_focal_length[0] == 0 || info.metadata.min_focal_length[1] == 0 ||
      info.metadata.max_focal_length[0] == 0 || info.metadata.max_focal_length[1] == 0)
    return std::nullopt;
  // Rounds to the nearest millimetre, so 17.6 shows as 18; the lens number rules get truncated
  // lengths from whole() instead.
  const int a = static_cast<int>(quotient(info.metadata.min_focal_length) + 0.5);
  const int b = static_cast<int>(quotient(info.metadata.max_focal_length) + 0.5);
  char text[128];
  if (info.metadata.min_focal_length_aperture[1] != 0 &&
      info.metadata.max_focal_length_aperture[1] != 0) {
    const double f1 = quotient(info.metadata.min_focal_length_aperture);
    const double f2 = quotient(info.metadata.max_focal_length_aperture);
    if (a != b && f1 == f2)
      std::snprintf(text, sizeof text, "%d-%dmm (f/%.1f)", a, b, f1);
    else if (a != b)
      std::snprintf(text, sizeof text, "%d-%dmm (f/%.1f-%.1f)", a, b, f1, f2);
    else if (f1 == f2)
      std::snprintf(text, sizeof text, "%dmm (f/%.1f)", a, f1);
    else
      std::snprintf(text, sizeof text, "%dmm (f/%.1f-%.1f)", a, f1, f2);
  } else if (info.metadata.max_aperture[1] != 0) {
    // The stored value is logarithmic, and the f-number is 2 to the power of half of it: 3 gives
    // 2.83, shown as f/2.8.
    const double f = std::pow(2.0, quotient(info.metadata.max_aperture) / 2);
    if (a != b)
      std::snprintf(text, sizeof text, "%d-%dmm (f/%.1f)", a, b, f);
    else
      std::snprintf(text, sizeof text, "%dmm (f/%.1f)", a, f);
  } else {
    // With no aperture either, a shortest length that rounded to 0 leaves nothing worth showing.
    if (a == 0) return std::nullopt;
    if (a != b)
      std::snprintf(text, sizeof text, "%d-%dmm", a, b);
    else
      std::snprintf(text, sizeof text, "%dmm", a);
  }
  return text;
}

bool lens_text_starts_with(const char* text, std::string_view prefix, bool anyCase = false) {
  // Looks at no more characters than the prefix has; a text shorter than the prefix does not
  // match.
  const size_t length = strnlen(text, prefix.size());
  if (length < prefix.size()) return false;
  return anyCase ? strncasecmp(text, prefix.data(), prefix.size()) == 0
                 : std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

std::optional<std::string> lookup(LensMaker maker, const std::string& key) {
  const LensDictionary& dictionary = lens_dictionary(maker);
  const auto found = dictionary.find(key);
  if (found == dictionary.end()) return std::nullopt;
  return found->second;
}

// Whole millimetres; a zero denominator counts as 0.
int64_t whole(const uint32_t (&r)[2]) { return r[1] == 0 ? 0 : static_cast<int64_t>(quotient(r)); }

// The maker's lens name from its lens number; nullopt sends the caller to the focal text, and
// an empty name means the lens has none.
std::optional<std::string> makerLensName(const _QVImageInfo& info, bool& noName) {
  const uint8_t* id = info.metadata.lensID;
  char key[64];
  if (lens_text_starts_with(info.metadata.make, "Canon")) {
    // The first two bytes are the number, high byte first: 0x00 0x89 is 137.
    const auto number = static_cast<uint16_t>(id[0] << 8 | id[1]);
    const CanonLensFacts facts{whole(info.metadata.min_focal_length),
                               whole(info.metadata.max_focal_length),
                               info.metadata.min_focal_length_aperture[1] == 0
                                   ? 0.0
                                   : quotient(info.metadata.min_focal_length_aperture)};
    const CanonLensDecision decision = decide_canon_lens(number, facts);
    switch (decision.answer) {
      case CanonLensAnswer::Named:
        return decision.name;
      case CanonLensAnswer::NoName:
        // A failed lookup returns nullopt as well; the flag tells lens() to give no name at all
        // rather than the focal text.
        noName = true;
        return std::nullopt;
      case CanonLensAnswer::FocalText:
        return std::nullopt;
      case CanonLensAnswer::NotShared:
        break;
    }
    // Read as signed, 0 and the values from 0x8000 up are below 1 and are not looked up, so lens()
    // falls back to the focal text.
    if (static_cast<int16_t>(number) < 1) return std::nullopt;
    return lookup(LensMaker::Canon, std::to_string(number));
  }
  if (lens_text_starts_with(info.metadata.make, "NIKON")) {
    // The key is eight bytes as two-digit upper-case hex with single spaces, and has to match the
    // dictionary's spelling exactly to be found.
    std::snprintf(key, sizeof key, "%.2X %.2X %.2X %.2X %.2X %.2X %.2X %.2X", id[0], id[1], id[2],
                  id[3], id[4], id[5], id[6], id[7]);
    return lookup(LensMaker::Nikon, key);
  }
  if (lens_text_starts_with(info.metadata.make, "SONY") ||
      lens_text_starts_with(info.metadata.make, "MINOLTA") ||
      lens_text_starts_with(info.metadata.make, "Minolta")) {
    if (id[4] != 1 || id[5] != 1) return std::nullopt;
    // Signed, so the bytes FF FF make the key "-1" and not "65535".
    const auto number = static_cast<int16_t>(static_cast<uint16_t>(id[2] << 8 | id[3]));
    return lookup(LensMaker::SonyMinolta, std::to_string(number));
  }
  if (lens_text_starts_with(info.metadata.make, "PENTAX") ||
      lens_text_starts_with(info.metadata.make, "RICOH")) {
    if (id[0] == 0) return std::nullopt;
    std::snprintf(key, sizeof key, "%u %u", id[0], id[1]);
    return lookup(LensMaker::Pentax, key);
  }
  if (lens_text_starts_with(info.metadata.make, "OLYMPUS") ||
      lens_text_starts_with(info.metadata.make, "OM Digi", true)) {
    // Byte 1 is left out of the key: the bytes 2, 9, 5, 1 give "2 5 1".
    std::snprintf(key, sizeof key, "%u %u %u", id[0], id[2], id[3]);
    return lookup(LensMaker::Olympus, key);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> lens(const _QVImageInfo& info) {
  std::string_view text;
  if (info.metadata.lens_model && info.metadata.lens_model[0] != 0)
    text = info.metadata.lens_model;
  else
    text = {info.metadata.lens_name_str,
            strnlen(info.metadata.lens_name_str, sizeof info.metadata.lens_name_str)};
  // Text that is not valid UTF-8 goes straight to the focal text, without trying the maker's
  // number.
  if (!text.empty()) return validUtf8(text) ? std::optional(std::string(text)) : focalText(info);
  bool noName = false;
  if (std::optional<std::string> name = makerLensName(info, noName)) return name;
  if (noName) return std::nullopt;
  return focalText(info);
}

bool hasLensDistortionMetadata(const _QVImageInfo& info) {
  return info.dng.dng_warp_data != nullptr;
}

bool hasLensTCAMetadata(const _QVImageInfo& info) {
  const _DNG_WarpData* warp = info.dng.dng_warp_data;
  // Warp data with another plane count still makes hasLensDistortionMetadata true, but does not
  // count as a colour correction.
  return warp != nullptr && warp->plane_count == kPlanesWithColorShift;
}

bool hasLensVignettingMetadata(const _QVImageInfo& info) {
  return info.dng.dng_vignette_data != nullptr;
}

}  // namespace document_metadata
