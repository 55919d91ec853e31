/*
 * Fills in the image record for Pentax bodies and the Samsung bodies handled with them: one walk
 * over the TIFF IFDs picks the raw data and the preview, then model name and compression choose
 * loader, CFA layout, trims, white level and exposure. The walk must come first, because the rules
 * read the width, bit depth and compression it stores. Models are mostly matched by prefix, so
 * longer names have to be tested before shorter ones they begin with, in the table as in the if
 * chains. Later steps overwrite earlier ones: multi-shot handling can replace the compressed
 * loader, and a file without single-sample data ends with no loader.
 */
#include "rawdecoder/identify/pentax_identification.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/codec/byte_order.h"
#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "rawdecoder/loaders/samsung_loaders.h"
#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr int32_t kPentaxCompression = 65535;
// Floor put under the white level before the model rules run; 4095 is full scale for 12 bits.
constexpr int32_t kLowestWhite = 4095;
// Starting value of the search for the fewest samples per pixel. It lies above 1, so IFDs with
// three or more samples cannot pass as raw data.
constexpr uint16_t kStartSamples = 3;

// Sums of sizes and trims from the file, taken in 64 bits and kept in the record's range.
int32_t clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void add_to(int32_t& trim, int64_t more) { trim = clamped(int64_t{trim} + more); }

bool starts_with_one_of(const char* text, std::initializer_list<std::string_view> prefixes,
                        bool any_case) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) {
    return any_case ? starts_with_any_case(text, prefix) : starts_with(text, prefix);
  });
}

// Equal length plus a matching prefix makes this a whole-name test: "NX1" matches "NX1" but not
// "NX1000".
bool model_is(const char* model, std::string_view name, bool any_case = false) {
  return std::string_view(model).size() == name.size() &&
         (any_case ? starts_with_any_case(model, name) : starts_with(model, name));
}

// Leaves geometry.width and height as they were, because walk_ifds still needs the earlier values
// to work out the far trims; finish_raw_ifd overwrites them afterwards.
void take_pentax_raw_ifd(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  info->data_offset = first_piece_offset(ifd);
  info->data_length = raw_data_span(ifd);
  info->geometry.raw_width = ifd.width;
  info->geometry.raw_height = ifd.height;
}

void finish_raw_ifd(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  info->geometry.width = info->geometry.raw_width;
  info->geometry.height = info->geometry.raw_height;
  info->tiff_data_compression = ifd.compression;
  info->bits_per_sample = ifd.bits_per_sample;
}

// The raw image (the first IFD with strips, or a bare main image of some Samsung bodies) and
// the largest JPEG preview. False when no IFD holds single-sample data.
bool walk_ifds(_QVImageInfo* info) {
  uint16_t fewest_samples = kStartSamples;
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    fewest_samples = std::min(fewest_samples, ifd->samples_per_pixel);
    // A data_length of zero means no raw image has been taken yet. Once one is, later IFDs with
    // strips go on to the preview and main-image branches.
    if (ifd->strip_count > 0 && info->data_length == 0) {
      take_pentax_raw_ifd(info, *ifd);
      // With an image size and a left trim already in the record, the far trims are what remains:
      // raw width 5000, width 4900 and left trim 60 give a right trim of 40. This has to precede
      // finish_raw_ifd, which sets width to raw_width.
      if (info->geometry.width != 0 && info->geometry.left_trim != 0) {
        info->geometry.right_trim =
            clamped(int64_t{info->geometry.raw_width} - info->geometry.width -
                    int64_t{info->geometry.left_trim});
        info->geometry.bottom_trim =
            clamped(int64_t{info->geometry.raw_height} - info->geometry.height -
                    int64_t{info->geometry.top_trim});
      }
      finish_raw_ifd(info, *ifd);
    } else if (ifd->jpeg_offset == 0 || ifd->jpeg_length == 0) {
      // An IFD without a JPEG can still hold the raw image on these bodies. This branch does not
      // look at data_length, so it replaces a raw image taken from an earlier IFD.
      if (starts_with_one_of(info->metadata.model, {"NX1", "NX2", "NX3", "NX5", "EK-"}, true) &&
          ifd->subfile_type == kTiffSubfileMainImage) {
        take_pentax_raw_ifd(info, *ifd);
        finish_raw_ifd(info, *ifd);
      }
    } else if (ifd->jpeg_length > info->thumbnail.thumb_length) {
      apply_jpeg_preview_rule(info, *ifd);
    }
  }
  // The minimum is taken over the whole list, so one IFD with a single sample per pixel is enough,
  // even if it is not the one the raw data came from.
  return info->ifd_count > 0 && fewest_samples <= 1;
}

