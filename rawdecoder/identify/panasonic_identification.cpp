/*
 * Chooses filter pattern, loader, levels, trims and exposure correction from model name, raw type
 * and raw width. apply_panasonic_rules first assumes plain 16-bit data in the first IFD and turns
 * the sensor borders into trims; borders that do not fit end the work without a loader. It then
 * applies the first table row whose prefix fits the model or, with no such row, a rule chosen by
 * raw width. A row may hand over to apply_format_switch, which picks the loader from raw type and
 * bit depth. The closing steps read the trims and loader left by all this, so they must stay last.
 */
#include "rawdecoder/identify/panasonic_identification.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/identify/panasonic_l10_profile.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/panasonic_loaders.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_image_data.h"

namespace {

// apply_model_rule stores this before any format handling; the handlers for raw types 6, 7 and 8
// then set pana_shift to 0, while type 5 keeps it.
constexpr uint32_t kPanaShift = 0x2008;
// The test is strictly greater, and only rows with a format switch get to it.
constexpr int32_t kPanasonicSupersampledWidth = 9000;
constexpr int32_t kL10Width = 3710;
constexpr size_t kModelForSettingsBytes = 16;

// Which Panasonic raw formats a body writes.
enum class FormatSwitch : uint8_t { kNone, kA, kB, kC, kD, kE };
// Level rules: both levels when black is 0; the white level when it is 4096 or more; both always.
enum class Levels : uint8_t { kNone, kWhenBlackZero, kMaxOver4095, kAlways };
// Both kinds add base_exposure to the stored value. They differ in whether the sum is formed in
// double or in float, which can change the last bit of the result.
enum class PanasonicExposure : uint8_t { kNone, kBasePlusDouble, kBasePlusSingle };
enum class Extra : uint8_t { kNone, kCLuxSettings, kPresetSetP, kTemperatures, kIso125 };

// One row of settings for a group of model prefixes. The first match wins, so "DC-S1RM2" must
// stand before "DC-S1R" and "DC-S1", "DMC-FZ1000" before "DMC-FZ100", and "DMC-LX100" before
// "DMC-LX10".
struct PanasonicModelRule {
  std::array<std::string_view, 15> models;
  // Makes the row's prefixes match in any mix of upper and lower case.
  bool any_case = false;
  uint32_t filters = 0;
  Levels levels = Levels::kNone;
  int32_t maximum = 0;
  // With kWhenBlackZero a negative value sets only the maximum and leaves black at 0.
  int32_t black = 0;
  FormatSwitch format = FormatSwitch::kNone;
  PanasonicExposure exposure = PanasonicExposure::kNone;
  double base_exposure = 0.0;
  Extra extra = Extra::kNone;
};

// clang-format off
constexpr PanasonicModelRule kPanasonicModelRules[] = {
    {.models = {"DMC-G1", "DMC-GH1", "DMC-GF1", "DMC-G2", "DMC-G10"}, .filters = kF49,
     .levels = Levels::kWhenBlackZero, .maximum = 3986, .black = 15},
    {.models = {"DC-ZS300", "DC-TZ300", "DC-ZS200", "DC-TZ200", "DMC-ZS100", "DMC-TZ100",
                "DMC-TZ101", "DMC-FZ2500", "DMC-FZ2000", "C-LUX", "CAM-DC25"},
     .filters = kF49, .levels = Levels::kMaxOver4095, .maximum = 4095,
     .extra = Extra::kCLuxSettings},
    {.models = {"DMC-CM1", "DMC-CM10"}, .filters = kF94},
    {.models = {"DMC-FZ300", "DMC-FZ330"}, .filters = kF49, .levels = Levels::kWhenBlackZero,
     .maximum = 3956, .black = 143},
    {.models = {"DC-ZS99", "DC-TZ99", "DC-ZS80", "DC-TZ95", "DC-ZS70", "DC-TZ90", "DMC-ZS60",
                "DMC-TZ80", "DMC-TZ81", "DMC-TZ85", "DC-FZ80", "DC-FZ82", "DC-FZ85"},
     .filters = kF49, .levels = Levels::kWhenBlackZero, .maximum = 3971, .black = 141},
    {.models = {"DMC-ZS50", "DMC-TZ70", "DMC-TZ71"}, .filters = kF94,
     .levels = Levels::kWhenBlackZero, .maximum = 3956, .black = 143},
    {.models = {"DMC-ZS40", "DMC-TZ60", "DMC-LF1", "C (Typ 112)"}, .filters = kF94,
     .levels = Levels::kWhenBlackZero, .maximum = 3971, .black = 141, .extra = Extra::kPresetSetP},
    {.models = {"DMC-LX7", "D-LUX 6"}, .filters = kF61, .levels = Levels::kWhenBlackZero,
     .maximum = 3971, .black = 141, .extra = Extra::kPresetSetP},
    {.models = {"DMC-FZ70", "DMC-FZ72"}, .filters = kF94, .levels = Levels::kWhenBlackZero,
     .maximum = 3986, .black = 143, .extra = Extra::kPresetSetP},
    {.models = {"DMC-FZ200", "V-LUX 4"}, .filters = kF49, .levels = Levels::kWhenBlackZero,
     .maximum = 3956, .black = 143, .extra = Extra::kPresetSetP},
    {.models = {"DMC-G5", "DMC-G6"}, .filters = kF16, .levels = Levels::kMaxOver4095,
     .maximum = 3956, .extra = Extra::kPresetSetP},
    {.models = {"DMC-G8", "DMC-GX80", "DMC-GX85"}, .filters = kF16},
    {.models = {"DC-S1RM2"}, .filters = kF94, .format = FormatSwitch::kA,
     .exposure = PanasonicExposure::kBasePlusDouble, .base_exposure = 0.15},
    {.models = {"DC-S1R"}, .filters = kF49, .format = FormatSwitch::kA,
     .exposure = PanasonicExposure::kBasePlusDouble, .base_exposure = 0.35},
    {.models = {"DC-S1H", "DC-S1", "DC-S5", "DC-S9", "DC-BS1H"}, .filters = kF94,
     .format = FormatSwitch::kA, .exposure = PanasonicExposure::kBasePlusDouble,
     .base_exposure = -0.15},
    {.models = {"DC-G100", "DC-G110", "DC-G90", "DC-G91", "DC-G95", "DC-G97", "DC-G99"},
     .filters = kF16, .format = FormatSwitch::kC, .exposure = PanasonicExposure::kBasePlusSingle,
     .base_exposure = 0.25},
    {.models = {"DC-GH6", "DC-GH7", "DC-G9M2"}, .filters = kF94, .format = FormatSwitch::kB},
    {.models = {"DC-G9"}, .filters = kF94, .format = FormatSwitch::kC,
     .exposure = PanasonicExposure::kBasePlusDouble, .base_exposure = 0.33},
    {.models = {"DC-GH5S"}, .filters = kF94, .format = FormatSwitch::kD},
    {.models = {"DC-GH5M2"}, .filters = kF94, .format = FormatSwitch::kE},
    {.models = {"DC-GH5"}, .filters = kF94},
    {.models = {"DC-L10"}, .filters = kF94, .format = FormatSwitch::kB},
    {.models = {"DC-LX100M2", "DC-GX9"}, .filters = kF16,
     .exposure = PanasonicExposure::kBasePlusSingle, .base_exposure = 0.25},
    {.models = {"D-LUX 7"}, .any_case = true, .filters = kF16,
     .exposure = PanasonicExposure::kBasePlusSingle, .base_exposure = 0.25},
    {.models = {"DMC-GX8"}, .filters = kF49},
    {.models = {"DC-GX800", "DC-GX850", "DC-GX880", "DC-GF10", "DC-GF9", "DMC-GH4", "AG-GH4",
                "DMC-GX7", "DMC-GM1", "DMC-GM5", "DMC-LX100", "D-LUX (Typ 109)", "DMC-GF7",
                "DMC-GF8", "DMC-G7"},
     .filters = kF16, .extra = Extra::kTemperatures},
    {.models = {"DMC-LX9", "DMC-LX10", "DMC-LX15"}, .filters = kF49,
     .levels = Levels::kMaxOver4095, .maximum = 4095},
    {.models = {"DMC-G3", "DMC-GX1", "DMC-GF6"}, .filters = kF61,
     .levels = Levels::kWhenBlackZero, .maximum = 3956, .black = 143},
    {.models = {"DMC-GF2", "DMC-GF3", "DMC-GF5", "DMC-GH3"}, .filters = kF49,
     .levels = Levels::kMaxOver4095, .maximum = 3956, .extra = Extra::kIso125},
    {.models = {"DMC-GH2"}, .filters = kF16, .levels = Levels::kWhenBlackZero, .maximum = 3986,
     .black = 15},
    {.models = {"DC-FZ1000", "V-LUX 5", "DMC-FZ1000", "V-LUX (Typ 114)"}, .any_case = true,
     .filters = kF49, .levels = Levels::kMaxOver4095, .maximum = 4095},
    {.models = {"DMC-FZ40", "DMC-FZ45", "DMC-FZ100", "V-LUX 2", "DMC-FZ150", "V-LUX 3"},
     .filters = kF49, .levels = Levels::kWhenBlackZero, .maximum = 3986, .black = 143},
    {.models = {"DMC-FZ38", "DMC-FZ35"}, .filters = kF16, .levels = Levels::kWhenBlackZero,
     .maximum = 3986, .black = 143},
    {.models = {"DMC-FZ28"}, .filters = kF16, .levels = Levels::kWhenBlackZero, .maximum = 4095,
     .black = -1},
    {.models = {"DMC-FX150", "DMC-LX3", "D-LUX 4"}, .filters = kF16, .levels = Levels::kAlways,
     .maximum = 4095, .black = 0},
    {.models = {"DMC-LX5", "D-LUX 5"}, .filters = kF61, .levels = Levels::kWhenBlackZero,
     .maximum = 4095, .black = 150},
};
// clang-format on

bool matches(const PanasonicModelRule& rule, const char* model) {
  for (std::string_view prefix : rule.models) {
    // Rows with fewer than fifteen names leave empty entries, which would otherwise match any
    // model.
    if (prefix.empty()) continue;
    if (rule.any_case ? starts_with_any_case(model, prefix) : starts_with(model, prefix)) {
      return true;
    }
  }
  return false;
}

// Overwrites five presets and both temperatures without looking at stored values. Fluorescent is
// not in the list and keeps what it has.
void set_preset_p(_QVImageInfo* info) {
  struct Value {
    WbPreset preset;
    float red, blue;
  };
  constexpr Value kSetP[] = {{WbPreset::kTungsten, 1.342205f, 2.285171f},
                             {WbPreset::kDaylight, 2.007605f, 1.634981f},
                             {WbPreset::kCloudy, 2.201521f, 1.528517f},
                             {WbPreset::kFlash, 2.273764f, 1.490494f},
                             {WbPreset::kShade, 2.448669f, 1.410646f}};
  for (const Value& v : kSetP) {
    const WbPresetFields slot = wb_preset_fields(info, v.preset);
    *slot.red = v.red;
    *slot.green = 1.0f;
    *slot.blue = v.blue;
  }
  info->colour.tungsten_temperature = 2800.0f;
  info->colour.daylight_temperature = 5000.0f;
}

void apply_levels(_QVImageInfo* info, const PanasonicModelRule& rule) {
  switch (rule.levels) {
    case Levels::kWhenBlackZero:
      // With a nonzero black the stored maximum stays untouched as well.
      if (info->levels.black != 0) return;
      info->levels.maximum = rule.maximum;
      if (rule.black >= 0) info->levels.black = rule.black;
      return;
    case Levels::kMaxOver4095:
      // 4096 is replaced by the row's value, but 4095 stays even where the row names 3956.
      if (info->levels.maximum >= 4096) info->levels.maximum = rule.maximum;
      return;
    case Levels::kAlways:
      info->levels.maximum = rule.maximum;
      info->levels.black = rule.black;
      return;
    case Levels::kNone:
      return;
  }
}

void apply_extra(_QVImageInfo* info, Extra extra) {
  switch (extra) {
    case Extra::kCLuxSettings:
      // The row that asks for this covers other models too; only this one gets a replacement
      // settings name.
      if (starts_with(info->metadata.model, "CAM-DC25")) {
        HeapArray<char> name = heap_array_zeroed<char>(kModelForSettingsBytes);
        // The buffer is null when the allocation failed, so the text is written only if it exists.
        if (name) std::snprintf(name.get(), kModelForSettingsBytes, "C-LUX");
        replace_block(info->metadata.model_for_settings, std::move(name));
      }
      return;
    case Extra::kPresetSetP:
      set_preset_p(info);
      return;
    case Extra::kTemperatures:
      info->colour.tungsten_temperature = 2800.0f;
      info->colour.daylight_temperature = 5000.0f;
      return;
    case Extra::kIso125:
      // Exactly 125; other speeds keep the correction they have.
      if (info->metadata.iso_speed[0] == 125) info->levels.camera_iso_exp = -0.66f;
      return;
    case Extra::kNone:
      return;
  }
}

// The product is formed in 64 bits, so it cannot overflow, and the division drops the fraction:
// 143 * 13 / 14 gives 132.
void scale_black(_QVImageInfo* info) {
  info->levels.black = static_cast<int32_t>(int64_t{info->levels.black} * 13 / 14);
}

// Type 5: packed samples of 12 or 14 bits; `keep_black` leaves 12-bit black unscaled.
void packed_type(_QVImageInfo* info, bool keep_black) {
  if (info->bits_per_sample == 12) {
    if (!keep_black) scale_black(info);
    info->levels.maximum = 0xFFF;
    info->load_raw = load_panasonic_packed12_raw;
  } else if (info->bits_per_sample == 14) {
    info->levels.maximum = 0x3FFF;
    info->load_raw = load_panasonic_packed14_raw;
  } else {
    // Any other depth gets no loader, which also removes the default set at the start of
    // apply_format_switch.
    info->load_raw = nullptr;
  }
}

void libraw_type(_QVImageInfo* info) {
  info->load_raw = load_panasonic_libraw_raw;
  info->panasonic.pana_shift = 0;
  if (info->bits_per_sample == 14) {
    info->levels.maximum = 0x3FFF;
  } else if (info->bits_per_sample == 16) {
    info->levels.maximum = 0xFFFF;
  } else {
    // Any depth other than 14 or 16 is given 12-bit levels, and only then is black scaled.
    scale_black(info);
    info->levels.maximum = 0xFFF;
  }
}

// Goes by the recorded depth, unlike the kA case, which forces 14 bits. Other depths fall back to
// the general loader with 12-bit levels; black stays unscaled, whereas packed7_b scales it.
void format6_b(_QVImageInfo* info) {
  info->panasonic.pana_shift = 0;
  if (info->bits_per_sample == 14) {
    info->levels.maximum = 0x3FFF;
    info->load_raw = load_panasonic_format6_raw;
  } else {
    info->levels.maximum = 0xFFF;
    info->load_raw = load_panasonic_raw;
  }
}

void packed7_b(_QVImageInfo* info) {
  info->panasonic.pana_shift = 0;
  if (info->bits_per_sample == 14) {
    info->levels.maximum = 0x3FFF;
    info->load_raw = load_panasonic_packed14_raw;
  } else {
    scale_black(info);
    info->levels.maximum = 0xFFF;
    info->load_raw = load_panasonic_packed12_raw;
  }
}

enum RawType : uint16_t { kPacked = 5, kFormat6 = 6, kPacked7 = 7, kLibRaw = 8 };

void apply_format_switch(_QVImageInfo* info, FormatSwitch format) {
  const uint16_t type = info->panasonic.pana_raw_type;
  // The default for raw types the chosen switch does not handle, such as type 6 under kC. It has
  // to come first because the handlers below replace it.
  info->load_raw = load_panasonic_raw;
  switch (format) {
    case FormatSwitch::kA:
      // type is a copy and these tests exclude each other, so at most one handler runs.
      if (type == kPacked) packed_type(info, false);
      if (type == kFormat6) {
        info->load_raw = load_panasonic_format6_raw;
        info->panasonic.pana_shift = 0;
        // The depth is set to 14 whatever was recorded, so that it agrees with the loader and
        // maximum.
        info->bits_per_sample = 14;
        info->levels.maximum = 0x3FFF;
      }
      if (type == kPacked7) {
        info->load_raw = load_panasonic_packed14_raw;
        info->panasonic.pana_shift = 0;
        info->bits_per_sample = 14;
        info->levels.maximum = 0x3FFF;
      }
      if (type == kLibRaw) libraw_type(info);
      break;
    case FormatSwitch::kB:
    case FormatSwitch::kE:
      if (type == kPacked) packed_type(info, false);
      if (type == kFormat6) format6_b(info);
      if (type == kPacked7) packed7_b(info);
      // kB and kE differ only here: type 8 under kE stays with the default loader.
      if (type == kLibRaw && format == FormatSwitch::kB) libraw_type(info);
      break;
    case FormatSwitch::kC:
      if (type == kPacked) packed_type(info, false);
      break;
    case FormatSwitch::kD:
      if (type == kPacked) packed_type(info, true);
      return;  // no supersampled mode
    case FormatSwitch::kNone:
      return;
  }
  // Only the cases that break out of the switch arrive here; kD and kNone have returned already.
  if (info->geometry.raw_width > kPanasonicSupersampledWidth)
    info->olympus.isOlympusSupersampled = true;
}

// The sensor borders become trims of at least 2. An image that does not fit inside the stored
// frame (a border past its edge, a size beyond it) has no trims: false.
bool settle_borders(_QVImageInfo* info) {
  // 64-bit values keep the sums below from overflowing, as the sizes and margins are still
  // unchecked.
  const int64_t raw_width = info->geometry.raw_width, raw_height = info->geometry.raw_height;
  // A size of 0 stands for the whole stored frame.
  const int64_t width = info->geometry.width != 0 ? info->geometry.width : raw_width;
  const int64_t height = info->geometry.height != 0 ? info->geometry.height : raw_height;
  // A margin of 0 centres the image: raw width 4000 and width 3979 give left 10 and right 11. With
  // a left margin of 12 the right side becomes 9.
  const int64_t left =
      info->geometry.left_margin != 0 ? info->geometry.left_margin : (raw_width - width) / 2;
  const int64_t top =
      info->geometry.top_margin != 0 ? info->geometry.top_margin : (raw_height - height) / 2;
  const int64_t right = raw_width - width - left;
  const int64_t bottom = raw_height - height - top;
  // Checked before anything is stored, so a refused frame leaves the record's geometry as it was.
  if (raw_width < 0 || raw_height < 0 || width < 0 || height < 0 || left < 0 || top < 0 ||
      right < 0 || bottom < 0) {
    return false;
  }
  // Each part lies inside a stored size of at most INT32_MAX.
  info->geometry.left_trim = static_cast<int32_t>(std::max<int64_t>(left, kMinimumTrim));
  info->geometry.right_trim = static_cast<int32_t>(std::max<int64_t>(right, kMinimumTrim));
  info->geometry.top_trim = static_cast<int32_t>(std::max<int64_t>(top, kMinimumTrim));
  info->geometry.bottom_trim = static_cast<int32_t>(std::max<int64_t>(bottom, kMinimumTrim));
  // From here on the borders live only in the trims, and the size is the full stored frame. A
  // second call would find no borders and cut the trims down to the minimum, so this must run once
  // per record.
  info->geometry.top_margin = info->geometry.left_margin = 0;
  info->geometry.width = info->geometry.raw_width;
  info->geometry.height = info->geometry.raw_height;
  return true;
}

// Sensors of the older bodies without a model row, told apart by their width.
void apply_width_rules(_QVImageInfo* info) {
  switch (info->geometry.raw_width) {
    // These widths keep what apply_panasonic_rules preset, including its 16-bit loader. The cases
    // below that set only filters keep that loader too.
    case 2568:
    case 3304:
    case 3880:
      return;
    case 3130:
      info->levels.maximum = 0xFFF;
      // Replacing the preset loader also keeps the later 0xFFF0 maximum from overwriting the level
      // set here.
      info->load_raw = load_olympus_e300_zero_fill_raw;
      return;
    case 3177:
    case 3213:
      info->filters = kF49;
      return;
    case 3330:
      info->levels.maximum = 0xF92;
      info->load_raw = load_olympus_e300_zero_fill_raw;
      info->filters = kF16;
      return;
    case 3690:
    case 3770:
    case 4290:
    case 4330:
      info->filters = kF16;
      return;
    case kL10Width:
      info->filters = kF49;
      // With a nonzero black the maximum stays as it was.
      if (info->levels.black == 0) info->levels.maximum = 0xFFF;
      info->panasonic.pana_shift = 0;
      info->load_raw = load_panasonic_raw;
      replace_profile(info->colour.embedded_icc_profile1, build_panasonic_l10_profile());
      return;
    default:
      // An unknown width is left without a loader, while identification_complete stays true.
      info->load_raw = nullptr;
      return;
  }
}

void apply_model_rule(_QVImageInfo* info, const PanasonicModelRule& rule) {
  info->filters = rule.filters;
  // Runs before the format switch, whose handlers may overwrite the maximum and scale the black
  // level.
  apply_levels(info, rule);
  // Replaces the first IFD's offset; files handled by width keep that one.
  info->data_offset = info->panasonic.pana_rw2_offset;
  info->panasonic.pana_shift = kPanaShift;
  if (rule.format == FormatSwitch::kNone) {
    info->load_raw = load_panasonic_raw;
  } else {
    apply_format_switch(info, rule.format);
  }
  if (rule.exposure == PanasonicExposure::kBasePlusDouble) {
    // Added to the value already stored, so applying a row twice would count the correction twice.
    info->levels.camera_base_exp =
        static_cast<float>(info->levels.camera_base_exp + rule.base_exposure);
  } else if (rule.exposure == PanasonicExposure::kBasePlusSingle) {
    info->levels.camera_base_exp += static_cast<float>(rule.base_exposure);
  }
  apply_extra(info, rule.extra);
}

}  // namespace

