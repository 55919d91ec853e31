/*
 * Turns the colour description libheif gives for a picture into an ICC profile and into converted
 * sample rows, and separately inspects the file's own boxes for matrix codes libheif does not
 * convert. One HeifColour, read from the handle, is passed to the profile, to the choice of sample
 * form and to the conversion of each row. These must see the same value: for a high-dynamic-range
 * transfer the rows come out as linear light and the profile's curve is linear, so mixing
 * descriptions would apply a curve twice or not at all.
 */
#include "platform/imageio/heif_colour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/codec/heif_library.h"
#include "platform/icc/chromaticity_profile.h"
#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"
#include "platform/imageio/heif_meta_boxes.h"

namespace image_source_formats {
namespace {

constexpr uint16_t kBt709Primaries = 1;
constexpr uint16_t kUnspecifiedPrimaries = 2;
constexpr uint32_t kCurvePoints = 4096;
constexpr uint64_t kRgbaSamples = 4;
constexpr double kDiffuseWhiteNits = 203.0;

// BT.2100's perceptual quantizer: the display's luminance in cd/m² of a coded value.
double pq_luminance(double coded) {
  // At full code the power is 1, so the fraction is (1 - c1) / (c2 - c3) = 0.1640625 / 0.1640625
  // and the result is 10000. Near black the power falls below c1; without the max, a negative base
  // under a fractional exponent would give NaN. The denominator stays positive because c2 is
  // larger than c3 and the power is at most 1.
  constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
  constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
  constexpr double kPeakNits = 10000.0;
  const double power = std::pow(std::clamp(coded, 0.0, 1.0), 1 / m2);
  return kPeakNits * std::pow(std::max(power - c1, 0.0) / (c2 - c3 * power), 1 / m1);
}

// BT.2100's hybrid log-gamma: the scene light, 0 to 1, of a coded value.
double hlg_scene_light(double coded) {
  constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
  const double v = std::clamp(coded, 0.0, 1.0);
  // The two branches meet at 0.5, where both give 1/12, and the upper one reaches 1 at full code.
  return v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
}

// Linear light of a standard-range transfer's coded value, 0 to 1; nullopt for the transfers
// read as sRGB.
std::optional<double> standard_linear_light(HeifTransfer transfer, double coded) {
  switch (transfer) {
    case HeifTransfer::kGamma22:
      return std::pow(coded, 2.2);
    case HeifTransfer::kGamma28:
      return std::pow(coded, 2.8);
    case HeifTransfer::kLinear:
      return coded;
    case HeifTransfer::kLogarithmic100:  // 100:1 of range, nothing below it
      // Half code gives 10^-1 = 0.1. Zero is set apart because the formula would give 0.01 there
      // and lift black.
      return coded <= 0 ? 0 : std::pow(10.0, (coded - 1) * 2);
    case HeifTransfer::kLogarithmic316:  // 100·√10:1 of range
      return coded <= 0 ? 0 : std::pow(10.0, (coded - 1) * 2.5);
    case HeifTransfer::kCinema:  // 52.37 cd/m² at full code, 48 at reference white
      // This exceeds 1 near the top, about 1.091 at full code, so a caller that needs 0 to 1 has
      // to cap it.
      return std::pow(coded, 2.6) * 52.37 / 48.0;
    // PQ and HLG land here too, which is why read_as_srgb has to exclude them by name.
    default:
      return std::nullopt;
  }
}

bool read_as_srgb(HeifTransfer transfer) {
  // The value at 1.0 is not used; the call only asks whether the transfer has a curve of its own.
  return !standard_linear_light(transfer, 1.0) && transfer != HeifTransfer::kPerceptualQuantizer &&
         transfer != HeifTransfer::kHybridLogGamma;
}

// The colour must be a described one. An undescribed PQ or HLG code would pass both early returns
// and reach the table, where standard_linear_light has no value to dereference;
// heif_colour_profile returns before calling this for such a colour.
LcmsToneCurveHandle transfer_curve(const HeifColour& colour) {
  const auto transfer = static_cast<HeifTransfer>(colour.transfer);
  // The rows of these transfers are already linear when they leave heif_hand_over_row, so the
  // profile must not bend them again.
  if (heif_high_dynamic_range(colour)) return LcmsToneCurveHandle(cmsBuildGamma(nullptr, 1.0));
  if (read_as_srgb(transfer)) return srgb_tone_curve();
  std::vector<float> table(kCurvePoints);
  // Dividing by 4095 puts the last entry exactly at code 1.0. The cap flattens the cinema curve
  // from a code of about 0.967 upwards.
  for (uint32_t i = 0; i < kCurvePoints; ++i)
    table[i] = static_cast<float>(
        std::min(1.0, *standard_linear_light(transfer, i / double{kCurvePoints - 1})));
  return LcmsToneCurveHandle(cmsBuildTabulatedToneCurveFloat(nullptr, kCurvePoints, table.data()));
}

// The matrix code of the first 'nclx' colour box of the primary item, else of the first item it
// is made of.
std::optional<uint16_t> primary_colour_matrix(std::span<const uint8_t> file) {
  const std::optional<MetaBoxes> meta = heif_meta_boxes(file);
  const std::optional<uint32_t> primary = meta ? primary_item(*meta) : std::nullopt;
  if (!primary) return std::nullopt;
  const ItemPropertyTable table = item_property_table(*meta);
  // A 'colr' box that yields no matrix is passed over, so a later one of the same item can still
  // answer.
  const auto matrix_of = [&](uint32_t id) -> std::optional<uint16_t> {
    for (const Box& property : table.of(id))
      if (property.type == fourcc("colr"))
        if (const std::optional<uint16_t> matrix = colour_matrix(property)) return matrix;
    return std::nullopt;
  };
  // The item's own box wins. Only without one is the 'dimg' list consulted, and of that list only
  // the first input.
  if (const std::optional<uint16_t> own = matrix_of(*primary)) return own;
  const std::unordered_map<uint32_t, std::vector<uint32_t>> inputs =
      item_references(*meta, fourcc("dimg"));
  const auto named = inputs.find(*primary);
  if (named == inputs.end() || named->second.empty()) return std::nullopt;
  return matrix_of(named->second.front());
}

}  // namespace

HeifColour heif_colour_of(const heif_image_handle* handle) {
  HeifColour colour;
  heif_color_profile_nclx* nclx = nullptr;
  const HeifLibrary* heif = heif_library();
  const heif_error error = heif->image_handle_get_nclx_color_profile(handle, &nclx);
  // libheif hands over the description also when it refuses its codes.
  const std::unique_ptr<heif_color_profile_nclx, decltype(heif->nclx_color_profile_free)> owned(
      nclx, heif->nclx_color_profile_free);
  // The pointer is already owned here, so both returns release it. A refused description leaves
  // the defaults, with `described` false.
  if (error.code != heif_error_Ok || nclx == nullptr) return colour;
  colour.described = true;
  colour.primaries = static_cast<uint16_t>(nclx->color_primaries);
  colour.transfer = static_cast<uint16_t>(nclx->transfer_characteristics);
  colour.xy = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
               nclx->color_primary_green_x, nclx->color_primary_green_y,
               nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
               nclx->color_primary_white_x, nclx->color_primary_white_y};
  return colour;
}

