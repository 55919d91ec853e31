/*
 * Turns parsed TIFF records and maker-note values into decoding settings: loader, levels, trims,
 * exposure corrections and white-balance presets. apply_olympus_rules takes the frame from the
 * first IFD, applies the first table row whose prefix fits the model, and lets maker-note frames
 * replace the row's trims. Only then is the shading table fitted and the optical centre placed,
 * because the centre depends on the final trims and overwrites the one stored by the fit.
 * apply_epson_rules is a separate path that searches the IFDs for a larger frame and shares the
 * preset writer.
 */
#include "rawdecoder/identify/olympus_identification.h"

#include <algorithm>
#include <array>
#include <climits>
#include <span>
#include <string_view>

#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/identify/olympus_shading_fit.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/tiff_image_data.h"

namespace {

// One byte above 15 MiB, and the test is >=, so a file of exactly 15 MiB still counts as small.
constexpr uint64_t kLargeFileBytes = 0xF00001;  // uncompressed E-300 class files
constexpr int32_t kEpsonCompression = 34713;
constexpr int32_t kSupersampledWidth = 6000;
constexpr int32_t kSupersampledPackedWidth = 9000;

// Brings black to the depth the loader delivers: kOver16 turns 1024 into 64 for 12-bit data,
// kTimes4 turns 64 into 256.
enum class Black : uint8_t { kKeep, kTimes4, kOver16 };

// How the bottom trim takes an odd IFD height: not at all, or-ed in, or added.
enum class OddRows : uint8_t { kNone, kOr, kPlus };

// Steps that depend on file size, ISO or a finer model test and so do not fit a plain table field.
// apply_special runs them after the row's other fields, so they can overwrite those.
enum class OlympusSpecial : uint8_t {
  kNone,
  kE300,     // loader and levels by file size
  kE330,
  kE400Set,  // the E-4x0/E-5x0 compressed bodies
  kE5,
  kCompressedSensor,
};

enum class OlympusPresetSet : uint8_t { kNone, kE10, kE20, kE1, kE400, kE500, kC, kRD1 };
enum class PresetWrite : uint8_t { kAlways, kWhereRedUnset, kWhereRedOrBlueUnset };

// One row of model settings. Models are prefixes and the first matching row wins, so longer names
// must stand before shorter ones: "E-10" before "E-1", "E-300" before "E-30" and "E-3", "XZ-10"
// before "XZ-1".
struct OlympusModelRule {
  std::array<std::string_view, 8> models;
  // Null in the rows whose special step picks the loader by file size.
  LoadRawFn loader = nullptr;
  int32_t maximum = 0;
  Black black = Black::kKeep;
  Trims trims = {-1, -1, -1, -1};  // -1 leaves the trims as they are
  // Or-ing works for even trims: 28 becomes 29. An odd trim such as 23 would swallow the bit, so
  // rows with odd trims add it and get 24.
  OddRows odd_rows = OddRows::kNone;
  // Columns taken off the width, while raw_width stays as it is.
  int32_t width_cut = 0;
  OlympusPresetSet presets = OlympusPresetSet::kNone;
  PresetWrite preset_write = PresetWrite::kAlways;
  OlympusSpecial special = OlympusSpecial::kNone;
};

// clang-format off
constexpr OlympusModelRule kOlympusModelRules[] = {
    {.models = {"E-10"}, .loader = load_unpacked_16bit_raw, .maximum = 0xFFC0,
     .black = Black::kTimes4, .trims = {8, 8, 2, 2}, .odd_rows = OddRows::kOr,
     .presets = OlympusPresetSet::kE10},
    {.models = {"E-1"}, .loader = load_unpacked_16bit_raw, .maximum = 0xFFF0,
     .trims = {32, 32, 23, 23}, .odd_rows = OddRows::kPlus, .presets = OlympusPresetSet::kE1,
     .preset_write = PresetWrite::kWhereRedUnset},
    {.models = {"E-20"}, .loader = load_unpacked_16bit_raw, .maximum = 0xFFC0,
     .black = Black::kTimes4, .trims = {8, 8, 2, 2}, .odd_rows = OddRows::kOr,
     .presets = OlympusPresetSet::kE20},
    {.models = {"E-300"}, .trims = {37, 38, 28, 28}, .odd_rows = OddRows::kOr, .width_cut = 20,
     .special = OlympusSpecial::kE300},
    {.models = {"E-330"}, .trims = {57, 57, 49, 49}, .odd_rows = OddRows::kPlus, .width_cut = 30,
     .special = OlympusSpecial::kE330},
    {.models = {"XZ-10", "SH-2", "SH-3"}, .loader = load_packed_12bit_dword_le_raw,
     .maximum = 0xFFF, .black = Black::kOver16, .trims = {8, 8, 6, 8}},
    {.models = {"XZ-2"}, .loader = load_packed_12bit_dword_le_raw, .maximum = 0xFFF,
     .black = Black::kOver16, .trims = {8, 8, 5, 5}},
    {.models = {"XZ-1", "STYLUS1", "TG-4", "TG-5", "TG-6", "TG-7"},
     .loader = load_olympus_compressed_raw, .maximum = 0xFFF, .black = Black::kOver16,
     .trims = {8, 24, 8, 16}},
    {.models = {"E-P1", "E-P2", "E-P3", "E-P5", "E-M5", "E-M1", "OM-", "PEN"},
     .loader = load_olympus_compressed_raw, .special = OlympusSpecial::kCompressedSensor},
    {.models = {"E-PL", "E-PM1", "E-PM2", "E-30", "E-620", "E-600", "AIR", "E-P7"},
     .loader = load_olympus_compressed_raw, .special = OlympusSpecial::kCompressedSensor},
    {.models = {"E-3"}, .loader = load_olympus_compressed_raw, .maximum = 0xFFF,
     .black = Black::kOver16, .trims = {42, 30, 26, 38}},
    {.models = {"E-400"}, .loader = load_unpacked_16bit_raw, .maximum = 0xFFF0,
     .trims = {60, 60, 52, 52}, .presets = OlympusPresetSet::kE400,
     .preset_write = PresetWrite::kWhereRedUnset},
    {.models = {"E-450", "E-420", "E-520", "E-410", "E-510"},
     .loader = load_olympus_compressed_raw, .black = Black::kOver16, .trims = {36, 36, 32, 32},
     .special = OlympusSpecial::kE400Set},
    {.models = {"E-500"}, .trims = {37, 38, 28, 28}, .odd_rows = OddRows::kOr, .width_cut = 20,
     .presets = OlympusPresetSet::kE500, .preset_write = PresetWrite::kWhereRedUnset,
     .special = OlympusSpecial::kE300},
    {.models = {"E-5"}, .loader = load_olympus_compressed_raw, .maximum = 0xFFF,
     .black = Black::kOver16, .trims = {22, 46, 42, 18}, .special = OlympusSpecial::kE5},
};
// clang-format on

// Multipliers (red, green, blue) of daylight, cloudy, shade, fluorescent, tungsten and flash,
// with the daylight and tungsten temperatures (0: not written).
struct PresetValues {
  // Rows follow kSetOrder, so the two must change together. A row left as {} has red 0, which
  // makes write_presets pass over it.
  float values[6][3];
  float daylight_kelvin;
  float tungsten_kelvin;
};

// write_presets ties the temperatures to positions in this list: index 0 is daylight, index 4 is
// tungsten.
constexpr WbPreset kSetOrder[6] = {WbPreset::kDaylight, WbPreset::kCloudy, WbPreset::kShade,
                                   WbPreset::kFluorescent, WbPreset::kTungsten, WbPreset::kFlash};

// clang-format off
constexpr PresetValues kE10Set = {{{1.4531f, 1, 1.5781f}, {1.6016f, 1, 1.3984f}, {1.7266f, 1, 1.2734f},
    {1.4063f, 1, 2.4922f}, {1, 1.219f, 3.5524f}, {}}, 5300, 3000};
constexpr PresetValues kE20Set = {{{1.4453f, 1, 1.5156f}, {1.6016f, 1, 1.3438f}, {1.7344f, 1, 1.2344f},
    {1.4063f, 1, 2.375f}, {1, 1.2673f, 3.5347f}, {}}, 5300, 3000};
constexpr PresetValues kE1Set = {{{1.6719f, 1, 1.2109f}, {1.8047f, 1, 1.1094f}, {2.1057f, 1.0407f, 1},
    {2.0547f, 1, 1.7813f}, {1, 1.0323f, 2.1694f}, {}}, 5300, 3000};
constexpr PresetValues kE400Set = {{{2.320313f, 1, 1.15625f}, {2.4375f, 1, 1.070313f},
    {2.609375f, 1, 0.945313f}, {2.359375f, 1, 1.765625f}, {1.5f, 1, 2.101563f}, {}}, 5300, 2800};
constexpr PresetValues kE500Set = {{{1.703125f, 1, 1.367188f}, {1.8125f, 1, 1.273438f},
    {1.960938f, 1, 1.132813f}, {1.953125f, 1, 1.367188f}, {1.117188f, 1, 2.203125f}, {}}, 5300, 3000};
constexpr PresetValues kCSet = {{{2.0391f, 1, 1.4688f}, {2.1133f, 1, 1.3594f}, {2.5078f, 1, 1.1133f},
    {1.8398f, 1, 2.043f}, {1.1172f, 1, 2.9453f}, {}}, 5300, 3000};
// Unlike the sets above, this one has flash values; its zero temperatures leave the stored ones
// alone.
constexpr PresetValues kRD1Set = {{{2.13916f, 1, 1.75034f}, {2.24779f, 1, 1.64094f},
    {2.56532f, 1, 1.40164f}, {2.42326f, 1, 2.69388f}, {1.32862f, 1, 3.14513f},
    {2.24779f, 1, 1.64094f}}, 0, 0};
// clang-format on

const PresetValues* preset_values(OlympusPresetSet set) {
  switch (set) {
    case OlympusPresetSet::kE10: return &kE10Set;
    case OlympusPresetSet::kE20: return &kE20Set;
    case OlympusPresetSet::kE1: return &kE1Set;
    case OlympusPresetSet::kE400: return &kE400Set;
    case OlympusPresetSet::kE500: return &kE500Set;
    case OlympusPresetSet::kC: return &kCSet;
    case OlympusPresetSet::kRD1: return &kRD1Set;
    case OlympusPresetSet::kNone: return nullptr;
  }
  return nullptr;
}

void write_presets(_QVImageInfo* info, OlympusPresetSet set, PresetWrite when) {
  const PresetValues* values = preset_values(set);
  if (values == nullptr) return;
  for (int i = 0; i < 6; ++i) {
    const float* v = values->values[i];
    if (v[0] == 0.0f) continue;  // the set has no such preset
    const WbPresetFields slot = wb_preset_fields(info, kSetOrder[i]);
    // The negated comparison also counts NaN as unset.
    const bool red_unset = !(*slot.red > 0.0f), blue_unset = !(*slot.blue > 0.0f);
    if (when == PresetWrite::kWhereRedUnset && !red_unset) continue;
    // A slot is passed over only when red and blue are both present; once a slot is accepted, its
    // green is replaced too.
    if (when == PresetWrite::kWhereRedOrBlueUnset && !red_unset && !blue_unset) continue;
    *slot.red = v[0];
    *slot.green = v[1];
    *slot.blue = v[2];
    // A temperature is written only together with its preset, so a preset kept from the file also
    // keeps its temperature.
    if (i == 0 && values->daylight_kelvin > 0)
      info->colour.daylight_temperature = values->daylight_kelvin;
    if (i == 4 && values->tungsten_kelvin > 0)
      info->colour.tungsten_temperature = values->tungsten_kelvin;
  }
}

bool matches(const OlympusModelRule& rule, const char* model) {
  for (std::string_view prefix : rule.models) {
    // An empty prefix would match any model, and rows with fewer than eight names have empty
    // places.
    if (!prefix.empty() && starts_with(model, prefix)) return true;
  }
  return false;
}

void scale_black(_QVImageInfo* info, Black black) {
  switch (black) {
    case Black::kTimes4:
      // Widened to 64 bits before multiplying so that a large level cannot overflow; a negative
      // level becomes 0 and one too large stops at INT32_MAX.
      info->levels.black =
          static_cast<int32_t>(std::clamp<int64_t>(int64_t{info->levels.black} * 4, 0, INT32_MAX));
      return;
    case Black::kOver16:
      info->levels.black >>= 4;
      return;
    case Black::kKeep: return;
  }
}

uint32_t first_iso(const _QVImageInfo* info) { return info->metadata.iso_speed[0]; }

bool starts_with_one_of(const char* text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (starts_with(text, prefix)) return true;
  }
  return false;
}