void apply_panasonic_rules(_QVImageInfo* info) {
  info->identification_complete = true;
  // A starting choice that also serves as a marker: if it is still in place at the end, no rule
  // replaced it and the matching 16-bit maximum is set.
  info->load_raw = load_unpacked_16bit_zero_fill_raw;
  // A file without IFDs gets offset and length 0 but still goes through the rules below.
  const _TIFF_ImageData* first = info->ifd_count > 0 ? info->tiff_img_data[0] : nullptr;
  info->data_offset = first ? first_piece_offset(*first) : 0;
  info->data_length = first ? raw_data_span(*first) : 0;
  if (!settle_borders(info)) {
    info->load_raw = nullptr;
    info->identification_complete = false;
    return;
  }
  const PanasonicModelRule* rule = nullptr;
  for (const PanasonicModelRule& candidate : kPanasonicModelRules) {
    if (matches(candidate, info->metadata.model)) {
      rule = &candidate;
      break;
    }
  }
  if (rule != nullptr) {
    apply_model_rule(info, *rule);
  } else {
    apply_width_rules(info);
  }
  if (info->dng.dng_warp_data != nullptr && info->geometry.raw_width > 0 &&
      info->geometry.raw_height > 0) {
    // The middle of the trimmed area as a fraction of the stored frame: raw width 4000 with trims
    // 10 and 30 gives (3960 * 0.5 + 10) / 4000 = 0.4975.
    const double w = info->geometry.raw_width, h = info->geometry.raw_height;
    info->dng.dng_warp_data->optical_center[0] =
        ((w - info->geometry.left_trim - info->geometry.right_trim) * 0.5 +
         info->geometry.left_trim) /
        w;
    info->dng.dng_warp_data->optical_center[1] =
        ((h - info->geometry.top_trim - info->geometry.bottom_trim) * 0.5 +
         info->geometry.top_trim) /
        h;
  }
  // A matched table row replaces this loader in each of its paths, so only files handled by width
  // can meet the condition.
  if (info->load_raw == load_unpacked_16bit_zero_fill_raw) info->levels.maximum = 0xFFF0;
  // The make is compared in any letter case. Only full_model gets the prefix; the plain model
  // text, which the rules match on, stays as it is.
  if (starts_with_any_case(info->metadata.make, "leica")) {
    copy_text(info->metadata.full_model, std::string("Leica ") + info->metadata.model);
  }
}
