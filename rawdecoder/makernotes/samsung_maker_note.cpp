/*
 * Unmasks the Samsung tags of a maker note and turns them into white balance, black level,
 * geometry, colour matrices and a lens warp. read_samsung_tag takes one entry at a time, checks
 * its type and count and passes it to a reader, which writes to the image record or leaves values
 * in SamsungNoteState. The readers use the mask as it stands at that moment, so the masking table
 * has to be read before the tags it masks. finish_samsung_note must run last, because it combines
 * values that come from different tags.
 */
#include "rawdecoder/makernotes/samsung_maker_note.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "rawdecoder/makernotes/maker_colour_matrix.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"

namespace {

enum class SamsungTag : uint16_t {
  kLensType = 0xA003,
  kSensorAreas = 0xA010,
  kMaskingTable = 0xA020,
  kAsShotLevels = 0xA021,
  kAutoLevels = 0xA022,
  kTungstenLevels = 0xA023,
  kDaylightLevels = 0xA024,
  kBlackLevels = 0xA028,
  kColourMatrix = 0xA030,
  kWideGamutMatrix = 0xA032,
  kDistortion = 0xA050,
  kAberration = 0xA051,
};

// Where each tag's elements start in the masking table.
constexpr int kAsShotMaskStart = 0;
constexpr int kAutoMaskStart = 4;
constexpr int kTungstenMaskStart = 8;
constexpr int kDaylightMaskStart = 1;
constexpr int kBlackMaskStart = 0;
constexpr int kMatrixMaskStart = 0;
constexpr int kDistortionMaskStart = 0;
constexpr int kAberrationMaskStart = 10;
// These counts are in elements, not bytes; the readers multiply them by the element size.
constexpr uint32_t kColourMatrixCount = 9;
constexpr uint32_t kDistortionCount = 8;
constexpr uint32_t kAberrationCount = 22;
constexpr uint32_t kSensorAreaCount = 8;
constexpr double kScaleUnit = 20000.0;  // lateral scales in units of 1/20000 around 1
constexpr double kRadiusUnit = 1000.0;
constexpr double kRadiusShare = 0.95;

constexpr float kSamsungTungstenTemperature = 2800.0f;
constexpr float kSamsungDaylightTemperature = 5500.0f;

constexpr std::array<std::string_view, 8> kLensNames = {
    "30mm F2",   "18-55mm F3.5-5.6 OIS", "50-200mm F4-5.6 ED OIS", "20-50mm F3.5-5.6",
    "20mm F2.8", "85mm F1.4 ED SSA",     "60mm F2.8 Macro ED OIS", "16mm F2.4"};

// Red and blue multipliers relative to a green of 1, which finish_samsung_note writes itself.
struct FixedPreset {
  WbPreset preset;
  float red, blue;
};
constexpr FixedPreset kEarlyNxPresets[] = {
    {WbPreset::kTungsten, 1.07251f, 2.321899f}, {WbPreset::kDaylight, 1.671509f, 1.251587f},
    {WbPreset::kCloudy, 1.772095f, 1.106445f},  {WbPreset::kFluorescent, 1.751099f, 1.668823f},
    {WbPreset::kFlash, 1.772095f, 1.179077f},   {WbPreset::kShade, 1.906128f, 0.952271f},
};

uint32_t mask_at(const SamsungNoteState& state, int start, int element) {
  // The index wraps round the table: the tungsten levels start at 8, so their element 3 uses (8 +
  // 3) % 11 = 0.
  return state.mask[(start + element) % kSamsungMaskSize];
}

// Four 32-bit values at the entry's offset, each less its masking entry.
std::optional<std::array<uint32_t, 4>> unmasked_four(const PentaxNote& note, const IfdEntry& entry,
                                                     const SamsungNoteState& state, int start) {
  std::optional<ByteReader> in = note.values(entry, 16);
  if (!in) return std::nullopt;
  std::array<uint32_t, 4> out{};
  // The subtraction is unsigned and wraps: a stored 5 with a mask of 7 gives 0xFFFFFFFE, which
  // callers that cast to int32_t see as -2.
  for (int j = 0; j < 4; ++j) out[size_t(j)] = in->u32() - mask_at(state, start, j);
  return out;
}

void read_lens_type(const PentaxNote& note, const IfdEntry& entry) {
  // Lens numbers count from 1: 2 picks kLensNames[1], the 18-55mm. 0 and numbers above 8 leave the
  // name as it was.
  const uint16_t lens = note.short_value(entry, 0);
  if (lens >= 1 && lens <= kLensNames.size())
    copy_text(note.info->metadata.lens_name_str, kLensNames[lens - 1]);
}

// The sensor's full area and the active area inside it: raw size, trims and optical centre. A
// full area without width or height is refused: it would give no size and no centre.
void read_sensor_areas(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  std::optional<ByteReader> in = note.values(entry, 4 * kSensorAreaCount);
  if (!in) return;
  uint32_t a[kSensorAreaCount];
  for (uint32_t& v : a) v = in->u32();
  // The first four values are the left, top, right and bottom of the full area, the last four the
  // same edges of the active area. These differences may wrap when the edges are reversed, but the
  // next line returns before they are used.
  const uint32_t full_width = a[2] - a[0], full_height = a[3] - a[1];
  if (a[2] <= a[0] || a[3] <= a[1]) return;
  _QVImageInfo* info = note.info;
  info->samsung_raw_w = static_cast<int32_t>(full_width);
  info->samsung_raw_h = static_cast<int32_t>(full_height);
  info->geometry.left_trim = static_cast<int32_t>(a[0] + a[4]);
  info->geometry.top_trim = static_cast<int32_t>(a[1] + a[5]);
  info->geometry.right_trim = static_cast<int32_t>(a[2] - a[6]);
  info->geometry.bottom_trim = static_cast<int32_t>(a[3] - a[7]);
  // The centre is the middle of the active area as a fraction of the full size: edges 20 and 5980
  // in a width of 6000 give (20 + 2980) / 6000 = 0.5.
  state.centre[0] = (a[4] + uint32_t(a[6] - a[4]) * 0.5) / full_width;
  state.centre[1] = (a[5] + uint32_t(a[7] - a[5]) * 0.5) / full_height;
}

// Nine signed values, each plus its masking entry, over 256: camera RGB to sRGB (0xA030) or to
// Adobe RGB (0xA032), kept for the input profile built after opening.
void read_colour_matrix(const PentaxNote& note, const IfdEntry& entry,
                        const SamsungNoteState& state, MakerMatrixProfile profile, bool adobe_rgb) {
  std::optional<ByteReader> in = note.values(entry, 4 * kColourMatrixCount);
  if (!in) return;
  ColourMatrix m{};
  for (size_t j = 0; j < m.size(); ++j) {
    // Unlike the levels, the matrix has its mask added. The sum is made in uint32_t so that it
    // wraps, and the cast then restores the sign: -300 with a mask of 44 gives -256, stored as
    // -1.0.
    const uint32_t sum = in->u32() + mask_at(state, kMatrixMaskStart, int(j));
    m[j] = float(static_cast<int32_t>(sum)) / 256.0f;
  }
  keep_maker_colour_matrix(note.info, profile, m, adobe_rgb);
}

// Of the eight values only elements 2 to 5 are used, as two pairs of a term and its decimal
// exponent. Both terms stay zero and distortion_seen stays false if the values cannot be read.
void read_distortion(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  std::optional<ByteReader> in = note.values(entry, 4 * kDistortionCount);
  if (!in) return;
  int32_t a[kDistortionCount];
  for (int32_t& v : a) v = in->s32();
  const auto unmasked = [&](int j) {
    // The mask is added here, as for the colour matrix, and in unsigned arithmetic because a
    // signed sum could overflow.
    return static_cast<int32_t>(uint32_t(a[j]) + mask_at(state, kDistortionMaskStart, j));
  };
  state.distortion[0] = unmasked(2);
  state.exponents[0] = unmasked(3);
  state.distortion[1] = unmasked(4);
  state.exponents[1] = unmasked(5);
  state.distortion_seen = true;
}

void read_aberration(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  std::optional<ByteReader> in = note.values(entry, 2 * kAberrationCount);
  if (!in) return;
  uint16_t a[kAberrationCount];
  for (uint16_t& v : a) v = in->u16();
  // Each value less the masking entry of its own index (from the tag's start index).
  const auto unmasked = [&](int j) {
    // The 16-bit value is widened to 32 bits before the subtraction, so a mask larger than the
    // value gives a negative result after the cast. With the start at 10, element 8 uses mask[7],
    // element 15 mask[3] and element 21 mask[9].
    return static_cast<int32_t>(a[j] - mask_at(state, kAberrationMaskStart, j));
  };
  // An unmasked 10000 gives exactly 1.0, no lateral scaling, and 10020 gives 1.001.
  state.scale_blue = (unmasked(8) + kScaleUnit / 2) / kScaleUnit;
  state.scale_red = (unmasked(15) + kScaleUnit / 2) / kScaleUnit;
  state.radius_term = unmasked(21);
  state.aberration_seen = true;
}

// A distortion term over the radius, by its decimal exponent; 0 for an exponent not used.
double distortion_term(double d, int32_t exponent, int32_t first_exponent, double radius) {
  // The step is how many powers of ten the exponent lies below the first one. With first_exponent
  // -11, an exponent of -12 gives step 1, so a term of 95 at radius 0.95 becomes 95 / (0.95 * 1000
  // * 10) = 0.01. Exponents above the first or more than two below it drop the term.
  const int32_t step = first_exponent - exponent;
  if (step < 0 || step > 2) return 0.0;
  return d / (radius * kRadiusUnit * std::pow(10.0, step));
}

// Builds the warp from what the distortion and aberration tags left in the state. An unusable
// radius or a failed allocation returns before the record is touched, so a warp already there is
// kept.
void build_warp(_QVImageInfo* info, const SamsungNoteState& state) {
  // A radius term of 1000 gives a radius of 0.95.
  const double radius = state.radius_term / kRadiusUnit * kRadiusShare;
  if (!(radius > 0.0)) return;
  HeapObject<_DNG_WarpData> warp = heap_object_zeroed<_DNG_WarpData>();
  if (!warp) return;
  info->dng.dng_warp_data_post_trim = true;
  warp->warp_model = kWarpModelRectilinear;
  warp->optical_center[0] = state.centre[0];
  warp->optical_center[1] = state.centre[1];
  const double k1 = distortion_term(state.distortion[0], state.exponents[0], -11, radius);
  // The second term is scaled by the square of the radius, and its exponents count down from -19
  // instead of -11.
  const double k2 = distortion_term(state.distortion[1], state.exponents[1], -19, radius * radius);
  // Exact comparison works here: the scales are 1.0 by default, and an unmasked 10000 also yields
  // exactly 1.0. One plane then serves all colours.
  if (state.scale_red == 1.0 && state.scale_blue == 1.0) {
    if (state.distortion[0] == 0.0 && state.distortion[1] == 0.0) {
      // With no scaling and no distortion there is nothing to correct, so a warp the record
      // already holds is dropped instead of replaced.
      release_block(info->dng.dng_warp_data);
      return;
    }
    warp->plane_count = 1;
    const double plane[4] = {1.0, k1, k2, 0.0};
    std::copy(plane, plane + 4, warp->radial_coefficients[0]);
  } else {
    warp->plane_count = 3;
    // Green is the reference at 1.0. The planes differ only in this linear term and share k1 and
    // k2.
    const double scales[3] = {state.scale_red, 1.0, state.scale_blue};
    for (int p = 0; p < 3; ++p) {
      const double plane[4] = {scales[p], k1, k2, 0.0};
      std::copy(plane, plane + 4, warp->radial_coefficients[p]);
    }
  }
  replace_block(info->dng.dng_warp_data, std::move(warp));
}

void read_masking_table(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  std::optional<ByteReader> in = note.values(entry, 4 * kSamsungMaskSize);
  // On failure the mask keeps its contents, zeros at first, and a zero mask leaves the stored
  // values unchanged.
  if (!in) return;
  for (uint32_t& m : state.mask) m = in->u32();
}

// The four values are red, two greens and blue. Red is divided by the first green and blue by the
// second; store_wb_ratios refuses a zero green, and that is the only check made on this preset.
void read_auto_levels(const PentaxNote& note, const IfdEntry& entry,
                      const SamsungNoteState& state) {
  std::optional<ByteReader> in = note.values(entry, 16);
  if (!in) return;
  uint32_t a[4];
  for (uint32_t& v : a) v = in->u32();
  const uint32_t red = a[0] - mask_at(state, kAutoMaskStart, 0);
  const uint32_t green1 = a[1] - mask_at(state, kAutoMaskStart, 1);
  const uint32_t green2 = a[2] - mask_at(state, kAutoMaskStart, 2);
  const uint32_t blue = a[3] - mask_at(state, kAutoMaskStart, 3);
  store_wb_ratios(note.info, WbPreset::kAuto, float(red), float(green1), float(blue),
                  float(green2));
}

void read_level_preset(const PentaxNote& note, const IfdEntry& entry, const SamsungNoteState& state,
                       int start, WbPreset preset, float& temperature, float kelvin) {
  const auto l = unmasked_four(note, entry, state, start);
  if (!l) return;
  const auto [red, green1, green2, blue] = *l;
  // A preset counts only when both ratios come out above 1: red 2048 over green 1024 is stored as
  // 2.0, while red 1000 over 1024 is rejected. Returning here also leaves the temperature alone,
  // so it is not set without its multipliers.
  if (green1 == 0 || green2 == 0 || red <= green1 || blue <= green2) return;
  store_wb_ratios(note.info, preset, float(red), float(green1), float(blue), float(green2));
  temperature = kelvin;
}

void read_black_levels(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  const auto k = unmasked_four(note, entry, state, kBlackMaskStart);
  if (!k) return;
  // Four 32-bit values can overflow an int32_t sum, hence 64 bits.
  int64_t sum = 0;
  for (int j = 0; j < 4; ++j) {
    state.blacks[j] = static_cast<int32_t>((*k)[size_t(j)]);
    sum += state.blacks[j];
  }
  // The record gets the mean, so 128, 128, 128 and 132 give 129; the separate values stay in the
  // state for the as-shot balance.
  note.info->levels.black = static_cast<int32_t>(sum / 4);
}

// The model is matched by prefix, so NX10 alone already covers a name such as NX100.
bool early_nx_body(const char* model) {
  for (std::string_view prefix : {"NX10", "NX100", "NX5", "NX11"}) {
    if (starts_with_any_case(model, prefix)) return true;
  }
  return false;
}

}  // namespace