void use_12_bits(_QVImageInfo* info) {
  info->bits_per_sample = 12;
  info->levels.maximum = 0xFFF;
  info->levels.black >>= 4;
}

// Newer bodies: supersampled frames, deeper data from some, exposure from the sensor's level.
void apply_newer_sensor_rule(_QVImageInfo* info, bool pen_by_om) {
  const char* model = info->metadata.model;
  if (info->geometry.raw_width > kSupersampledWidth) info->olympus.isOlympusSupersampled = true;
  // Other models of this group take the 12-bit path whatever depth was recorded, and these take it
  // too when the depth is below 13.
  const bool deep = starts_with_one_of(model, {"OM-1MarkII", "OM-3", "OM-5MarkII"}) || pen_by_om;
  if (deep && info->olympus.olympus_bit_depth >= 13) {
    info->load_raw = load_olympus_libraw_raw;
    info->bits_per_sample = info->olympus.olympus_bit_depth;
    // Black drops by 2 bits for 14-bit data, 4096 to 1024. Any other depth from 13 up uses the
    // full 16-bit maximum and leaves black alone.
    if (info->olympus.olympus_bit_depth == 14) {
      info->levels.maximum = 0x3FFF;
      info->levels.black >>= 2;
    } else {
      info->levels.maximum = 0xFFFF;
    }
  } else {
    use_12_bits(info);
  }
  // The range includes 501 and 699. It selects the negative correction in the three named groups
  // below; the last branch goes by ISO alone.
  const bool mid =
      info->olympus.olympus_sensor_mid >= 501 && info->olympus.olympus_sensor_mid <= 699;
  if (starts_with_one_of(model, {"E-M10MarkIV", "E-P7"})) {
    info->levels.camera_iso_exp = mid ? -0.5f : 0.32f;
  } else if (starts_with_one_of(model, {"OM-3", "OM-1"})) {
    info->levels.camera_base_exp = mid ? -0.79f : 0.37f;
  } else if (starts_with_one_of(model, {"OM-5", "E-M1MarkIII", "E-M1X", "E-M5MarkIII"}) ||
             pen_by_om) {
    // ISO 12800 still gets 0.3; the lower value starts above it.
    info->levels.camera_base_exp = mid ? -0.84f : (first_iso(info) < 12801 ? 0.3f : 0.15f);
  } else {
    // Of the models sent to this function, only "E-M1MarkII" gets this far. The steps lie about a
    // third apart, and an ISO not listed, such as 200, gets 0.81.
    switch (first_iso(info)) {
      case 64:
        info->levels.camera_base_exp = -0.84f;
        break;
      case 80:
        info->levels.camera_base_exp = -0.52f;
        break;
      case 100:
        info->levels.camera_base_exp = -0.19f;
        break;
      case 125:
        info->levels.camera_base_exp = 0.14f;
        break;
      case 160:
        info->levels.camera_base_exp = 0.48f;
        break;
      default:
        info->levels.camera_base_exp = 0.81f;
        break;
    }
  }
}