// Falls back to 1, the TIFF value for an unrotated image, when there is no first IFD record.
uint16_t first_orientation(const _QVImageInfo* info) {
  return info->ifd_count > 0 && info->tiff_img_data[0] ? info->tiff_img_data[0]->orientation : 1;
}

void set_645z_settings_model(_QVImageInfo* info) {
  replace_text(info->metadata.model_for_settings, "PENTAX 645Z");
}

// Exposure corrections of the compressed rows that depend on ISO.
enum class PentaxExposure : uint8_t { kFixed, kK1Mark2, kK1, kKp, kK3Mark3 };
// Which multi-shot sets a model's rule handles: kHdr takes HDR sets, kHdrShift adds full
// pixel-shift sets, and kHdrShiftType8 also adds the type whose first frame alone is loaded.
enum class MultiShot : uint8_t { kNone, kHdr, kHdrShift, kHdrShiftType8 };

struct CompressedRule {
  // Prefixes of the model name. Unused slots stay empty and are skipped in the lookup, since an
  // empty prefix begins every string.
  std::array<std::string_view, 7> models;
  uint32_t filters = 0;
  PentaxExposure exposure = PentaxExposure::kFixed;
  float base_exposure = 0.0f;
  // Tells a correction from none at all: when false, a kFixed row leaves camera_base_exp as the
  // record had it.
  bool has_base_exposure = false;
  bool has_trims = false;
  Trims trims = {};
  MultiShot multi_shot = MultiShot::kNone;
};

// clang-format off
constexpr CompressedRule kCompressedRules[] = {
    {.models = {"PENTAX 645Z"}, .filters = kF94, .base_exposure = -0.5f,
     .has_base_exposure = true, .has_trims = true, .trims = {58, 70, 10, 6},
     .multi_shot = MultiShot::kHdr},
    {.models = {"PENTAX K-S1", "PENTAX K-S2"}, .filters = kF94, .base_exposure = -0.5f,
     .has_base_exposure = true, .has_trims = true, .trims = {10, 22, 4, 12}},
    {.models = {"PENTAX K-1 Mark II"}, .filters = kF94, .exposure = PentaxExposure::kK1Mark2,
     .has_trims = true, .trims = {14, 18, 28, 10}, .multi_shot = MultiShot::kHdrShiftType8},
    {.models = {"PENTAX K-1"}, .filters = kF94, .exposure = PentaxExposure::kK1, .has_trims = true,
     .trims = {14, 18, 28, 10}, .multi_shot = MultiShot::kHdrShift},
    {.models = {"PENTAX K-70", "PENTAX KF"}, .filters = kF94, .base_exposure = -0.66f,
     .has_base_exposure = true, .has_trims = true, .trims = {66, 14, 32, 32},
     .multi_shot = MultiShot::kHdrShift},
    {.models = {"PENTAX KP"}, .filters = kF94, .exposure = PentaxExposure::kKp, .has_trims = true,
     .trims = {70, 26, 34, 26}, .multi_shot = MultiShot::kHdrShift},
    {.models = {"PENTAX K-3 Mark III"}, .filters = kF94, .exposure = PentaxExposure::kK3Mark3,
     .has_trims = true, .trims = {54, 58, 58, 38}, .multi_shot = MultiShot::kHdrShiftType8},
    {.models = {"PENTAX K-3"}, .filters = kF94, .base_exposure = -0.5f,
     .has_base_exposure = true, .has_trims = true, .trims = {16, 48, 16, 16},
     .multi_shot = MultiShot::kHdrShift},
    {.models = {"PENTAX K-5", "PENTAX 645D", "PENTAX K-7", "PENTAX K-r", "PENTAX K-x",
                "PENTAX K20D", "SAMSUNG GX20"}, .filters = kF16},
};
// clang-format on