// A known tag with the wrong type or count still returns true: it is recognised but its values are
// not used.
bool read_samsung_tag(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  _QVImageInfo* info = note.info;
  switch (static_cast<SamsungTag>(entry.tag)) {
    case SamsungTag::kLensType:
      if (is(entry, kTiffShort, 1)) read_lens_type(note, entry);
      return true;
    case SamsungTag::kSensorAreas:
      // Inside a DNG the sensor areas, colour matrices, distortion and aberration are skipped,
      // while the lens name, mask, levels and blacks are still read.
      if (is(entry, kTiffLong, kSensorAreaCount) && !note.in_dng()) {
        read_sensor_areas(note, entry, state);
      }
      return true;
    case SamsungTag::kMaskingTable:
      if (is(entry, kTiffLong, kSamsungMaskSize)) read_masking_table(note, entry, state);
      return true;
    case SamsungTag::kAsShotLevels:
      if (is(entry, kTiffLong, 4)) {
        // As-shot levels are only kept here, since the ratios need the black levels, which arrive
        // in another tag.
        const auto l = unmasked_four(note, entry, state, kAsShotMaskStart);
        if (l) {
          for (int j = 0; j < 4; ++j) state.levels[j] = static_cast<int32_t>((*l)[size_t(j)]);
        }
      }
      return true;
    case SamsungTag::kAutoLevels:
      if (is(entry, kTiffLong, 4)) read_auto_levels(note, entry, state);
      return true;
    case SamsungTag::kTungstenLevels:
      if (is(entry, kTiffLong, 4)) {
        read_level_preset(note, entry, state, kTungstenMaskStart, WbPreset::kTungsten,
                          info->colour.tungsten_temperature, kSamsungTungstenTemperature);
      }
      return true;
    case SamsungTag::kDaylightLevels:
      if (is(entry, kTiffLong, 4)) {
        read_level_preset(note, entry, state, kDaylightMaskStart, WbPreset::kDaylight,
                          info->colour.daylight_temperature, kSamsungDaylightTemperature);
      }
      return true;
    case SamsungTag::kBlackLevels:
      if (is(entry, kTiffSignedLong, 4)) read_black_levels(note, entry, state);
      return true;
    case SamsungTag::kColourMatrix:
    case SamsungTag::kWideGamutMatrix:
      if (is(entry, kTiffSignedLong, kColourMatrixCount) && !note.in_dng()) {
        // Both matrix tags share this case; the tag decides the profile slot and whether the
        // target is Adobe RGB.
        const bool wide = entry.tag == uint16_t(SamsungTag::kWideGamutMatrix);
        read_colour_matrix(
            note, entry, state,
            wide ? MakerMatrixProfile::kSamsungWideGamut : MakerMatrixProfile::kSamsungColour,
            wide);
      }
      return true;
    case SamsungTag::kDistortion:
      if (is(entry, kTiffSignedLong, kDistortionCount) && !note.in_dng()) {
        read_distortion(note, entry, state);
      }
      return true;
    case SamsungTag::kAberration:
      if (is(entry, kTiffShort, kAberrationCount) && !note.in_dng()) {
        read_aberration(note, entry, state);
      }
      return true;
  }
  return false;
}