void apply_compressed_sensor_rule(_QVImageInfo* info) {
  const char* model = info->metadata.model;
  // A "PEN" model under an "OM" make belongs to the newer group; under another make it is sorted
  // by the tests further down.
  const bool pen_by_om = starts_with(model, "PEN") && starts_with(info->metadata.make, "OM");
  const uint32_t iso = first_iso(info);
  // These lists hold prefixes, so the order of the tests matters: "E-M10MarkIV" must be caught
  // before "E-M10", "E-M5MarkIII" before "E-M5MarkII", and "E-M1" may only be tested after both
  // lists.
  if (starts_with_one_of(model, {"OM-3", "OM-1", "OM-5", "E-M1MarkIII", "E-M1MarkII", "E-M1X",
                                 "E-M5MarkIII", "E-M10MarkIV", "E-P7"}) ||
      pen_by_om) {
    apply_newer_sensor_rule(info, pen_by_om);
  } else if (starts_with_one_of(model, {"E-M10", "E-M5MarkII", "E-PL10", "E-PL9", "E-PL8",
                                        "E-PL7", "AIR", "PEN-F"})) {
    if (info->geometry.raw_width > kSupersampledPackedWidth) {
      info->load_raw = load_packed_24le_swapped_skip_raw;
      info->olympus.isOlympusSupersampled = true;
    }
    use_12_bits(info);
    info->levels.camera_iso_exp = iso == 80 ? -1.12f : (iso == 100 ? -0.84f : 0.16f);
  } else if (starts_with(model, "E-M1")) {
    info->levels.maximum = 0xFFF;
    info->levels.black >>= 4;
    info->levels.camera_iso_exp = iso == 100 ? -1.0f : 0.0f;
  } else {
    info->levels.maximum = 0xFFF;
    info->levels.black >>= 4;
    // From here on the groups get fixed trims. The branches above set none, so their trims come
    // from maker-note frames or stay unchanged.
    if (starts_with_one_of(model, {"E-M5", "E-P5", "E-PL5", "E-PL6", "E-PM2"})) {
      info->levels.camera_iso_exp = 0.0f;
      set_trims(info, {8, 24, 8, 8});
    } else if (starts_with_one_of(model, {"E-P3", "E-PL3", "E-PM1"})) {
      info->levels.camera_iso_exp = 0.0f;
      set_trims(info, {8, 40, 8, 8});
    } else {
      set_trims(info, {22, 46, 42, 18});
      if (starts_with_one_of(model, {"E-P1", "E-P2", "E-PL1", "E-PL2"})) {
        info->levels.camera_iso_exp = iso == 100 ? -1.0f : 0.0f;
      } else if (starts_with(model, "E-30")) {
        info->levels.camera_iso_exp = iso == 100 ? -0.83f : 0.18f;
      } else {
        info->levels.camera_iso_exp = iso == 100 ? -0.83f : 0.14f;
      }
    }
  }
}

