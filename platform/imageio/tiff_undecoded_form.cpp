#include "platform/imageio/tiff_undecoded_form.h"

#include <tiffio.h>

#include <array>
#include <optional>
#include <string>

namespace image_source_formats {
namespace {

constexpr uint16_t kTrichromaticSamples = 3, kCmykInkSamples = 4;
constexpr uint16_t kMostIntegerBits = 32;
constexpr uint16_t kFloat24Bits = 24;
// Photometric interpretations named in the DNG and TIFF/IT extensions.
constexpr uint16_t kColorFilterArray = 32803, kLinearRaw = 34892;
// Compressions of extensions whose codes libtiff's header may not name.
constexpr uint16_t kJpeg2000 = 34712, kJpegXl = 50002;

// "a TIFF file of 12-bit samples", for every integer depth.
const char* integer_depth_form(uint16_t bits) {
  static const std::array<std::string, kMostIntegerBits + 1> forms = [] {
    std::array<std::string, kMostIntegerBits + 1> texts;
    for (uint16_t b = 1; b <= kMostIntegerBits; ++b)
      texts[b] = "a TIFF file of " + std::to_string(b) + "-bit samples";
    return texts;
  }();
  return forms[bits].c_str();
}

// Whether the layout has the samples its colour interpretation needs; nullopt for an
// interpretation not decoded here.
std::optional<bool> samples_fit(const TiffLayout& layout) {
  switch (layout.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      return layout.samples >= 1;
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_LOGL:
      return layout.samples == 1;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      return layout.samples >= kTrichromaticSamples;
    case PHOTOMETRIC_LOGLUV:
      return layout.samples == kTrichromaticSamples;
    case PHOTOMETRIC_SEPARATED:
      return layout.samples >= kCmykInkSamples;
    default:
      return std::nullopt;
  }
}

// The form of a colour interpretation not decoded here; null for those decoded.
const char* colour_form(const TiffLayout& layout) {
  switch (layout.photometric) {
    case PHOTOMETRIC_SEPARATED:
      return layout.inkset == INKSET_CMYK ? nullptr : "a TIFF file of inks other than CMYK";
    case PHOTOMETRIC_MASK:
      return "a TIFF file holding a transparency mask";
    case PHOTOMETRIC_ITULAB:
      return "a TIFF file of ITU L*a*b* samples";
    case kColorFilterArray:
      return "a TIFF file of colour-filter-array samples";
    case kLinearRaw:
      return "a TIFF file of linear raw samples";
    default:
      return samples_fit(layout).has_value()
                 ? nullptr
                 : "a TIFF file of a colour interpretation this program does not know";
  }
}

// The form of a sample format or depth not decoded here; null for a depth no sample has.
const char* sample_form(const TiffLayout& layout) {
  switch (layout.format) {
    case SAMPLEFORMAT_INT:
      return "a TIFF file of signed integer samples";
    case SAMPLEFORMAT_COMPLEXINT:
    case SAMPLEFORMAT_COMPLEXIEEEFP:
      return "a TIFF file of complex samples";
    case SAMPLEFORMAT_VOID:
      return "a TIFF file of untyped samples";
    case SAMPLEFORMAT_IEEEFP:
      if (layout.photometric != PHOTOMETRIC_RGB && layout.photometric != PHOTOMETRIC_MINISBLACK)
        return "a TIFF file of floating-point samples in a colour space other than RGB or grey";
      return layout.bits == kFloat24Bits ? "a TIFF file of 24-bit floating-point samples" : nullptr;
    case SAMPLEFORMAT_UINT:
      if (layout.bits == 0 || layout.bits > kMostIntegerBits) return nullptr;
      if (layout.photometric == PHOTOMETRIC_YCBCR && layout.bits == 8)
        return "a TIFF file of YCbCr samples stored in planes";
      if (layout.photometric == PHOTOMETRIC_MINISBLACK ||
          layout.photometric == PHOTOMETRIC_MINISWHITE)
        if (layout.bits < 8 && layout.samples > 1)
          return "a TIFF file of grey samples under 8 bits with extra samples";
      return integer_depth_form(layout.bits);
    default:
      return nullptr;
  }
}

}  // namespace

const char* tiff_undecoded_form(const TiffLayout& layout) {
  if (const char* form = colour_form(layout)) return form;
  // LogLuv light comes as floats only from its own coding.
  if (!samples_fit(layout).value_or(false) || is_log_light(layout.photometric)) return nullptr;
  return sample_form(layout);
}

const char* tiff_undecoded_compression(uint16_t compression) {
  if (TIFFIsCODECConfigured(compression)) return nullptr;
  switch (compression) {
    case kJpeg2000:
      return "a TIFF file of JPEG 2000-coded data";
    case kJpegXl:
      return "a TIFF file of JPEG XL-coded data";
    default:
      return "a TIFF file of a compression this program does not decode";
  }
}

}  // namespace image_source_formats