void finish_samsung_note(const PentaxNote& note, const SamsungNoteState& state) {
  _QVImageInfo* info = note.info;
  const int32_t* l = state.levels;
  // Levels over their blacks, in 64 bits: the file's values may lie far apart.
  const auto above_black = [&](int j) { return float(int64_t{l[j]} - state.blacks[j]); };
  // Levels default to zero, so this skips the balance when the as-shot tag was not read. A green
  // equal to its black passes this test but gives a zero divisor, which store_wb_ratios refuses.
  if (l[1] != 0 && l[2] != 0) {
    // Red goes over the first green and blue over the second. With blacks of 128, levels 2128,
    // 1152, 1152 and 1664 give 2000 / 1024, about 1.95, for red and 1536 / 1024 = 1.5 for blue.
    store_wb_ratios(info, WbPreset::kAsShot, above_black(0), above_black(1), above_black(3),
                    above_black(2));
  }
  // Zero in both red fields is taken to mean that no preset was read; one preset from the file is
  // enough to keep the fixed ones out.
  if (early_nx_body(info->metadata.model) && info->colour.tungsten_red == 0.0f &&
      info->colour.daylight_red == 0.0f) {
    for (const FixedPreset& p : kEarlyNxPresets) {
      const WbPresetFields f = wb_preset_fields(info, p.preset);
      *f.red = p.red;
      *f.green = 1.0f;
      *f.blue = p.blue;
    }
  }
  // Either tag is enough, as the state's defaults stand in for the other: scales of 1.0, or
  // distortion terms of zero.
  if (state.distortion_seen || state.aberration_seen) build_warp(info, state);
}