void apply_special(_QVImageInfo* info, OlympusSpecial special) {
  const bool large = info->file_bytes_size >= kLargeFileBytes;
  switch (special) {
    case OlympusSpecial::kE300:
      // Loader, maximum and black change together: the 16-bit loader goes with a 16-bit maximum
      // and zero black, the other one with 12-bit levels.
      info->load_raw = large ? load_unpacked_16bit_raw : load_olympus_e300_raw;
      info->levels.maximum = large ? 0xFC30 : 0xFFF;
      info->levels.black = large ? 0 : info->levels.black >> 4;
      return;
    case OlympusSpecial::kE330:
      info->load_raw = large ? load_unpacked_16bit_raw : load_olympus_e300_raw;
      info->levels.maximum = large ? 0xF790 : 0xFFF;
      info->levels.black >>= 4;
      return;
    case OlympusSpecial::kE400Set:
      // The row has already scaled black, so only the maximum is open. "E-410" and "E-510" fall
      // through to lower ones, 3661 at ISO 100 and 3918 otherwise.
      if (starts_with_one_of(info->metadata.model, {"E-420", "E-520", "E-450"})) {
        info->levels.maximum = 0xFFF;
      } else if (first_iso(info) == 100) {
        info->levels.maximum = 0xE4D;
        info->levels.camera_iso_exp = -0.2f;
      } else {
        info->levels.maximum = 0xF4E;
      }
      return;
    case OlympusSpecial::kE5:
      if (first_iso(info) == 100) info->levels.camera_iso_exp = -1.0f;
      return;
    case OlympusSpecial::kCompressedSensor:
      apply_compressed_sensor_rule(info);
      return;
    case OlympusSpecial::kNone:
      return;
  }
}

