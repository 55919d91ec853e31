/*
 * Turns the parsed TIFF records and maker-note values of a Nikon file into decoding settings, all
 * written into one shared _QVImageInfo. The raw and preview images are picked first, because the
 * geometry, the compression probe and the loader choice depend on the offset, length and size
 * found there. Defaults for filters, loader and levels follow, and the maker note's compression
 * kind may replace the loader. Three-sample scanner files then leave on a path of their own; other
 * files take the first table row whose prefix matches the model. Later steps overwrite earlier
 * ones, so their order is part of the result.
 */
#include "rawdecoder/identify/nikon_identification.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "rawdecoder/identify/camera_wb_presets.h"
#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/ifd/positioned_reader.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr int32_t kNikonCompression = 34713;
// Compared with nikon_iso_tag by the kP340 and kP7700 rules, where this code selects ISO 12800 and
// the next one ISO 6400.
constexpr uint8_t kIsoCodeHigh = 0x90;
constexpr uint8_t kIsoCodeMedium = 0x84;

// Compression kinds of the maker note.
enum NikonCompression : uint16_t {
  kLossyType1 = 2,
  kUncompressed = 3,
  kLossless = 4,
  kPacked12Le = 6,
  kSmallRaw = 8,
  kUncompressedReduced = 10,
  kHighEfficiency = 13,
  kHighEfficiencyStar = 14,
};

// Model rules whose effects are more than table values.
enum class Special : uint8_t { kNone, kP7000, kP340, kP7700, kD2X, kD100 };

// One row of the model table; zero or unset fields leave the record as it is.
struct NikonModelRule {
  // The table is searched from the top and the first matching row wins, so a longer name must
  // stand above a shorter one that is its prefix: NIKON D4S comes before NIKON D4, and COOLPIX
  // A1000 before COOLPIX A.
  std::array<std::string_view, 7> models;  // prefixes; empty slots match nothing
  bool any_case = false;
  // Written for every matched row, so a row without trims would set all four to zero.
  std::array<int32_t, 4> trims = {};  // left, right, top, bottom
  // Zero keeps the filters value set earlier, which is kF94, or kFiltersNone for small raw.
  uint32_t filters = 0;
  // Replaces even a loader picked from the compression kind, because rows are applied after that
  // choice.
  LoadRawFn loader = nullptr;
  // Unset is -1 here because 0 is a real black level: the COOLPIX P7000 row uses it to override
  // the level from the maker note.
  int32_t black = -1;
  int32_t maximum = 0;
  bool set_base_exposure = false;
  float base_exposure = 0.0f;  // set, or added when set_base_exposure is false
  bool iso_floor_32 = false;
  // A non-zero red value switches on both multipliers, so a row must give the two together.
  float pre_mul_red = 0.0f, pre_mul_blue = 0.0f;
  double ymag = 0.0;
  // Runs after the row's plain values are stored, so it can replace them.
  Special special = Special::kNone;
};