const char* heif_unconverted_matrix_form(std::span<const uint8_t> file) {
  // The codes libheif converts, and the forms of others it reads as BT.601's.
  static constexpr uint16_t kConverted[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 12};
  static constexpr struct {
    uint16_t matrix;
    const char* form;
  } kUnconverted[] = {
      {10, "a HEIF file of an image coded by a constant-luminance colour matrix"},
      {11, "a HEIF file of an image coded by the YDzDx colour matrix"},
      {13, "a HEIF file of an image coded by a constant-luminance colour matrix"},
      {14, "a HEIF file of an image coded by the ICtCp colour matrix"},
      {15, "a HEIF file of an image coded by the IPT-C2 colour matrix"},
      {16, "a HEIF file of an image coded by the YCgCo-Re colour matrix"},
      {17, "a HEIF file of an image coded by the YCgCo-Ro colour matrix"},
  };
  const std::optional<uint16_t> matrix = primary_colour_matrix(file);
  // Null also covers a file whose boxes give no matrix. Otherwise the result is a string literal,
  // which the caller must not free.
  if (!matrix || std::ranges::find(kConverted, *matrix) != std::end(kConverted)) return nullptr;
  for (const auto& unconverted : kUnconverted)
    if (unconverted.matrix == *matrix) return unconverted.form;
  // Reached by codes in neither table, such as 3 or 18.
  return "a HEIF file of an image coded by a colour matrix of a code not known here";
}

bool heif_high_dynamic_range(const HeifColour& colour) {
  const auto transfer = static_cast<HeifTransfer>(colour.transfer);
  return colour.described && (transfer == HeifTransfer::kPerceptualQuantizer ||
                              transfer == HeifTransfer::kHybridLogGamma);
}