// Compact "C" models and the SP series: field-interleaved 12-bit data.
void apply_compact_rule(_QVImageInfo* info, int32_t odd) {
  info->load_raw = load_olympus_cseries_raw;
  info->levels.black >>= 4;
  // 2 | odd is 3 for a padded frame, so the trim also covers the added row.
  set_trims(info, {8, 8, 3, 2 | odd});
  // Strict models keep a stored preset that has red even when blue is missing; for the others it
  // is rewritten.
  const bool strict = starts_with_one_of(info->metadata.model, {"C5050Z", "C5060WZ", "SP"});
  write_presets(info, OlympusPresetSet::kC,
                strict ? PresetWrite::kWhereRedUnset : PresetWrite::kWhereRedOrBlueUnset);
}

bool apply_model_rules(_QVImageInfo* info, int32_t odd) {
  for (const OlympusModelRule& rule : kOlympusModelRules) {
    if (!matches(rule, info->metadata.model)) continue;
    // Rows without a loader clear it for the moment; apply_special sets it further down.
    info->load_raw = rule.loader;
    if (rule.maximum != 0) info->levels.maximum = rule.maximum;
    scale_black(info, rule.black);
    if (rule.trims[0] >= 0) set_trims(info, rule.trims);
    // Must follow set_trims, which would otherwise overwrite the added row.
    if (rule.odd_rows == OddRows::kOr) info->geometry.bottom_trim |= odd;
    if (rule.odd_rows == OddRows::kPlus) info->geometry.bottom_trim += odd;
    if (rule.width_cut > 0) {
      // A frame narrower than the cut has no image left.
      if (info->geometry.width <= rule.width_cut) {
        info->load_raw = nullptr;
        info->identification_complete = false;
        return false;
      }
      info->geometry.width -= rule.width_cut;
    }
    write_presets(info, rule.presets, rule.preset_write);
    apply_special(info, rule.special);
    return true;
  }
  // Tested only after the whole table, so this broad one-letter test cannot take a model that a
  // row names.
  if (info->metadata.model[0] == 'C' || starts_with(info->metadata.model, "SP")) {
    apply_compact_rule(info, odd);
    return true;
  }
  info->identification_complete = false;
  return false;
}