// clang-format off
constexpr NikonModelRule kNikonModelRules[] = {
    {.models = {"NIKON 1 J5"}, .trims = {8, 8, 7, 7}, .filters = kF94},
    {.models = {"NIKON 1 V3", "NIKON 1 J4"}, .trims = {8, 8, 8, 8}, .filters = kF94},
    {.models = {"NIKON 1 S2", "NIKON 1 V2", "NIKON 1 J3", "NIKON 1 AW1"}, .trims = {6, 6, 6, 6},
     .filters = kF94},
    {.models = {"NIKON 1 J", "NIKON 1 V1", "NIKON 1 S"}, .trims = {16, 16, 7, 7}, .filters = kF94},
    {.models = {"COOLPIX P6000"}, .trims = {8, 8, 3, 3}, .filters = kF94,
     .loader = load_packed_12bit_dword_le_raw},
    {.models = {"COOLPIX P7000"}, .trims = {8, 8, 3, 3}, .filters = kF94,
     .loader = load_packed_12bit_dword_le_raw, .black = 0, .maximum = 4095,
     .special = Special::kP7000},
    {.models = {"COOLPIX P7100"}, .trims = {8, 8, 4, 4}, .filters = kF94,
     .loader = load_packed_12bit_dword_le_raw, .black = 0, .maximum = 4095,
     .special = Special::kP7000},
    {.models = {"COOLPIX P340"}, .trims = {16, 16, 12, 12}, .filters = kF94,
     .loader = load_packed_12bit_dword_be_raw, .black = 200, .maximum = 4095,
     .set_base_exposure = true, .base_exposure = 0.33f, .special = Special::kP340},
    {.models = {"COOLPIX P7700", "COOLPIX P330", "COOLPIX P7800"}, .trims = {16, 16, 12, 12},
     .filters = kF94, .loader = load_unpacked_16bit_be_raw, .black = 3060, .maximum = 65504,
     .special = Special::kP7700},
    {.models = {"NIKON D3000"}, .trims = {16, 16, 12, 12}, .filters = kF49},
    {.models = {"NIKON D3100"}, .trims = {32, 32, 6, 6}, .filters = kF49},
    {.models = {"NIKON D5600", "NIKON D3500"}, .trims = {8, 8, 8, 8}, .filters = kF94,
     .set_base_exposure = true, .base_exposure = 0.2f},
    {.models = {"NIKON D7200", "NIKON D5500", "NIKON D5300", "NIKON D3300", "NIKON D3400"},
     .trims = {8, 8, 8, 8}, .filters = kF94},
    {.models = {"NIKON D7100"}, .trims = {18, 18, 10, 10}, .filters = kF94},
    {.models = {"NIKON D3200", "NIKON D5200"}, .trims = {10, 54, 6, 6}, .filters = kF94},
    {.models = {"NIKON D750"}, .trims = {8, 8, 8, 8}},
    {.models = {"NIKON D600", "NIKON D610", "NIKON D800"}, .trims = {10, 54, 6, 6},
     .filters = kF94},
    {.models = {"NIKON D5000"}, .trims = {10, 54, 10, 10}, .filters = kF49},
    {.models = {"COOLPIX A1000"}, .trims = {2, 2, 2, 2}, .filters = kF94, .black = 0,
     .maximum = 4095, .set_base_exposure = true, .base_exposure = -0.1f},
    {.models = {"COOLPIX P950", "COOLPIX P1000", "COOLPIX P1100"}, .any_case = true,
     .trims = {8, 8, 7, 7}, .filters = kF94, .loader = load_packed_12bit_dword_le_raw,
     .black = 200, .maximum = 4095, .set_base_exposure = true, .base_exposure = -0.3f},
    {.models = {"COOLPIX B700"}, .any_case = true, .trims = {8, 8, 7, 7}, .filters = kF94,
     .loader = load_packed_12bit_dword_le_raw, .black = 200, .maximum = 4000,
     .set_base_exposure = true, .base_exposure = 0.33f},
    {.models = {"NIKON D7000", "NIKON D5100", "COOLPIX A"}, .any_case = true,
     .trims = {8, 56, 8, 8}, .filters = kF94},
    {.models = {"NIKON D780"}, .any_case = true, .trims = {8, 8, 8, 8}, .base_exposure = 0.15f},
    {.models = {"NIKON D7500", "NIKON Z 50", "NIKON Z50", "NIKON Z fc", "NIKON Z 30", "NIKON Zfc",
                "NIKON Z30"},
     .any_case = true, .trims = {16, 16, 8, 8}, .base_exposure = 0.33f},
    {.models = {"NIKON Z5_2", "NIKON Z 5_2", "NIKON Z 5 2", "NIKON Z5_2C", "NIKON Z 5_2C",
                "NIKON Z 5 2C"},
     .any_case = true, .trims = {8, 8, 4, 4}, .base_exposure = 0.2f, .iso_floor_32 = true},
    {.models = {"NIKON Z 5", "NIKON Z5"}, .any_case = true, .trims = {8, 8, 8, 8},
     .base_exposure = 0.2f},
    {.models = {"NIKON ZR", "NIKON Z6_3", "NIKON Z 6_3", "NIKON Z 6 3"}, .any_case = true,
     .trims = {8, 8, 4, 4}, .base_exposure = 0.2f, .iso_floor_32 = true},
    {.models = {"NIKON Z 6_2", "NIKON Z 6", "NIKON Z6"}, .any_case = true, .trims = {8, 8, 8, 8},
     .base_exposure = 0.15f},
    {.models = {"NIKON Z 7_2", "NIKON Z 7", "NIKON Z7"}, .any_case = true,
     .trims = {16, 16, 8, 8}, .base_exposure = 0.33f, .iso_floor_32 = true},
    {.models = {"NIKON Z f", "NIKON Zf"}, .any_case = true, .trims = {8, 8, 4, 4},
     .base_exposure = 0.2f, .iso_floor_32 = true},
    {.models = {"NIKON Z 8", "NIKON Z8", "NIKON Z 9", "NIKON Z9"}, .any_case = true,
     .trims = {12, 12, 8, 8}, .base_exposure = 0.2f, .iso_floor_32 = true},
    {.models = {"NIKON D850", "NIKON D500"}, .any_case = true, .trims = {16, 16, 8, 8},
     .base_exposure = 0.33f},
    {.models = {"NIKON D90"}, .trims = {10, 54, 10, 10}, .filters = kF49},
    {.models = {"NIKON D300"}, .trims = {32, 32, 10, 10}},
    {.models = {"NIKON D700", "NIKON D3"}, .trims = {16, 16, 6, 6}},
    {.models = {"NIKON D70"}, .trims = {16, 16, 7, 7}, .filters = kF16, .maximum = 4095,
     .pre_mul_red = 2.043f, .pre_mul_blue = 1.625f},
    {.models = {"NIKON D80", "NIKON D40X", "NIKON D60"}, .trims = {16, 16, 12, 12},
     .filters = kF49},
    {.models = {"NIKON D50", "NIKON D40"}, .trims = {16, 16, 7, 7}, .filters = kF16},
    {.models = {"NIKON D810"}, .trims = {12, 8, 8, 8}},
    {.models = {"NIKON D4S"}, .trims = {4, 4, 4, 4}},
    {.models = {"NIKON D6"}, .any_case = true, .trims = {8, 8, 8, 8}, .base_exposure = 0.25f},
    {.models = {"NIKON D5"}, .any_case = true, .trims = {8, 8, 8, 8}},
    {.models = {"NIKON D4", "NIKON Df"}, .trims = {8, 56, 6, 6}},
    {.models = {"NIKON D200"}, .trims = {16, 16, 12, 12}, .filters = kF61},
    {.models = {"NIKON D2X"}, .trims = {12, 36, 8, 8}, .maximum = 3880,
     .special = Special::kD2X},
    {.models = {"NIKON D1H"}, .trims = {6, 6, 6, 6}, .filters = kF16, .maximum = 4095},
    {.models = {"NIKON D1X"}, .trims = {6, 6, 8, 8}, .filters = kF16, .maximum = 4095,
     .ymag = 2.0},
    {.models = {"NIKON D100"}, .trims = {13, 13, 10, 14}, .filters = kF61, .maximum = 4095,
     .special = Special::kD100},
    {.models = {"NIKON D2H"}, .trims = {16, 16, 8, 8}, .filters = kF49, .maximum = 3880},
    {.models = {"NIKON D1"}, .trims = {6, 6, 6, 6}, .filters = kF16, .maximum = 4095,
     .pre_mul_red = 0.838f, .pre_mul_blue = 1.095f},
    {.models = {"E5400"}, .trims = {8, 8, 2, 2}, .filters = kF16, .pre_mul_red = 1.7f,
     .pre_mul_blue = 1.344f},
    {.models = {"E8400", "E8700", "E8800"}, .trims = {12, 12, 6, 6}, .filters = kF16,
     .pre_mul_red = 2.131f, .pre_mul_blue = 1.4f},
};
// clang-format on