const CompressedRule* compressed_rule(const char* model) {
  // The first matching row wins, so table order matters: "PENTAX K-1 Mark II" must stand before
  // "PENTAX K-1", "PENTAX K-3 Mark III" before "PENTAX K-3", and "PENTAX K-70" before "PENTAX
  // K-7".
  for (const CompressedRule& rule : kCompressedRules) {
    for (std::string_view name : rule.models) {
      if (!name.empty() && starts_with(model, name)) return &rule;
    }
  }
  return nullptr;
}

// The KP's correction by the ISO the maker note gave; 65535 stands for 409600.
void apply_kp_exposure(_QVImageInfo* info) {
  // A reference, so the replaced value is also written back to the record.
  uint32_t& iso = info->metadata.iso_speed[0];
  if (iso == 65535) iso = 409600;
  struct Step {
    uint32_t below;
    float exposure;
  };
  // Bounds are exclusive and ascending, and the first one above the ISO applies: 6400 fails the
  // 6400 step and gets -0.69. The last bound is 409601 so that 409600 itself gets -2.33; a higher
  // ISO leaves the correction unchanged.
  constexpr Step kSteps[] = {{3200, -0.5115f}, {6400, -0.59f},  {25600, -0.69f},  {51200, -0.7f},
                             {102400, -0.94f}, {204800, -1.3f}, {409600, -1.66f}, {409601, -2.33f}};
  for (const Step& step : kSteps) {
    if (iso < step.below) {
      info->levels.camera_base_exp = step.exposure;
      return;
    }
  }
}

void apply_exposure(_QVImageInfo* info, const CompressedRule& rule) {
  const uint32_t iso = info->metadata.iso_speed[0];
  switch (rule.exposure) {
    case PentaxExposure::kFixed:
      if (rule.has_base_exposure) info->levels.camera_base_exp = rule.base_exposure;
      return;
    case PentaxExposure::kK1Mark2:
      info->levels.camera_base_exp = 0.5f;
      // 65535 is the most a 16-bit ISO field can hold, so from there on the standard output
      // sensitivity decides: 204800 and up gives -0.5, 102400 up to that gives 0, and less keeps
      // 0.5.
      if (iso >= 65535) {
        if (info->metadata.standard_output_sensitivity >= 204800) {
          info->levels.camera_base_exp = -0.5f;
        } else if (info->metadata.standard_output_sensitivity >= 102400) {
          info->levels.camera_base_exp = 0.0f;
        }
      }
      return;
    case PentaxExposure::kK1:
      info->levels.camera_base_exp = iso < 6400 ? -0.51f : 0.41f;
      return;
    case PentaxExposure::kKp:
      return apply_kp_exposure(info);
    case PentaxExposure::kK3Mark3:
      // Both ends are included: 200 and 819200 still get 0.5, while an ISO of 0 gets -0.5.
      info->levels.camera_base_exp = iso >= 200 && iso <= 819200 ? 0.5f : -0.5f;
      return;
  }
}