// A trim from the far edge: none when the frame reaches past the stored size.
bool far_trim(int32_t size, uint16_t edge, int32_t& trim) {
  // edge is the index of the last column or row inside the frame: size 4000 with edge 3989 leaves
  // 10, with edge 3999 it leaves 0. trim is written only on success.
  const int64_t value = int64_t{size} - edge - 1;
  if (value < 0) return false;
  trim = static_cast<int32_t>(value);
  return true;
}

// The maker note's sensor frames become the trims; frames that do not fit the stored size are
// not used.
void apply_frames(_QVImageInfo* info) {
  // Left and top may be 0 here; right and bottom alone show that a frame was stored. raw_height
  // already includes a padding row, so the bottom trim counts it. Both far edges must fit before
  // any trim is written.
  if (info->olympus.olympus_full_frame_right != 0 && info->olympus.olympus_full_frame_bottom != 0) {
    int32_t right = 0, bottom = 0;
    if (far_trim(info->geometry.raw_width, info->olympus.olympus_full_frame_right, right) &&
        far_trim(info->geometry.raw_height, info->olympus.olympus_full_frame_bottom, bottom)) {
      info->geometry.left_trim = info->olympus.olympus_full_frame_left;
      info->geometry.right_trim = right;
      info->geometry.top_trim = info->olympus.olympus_full_frame_top;
      info->geometry.bottom_trim = bottom;
    }
  }
  // Unlike the full frame, a crop is used only when all four edges are nonzero.
  if (info->olympus.olympus_crop_frame_left != 0 && info->olympus.olympus_crop_frame_right != 0 &&
      info->olympus.olympus_crop_frame_top != 0 && info->olympus.olympus_crop_frame_bottom != 0) {
    int32_t right = 0, bottom = 0;
    if (far_trim(info->geometry.raw_width, info->olympus.olympus_crop_frame_right, right) &&
        far_trim(info->geometry.raw_height, info->olympus.olympus_crop_frame_bottom, bottom)) {
      int32_t left = info->olympus.olympus_crop_frame_left,
              top = info->olympus.olympus_crop_frame_top;
      // At least the minimum trim at the far edges, moving the frame inwards.
      if (right < kMinimumTrim) left -= kMinimumTrim - right, right = kMinimumTrim;
      if (bottom < kMinimumTrim) top -= kMinimumTrim - bottom, bottom = kMinimumTrim;
      // Moving the frame keeps its size: left 10 with right 0 becomes left 8 with right 2 at a
      // minimum of 2. A crop pushed past the near edge is dropped as a whole.
      if (left >= 0 && top >= 0) {
        info->geometry.camera_crop_left_trim = left;
        info->geometry.camera_crop_right_trim = right;
        info->geometry.camera_crop_top_trim = top;
        info->geometry.camera_crop_bottom_trim = bottom;
      }
    }
  }
}