constexpr uint64_t kProbeBytes = 256;
constexpr uint64_t kProbeStep = 16;
constexpr uint32_t kFilmScannerSamples = 3;
constexpr uint16_t kScanByteBits = 8;
constexpr uint16_t kScanWordBits = 16;
constexpr int32_t kD2XWideWidth = 3264;
// Raw width in pixels at which the D100 rule uses its own left and right trims.
constexpr int32_t kD100WideRawWidth = 3040;

// Walks the IFD records once, keeping the best main image so far and looking for a preview while
// thumb_offset is still 0. If no main image has strips, the raw fields of the record keep the
// values they came with.
void choose_images(_QVImageInfo* info) {
  int32_t taken_width = 0, taken_height = 0;
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    if (ifd == nullptr) continue;
    if (ifd->subfile_type == kTiffSubfileMainImage && ifd->strip_count > 0) {
      // An image is passed over when neither side exceeds the one already taken, so of two equal
      // sizes the first stays. The first candidate is measured against 0 x 0.
      if (ifd->width <= taken_width && ifd->height <= taken_height) continue;
      taken_width = ifd->width;
      taken_height = ifd->height;
      // Offset, length, size and sample format are copied together from the same IFD, since later
      // steps divide the length by the pixel count and probe bytes at the offset.
      info->data_offset = first_piece_offset(*ifd);
      info->data_length = raw_data_span(*ifd);
      info->geometry.raw_width = ifd->width;
      info->geometry.raw_height = ifd->height;
      info->tiff_data_compression = ifd->compression;
      info->bits_per_sample = ifd->bits_per_sample;
      info->samples_per_pixel = ifd->samples_per_pixel;
    } else if (ifd->subfile_type == kTiffSubfileReducedImage && info->thumbnail.thumb_offset == 0) {
      // A preview in a single strip goes through the stored-preview rule; any other strip count,
      // zero included, is handled as JPEG.
      if (ifd->strip_count == 1) {
        apply_stored_preview_rule(info, *ifd);
      } else {
        apply_jpeg_preview_rule(info, *ifd);
      }
    }
  }
}