std::vector<uint8_t> heif_colour_profile(const HeifColour& colour) {
  // Primaries 1 with an sRGB transfer need no profile, primaries 9 with the same transfer do, and
  // so do unspecified primaries with PQ, since PQ is not read as sRGB.
  const bool own_primaries =
      colour.primaries != kBt709Primaries && colour.primaries != kUnspecifiedPrimaries;
  if (!colour.described ||
      (!own_primaries && read_as_srgb(static_cast<HeifTransfer>(colour.transfer))))
    return {};
  const LcmsToneCurveHandle curve = transfer_curve(colour);
  char text[96];
  std::snprintf(text, sizeof text, "HEIF colour: primaries %u, transfer %u",
                unsigned{colour.primaries}, unsigned{colour.transfer});
  // Primaries that make no sound profile (the XYZ set's, whose blue has no luminance) leave
  // sRGB's in their place.
  const IccProfileHandle profile = chromaticity_profile(colour.xy, curve.get(), text);
  const std::span<const uint8_t> bytes = icc_profile_bytes(profile.get());
  // Copied out because the profile handle is released on return.
  return {bytes.begin(), bytes.end()};
}

HeifSampleForm heif_sample_form(const HeifColour& colour, uint32_t depth) {
  // Depth does not matter here: 8-bit PQ also becomes floats, while a 10-bit standard-range
  // picture takes 16 bits.
  if (heif_high_dynamic_range(colour)) return {32, true};
  return {depth > 8 ? 16u : 8u, false};
}

void heif_hand_over_row(const HeifColour& colour, HeifSampleForm form, const uint8_t* decoded,
                        uint32_t range_bits, uint64_t width, uint8_t* out) {
  // `form` has to come from heif_sample_form for this same colour, and `out` must hold four
  // samples of that form for each pixel.
  const uint64_t samples = width * kRgbaSamples;
  if (range_bits <= 8 && form.bits_per_component == 8) {
    std::memcpy(out, decoded, samples);
    return;
  }
  // Every sample as a fraction of the full scale.
  const double full_scale = std::ldexp(1.0, static_cast<int>(std::min(range_bits, 16u))) - 1;
  // For 10-bit samples full scale is 1023, so 512 reads as about 0.5005. The bytes are copied into
  // a uint16_t because the row pointer need not be aligned for one, and a stored value above the
  // range, such as 1100, is held at 1.
  const auto fraction = [&](uint64_t i) {
    if (range_bits <= 8) return decoded[i] / full_scale;
    uint16_t value;
    std::memcpy(&value, decoded + i * 2, sizeof value);
    return std::min(1.0, value / full_scale);
  };
  if (!form.floating) {
    for (uint64_t i = 0; i < samples; ++i) {
      // Widening by the fraction rather than a shift makes 1023 land on 65535; 512 becomes 32800.
      const auto value = static_cast<uint16_t>(std::lround(fraction(i) * 65535));
      std::memcpy(out + i * 2, &value, sizeof value);
    }
    return;
  }
  // Floating form implies PQ or HLG, so whatever is not PQ is treated as HLG below.
  const bool quantized =
      static_cast<HeifTransfer>(colour.transfer) == HeifTransfer::kPerceptualQuantizer;
  // HLG's reference display: 1000 cd/m² peak, system gamma 1.2, on BT.2100's luminance.
  constexpr double kHlgPeakNits = 1000.0, kHlgSystemGamma = 1.2;
  constexpr double kLuma[3] = {0.2627, 0.6780, 0.0593};
  for (uint64_t x = 0; x < width; ++x) {
    const uint64_t at = x * kRgbaSamples;
    // The display's light in cd/m²: PQ's as coded, HLG's scene light through its display.
    double nits[3];
    for (uint64_t c = 0; c < 3; ++c)
      nits[c] = quantized ? pq_luminance(fraction(at + c)) : hlg_scene_light(fraction(at + c));
    // One gain, taken from the pixel's luminance, scales all three channels and so keeps their
    // ratios. A grey coded 0.75 has scene light of about 0.265, a gain of about 767 and therefore
    // about 203 cd/m², which is 1.0 after the division by diffuse white. Black gives a gain of 0,
    // as the exponent is positive.
    if (!quantized) {
      const double scene = kLuma[0] * nits[0] + kLuma[1] * nits[1] + kLuma[2] * nits[2];
      const double gain = kHlgPeakNits * std::pow(scene, kHlgSystemGamma - 1);
      for (double& value : nits) value *= gain;
    }
    // Values above 1 are kept: full-code PQ comes out at about 49.3 and full-code HLG white at
    // about 4.93. Alpha is coverage, not light, so it passes through no curve.
    const float light[4] = {static_cast<float>(nits[0] / kDiffuseWhiteNits),
                            static_cast<float>(nits[1] / kDiffuseWhiteNits),
                            static_cast<float>(nits[2] / kDiffuseWhiteNits),
                            static_cast<float>(fraction(at + 3))};
    std::memcpy(out + at * sizeof(float), light, sizeof light);
  }
}

}  // namespace image_source_formats