void place_optical_centre(_QVImageInfo* info) {
  if (info->geometry.raw_width <= 0 || info->geometry.raw_height <= 0) return;
  // A fraction of the stored width: raw width 4000 and left trim 40 give (2000 + 40) / 4000 =
  // 0.51.
  const double x =
      (info->geometry.raw_width * 0.5 + info->geometry.left_trim) / info->geometry.raw_width;
  const double y =
      (info->geometry.raw_height * 0.5 + info->geometry.top_trim) / info->geometry.raw_height;
  if (info->dng.dng_vignette_data != nullptr) {
    info->dng.dng_vignette_data->optical_center[0] = x;
    info->dng.dng_vignette_data->optical_center[1] = y;
  }
  if (info->dng.dng_warp_data != nullptr) {
    info->dng.dng_warp_data->optical_center[0] = x;
    info->dng.dng_warp_data->optical_center[1] = y;
  }
}

// The first IFD's raw frame; false when it holds no raw image.
bool take_raw_frame(_QVImageInfo* info, int32_t& odd) {
  const _TIFF_ImageData* ifd = info->tiff_img_data[0];
  // 1 for an odd height. It is added below to make the stored height even, 3001 to 3002, and
  // handed back so that the model rules can trim the extra row.
  odd = ifd->height & 1;
  // A height that cannot take the padding row is no frame.
  bool raw = ifd->strip_count > 0 && ifd->height < INT32_MAX;
  if (raw) {
    info->data_offset = first_piece_offset(*ifd);
    info->data_length = raw_data_span(*ifd);
    info->geometry.raw_width = info->geometry.width = ifd->width;
    info->geometry.raw_height = info->geometry.height = ifd->height + odd;
    info->tiff_data_compression = ifd->compression;
    info->bits_per_sample = ifd->bits_per_sample;
    // Two or more samples per pixel are not taken as raw data. Geometry and offsets stay recorded,
    // but no loader will be set.
    if (ifd->samples_per_pixel >= 2) raw = false;
  }
  info->filters = info->exif_cfa;
  // Provisional: apply_model_rules clears it again for an unknown model. A file without a raw
  // image stays complete but has no loader.
  info->identification_complete = true;
  if (!raw) info->load_raw = nullptr;
  return raw;
}

}  // namespace

void apply_olympus_rules(_QVImageInfo* info) {
  info->load_raw = nullptr;
  int32_t odd = 0;
  if (info->ifd_count <= 0) {
    info->filters = info->exif_cfa;
    info->identification_complete = true;
  } else if (take_raw_frame(info, odd)) {
    apply_model_rules(info, odd);
  }
  // These three calls run even when no frame or model was recognised. fit_olympus_shading also
  // releases the shading table, so it has to be reached on each path.
  apply_frames(info);
  fit_olympus_shading(info);
  place_optical_centre(info);
}

void apply_epson_rules(_QVImageInfo* info) {
  // Caps the count so that the loop stays within the IFD records that are kept.
  const int count = std::min(info->ifd_count, kMaxTiffIfdRecords);
  for (int i = 0; i < count; ++i) {
    const _TIFF_ImageData* ifd = info->tiff_img_data[i];
    // Being larger in one direction is enough, compared with the frame stored so far: 3000 x 2000
    // gives way to 3100 x 1000.
    if (ifd->subfile_type == 0 && ifd->strip_count > 0 &&
        (ifd->width > info->geometry.raw_width || ifd->height > info->geometry.raw_height)) {
      info->data_offset = first_piece_offset(*ifd);
      info->data_length = raw_data_span(*ifd);
      info->geometry.raw_width = ifd->width;
      info->geometry.raw_height = ifd->height;
    } else if (ifd->subfile_type == 1) {
      if (ifd->jpeg_offset != 0 && ifd->jpeg_length != 0) {
        apply_jpeg_preview_rule(info, *ifd);
      } else if (ifd->strip_count == 1 && info->thumbnail.thumb_offset == 0) {
        // A stored preview counts only while no thumbnail offset is set, so it does not replace
        // one found earlier.
        apply_stored_preview_rule(info, *ifd);
      }
    }
  }
  if (!starts_with(info->metadata.model, "R-D1")) {
    info->identification_complete = false;
    return;
  }
  info->tiff_data_compression = kEpsonCompression;
  info->load_raw = load_packed_12bit_raw;
  set_trims(info, {16, 16, 12, 12});
  info->identification_complete = true;
  write_presets(info, OlympusPresetSet::kRD1, PresetWrite::kAlways);
}