// Matching is by prefix, so the entry NIKON D3 also accepts a model such as NIKON D3S.
bool rule_matches(const NikonModelRule& rule, const char* model) {
  for (std::string_view prefix : rule.models) {
    // Unused slots of the array are empty views, and an empty prefix would fit any model.
    if (prefix.empty()) continue;
    if (rule.any_case ? starts_with_any_case(model, prefix) : starts_with(model, prefix)) {
      return true;
    }
  }
  return false;
}

// Loader for the bits each stored sample takes in the raw strip (compression kinds 2 and 10).
LoadRawFn loader_by_sample_size(const _QVImageInfo* info) {
  const double pixels = double(info->geometry.raw_width) * double(info->geometry.raw_height);
  // Average stored bits per pixel. For 6000 x 4000 pixels, 42,000,000 bytes give 14.0 and
  // 48,000,000 bytes give 16.0. The result is 0 when the image has no pixels, which avoids
  // dividing by zero.
  const double b = pixels > 0 ? info->data_length / pixels * 8.0 : 0.0;
  const uint16_t bits = info->bits_per_sample;
  // Fewer stored bits than the sample depth means the data must be compressed. A value of 0 says
  // nothing about packing and goes on to the tests below.
  if (b > 0 && b < bits) return load_nikon_compressed_raw;
  if (bits == 12 && b < 16) {
    // Positive values under 12 have already returned above, so this catches b equal to 0, when the
    // size or the length is missing.
    if (b < 12) return load_packed_12bit_raw;
    // From 12 up to but not including 16 bits per pixel, rows may carry padding; Z models get the
    // loader for little-endian rows with a stride.
    const bool z =
        starts_with(info->metadata.model, "Z") || starts_with(info->metadata.model, "NIKON Z");
    return z ? load_packed_12bit_le_stride_raw : load_packed_12bit_raw;
  }
  // With 14-bit samples, exactly 14 bits is tight packing and anything up to 16 leaves room for
  // row padding. At 16 or more, each sample has a word of its own and the unpacked loader below is
  // used.
  if (bits == 14 && b >= 14 && b < 16) return load_packed_14bit_le_stride_raw;
  return load_unpacked_16bit_raw;
}

// Refines the default loader set by apply_nikon_rules, so it must run after that default and after
// choose_images has filled the sizes. Compression kinds without a case keep the default.
void choose_nikon_loader(_QVImageInfo* info) {
  switch (info->nikon.nikon_compression_type) {
    case kLossyType1:
    case kUncompressedReduced:
      info->load_raw = loader_by_sample_size(info);
      return;
    case kUncompressed:
    case kLossless:
      info->load_raw = load_nikon_compressed_raw;
      return;
    case kPacked12Le:
      info->load_raw = load_packed_12bit_le_raw;
      return;
    case kSmallRaw:
      info->load_raw = load_nikon_yuv_raw;
      info->canon.canon_sraw_type = 1;
      // Small raw goes to a YUV loader and has no colour filter mosaic, so the CFA is marked as
      // unused and the filters code cleared.
      info->no_cfa_used = 1;
      info->filters = kFiltersNone;
      move_as_shot_balance_to_analog(info);  // the small raw's balance is applied in the camera
      return;
    case kHighEfficiency:
    case kHighEfficiencyStar:
      // Clears the default loader, leaving these kinds without one unless the matching model row
      // names a loader.
      info->load_raw = nullptr;
      return;
    default:
      return;
  }
}

void halve_red_and_blue(_QVImageInfo* info) {
  info->colour.camera_red /= 2;
  info->colour.camera_blue /= 2;
}