void apply_multi_shot(_QVImageInfo* info, MultiShot kind) {
  if (kind == MultiShot::kNone) return;
  const int32_t type = info->pentax.pentax_raw_type;
  if (type == kPentaxHdrSet) {
    // An HDR set needs the offsets of three frames. If one is zero, the compressed loader set
    // earlier is withdrawn instead of being left to read the file as a single shot.
    info->load_raw = pentax_frames_known(info, 3) ? load_pentax_hdr_raw : nullptr;
    return;
  }
  const bool shift = type == kPentaxPixelShiftSet ||
                     (type == kPentaxPixelShiftFirstFrameSet && kind == MultiShot::kHdrShiftType8);
  // Single shots, and shift types the model's rule does not handle, keep the loader they already
  // have.
  if (kind == MultiShot::kHdr || !shift) return;
  if (!pentax_frames_known(info, 4)) {
    info->load_raw = nullptr;
  } else if (info->do_combine_pixel_shift && type == kPentaxPixelShiftSet) {
    // Merging needs both the caller's request and a full pixel-shift set; the record is then
    // marked as holding a full image, not a CFA mosaic. In other cases, the first-frame set
    // included, one frame is loaded.
    info->load_raw = load_pentax_pixel_shift_raw;
    info->dng.is_dng_full_image = 1;
    info->is_pixel_shift_merge = true;
  } else {
    info->load_raw = load_pentax_multi_shot_first_frame_raw;
  }
}

void apply_compressed_rules(_QVImageInfo* info) {
  // Set first as the default: a model without a row keeps this loader and gets nothing else, and
  // apply_multi_shot may replace it at the end.
  info->load_raw = load_pentax_compressed_raw;
  const CompressedRule* rule = compressed_rule(info->metadata.model);
  if (rule == nullptr) return;
  info->filters = rule->filters;
  apply_exposure(info, *rule);
  if (rule->has_trims) set_trims(info, rule->trims);
  if (rule->models[0] == "PENTAX 645Z") set_645z_settings_model(info);
  apply_multi_shot(info, rule->multi_shot);
}

// The K-3 Mark III's correction of its uncompressed files.
void apply_k3_mark3_uncompressed_exposure(_QVImageInfo* info) {
  const uint32_t iso = info->metadata.iso_speed[0];
  // Stays in force above ISO 819200. The lower steps exclude their upper bound, so ISO 200 gives
  // 1.1, 6400 gives 1.0 and 102400 gives 0.5.
  float exposure = -1.0f;
  if (iso < 200) {
    exposure = 0.1f;
  } else if (iso < 6400) {
    exposure = 1.1f;
  } else if (iso < 25600) {
    exposure = 1.0f;
  } else if (iso < 102400) {
    exposure = 0.9f;
  } else if (iso <= 819200) {
    exposure = 0.5f;
  }
  info->levels.camera_base_exp = exposure;
}

// x and y are fractions of the raw width and height, not pixels. Without warp data in the record
// there is nothing to set.
void set_warp_centre(_QVImageInfo* info, double x, double y) {
  if (info->dng.dng_warp_data == nullptr) return;
  info->dng.dng_warp_data->optical_center[0] = x;
  info->dng.dng_warp_data->optical_center[1] = y;
}

// The centre of the area the trims keep.
void set_trimmed_centre(_QVImageInfo* info) {
  // The raw sizes are divisors below. Call this once the trims are final, since they move the
  // centre: raw width 6000 with trims of 100 left and 300 right gives (5600 * 0.5 + 100) / 6000,
  // about 0.483.
  if (info->geometry.raw_width == 0 || info->geometry.raw_height == 0) return;
  set_warp_centre(
      info,
      ((double(info->geometry.raw_width) - info->geometry.left_trim - info->geometry.right_trim) *
           0.5 +
       info->geometry.left_trim) /
          info->geometry.raw_width,
      ((double(info->geometry.raw_height) - info->geometry.top_trim - info->geometry.bottom_trim) *
           0.5 +
       info->geometry.top_trim) /
          info->geometry.raw_height);
}

