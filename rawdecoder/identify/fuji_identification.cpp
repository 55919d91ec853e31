/*
 * Completes the record of a Fuji file from its model name: frame size, trims, loader, CFA code,
 * white level, exposure corrections and presets. apply_fuji_rules first copies the incoming sizes
 * into an Entry, so the rules can overwrite the geometry and still calculate from the original
 * numbers. The model is looked up in kXModels, where the first matching row wins, and otherwise
 * goes through the chain of names in apply_other_rules and its FinePix and EXR helpers.
 * identification_complete carries the result: 0 when the sizes do not fit or no rule names the
 * model.
 */
#include "rawdecoder/identify/fuji_identification.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"

namespace {

// How a row of the X and GFX table chooses its loader.
enum class LoaderChoice {
  kFixed,            // the row's loader
  kUnpackedOrShort,  // unpacked 16-bit, the row's loader when the data are short
  kCompressed,       // by fuji_raw_compression
};

enum class Exposure {
  kNone,
  kAdd,       // the row's value added to camera_edr_exp
  kGfx100,    // by ISO
  kGfx50,     // by ISO
  kX30,       // the compact family's trims and range
  kBaseHalf,  // half a stop added to camera_base_exp
};

// kByBits gives 0xFFFF for 16-bit files and the row's maximum for the rest.
enum class Maximum { kFixed, kByBits };

// One rule of the table, carried out by apply_x_row. The loader may be null for kCompressed, which
// does not read it, and exposure_change is read for kAdd alone.
struct XModelRow {
  std::array<std::string_view, 6> names;  // "=" first: the whole name, else a prefix
  LoaderChoice choice;
  LoadRawFn loader;
  int32_t maximum;
  Maximum maximum_rule;
  uint32_t filters;  // kFiltersXTrans: the X-Trans layout
  float format_factor;
  Exposure exposure;
  double exposure_change;
};

constexpr uint32_t kXT = kFiltersXTrans;
constexpr auto kUnpackedShort = LoaderChoice::kUnpackedOrShort;
constexpr auto kCompressed = LoaderChoice::kCompressed;
constexpr auto kFixedLoader = LoaderChoice::kFixed;
constexpr auto kAdd = Exposure::kAdd;
constexpr auto kNone = Exposure::kNone;
constexpr auto kMaxFixed = Maximum::kFixed;

// clang-format off
const XModelRow kXModels[] = {
    {{"X-E1", "X-Pro1", "X-M1"}, kFixedLoader, load_packed_12bit_24le_swapped_raw, 0xFFF, kMaxFixed, kXT, 1.5f, kNone, 0},
    {{"=X-T200", "=X-A7"}, kUnpackedShort, load_packed_14bit_dword_le_raw, 0x3FFF, kMaxFixed, kF94, 1.5f, kAdd, 0.42},
    {{"=X-A5", "=X-T100", "=XF10", "=X-A3"}, kUnpackedShort, load_packed_14bit_dword_le_raw, 0x3FFF, kMaxFixed, kF94, 1.5f, kAdd, 0.32},
    {{"X100T", "X100S", "X-E2", "X-T1", "X70"}, kFixedLoader, load_unpacked_16bit_raw, 0x3FFF, kMaxFixed, kXT, 1.5f, kNone, 0},
    {{"X100F", "X-E3", "X-T20"}, kUnpackedShort, load_hasselblad_libraw_raw, 0x3FFF, kMaxFixed, kXT, 1.5f, kNone, 0},
    {{"X-T30 III"}, kCompressed, nullptr, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.08},
    {{"X-T30"}, kCompressed, nullptr, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.03},
    {{"X-E4"}, kCompressed, nullptr, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.08},
    {{"X100VI"}, kCompressed, nullptr, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.13},
    {{"X100V", "X-M5", "X-S20", "X-S10", "X-H2S"}, kCompressed, nullptr, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.08},
    {{"X-E5", "X-T50", "X-T5", "X-H2"}, kCompressed, nullptr, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.13},
    {{"X-T4", "X-Pro3"}, kCompressed, nullptr, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.08},
    {{"X-T3"}, kUnpackedShort, load_hasselblad_libraw_raw, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.08},
    {{"X-H1"}, kUnpackedShort, load_hasselblad_libraw_raw, 0x3FFF, kMaxFixed, kXT, 1.5f, kAdd, -0.03},
    {{"X-Pro2", "X-T2"}, kUnpackedShort, load_hasselblad_libraw_raw, 0x3FFF, kMaxFixed, kXT, 1.5f, kNone, 0},
    {{"X30", "=X20", "XQ1", "XQ2"}, kFixedLoader, load_packed_12bit_24le_swapped_raw, 0xFFF, kMaxFixed, kXT, 3.9f, Exposure::kX30, 0},
    {{"GFX100 II", "GFX 100 II", "GFX100RF", "GFX 100RF", "GFX100", "GFX 100"}, kCompressed, nullptr, 0x3FFF, Maximum::kByBits, kF94, 0.8f, Exposure::kGfx100, 0},
    {{"GFX 50", "GFX50"}, kCompressed, nullptr, 0x3FFF, kMaxFixed, kF94, 0.8f, Exposure::kGfx50, 0},
    {{"=X-A10", "=X-A20"}, kUnpackedShort, load_packed_12bit_dword_le_raw_raw, 0xFFF, kMaxFixed, kF94, 1.5f, Exposure::kBaseHalf, 0},
    {{"=X-A1", "=X-A2"}, kFixedLoader, load_packed_12bit_24le_swapped_raw, 0xFFF, kMaxFixed, kF94, 1.5f, kNone, 0},
};
// clang-format on

bool names_match(const std::array<std::string_view, 6>& names, const char* model) {
  // The comparison ignores case. Unused slots are skipped, because an empty prefix would match
  // every model.
  for (std::string_view name : names) {
    if (name.empty()) continue;
    if (name.front() == '=') {
      name.remove_prefix(1);
      // Equal length plus a matching prefix means the whole name, so "=X-A1" does not take an
      // X-A10.
      if (std::string_view(model).size() == name.size() && starts_with_any_case(model, name)) {
        return true;
      }
    } else if (starts_with_any_case(model, name)) {
      return true;
    }
  }
  return false;
}

// What the rules start from.
struct Entry {
  // Visible height and width, then raw height and width, as they stood before any rule ran. dh and
  // dw are the rows and columns by which the raw frame is larger.
  int32_t h, w, rh, rw;
  int32_t dh() const { return rh - h; }
  int32_t dw() const { return rw - w; }
};

// The sizes come from the file, and the rules subtract and double them: a frame whose sizes or
// margins do not fit the record's 32-bit fields is not one this program identifies.
bool sizes_fit(const Entry& e) {
  // Worked out in 64 bits, so the test itself cannot overflow. The derived values are ones the
  // rules form later: 2 x dh is a top margin, and 2 x rh is the height of two stacked halves. A
  // raw height of 1200000000 fits by itself but is refused because its double does not.
  const int64_t dh = int64_t{e.rh} - e.h, dw = int64_t{e.rw} - e.w;
  const int64_t derived[] = {dh * 2, dw, int64_t{e.rh} * 2, int64_t{e.rw} * 2};
  return e.h >= 0 && e.w >= 0 && e.rh >= 0 && e.rw >= 0 &&
         std::all_of(std::begin(derived), std::end(derived), [](int64_t v) {
           return v >= std::numeric_limits<int32_t>::min() &&
                  v <= std::numeric_limits<int32_t>::max();
         });
}

// Makes the visible frame equal to the raw one and clears fuji_width, which the rotated layouts
// use. Trims are left alone, so callers set them separately.
void full_frame(_QVImageInfo* info, const Entry& e) {
  info->fuji.fuji_width = 0;
  info->geometry.top_margin = 0;
  info->geometry.left_margin = 0;
  info->geometry.width = e.rw;
  info->geometry.height = e.rh;
}

void xtrans_layout(_QVImageInfo* info) {
  info->filters = kFiltersXTrans;
  info->colors = 3;
  info->fuji.is_fuji_xtrans = true;
}

// True when the data hold less than two bytes per pixel and so cannot be unpacked 16-bit samples.
// A 6000 x 4000 frame needs 48000000 bytes. The casts to unsigned rely on sizes_fit having refused
// negative sizes.
bool short_data(const _QVImageInfo* info, const Entry& e) {
  const uint64_t frame_bytes =
      uint64_t{static_cast<uint32_t>(e.rh)} * static_cast<uint32_t>(e.rw) * 2;
  return info->data_length < frame_bytes;
}

enum FujiCompression : int32_t { kLosslessCode = 9, kLossless2Code = 10 };

// An explicit compression code decides first. With any other code the data length decides, and
// short data are taken as compressed.
LoadRawFn compressed_choice(const _QVImageInfo* info, const Entry& e) {
  if (info->fuji.fuji_raw_compression == kLosslessCode) return load_hasselblad_libraw_raw;
  if (info->fuji.fuji_raw_compression == kLossless2Code) return load_hasselblad_libraw2_raw;
  return short_data(info, e) ? load_hasselblad_libraw_raw : load_unpacked_16bit_raw;
}

// Adds to the exposure already in the record, so calling it twice applies the change twice.
void add_exposure(_QVImageInfo* info, double change) {
  info->levels.camera_edr_exp =
      static_cast<float>(static_cast<double>(info->levels.camera_edr_exp) + change);
}

// Takes the larger of the two, so one that is 0 does not hide the other.
uint16_t dynamic_range(const _QVImageInfo* info) {
  return std::max(info->fuji.fuji_development_dr, info->fuji.fuji_auto_dr);
}

// Call it after the trims are set. Aspect crops then change the copies and leave the trims alone.
void copy_trims_to_camera_crop(_QVImageInfo* info) {
  info->geometry.camera_crop_left_trim = info->geometry.left_trim;
  info->geometry.camera_crop_right_trim = info->geometry.right_trim;
  info->geometry.camera_crop_top_trim = info->geometry.top_trim;
  info->geometry.camera_crop_bottom_trim = info->geometry.bottom_trim;
}

// ISO thresholds and the exposure change at each (the first that the ISO reaches).
struct IsoStep {
  uint32_t iso;
  double change;
};
// Thresholds must fall from row to row, because apply_iso_steps stops at the first one reached.
// ISO 25600 misses 25601 and gets -0.23 here; in rising order, ISO 102400 would also stop at
// 12801.
constexpr IsoStep kGfx100Steps[] = {{51201, -0.26}, {25601, -0.24}, {12801, -0.23}};
constexpr IsoStep kGfx50Steps[] = {{51201, -1.26}, {25601, -1.15}};

template <size_t N>
void apply_iso_steps(_QVImageInfo* info, const IsoStep (&steps)[N]) {
  for (const IsoStep& step : steps) {
    if (info->metadata.iso_speed[0] >= step.iso) {
      add_exposure(info, step.change);
      return;
    }
  }
}

// Aspect codes of fuji_aspect_ratio (ratio x 10).
constexpr int32_t kAspect16x9 = 17;
// 3:2 is exactly 15, while 16:9 is 17.8 and is held as 17.
constexpr int32_t kAspect3x2 = 15;
constexpr int32_t kAspect1x1 = 10;

void apply_x30_family(_QVImageInfo* info) {
  // The arguments run left, right, top, bottom.
  set_trims(info, 16, 80, 6, 6);
  copy_trims_to_camera_crop(info);
  if (info->fuji.fuji_aspect_ratio == kAspect16x9) {
    info->geometry.camera_crop_top_trim = info->geometry.camera_crop_bottom_trim = 382;
  } else if (info->fuji.fuji_aspect_ratio == kAspect3x2) {
    info->geometry.camera_crop_top_trim = info->geometry.camera_crop_bottom_trim = 174;
  } else if (info->fuji.fuji_aspect_ratio == kAspect1x1) {
    // Both sides move in by 500 from the trims of 16 and 80, which keeps the square centred in the
    // trimmed frame. The 16:9 and 3:2 crops change the top and bottom instead.
    info->geometry.camera_crop_left_trim = 516;
    info->geometry.camera_crop_right_trim = 580;
  }
  // Sets the exposure only when nothing has set it before. A range of 400 is four times 100, hence
  // two stops, and 200 is one stop.
  if (info->levels.camera_edr_exp == 0.0f) {
    if (dynamic_range(info) == 400) info->levels.camera_edr_exp = 2.0f;
    if (dynamic_range(info) == 200) info->levels.camera_edr_exp = 1.0f;
  }
}

// Applies one table row. full_frame comes first because the compact family's trims are measured on
// the full raw frame.
void apply_x_row(_QVImageInfo* info, const Entry& e, const XModelRow& row) {
  full_frame(info, e);
  switch (row.choice) {
    case LoaderChoice::kFixed:
      info->load_raw = row.loader;
      break;
    case LoaderChoice::kUnpackedOrShort:
      // The row's loader is for packed or compressed data; complete 16-bit data need no unpacking,
      // whichever row matched.
      info->load_raw = short_data(info, e) ? row.loader : load_unpacked_16bit_raw;
      break;
    case LoaderChoice::kCompressed:
      info->load_raw = compressed_choice(info, e);
      break;
  }
  constexpr uint32_t kSixteenBits = 16;
  info->levels.maximum =
      row.maximum_rule == Maximum::kByBits && info->fuji.fuji_bits_per_sample == kSixteenBits
          ? 0xFFFF
          : row.maximum;
  // X-Trans needs the colour count and its flag as well as the code; Bayer rows change just the
  // code.
  if (row.filters == kFiltersXTrans) {
    xtrans_layout(info);
  } else {
    info->filters = row.filters;
  }
  info->metadata.sensorFormatFactor = row.format_factor;
  switch (row.exposure) {
    case Exposure::kNone:
      break;
    case Exposure::kAdd:
      add_exposure(info, row.exposure_change);
      break;
    case Exposure::kGfx100:
      apply_iso_steps(info, kGfx100Steps);
      break;
    case Exposure::kGfx50:
      apply_iso_steps(info, kGfx50Steps);
      break;
    case Exposure::kX30:
      apply_x30_family(info);
      break;
    case Exposure::kBaseHalf:
      info->levels.camera_base_exp += 0.5f;
      break;
  }
}

// White-balance preset sets: tungsten, daylight, cloudy, fluorescent, flash and shade as red,
// green and blue multipliers.
using PresetSet = std::array<std::array<float, 3>, 6>;
constexpr PresetSet kPresetsA = {{{0.985119f, 1, 2.875f},
                                  {1.544643f, 1, 1.901786f},
                                  {1.663690f, 1, 1.657738f},
                                  {1.508929f, 1, 2.366071f},
                                  {1.663690f, 1, 1.657738f},
                                  {1.726190f, 1, 1.517857f}}};
constexpr PresetSet kPresetsB = {{{1.205357f, 1, 2.636905f},
                                  {1.818452f, 1, 1.747024f},
                                  {2.011905f, 1, 1.532738f},
                                  {1.851190f, 1, 2.172619f},
                                  {2.011905f, 1, 1.532738f},
                                  {2.202381f, 1, 1.398810f}}};
// Red matches kPresetsA, and blue is 0.4 lower in each set, as in 2.875 against 2.475.
constexpr PresetSet kPresetsC = {{{0.985119f, 1, 2.475f},
                                  {1.544643f, 1, 1.501786f},
                                  {1.663690f, 1, 1.257738f},
                                  {1.508929f, 1, 1.966071f},
                                  {1.663690f, 1, 1.257738f},
                                  {1.726190f, 1, 1.117857f}}};

// Copies a set into the record's named fields. The rows of slots must keep the order of PresetSet,
// since the two are paired by index alone.
void apply_presets(_QVImageInfo* info, const PresetSet& set) {
  float* slots[6][3] = {
      {&info->colour.tungsten_red, &info->colour.tungsten_green, &info->colour.tungsten_blue},
      {&info->colour.daylight_red, &info->colour.daylight_green, &info->colour.daylight_blue},
      {&info->colour.cloudy_red, &info->colour.cloudy_green, &info->colour.cloudy_blue},
      {&info->colour.flourescent_red, &info->colour.flourescent_green,
       &info->colour.flourescent_blue},
      {&info->colour.flash_red, &info->colour.flash_green, &info->colour.flash_blue},
      {&info->colour.shade_red, &info->colour.shade_green, &info->colour.shade_blue}};
  for (size_t p = 0; p < set.size(); ++p) {
    for (size_t c = 0; c < 3; ++c) *slots[p][c] = set[p][c];
  }
  info->colour.tungsten_temperature = 2800.0f;
  info->colour.daylight_temperature = 5200.0f;
}

// The exposure the EXR base exposure stands for.
float exr_base_stops(int16_t base) {
  if (base == -200) return 2.0f;
  if (base == -100) return 1.0f;
  return 0.0f;
}

// A single-frame EXR file.
void single_exr_frame(_QVImageInfo* info) {
  info->load_raw = load_packed_12bit_24le_swapped_raw;
  // Clears all three exposures first, so that values read earlier do not add to the one set below.
  info->levels.camera_edr_exp = 0.0f;
  info->levels.camera_base_exp = 0.0f;
  info->levels.camera_iso_exp = 0.0f;
  const float stops = exr_base_stops(info->fuji.fuji_exr_base_exp);
  if (stops != 0.0f) info->levels.camera_edr_exp = stops;
  // The same value as kExrLowNoise.
  info->fuji.fuji_exr_mode = 2;
}

// The numeric order matters: tests with <= kExrHighResolution treat an unset mode and high
// resolution alike.
enum ExrMode : uint16_t { kExrUnset = 0, kExrHighResolution = 1, kExrLowNoise = 2, kExrRange = 3 };

// The range loader needs a dynamic range other than 100 and an automatic range other than 100. A
// development range of 200 with automatic 0 takes it; 200 with automatic 100 gives the average
// loader.
LoadRawFn range_or_average(const _QVImageInfo* info) {
  return dynamic_range(info) != 100 && info->fuji.fuji_auto_dr != 100 ? load_fuji_exr_dr_raw
                                                                      : load_fuji_exr_average_raw;
}

constexpr int32_t kHighResolutionMinWidth = 3001;

void apply_x10_family(_QVImageInfo* info, const Entry& e) {
  full_frame(info, e);
  // Splits the margins evenly and takes two more rows at top and bottom: dw 64 and dh 20 give 32,
  // 32, 12, 12.
  set_trims(info, e.dw() / 2, e.dw() / 2, e.dh() / 2 + 2, e.dh() / 2 + 2);
  const uint16_t dr = dynamic_range(info);
  // Stores the combined range back, so development_dr afterwards also reflects the automatic
  // setting.
  info->fuji.fuji_development_dr = dr;
  if (info->fuji.has_fuji_secondary == 0) {
    single_exr_frame(info);
  } else {
    info->fuji.has_fuji_secondary = 0;
    // The mode is derived when the file gave none. A mode already present is kept, and so are its
    // exposures.
    if (info->fuji.fuji_exr_mode == kExrUnset) {
      info->levels.camera_base_exp = 0.0f;
      if (dr == 400 || dr == 200) {
        info->fuji.fuji_exr_mode = kExrRange;
        info->levels.camera_edr_exp = dr == 400 ? 2.0f : 1.0f;
      } else {
        info->fuji.fuji_exr_mode = kExrLowNoise;
        info->levels.camera_edr_exp =
            dr == 100 ? 0.0f : exr_base_stops(info->fuji.fuji_exr_base_exp);
      }
      // A wide final image overrides the mode just chosen, but the exposure set with that mode
      // stays.
      if (info->fuji.fuji_final_img_width >= kHighResolutionMinWidth) {
        info->fuji.fuji_exr_mode = kExrHighResolution;
      }
    }
    if (info->fuji.fuji_exr_mode == kExrHighResolution) {
      info->load_raw = load_fuji_exr_halves_raw;
      // The two halves are stacked, so the raw frame becomes twice as high; sizes_fit has made
      // sure the doubled value fits.
      info->geometry.raw_height *= 2;
    } else if (info->fuji.fuji_exr_mode == kExrRange) {
      info->load_raw = range_or_average(info);
    } else {
      info->load_raw = load_fuji_exr_average_raw;
    }
  }
  info->geometry.width = e.rw;
  // Must come after the loader choice so that the visible height takes in the doubling.
  info->geometry.height = info->geometry.raw_height;
  info->filters = kF16;
  info->levels.maximum = 0xFFF;
  apply_presets(info, kPresetsB);
  info->metadata.sensorFormatFactor = 3.9f;
}

constexpr std::string_view kExrList[] = {
    "FinePix F550EXR", "FinePix F600EXR", "FinePix HS20",    "FinePix F505EXR", "FinePix F605EXR",
    "FinePix HS22",    "FinePix F770EXR", "FinePix HS30",    "FinePix F775EXR", "FinePix HS33",
    "FinePix HS35",    "FinePix HS50",    "FinePix F800EXR", "FinePix F900EXR"};
// Models from kExrList that need another CFA code and another horizontal position of the picture.
constexpr std::string_view kExrOtherLayout[] = {"FinePix HS35", "FinePix HS50", "FinePix F900EXR"};

template <typename Names>
bool starts_with_one(const char* model, const Names& names) {
  return std::any_of(std::begin(names), std::end(names),
                     [model](std::string_view name) { return starts_with(model, name); });
}

// Both names need the same treatment in three places of apply_finepix_rules: sizes, levels and the
// second frame.
bool s200_family(const char* model) {
  return starts_with(model, "FinePix S200EXR") || starts_with(model, "FinePix S205EXR");
}

void apply_exr_list_rule(_QVImageInfo* info, const Entry& e) {
  info->fuji.fuji_width = 0;
  info->geometry.top_margin = 0;
  info->geometry.left_margin = 0;
  info->geometry.height = e.rh;
  info->geometry.width = e.rw;
  info->levels.maximum = 0xFFF;
  info->filters = kF94;
  set_trims(info, 32, 32, 8, 8);
  if (starts_with_one(info->metadata.model, kExrOtherLayout)) {
    info->filters = kF16;
    // The sum stays 64, so the picture keeps its width and starts 28 columns further left.
    info->geometry.left_trim = 4;
    info->geometry.right_trim = 60;
  }
  info->fuji.fuji_development_dr = dynamic_range(info);
  if (info->fuji.has_fuji_secondary == 0) {
    single_exr_frame(info);
  } else {
    // Cleared because apply_finepix_rules tests it afterwards and would replace the loader chosen
    // here with the rotated one.
    info->fuji.has_fuji_secondary = 0;
    if (info->fuji.fuji_exr_mode == kExrRange) {
      info->load_raw = range_or_average(info);
    } else if (info->fuji.fuji_exr_mode <= kExrHighResolution) {
      // An unset mode counts as high resolution here, whereas apply_x10_family derives it from the
      // dynamic range.
      info->fuji.fuji_exr_mode = kExrHighResolution;
      info->load_raw = load_fuji_exr_halves_raw;
      // Replaces the trims set above, including the shifted ones of the other layout.
      set_trims(info, 36, 36, 12, 12);
      info->geometry.raw_height = info->geometry.height = 2 * e.rh;
    } else {
      info->load_raw = load_fuji_exr_average_raw;
    }
  }
  apply_presets(info, kPresetsA);
}

// The S200EXR and S205EXR with their second frame.
void apply_secondary_rule(_QVImageInfo* info) {
  constexpr int32_t kBlack = 511;
  // A development range below 200 means no extension, so both frames go into one picture of double
  // height.
  if (info->fuji.fuji_exr_mode <= kExrHighResolution && info->fuji.fuji_development_dr <= 199) {
    info->fuji.fuji_exr_mode = kExrHighResolution;
    info->load_raw = load_fuji_exr_unpacked_raw;
    // The right side is worked out before either field is written, so both end at twice the old
    // raw height.
    info->geometry.raw_height = info->geometry.height = 2 * info->geometry.raw_height;
    info->levels.maximum = 0x3FFF;
    info->levels.black = kBlack;
  } else if (info->fuji.fuji_exr_mode <= kExrHighResolution) {
    info->fuji.fuji_exr_mode = kExrRange;
    info->load_raw = load_fuji_exr_dr_merge_raw;
    if (info->fuji.fuji_development_dr == 400 || info->fuji.fuji_development_dr == 200) {
      const bool four = info->fuji.fuji_development_dr == 400;
      info->levels.camera_base_exp = 0.0f;
      info->levels.camera_edr_exp = four ? 2.0f : 1.0f;
      // The white level grows with the range: 0xFFFC is 4 x 0x3FFF and 0x7FFE is 2 x 0x3FFF. The
      // black level stays at 511 in both cases.
      info->levels.maximum = four ? 0xFFFC : 0x7FFE;
      info->levels.black = kBlack;
    }
  } else {
    // Modes above high resolution. White and black are both twice the 0x3FFF and 511 of the
    // double-height case.
    info->load_raw = load_fuji_exr_dr_merge_raw;
    info->fuji.fuji_development_dr = 9999;
    info->levels.camera_base_exp = 0.0f;
    info->levels.camera_edr_exp = 2.0f;
    info->levels.maximum = 0x7FFE;
    info->levels.black = 2 * kBlack;
  }
}

// Handles the general FinePix, IS- and ISPro names in three steps: a branch by model, the geometry
// of rotated sensors, then levels and the second frame. The margins set at the start are those of
// the unnamed case, and the named branches reset them.
void apply_finepix_rules(_QVImageInfo* info, const Entry& e) {
  info->geometry.top_margin = 2 * e.dh();
  info->geometry.left_margin = e.dw();
  // What the rotated step works with: the entry's visible size and a byte shift of dw, unless a
  // named branch switches to the raw size below.
  int32_t h = e.h, w = e.w, adjust = e.dw();
  const char* model = info->metadata.model;
  bool named = true;
  if (starts_with(model, "FinePix X100")) {
    info->load_raw = load_packed_12bit_24le_swapped_raw;
    info->fuji.fuji_width = 0;
    info->geometry.top_margin = info->geometry.left_margin = 0;
    const int32_t half_w = e.dw() / 2, half_h = e.dh() / 2;
    set_trims(info, half_w, half_w, half_h, half_h);
    // Moves the picture two columns left without changing its width: a dw of 16 gives 6 and 10
    // instead of 8 and 8.
    if (e.dw() >= 8) {
      info->geometry.left_trim = half_w - 2;
      info->geometry.right_trim = half_w + 2;
    }
    copy_trims_to_camera_crop(info);
    if (info->fuji.fuji_aspect_ratio == kAspect16x9) {
      // Adds to the crop, which already holds the trims, so the cut is measured from the trimmed
      // frame.
      info->geometry.camera_crop_top_trim += 216;
      info->geometry.camera_crop_bottom_trim += 216;
    } else if (info->fuji.fuji_aspect_ratio == kAspect1x1) {
      info->geometry.camera_crop_left_trim += 720;
      info->geometry.camera_crop_right_trim += 720;
    }
    info->geometry.width = e.rw;
    info->geometry.height = e.rh;
    info->levels.maximum = 0xFFF;
    info->filters = kF94;
    apply_presets(info, kPresetsC);
    add_exposure(info, -0.05);
    info->metadata.sensorFormatFactor = 1.5f;
  } else if (starts_with_one(model, kExrList)) {
    apply_exr_list_rule(info, e);
  } else if (s200_family(model)) {
    // load_raw is not set here, so a rotated loader chosen earlier still goes through the geometry
    // step below.
    info->geometry.top_margin = info->geometry.left_margin = 0;
    info->geometry.height = e.rh;
    info->geometry.width = e.rw;
    set_trims(info, 32, 32, 8, 8);
  } else if (starts_with(model, "FinePix HS10 HS11")) {
    full_frame(info, e);
    info->load_raw = load_packed_12bit_dword_le_raw;
    info->levels.maximum = 0xFFF;
    info->filters = kF16;
    set_trims(info, 8, 8, 3, 3);
    apply_presets(info, kPresetsA);
  } else {
    named = false;
    info->filters = kF61;
    info->levels.maximum = 0x3E00;
    // Moves the start back by 2 x dh x rw bytes. With dh 4 and rw 3000 that is 24000. The product
    // is formed in 64 bits.
    info->data_offset -= int64_t{info->geometry.top_margin} * e.rw;
  }
  if (named) {
    // Read again from the record, because an EXR branch may have doubled the raw height. With
    // adjust at 0 the data offset of a named model stays put.
    h = info->geometry.raw_height;
    w = info->geometry.raw_width;
    adjust = 0;
  }
  // The sensor is read along its diagonals, so the upright frame is fuji_width plus s wide and one
  // less high. With layout 0, 2944 x 2168 gives fuji_width 1472, s 2168 and a frame of 3640 x
  // 3639. Other layouts use the full width and, from 1 up, half the height.
  if (info->load_raw == load_fuji_rotated_raw) {
    info->fuji.fuji_width = info->fuji.fuji_layout == 0 ? w >> 1 : w;
    // The clamp keeps the shift at 0 or 1 whatever the file's layout value, since a negative or
    // large shift count is undefined.
    const int32_t s = h >> std::clamp(info->fuji.fuji_layout, 0, 1);
    info->geometry.width = info->fuji.fuji_width + s;
    info->geometry.raw_height = h;
    info->geometry.height = info->fuji.fuji_width + s - 1;
    // The parity of fuji_width decides where the pattern starts; an odd width keeps the code set
    // by the branch above.
    if (info->fuji.fuji_width % 2 == 0) info->filters = kF49;
  }
  // Replaces the maximum that the unnamed branch has just set for this model.
  if (starts_with(model, "FinePix S100FS")) {
    info->levels.black = 511;
    info->levels.maximum = 0x3FFF;
  } else if (s200_family(model)) {
    info->levels.black = 511;
    info->levels.camera_iso_exp = 0.0f;
    info->levels.maximum = 0x3FFF;
  }
  // Has to follow the level settings, since apply_secondary_rule puts its own black and white
  // levels in their place.
  if (info->fuji.has_fuji_secondary != 0) {
    if (s200_family(model)) {
      apply_secondary_rule(info);
    } else {
      info->load_raw = load_fuji_rotated_secondary_raw;
    }
  }
  // Adds dw for unnamed models and 0 for named ones.
  info->data_offset += adjust;
}

// Models outside the X and GFX table. False when no rule names the model.
bool apply_other_rules(_QVImageInfo* info, const Entry& e) {
  const char* model = info->metadata.model;
  if (starts_with(model, "DBP")) {
    // The rule counts as found, but the null loader makes finish_identification refuse the file.
    info->geometry.raw_height = info->geometry.raw_width = 0;
    info->load_raw = nullptr;
  } else if (std::string_view(model) == "FinePixS2Pro") {
    // Fixed sizes replace whatever the file gave, and the data start is moved on from the offset
    // already found.
    info->geometry.height = 3584;
    info->geometry.width = 3583;
    info->fuji.fuji_width = 2144;
    info->data_offset += 141376;
    info->filters = kF61;
    info->load_raw = load_fuji_s2_raw;
    info->levels.black = 128;
    info->levels.maximum = 3096;
    // model points into the record, so the full name has to be copied before the short one is
    // overwritten.
    copy_text(info->metadata.full_model, model);
    copy_text(info->metadata.model, "FinePix S2Pro");
  } else if (starts_with(model, "FinePix S5100") || starts_with(model, "FinePix S5500")) {
    info->load_raw = load_unpacked_16bit_raw;
    info->levels.maximum = 0x3E00;
  } else if (starts_with(model, "FinePix SL1000") ||
             (starts_with(model, "FinePix S1") && !starts_with(model, "FinePix S10"))) {
    // The S10 names are left out of the S1 prefix, so a FinePix S100FS goes on to
    // apply_finepix_rules.
    full_frame(info, e);
    info->load_raw = load_packed_12bit_dword_le_raw;
    info->levels.maximum = 0xFFF;
    info->filters = kF94;
    set_trims(info, 8, 8, 7, 7);
    apply_presets(info, kPresetsA);
  } else if (starts_with(model, "FinePix F7") || starts_with(model, "FinePix S20Pro")) {
    info->geometry.raw_height = 2168;
    info->geometry.raw_width = 2944;
    info->fuji.fuji_width = 1439;
    info->geometry.height = 2523;
    info->geometry.width = 2524;
    info->load_raw = load_fuji_rotated_clip_raw;
    info->filters = kF49;
  } else if (starts_with(model, "X10") || starts_with(model, "XF1") ||
             (starts_with(model, "X-S1") && !starts_with(model, "X-S10"))) {
    apply_x10_family(info, e);
  } else if (starts_with(model, "FinePix") || starts_with(model, "IS-") ||
             starts_with(model, "ISPro")) {
    // The bare FinePix prefix would match the more specific names as well, so this branch has to
    // stay behind them.
    apply_finepix_rules(info, e);
  } else {
    return false;
  }
  return true;
}

// The vignetting record's centre as a fraction of the raw frame: half the smaller of the entry
// and raw sizes (or the current size when that is 0).
void centre_vignetting(_QVImageInfo* info, const Entry& e) {
  _DNG_VignetteData* vignette = info->dng.dng_vignette_data;
  // The raw sizes are divisors, and a rule may have set them to 0, as the DBP one does.
  if (!vignette || info->geometry.raw_width <= 0 || info->geometry.raw_height <= 0) return;
  // Entry sizes are used because the rules may have widened the visible frame to the raw one. A
  // visible width of 4900 in 5000 raw columns gives 0.49.
  const int32_t w = std::min(e.w, e.rw), h = std::min(e.h, e.rh);
  vignette->optical_center[0] =
      (w != 0 ? w : info->geometry.width) * 0.5 / info->geometry.raw_width;
  vignette->optical_center[1] =
      (h != 0 ? h : info->geometry.height) * 0.5 / info->geometry.raw_height;
}

}  // namespace

void apply_fuji_rules(_QVImageInfo* info) {
  const Entry e{info->geometry.height, info->geometry.width, info->geometry.raw_height,
                info->geometry.raw_width};
  if (!sizes_fit(e)) {
    // No other field is changed, so the record keeps the sizes that were refused.
    info->identification_complete = 0;
    return;
  }
  info->identification_complete = 1;
  // The search stops at the first match, so longer names must stand before their own prefixes:
  // "X-T30 III" before "X-T30" and that before "X-T3", and likewise "X100VI" before "X100V".
  const auto row = std::find_if(
      std::begin(kXModels), std::end(kXModels),
      [info](const XModelRow& r) { return names_match(r.names, info->metadata.model); });
  if (row != std::end(kXModels)) {
    apply_x_row(info, e, *row);
  } else if (!apply_other_rules(info, e)) {
    info->identification_complete = 0;
  }
  // Runs after the rules because it divides by the final raw size, and also when no rule named the
  // model.
  centre_vignetting(info, e);
}