// Adjustments that depend on ISO, size or loader. The ISO is held by reference, so assigning it
// changes the metadata record itself.
void apply_special(_QVImageInfo* info, Special special) {
  uint32_t& iso = info->metadata.iso_speed[0];
  const uint8_t code = info->nikon.nikon_iso_tag;
  switch (special) {
    case Special::kNone:
      return;
    case Special::kP7000:
      // An ISO of 0 is treated as 6400. With the row's black level of 0, ISO 100 keeps 0, ISO 800
      // gets 255, and ISO 0 or 6400 gets 255 plus an exposure correction of 1.
      if (iso == 6400 || iso == 0) {
        iso = 6400;
        info->levels.camera_iso_exp = 1.0f;
        info->levels.black = 255;
      } else if (iso > 200) {
        info->levels.black = 255;
      }
      return;
    case Special::kP340:
    case Special::kP7700:
      // The high code sets ISO 12800, adds the exposure correction and halves the red and blue
      // balance; the medium code changes just the ISO. Other codes leave the record as the row set
      // it.
      if (code == kIsoCodeHigh) {
        iso = 12800;
        info->levels.camera_iso_exp = 1.0f;
        halve_red_and_blue(info);
      } else if (code == kIsoCodeMedium) {
        iso = 6400;
      }
      // The two cases share the ISO handling, but the raised black level, 3315 in place of the
      // row's 3060, applies to kP7700 alone.
      if (special == Special::kP7700 && (code == kIsoCodeHigh || code == kIsoCodeMedium)) {
        info->levels.black = 3315;
      }
      return;
    case Special::kD2X:
      // Replaces the row's 12, 36, 8, 8 for images wider than 3264 pixels; a width of exactly 3264
      // keeps the row's trims.
      if (info->geometry.width > kD2XWideWidth) set_trims(info, {16, 16, 10, 10});
      return;
    case Special::kD100:
      if (iso > 400) info->levels.camera_edr_exp = -1.0f;
      // This pair of conditions picks out files that carry the Nikon compression code but were
      // given the packed 12-bit loader, as happens when the probe in nikon_data_compressed finds
      // zeros.
      if (info->tiff_data_compression == kNikonCompression &&
          info->load_raw == load_packed_12bit_raw) {
        // The raw width must be taken before the width grows. A width of 3034 gives a raw width of
        // 3040 and a new width of 3037, and the 3040 then meets the test below.
        info->geometry.raw_width = info->geometry.width + 6;
        info->geometry.width += 3;
      }
      if (info->geometry.raw_width == kD100WideRawWidth) {
        info->geometry.left_trim = 15;
        info->geometry.right_trim = 14;
      }
      return;
  }
}

// Lays one table row over the defaults. Fields are skipped when they hold their unset value, and
// the special step comes last because it reads and replaces what was stored here.
void apply_model_rule(_QVImageInfo* info, const NikonModelRule& rule) {
  set_trims(info, rule.trims);
  if (rule.filters != 0) info->filters = rule.filters;
  if (rule.loader != nullptr) info->load_raw = rule.loader;
  if (rule.black >= 0) info->levels.black = rule.black;
  if (rule.maximum != 0) info->levels.maximum = rule.maximum;
  if (rule.set_base_exposure) {
    info->levels.camera_base_exp = rule.base_exposure;
  } else {
    // Adds to a correction already in the record; a row with no exposure value adds 0 and changes
    // nothing.
    info->levels.camera_base_exp += rule.base_exposure;
  }
  // Raises lower readings to 32, including an ISO of 0.
  if (rule.iso_floor_32 && info->metadata.iso_speed[0] < 32) info->metadata.iso_speed[0] = 32;
  if (rule.pre_mul_red != 0.0f) {
    // Index 0 takes red and index 2 blue; the green entry at index 1 is left alone.
    info->colour.pre_mul[0] = rule.pre_mul_red;
    info->colour.pre_mul[2] = rule.pre_mul_blue;
  }
  if (rule.ymag != 0.0) info->geometry.ymag = rule.ymag;
  apply_special(info, rule.special);
}