// The sensor size the maker note gave: rows and columns beyond it are trimmed.
void apply_size_fix(_QVImageInfo* info) {
  // The excess is added to the trim already there: raw width 5600 against a sensor width of 5546
  // adds 54 to the right trim.
  if (info->geometry.raw_width > info->samsung_raw_w) {
    add_to(info->geometry.right_trim, int64_t{info->geometry.raw_width} - info->samsung_raw_w);
  }
  if (info->geometry.raw_height > info->samsung_raw_h) {
    add_to(info->geometry.bottom_trim, int64_t{info->geometry.raw_height} - info->samsung_raw_h);
  }
}

// Keeps two columns (rows) of margin where the note's trims leave fewer.
void widen_near_trim(int32_t& near, int32_t& far) {
  // Columns move from the far side to the near one, so the sum of the trims, and with it the size
  // of the kept area, does not change: 1 and 5 become 2 and 4, as do 0 and 6. The conditions on
  // far make sure that it keeps at least 2 itself.
  if (near == 1 && far > 2) {
    near = 2;
    far -= 1;
  } else if (near == 0 && far >= 4) {
    near = 2;
    far -= 2;
  }
}

void apply_samsung_v2_rule(_QVImageInfo* info, uint32_t filters) {
  info->load_raw = load_samsung_v2_raw;
  info->levels.maximum = 0xFFF;
  info->filters = filters;
  // Must run before set_trimmed_centre, which reads the trims extended here.
  apply_size_fix(info);
  info->metadata.orientation = first_orientation(info);
  set_trimmed_centre(info);
}

// The NX2, NX1000 and NX1100: the width beyond the sensor's is split between the sides.
void apply_nx1000_rule(_QVImageInfo* info) {
  if (info->geometry.raw_width > info->samsung_raw_w) {
    const int64_t d = int64_t{info->geometry.raw_width} - info->samsung_raw_w;
    const int64_t c = d / 2;
    // From an excess of 26 on, the split is shifted 13 columns to the right: 30 gives 2 left and
    // 28 right, while 20 gives 10 and 10. Below 26, half the excess is less than 13 and the
    // subtraction would make the left share negative.
    add_to(info->geometry.left_trim, d >= 26 ? c - 13 : c);
    add_to(info->geometry.right_trim, d >= 26 ? c + 13 : c);
  }
  if (info->geometry.raw_height > info->samsung_raw_h) {
    add_to(info->geometry.bottom_trim, int64_t{info->geometry.raw_height} - info->samsung_raw_h);
  }
  set_trimmed_centre(info);
  info->order = kByteOrderIntel;
  // The bit depth comes from the raw IFD: 12 selects the packed loader, and other depths are read
  // as 16-bit samples.
  info->load_raw = info->bits_per_sample == 12 ? load_packed_12bit_24le_swapped_fgetc_raw
                                               : load_unpacked_16bit_raw;
  info->colour.daylight_red = 2.682129f;
  info->colour.daylight_green = 1.0f;
  info->colour.daylight_blue = 1.493164f;
  info->colour.tungsten_red = 1.424805f;
  info->colour.tungsten_green = 1.0f;
  info->colour.tungsten_blue = 3.057373f;
}

// Uncompressed Pentax rows: an unpacked loader and the compressed rows' values.
bool apply_uncompressed_pentax_rule(_QVImageInfo* info) {
  const char* model = info->metadata.model;
  // Has to be tested before the plain "PENTAX K-3" prefix, which matches this name too and carries
  // other trims and no exposure correction.
  if (starts_with(model, "PENTAX K-3 Mark III")) {
    set_trims(info, {54, 58, 58, 38});
    info->filters = kF94;
    apply_k3_mark3_uncompressed_exposure(info);
  } else if (starts_with(model, "PENTAX K-3")) {
    info->filters = kF94;
    set_trims(info, {16, 48, 16, 16});
  } else if (starts_with_one_of(model, {"PENTAX 645Z", "PENTAX K-1", "PENTAX K-70", "PENTAX KF"},
                                false)) {
    // Cannot be null here, because the four prefixes tested above all stand in kCompressedRules,
    // and their rows all have trims. Multi-shot handling is not applied to uncompressed files.
    const CompressedRule* rule = compressed_rule(model);
    info->filters = rule->filters;
    apply_exposure(info, *rule);
    set_trims(info, rule->trims);
    if (rule->models[0] == "PENTAX 645Z") set_645z_settings_model(info);
  } else if (starts_with_one_of(model, {"PENTAX K-5", "PENTAX 645D"}, false)) {
    info->filters = kF16;
  } else {
    // Returns before a loader is set, which tells the caller to use its packed 12-bit fallback.
    return false;
  }
  info->load_raw = load_unpacked_16bit_raw;
  return true;
}

