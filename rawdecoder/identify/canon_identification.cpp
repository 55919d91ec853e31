/*
 * Recognises TIFF-based Canon raws and fills in their loader, frame, levels and colour pattern.
 * apply_canon_rules sets start values, then lets one of three branches adjust them: a fixed frame,
 * a row of the model table, or the fallback by model name. Identifiers are compared whole and the
 * first hit ends the search. Apart from the fixed data offsets, raw and preview positions come
 * from the per-IFD records, so those must be listed before the rules run.
 */
#include "rawdecoder/identify/canon_identification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "rawdecoder/identify/camera_wb_presets.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"

namespace {

enum class IsoExposureWhen : uint8_t { kAlways, kFourteenBit };  // the latter: maximum >= 4096
// Selects the step apply_model_rule takes after the CR2 layout: none, the sRAW check, or the
// dual-pixel check, which itself falls back to the sRAW check.
enum class Variant : uint8_t { kNone, kSraw, kDualPixel };

struct IsoLevel {
  uint32_t iso;  // 0: unused
  int32_t maximum;
};

// One row of the model table; zero fields leave the record as it is.
struct CanonModelRule {
  // Because of the padding, an identifier of 0 would match the first row that has fewer than eight
  // ids; apply_canon_rules keeps 0 out of the search.
  std::array<uint32_t, 8> ids;  // zero-padded
  const char* settings_name = nullptr;
  float format_factor = 0.0f;
  float base_exposure = 0.0f;
  int32_t maximum = 0;
  // Consulted only when `maximum` is set as well, since a zero `maximum` leaves the record's white
  // level alone.
  std::array<IsoLevel, 2> maximum_at = {};  // white levels at a single ISO
  bool quarter_levels = false;              // black and maximum divided by 4
  // The divisor is the row's own reference level; 0 means that no correction is computed.
  int32_t iso_exposure_white = 0;           // camera_iso_exp = log2(maximum / this)
  IsoExposureWhen iso_exposure_when = IsoExposureWhen::kAlways;
  bool iso_exposure_one_at_12800 = false;
  // Unlike the zero fields, this one is written for each matching row, so a row that does not name
  // a pattern gets this default.
  uint32_t filters = kF94;
  Variant variant = Variant::kNone;
  int32_t small_raw_width = 0;  // no loader when raw_width is at most this
};

// clang-format off
constexpr CanonModelRule kModelRules[] = {
    {.ids = {0x80000169}, .format_factor = 1.263f, .maximum = 15280, .variant = Variant::kSraw},
    {.ids = {0x80000174, 0x80000232}, .format_factor = 1.26f, .maximum = 3712,
     .maximum_at = {{{50, 3199}}}},
    {.ids = {0x80000175}, .maximum = 4095},
    {.ids = {0x80000176}, .settings_name = "EOS 450D", .iso_exposure_white = 16383,
     .variant = Variant::kSraw},
    {.ids = {0x80000188}, .maximum = 3712, .maximum_at = {{{50, 3199}}}, .filters = kF49},
    {.ids = {0x80000189}, .settings_name = "EOS 350D", .maximum = 4095},
    {.ids = {0x80000190}, .maximum = 16254, .maximum_at = {{{100, 13685}}},
     .variant = Variant::kSraw},
    {.ids = {0x80000213}, .format_factor = 0.975f, .maximum = 3692,
     .maximum_at = {{{50, 3650}, {3200, 3919}}}},
    {.ids = {0x80000215}, .variant = Variant::kSraw},
    {.ids = {0x80000218, 0x80000250, 0x80000261, 0x80000287}, .iso_exposure_white = 16383,
     .filters = kF49, .variant = Variant::kSraw},
    {.ids = {0x80000234}, .maximum = 4062, .maximum_at = {{{100, 3300}}}},
    {.ids = {0x80000236}, .settings_name = "EOS 400D", .maximum = 4062,
     .maximum_at = {{{100, 3709}}}},
    {.ids = {0x80000252}, .settings_name = "EOS 500D", .iso_exposure_white = 16383},
    {.ids = {0x80000254}, .settings_name = "EOS 1000D", .quarter_levels = true},
    {.ids = {0x80000269, 0x80000324}, .format_factor = 0.975f, .iso_exposure_white = 16383,
     .small_raw_width = 4999},
    {.ids = {0x80000270}, .settings_name = "EOS 550D", .iso_exposure_white = 16383,
     .filters = kF49},
    {.ids = {0x80000281}, .format_factor = 1.29f, .iso_exposure_white = 16383, .filters = kF49,
     .variant = Variant::kSraw},
    {.ids = {0x80000285}, .iso_exposure_white = 16383, .small_raw_width = 3999},
    {.ids = {0x80000286}, .settings_name = "EOS 600D", .iso_exposure_white = 16383,
     .filters = kF49},
    {.ids = {0x80000288}, .settings_name = "EOS 1100D", .iso_exposure_white = 16383},
    {.ids = {0x80000289, 0x80000328, 0x80000382, 0x80000401}, .iso_exposure_white = 16383,
     .variant = Variant::kSraw},
    {.ids = {0x80000301}, .settings_name = "EOS 650D", .iso_exposure_white = 16383},
    {.ids = {0x80000302, 0x80000331, 0x80000355}, .iso_exposure_white = 16383},
    {.ids = {0x80000325}, .iso_exposure_white = 16383, .variant = Variant::kSraw},
    {.ids = {0x80000326}, .settings_name = "EOS 700D", .iso_exposure_white = 16383},
    {.ids = {0x80000327}, .settings_name = "EOS 1200D", .iso_exposure_white = 16383,
     .filters = kF49},
    {.ids = {0x80000346}, .settings_name = "EOS 100D", .iso_exposure_white = 16383},
    {.ids = {0x80000347}, .settings_name = "EOS 760D", .iso_exposure_white = 16383,
     .iso_exposure_when = IsoExposureWhen::kFourteenBit},
    {.ids = {0x80000349}, .iso_exposure_white = 11892, .variant = Variant::kDualPixel},
    {.ids = {0x80000350}, .iso_exposure_white = 11892, .variant = Variant::kSraw},
    {.ids = {0x80000393}, .settings_name = "EOS 750D", .iso_exposure_white = 16383,
     .iso_exposure_when = IsoExposureWhen::kFourteenBit},
    {.ids = {0x80000404}, .settings_name = "EOS 1300D", .iso_exposure_white = 16383,
     .filters = kF49},
    {.ids = {0x80000405}, .settings_name = "EOS 800D", .base_exposure = 0.25f, .maximum = 16000,
     .variant = Variant::kSraw},
    {.ids = {0x80000406}, .iso_exposure_white = 13235, .variant = Variant::kDualPixel},
    {.ids = {0x80000408}, .settings_name = "EOS 77D", .base_exposure = 0.25f, .maximum = 16000,
     .variant = Variant::kSraw},
    {.ids = {0x80000417}, .settings_name = "EOS 200D", .iso_exposure_white = 11435,
     .iso_exposure_when = IsoExposureWhen::kFourteenBit},
    {.ids = {0x80000422}, .settings_name = "EOS 4000D", .iso_exposure_white = 16383,
     .iso_exposure_when = IsoExposureWhen::kFourteenBit, .filters = kF49},
    {.ids = {0x80000432}, .settings_name = "EOS 2000D", .iso_exposure_white = 16383,
     .iso_exposure_when = IsoExposureWhen::kFourteenBit, .filters = kF49},
    {.ids = {0x02230000, 0x02460000, 0x02700000, 0x02720000, 0x02920000, 0x02950000, 0x03340000,
             0x03750000}},
    {.ids = {0x02490000, 0x03110000}, .filters = kF49},
    {.ids = {0x03080000, 0x03640000, 0x03850000, 0x03930000, 0x03950000}, .maximum = 16000},
    {.ids = {0x03330000, 0x03360000}, .iso_exposure_one_at_12800 = true, .filters = kF49},
    {.ids = {0x03540000, 0x03550000}, .iso_exposure_one_at_12800 = true},
    {.ids = {0x03740000}, .maximum = 16000},
    {.ids = {0x03780000}, .maximum = 4095},
    {.ids = {0x03840000}, .settings_name = "EOS M10", .maximum = 16000},
    {.ids = {0x03940000, 0x03980000, 0x04070000, 0x04180000}, .base_exposure = 0.25f,
     .maximum = 16000, .variant = Variant::kSraw},
    {.ids = {0x03970000, 0x04100000}, .base_exposure = 0.3f, .maximum = 16000},
};
// clang-format on

// Early bodies whose frame is fixed rather than described by the file.
struct CanonFixedFrame {
  uint32_t id;
  float format_factor;
  int32_t maximum;
  int32_t raw_height;
  int32_t raw_width;
  // Counted from the start of the file and used as it stands; no per-IFD record is asked for the
  // raw data of these bodies.
  int64_t data_offset;
  int32_t trims[4];  // left, right, top, bottom
};

constexpr CanonFixedFrame kFixedFrames[] = {
    {0x80000001, 1.25f, 3616, 1662, 2496, 288912, {16, 16, 7, 7}},
    {0x80000167, 0.975f, 3616, 2718, 4082, 289168, {9, 9, 7, 7}},
};

// The n-th per-IFD record (counted from 1) when it exists and holds exactly one strip.
const _TIFF_ImageData* single_strip_record(const _QVImageInfo* info, size_t n) {
  const std::span<_TIFF_ImageData* const> records = tiff_ifd_records(info);
  // The test for 0 must come before the indexing, as n - 1 would wrap around to a huge index.
  if (n == 0 || n > records.size() || records[n - 1] == nullptr) return nullptr;
  const _TIFF_ImageData* ifd = records[n - 1];
  return ifd->strip_count == 1 && ifd->strip_offsets != nullptr ? ifd : nullptr;
}

uint32_t shot_iso(const _QVImageInfo* info) { return info->metadata.iso_speed[0]; }

// Gives the record a full-frame, three-colour CR2 description, which the chosen branch then
// overrides in part. It has to run first: it would otherwise wipe the margins, pattern and loader
// set by a rule.
void start_rules(_QVImageInfo* info) {
  info->load_raw = load_canon_cr2_raw;
  info->geometry.height = info->geometry.raw_height;
  info->geometry.width = info->geometry.raw_width;
  info->geometry.top_margin = info->geometry.left_margin = 0;
  info->colors = 3;
  info->filters = kF61;  // the start value, kept by the fixed-frame cameras
  info->geometry.xmag = info->geometry.ymag = 1.0;
  info->sigma.is_foveon = 0;
  // Levels that the maker note supplied are kept here; the start values of 0 and 4095 fill in for
  // missing ones. A table row or fixed frame with its own maximum still replaces either.
  if (!info->canon.has_canon_color_data_black) info->levels.black = 0;
  if (!info->canon.has_canon_color_data_white) info->levels.maximum = 4095;
  // Claimed in advance for the branches that succeed; apply_fallback takes it back for a camera it
  // does not know.
  info->identification_complete = 1;
}

// The CR2 layout: the JPEG preview of the second IFD, the raw stream as the fourth IFD's strip.
void apply_cr2_layout(_QVImageInfo* info) {
  const std::span<_TIFF_ImageData* const> records = tiff_ifd_records(info);
  // Without a JPEG offset in the second record, the thumbnail fields keep what was stored earlier.
  if (records.size() >= 2 && records[1] != nullptr && records[1]->jpeg_offset != 0) {
    info->thumbnail.thumb_offset = records[1]->jpeg_offset;
    info->thumbnail.thumb_length = records[1]->jpeg_length;
  }
  // A missing fourth record, or one with several strips, leaves the data position untouched,
  // because a single offset and length could not describe it.
  if (const _TIFF_ImageData* raw = single_strip_record(info, 4)) {
    info->data_offset = first_piece_offset(*raw);
    info->data_length = first_piece_length(*raw);
  }
}

void take_first_record_preview(_QVImageInfo* info) {
  // These older files keep the preview in the first record, where apply_cr2_layout would look in
  // the second.
  if (const _TIFF_ImageData* preview = single_strip_record(info, 1)) {
    apply_stored_preview_rule(info, *preview);
  }
}

void apply_sraw_rule(_QVImageInfo* info) {
  // A type of 0 or below means a full raw, which keeps the row's pattern and the CR2 loader.
  if (info->canon.canon_sraw_type <= 0) return;
  // The sRAW loader is paired with no colour filter pattern, so the pattern written by
  // apply_model_rule just before must be replaced.
  info->filters = kFiltersNone;
  info->load_raw = load_canon_sraw_raw;
}

void apply_dual_pixel_rule(_QVImageInfo* info) {
  // Exactly five IFDs mark a file with a second raw stream; with another count the file is handled
  // like one from an ordinary sRAW-capable body.
  if (info->ifd_count != 5) {
    apply_sraw_rule(info);
    return;
  }
  // The main stream was already taken from the fourth record by apply_cr2_layout; the fifth adds
  // the other stream's position beside it.
  if (const _TIFF_ImageData* second = single_strip_record(info, 5)) {
    info->canon.data_offset_canon_dual_pixel = first_piece_offset(*second);
    info->canon.data_length_canon_dual_pixel = first_piece_length(*second);
  }
}

// Picks the white level by exact ISO. The row for 0x80000213 gives 3650 at ISO 50, 3919 at ISO
// 3200 and 3692 at other speeds, including those in between.
int32_t white_level(const CanonModelRule& rule, uint32_t iso) {
  for (const IsoLevel& level : rule.maximum_at) {
    // The first test skips unused entries, which would otherwise match a shot whose ISO is 0 and
    // return a white level of 0.
    if (level.iso != 0 && level.iso == iso) return level.maximum;
  }
  return rule.maximum;
}

// The exposure correction of a camera whose white level sits below the full 14 bits. A level
// of 0 has no such correction (its logarithm is not a number of stops).
void set_iso_exposure(_QVImageInfo* info, int32_t white) {
  if (info->levels.maximum <= 0) return;
  // A maximum of 16383 against a reference of 11892 gives log2(1.378), about 0.46 stops; equal
  // values give 0. The cast matters, as integer division would cut the ratio to a whole number.
  info->levels.camera_iso_exp =
      static_cast<float>(std::log2(static_cast<double>(info->levels.maximum) / white));
}

// Applies one table row. The order matters: the white level is settled first, the exposure
// correction is computed from it, and the variants come after the pattern and layout that they
// override.
void apply_model_rule(_QVImageInfo* info, const CanonModelRule& rule) {
  if (rule.settings_name != nullptr)
    replace_text(info->metadata.model_for_settings, rule.settings_name);
  if (rule.format_factor != 0.0f) info->metadata.sensorFormatFactor = rule.format_factor;
  if (rule.base_exposure != 0.0f) info->levels.camera_base_exp = rule.base_exposure;
  // Replaces the white level even when the maker note supplied one.
  if (rule.maximum != 0) info->levels.maximum = white_level(rule, shot_iso(info));
  if (rule.quarter_levels) {
    // Acts on the levels as they stand after the step above, with integer division: a maximum of
    // 4095 becomes 1023.
    info->levels.black /= 4;
    info->levels.maximum /= 4;
  }
  // The 4096 test sees the final maximum, so a kFourteenBit row skips the correction when the
  // level is still the 12-bit start value of 4095.
  if (rule.iso_exposure_white != 0 &&
      (rule.iso_exposure_when == IsoExposureWhen::kAlways || info->levels.maximum >= 4096)) {
    set_iso_exposure(info, rule.iso_exposure_white);
  }
  if (rule.iso_exposure_one_at_12800 && shot_iso(info) == 12800) info->levels.camera_iso_exp = 1.0f;
  info->filters = rule.filters;
  apply_cr2_layout(info);
  if (rule.variant == Variant::kSraw) apply_sraw_rule(info);
  if (rule.variant == Variant::kDualPixel) apply_dual_pixel_rule(info);
  // Stands last so that no earlier step can put a loader back. With a limit of 4999, a raw width
  // of 4999 loses its loader and 5000 keeps it.
  if (rule.small_raw_width != 0 && info->geometry.raw_width <= rule.small_raw_width)
    info->load_raw = nullptr;
}

// Overwrites the frame, white level and data offset with constants, but keeps the loader chosen by
// start_rules. ISO and maker-note levels play no part in the maximum here.
void apply_fixed_frame(_QVImageInfo* info, const CanonFixedFrame& frame) {
  info->metadata.sensorFormatFactor = frame.format_factor;
  take_first_record_preview(info);
  info->levels.maximum = frame.maximum;
  info->geometry.raw_height = info->geometry.height = frame.raw_height;
  info->geometry.raw_width = info->geometry.width = frame.raw_width;
  info->geometry.top_margin = info->geometry.left_margin = 0;
  info->filters = kF61;
  info->data_offset = frame.data_offset;
  info->geometry.left_trim = frame.trims[0];
  info->geometry.right_trim = frame.trims[1];
  info->geometry.top_trim = frame.trims[2];
  info->geometry.bottom_trim = frame.trims[3];
}

// Cameras without a known identifier: two by their model name, the rest for the general rules.
void apply_fallback(_QVImageInfo* info) {
  // A prefix test, so names with further text after the model number are accepted too.
  if (starts_with(info->metadata.model, "Canon EOS 20D")) {
    apply_cr2_layout(info);
    info->filters = kF94;
    return;
  }
  if (std::string_view(info->metadata.model) != "EOS D2000C") {
    // Hands the camera on to the general rules. The loader, pattern and frame from start_rules
    // stay in the record as start values.
    info->identification_complete = 0;
    return;
  }
  take_first_record_preview(info);
  // For this body the raw stream is the third record's strip, and that record also gives the raw
  // size.
  if (const _TIFF_ImageData* raw = single_strip_record(info, 3)) {
    info->data_offset = first_piece_offset(*raw);
    info->data_length = first_piece_length(*raw);
    info->geometry.raw_width = raw->width;
    info->geometry.raw_height = raw->height;
  }
  info->geometry.top_margin = info->geometry.left_margin = 0;
  // Copied again because start_rules took these from the raw size before the third record replaced
  // it.
  info->geometry.height = info->geometry.raw_height;
  info->geometry.width = info->geometry.raw_width;
  info->filters = kF61;
  info->geometry.left_trim = info->geometry.right_trim = info->geometry.top_trim =
      info->geometry.bottom_trim = 4;
}

}  // namespace

void apply_canon_rules(_QVImageInfo* info) {
  start_rules(info);
  // Done before the branches, each of which returns on its own, so that it holds for all of them.
  if (info->canon.canon_multiple_exposure_enabled) move_as_shot_balance_to_analog(info);
  const uint32_t id = info->canon.canon_model_id;
  for (const CanonFixedFrame& frame : kFixedFrames) {
    if (frame.id == id) return apply_fixed_frame(info, frame);
  }
  // An identifier of 0 means none was found, and it must not meet the zero padding in the rows.
  if (id != 0) {
    for (const CanonModelRule& rule : kModelRules) {
      if (std::find(rule.ids.begin(), rule.ids.end(), id) != rule.ids.end()) {
        return apply_model_rule(info, rule);
      }
    }
  }
  apply_fallback(info);
}