// The bits of a scanner's interleaved samples, from the size of its one strip: a byte or a
// word per sample; none for a strip of any other size.
std::optional<uint16_t> film_scanner_bits(const _QVImageInfo* info) {
  // Negative sizes are clamped to 0 before the unsigned conversion, which would otherwise turn
  // them into huge counts. An image of 100 x 50 has 15,000 samples, so 15,000 bytes mean 8 bits
  // and 30,000 bytes mean 16.
  const uint64_t pixel_samples = uint64_t(std::max(info->geometry.raw_width, 0)) *
                                 uint64_t(std::max(info->geometry.raw_height, 0)) *
                                 kFilmScannerSamples;
  if (pixel_samples == 0) return std::nullopt;
  if (info->data_length == pixel_samples) return kScanByteBits;
  if (info->data_length == pixel_samples * 2) return kScanWordBits;
  return std::nullopt;
}

void apply_film_scanner(_QVImageInfo* info, bool compressed) {
  const std::optional<uint16_t> bits = film_scanner_bits(info);
  // Drops whatever loader was chosen before, so a compressed scan or one of unexpected size ends
  // with no loader.
  info->load_raw = nullptr;
  if (bits && !compressed) {
    info->bits_per_sample = *bits;
    info->load_raw = load_interleaved_rgb_raw;
    info->dng.is_dng_full_image = 1;
  }
  info->levels.black = 0;
  info->levels.maximum = 65535;
  // Equal factors leave the scanner's channels unscaled relative to each other, and the zero trims
  // below keep the full frame.
  info->colour.camera_red = info->colour.camera_green = info->colour.camera_blue = 1.0f;
  replace_text(info->metadata.model_for_settings, "Nikon Coolscan");
  set_trims(info, {0, 0, 0, 0});
}

}  // namespace

bool nikon_data_compressed(_QVImageInfo* info) {
  if (info->tiff_data_compression != kNikonCompression) return false;
  // The model may be stored with or without the maker's name. The bare form must match exactly,
  // while the full form is a prefix test.
  if (std::string_view(info->metadata.model) != "D100" &&
      !starts_with(info->metadata.model, "NIKON D100")) {
    return true;
  }
  // Starts as zeros, so bytes that the read does not fill count as zero in the test below. The
  // offset must already come from choose_images.
  uint8_t head[kProbeBytes] = {};
  PositionedReader(file_view(info)).read(info->data_offset, head, sizeof head);
  for (uint64_t i = kProbeStep - 1; i < kProbeBytes; i += kProbeStep) {
    // One non-zero byte at the end of a 16-byte group settles it as compressed; all 16 tested
    // bytes must be zero for the data to count as uncompressed.
    if (head[i] != 0) return true;
  }
  return false;
}

void apply_nikon_rules(_QVImageInfo* info) {
  choose_images(info);
  info->geometry.height = info->geometry.raw_height;
  // The visible size starts equal to the raw size with no margins; the trims are set later by the
  // scanner path or the model row.
  info->geometry.width = info->geometry.raw_width;
  info->geometry.top_margin = info->geometry.left_margin = 0;
  info->colors = 3;
  info->filters = kF94;
  info->sigma.is_foveon = 0;
  info->geometry.xmag = info->geometry.ymag = 1.0;
  const bool compressed = nikon_data_compressed(info);
  // Fallback for files whose maker note gives no known compression kind. The D100 special rule
  // also checks for this packed loader.
  info->load_raw = compressed ? load_nikon_fixed_tree_raw : load_packed_12bit_raw;
  info->identification_complete = 1;
  set_camera_wb_presets(info);
  // Starting levels, to be overridden by the scanner path or a model row. The maximum is the
  // largest 12-bit value, 4095, or the largest 14-bit value, 16383, for any other depth.
  info->levels.black = info->nikon.nikon_black;
  info->levels.maximum = info->bits_per_sample == 12 ? 4095 : 16383;
  choose_nikon_loader(info);
  // Three samples per pixel identify a scan unless tiff_software_not_raw is set. The early return
  // skips the model table, so identification_complete stays 1.
  if (info->samples_per_pixel == kFilmScannerSamples && !info->tiff_software_not_raw) {
    apply_film_scanner(info, compressed);
    return;
  }
  const auto rule =
      std::find_if(std::begin(kNikonModelRules), std::end(kNikonModelRules),
                   [&](const NikonModelRule& r) { return rule_matches(r, info->metadata.model); });
  if (rule != std::end(kNikonModelRules)) {
    apply_model_rule(info, *rule);
  } else {
    info->identification_complete = 0;
  }
  // Must follow the model row, whose trims would otherwise remain on the small raw image.
  if (info->nikon.nikon_compression_type == kSmallRaw) set_trims(info, {0, 0, 0, 0});
}