void apply_uncompressed_rules(_QVImageInfo* info) {
  const char* model = info->metadata.model;
  // NX1 is compared as a whole name, and NX500 is tested this early, because the shorter prefixes
  // "NX1" and "NX5" further down stand for other bodies with different trims.
  if (model_is(model, "NX1", true) || starts_with_any_case(model, "NX500")) {
    info->load_raw = load_samsung_v3_raw;
    info->levels.maximum = info->bits_per_sample == 12 ? 0xFFF : 0x3FFF;
    info->filters = kF61;
    // Both pairs are widened before the centre is computed: the kept area retains its size but
    // shifts, and its centre shifts with it.
    widen_near_trim(info->geometry.left_trim, info->geometry.right_trim);
    widen_near_trim(info->geometry.top_trim, info->geometry.bottom_trim);
    info->metadata.orientation = first_orientation(info);
    set_trimmed_centre(info);
  } else if (starts_with_one_of(model, {"NX3000", "NX3300"}, true)) {
    // Tested ahead of the "NX30" prefix below, which "NX3000" would match as well.
    apply_samsung_v2_rule(info, kF61);
  } else if (starts_with_any_case(model, "NX mini")) {
    if (info->metadata.iso_speed[0] < 200) info->levels.camera_iso_exp = -0.6666f;
    apply_samsung_v2_rule(info, kF94);
  } else if (starts_with_one_of(model, {"NX30", "NX2000", "EK-GN120"}, true)) {
    info->filters = kF49;
    set_trims(info, {52, 22, 30, 36});
    if (info->geometry.raw_width != 0 && info->geometry.raw_height != 0) {
      // 74 and 66 are the sums of the trims just set, 52 + 22 and 30 + 36, so this is the centre
      // of the kept area. A raw width of 5600 gives (5526 * 0.5 + 52) / 5600, about 0.503.
      set_warp_centre(
          info, ((double(info->geometry.raw_width) - 74) * 0.5 + 52) / info->geometry.raw_width,
          ((double(info->geometry.raw_height) - 66) * 0.5 + 30) / info->geometry.raw_height);
    }
  } else if (model_is(model, "NX2", true) ||
             starts_with_one_of(model, {"NX1000", "NX1100"}, true)) {
    // Must come before the "NX1" prefix test that follows, since NX1000 and NX1100 begin with it.
    apply_nx1000_rule(info);
  } else if (starts_with(model, "NX1") || starts_with_any_case(model, "NX5")) {
    set_trims(info, {21, 91, 14, 54});
    if (info->geometry.raw_width != 0 && info->geometry.raw_height != 0) {
      // The same centre calculation with this branch's trims: 21 + 91 = 112 columns and 14 + 54 =
      // 68 rows.
      set_warp_centre(
          info, ((double(info->geometry.raw_width) - 112) * 0.5 + 21) / info->geometry.raw_width,
          ((double(info->geometry.raw_height) - 68) * 0.5 + 14) / info->geometry.raw_height);
    }
    info->load_raw = load_packed_12bit_rows_raw;
  } else if (!apply_uncompressed_pentax_rule(info)) {
    if (starts_with_one_of(
            model, {"PENTAX K-7", "PENTAX K-r", "PENTAX K-x", "PENTAX K20D", "SAMSUNG GX20"},
            false)) {
      info->filters = kF16;
    }
    // Scales the width to the bytes that many 12-bit samples fill: 4000 becomes 6000. Multiplying
    // before dividing, in 64 bits, avoids early rounding and overflow. geometry.width, copied
    // during the IFD walk, keeps the unscaled value.
    info->geometry.raw_width = clamped(int64_t{info->geometry.raw_width} * 3 / 2);
    info->load_raw = load_packed_12bit_rows_raw;
  }
}

}  // namespace

// A zero offset marks a frame as absent, and one such frame among the first count is enough for
// false. The offsets array must have at least count entries.
bool pentax_frames_known(const _QVImageInfo* info, int count) {
  return std::all_of(info->pentax.pentax_multi_shot_data_offsets,
                     info->pentax.pentax_multi_shot_data_offsets + count,
                     [](int64_t offset) { return offset != 0; });
}

void apply_pentax_samsung_rules(_QVImageInfo* info) {
  const bool has_raw_image = walk_ifds(info);
  info->identification_complete = 1;
  // Raises a low or unset white level. It precedes the model rules so that those with a white
  // level of their own, such as 0x4000 for EX1, can still overwrite it.
  if (info->levels.maximum < kLowestWhite) info->levels.maximum = kLowestWhite;
  const char* model = info->metadata.model;
  if (starts_with_one_of(model, {"PENTAX *ist DS", "PENTAX *ist DL", "PENTAX K", "PENTAX 645"},
                         true) ||
      starts_with_one_of(model, {"EK", "NX", "GX"}, false) || starts_with(model, "SAMSUNG GX")) {
    if (info->tiff_data_compression == kPentaxCompression) {
      apply_compressed_rules(info);
    } else {
      apply_uncompressed_rules(info);
    }
  } else if (starts_with(model, "PENTAX *ist D")) {
    // Reached by the plain *ist D, as the DS and DL were taken by the first test.
    info->load_raw = load_unpacked_16bit_raw;
    set_trims(info, {16, 16, 8, 8});
  } else if (starts_with_one_of(model, {"WB2000", "TL350"}, false)) {
    info->load_raw = load_unpacked_16bit_raw;
    info->levels.maximum = 0xFFF;
    info->order = kByteOrderIntel;
    // geometry.width equals the raw width once the walk has taken a raw IFD, so the right trim
    // depends on the stored row length: 44 columns at 3728, otherwise 76.
    set_trims(info, {36, info->geometry.width == 3728 ? 44 : 76, 22, 23});
  } else if (starts_with(model, "EX1") || starts_with(model, "TL500")) {
    info->load_raw = load_unpacked_16bit_raw;
    info->levels.maximum = 0x4000;
    info->order = kByteOrderIntel;
    set_trims(info, {16, info->geometry.width == 3688 ? 24 : 56, 16, 28});
  } else if (starts_with(model, "EX2")) {
    info->load_raw = load_unpacked_16bit_raw;
    info->levels.maximum = 0xFFF;
    info->order = kByteOrderIntel;
    set_trims(info, {44, info->geometry.width == 4208 ? 164 : 132, 34, 24});
    if (info->geometry.width < 2500) {
      // Narrow EX2 images end at raw column 2028 whatever the row length: raw width 2148 gives a
      // right trim of 120 and, with 44 trimmed on the left, 1984 columns remain.
      info->geometry.right_trim = clamped(int64_t{info->geometry.raw_width} - 2028);
      info->geometry.top_trim = 18;
      info->geometry.bottom_trim = 20;
    }
  } else {
    info->identification_complete = 0;
  }
  // The model's rules still decide whether the file counts as identified by them.
  if (!has_raw_image) {
    // Has to come last, as it cancels the loader the model rules may have chosen.
    info->geometry.raw_height = 0;
    info->load_raw = nullptr;
  }
}
