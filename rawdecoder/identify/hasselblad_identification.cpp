/*
 * Applies the Hasselblad and Imacon rules to a partly filled image record: levels, exposure,
 * names, previews and input profiles, and for TIFF-based files also the raw image and its loader.
 * DNGs enter through apply_hasselblad_dng_rules; the other files enter through
 * apply_hasselblad_rules, which branches first on whether DNG colour data exist and then on the
 * Imacon flag. The steps communicate through the record, so order matters: geometry must be set
 * before the pixel count names the back, and the white level before it is spread to 65535. The
 * DNG-tagged TIFF branch releases the colour data once profiles and names are made.
 */
#include "rawdecoder/identify/hasselblad_identification.h"

#include <cmath>
#include <span>
#include <string_view>

#include "rawdecoder/identify/dng_raw_image.h"
#include "rawdecoder/identify/hasselblad_names.h"
#include "rawdecoder/identify/hasselblad_profiles.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "rawdecoder/loaders/lossless_jpeg_tree_header.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/camera_wb_preset_writer.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_compression.h"
#include "rawdecoder/record/tiff_image_data.h"

namespace {

constexpr int32_t kWhite16 = 65535;
constexpr uint16_t kIlluminantD65 = 23;
constexpr uint16_t kIlluminantTungsten = 3;
constexpr std::string_view kL2d20Prefix = "Hasselblad L2D-20c";
constexpr std::string_view kL2d20Model = "L2D-20c";
constexpr std::string_view kScannerName = "Hasselblad Flextight Scanner";
constexpr uint32_t kScanBytesPerPixel = 6;  // three 16-bit samples
constexpr float kOlderFffBaseExposure = 0.33f;
constexpr int32_t kImaconPreviewWidth = 1000;  // narrower main images are previews
constexpr uint16_t kOrientationNormal = 1;
constexpr uint16_t kOrientationRotated180 = 3;
constexpr uint16_t kMaxBits = 16;
constexpr int32_t kTooManyBits = -9916;
constexpr int32_t kStaggeredLayout = -9932;
constexpr int32_t kNotOneSample = -9947;
constexpr int32_t kTiledDngVersion = 0x01000000;

// White-balance presets by the first four characters of the model.
constexpr float kDaylightKelvin = 5500;
constexpr float kTungstenKelvin = 2850;
constexpr CameraWbPreset kPresets39 = {kTungstenKelvin,  {1.816155f, 1, 2.137741f},
                                       kDaylightKelvin,  {2.663502f, 1, 1.308929f},
                                       {2.786672f, 1, 1.195543f}, {2.302571f, 1, 1.821802f},
                                       {2.603084f, 1, 1.271987f}, {2.865525f, 1.0f, 1.120745f}};
constexpr CameraWbPreset kPresets50 = {kTungstenKelvin,  {1.724248f, 1, 2.182679f},
                                       kDaylightKelvin,  {2.637003f, 1, 1.340806f},
                                       {2.773801f, 1, 1.223684f}, {2.243381f, 1, 1.872669f},
                                       {2.570577f, 1, 1.300483f}, {2.862226f, 1.0f, 1.146191f}};
// Each triple is scaled so that its smallest value is 1. In the last one here that is the third
// value, which is why its middle value is 1.021764 instead of 1.
constexpr CameraWbPreset kPresets22 = {kTungstenKelvin,  {1.378281f, 1, 2.008729f},
                                       kDaylightKelvin,  {2.203421f, 1, 1.167462f},
                                       {2.333644f, 1, 1.053588f}, {1.844749f, 1, 1.693f},
                                       {2.133662f, 1, 1.12873f},  {2.470867f, 1.021764f, 1.0f}};

struct HasselbladPresetRule {
  std::string_view model;
  const CameraWbPreset* presets;
};
constexpr HasselbladPresetRule kPresetRules[] = {
    {"39MP", &kPresets39}, {"40MP", &kPresets39}, {"31MP", &kPresets50}, {"50MP", &kPresets50},
    {"50c", &kPresets50},  {"22MP", &kPresets22}, {"16MP", &kPresets22},
};

// Runs after the model text is final, because the match is on its beginning. "50c" takes
// kPresets50, while "X1D-50c" or "60MP" matches no rule and leaves the presets as they were.
void write_presets(_QVImageInfo* info) {
  for (const HasselbladPresetRule& rule : kPresetRules) {
    if (starts_with(info->metadata.model, rule.model)) {
      write_camera_wb_preset(*rule.presets, info);
      return;
    }
  }
}

// Uses the image size, not the raw size, and widens before multiplying so that two 32-bit sizes
// cannot overflow.
int64_t pixel_count(const _QVImageInfo* info) {
  return int64_t{info->geometry.width} * info->geometry.height;
}

// A lone ColorMatrix2 moves into the first slot; true when it did.
bool settle_matrices(_DNG_ImageData* data) {
  // The pointer is moved, not copied: clearing the second slot leaves the matrix with a single
  // owner. Later code can then test color_matrix1 alone, and the result tells apply_3fr_rules
  // which kind of profile to build.
  if (data->color_matrix2 != nullptr && data->color_matrix1 == nullptr) {
    data->color_matrix1 = data->color_matrix2;
    data->color_matrix2 = nullptr;
    // The illuminant follows its matrix into the first slot. With neither one given, both take the
    // same fixed code.
    if (data->calibration_illuminant1 == 0 && data->calibration_illuminant2 == 0) {
      data->calibration_illuminant1 = data->calibration_illuminant2 = kIlluminantD65;
    } else {
      data->calibration_illuminant1 = data->calibration_illuminant2;
    }
    return true;
  }
  if (data->calibration_illuminant1 == 0)
    data->calibration_illuminant1 = data->calibration_illuminant2 = kIlluminantTungsten;
  return false;
}

// full_model from UniqueCameraModel, else from the model; the name is then dropped unless
// `keep_l2d` and it names the L2D-20c.
void take_full_model(_QVImageInfo* info, bool keep_l2d) {
  // A reference to the record's own pointer, so the release below acts on the record's field. The
  // text has to be copied into full_model before that release.
  char*& unique = info->dng.dng_img_data->unique_camera_model;
  if (unique != nullptr && unique[0] != '\0') {
    copy_text(info->metadata.full_model, unique);
  } else if (info->metadata.model[0] != '\0') {
    copy_text(info->metadata.full_model, info->metadata.model);
  }
  if (!(keep_l2d && unique != nullptr && starts_with(unique, kL2d20Prefix))) release_block(unique);
}

// The ISO exposure that brings a white level to 65535.
void spread_to_white(_QVImageInfo* info, bool add_to_base) {
  // A white level of 16383 gives log2(65535 / 16383), about 2 stops. A level of zero or less has
  // no logarithm to take, so the exposures stay as they are and only the maximum changes.
  if (info->levels.maximum > 0) {
    const float d = static_cast<float>(std::log2(double{kWhite16} / info->levels.maximum));
    info->levels.camera_iso_exp = d;
    // DNGs add the shift to the base exposure as well; the 3FR path keeps its base exposure as
    // read from the baseline exposure tag.
    if (add_to_base) info->levels.camera_base_exp += d;
  }
  info->levels.maximum = kWhite16;
}

// Compares the shapes of raw image and preview. A portrait raw with a landscape preview resets the
// preview to normal; with any other preview only a 180 degree turn is reset. A landscape or square
// raw passes its own orientation to a preview that is not landscape, and two landscape images
// change nothing.
void dng_preview_orientation(_QVImageInfo* info) {
  const bool portrait = info->geometry.raw_width < info->geometry.raw_height;
  const bool landscape_preview = info->thumbnail.thumb_height < info->thumbnail.thumb_width;
  if (portrait && landscape_preview) {
    info->thumbnail.thumb_orientation = kOrientationNormal;
  } else if (portrait) {
    if (info->thumbnail.thumb_orientation == kOrientationRotated180)
      info->thumbnail.thumb_orientation = kOrientationNormal;
  } else if (!landscape_preview) {
    info->thumbnail.thumb_orientation = info->metadata.orientation;
  }
}

// Zero stands for a missing tag. The fallback is the orientation of a preview taken earlier, so
// the order of the IFDs can matter, and normal comes last.
uint16_t main_image_orientation(const _QVImageInfo* info, const _TIFF_ImageData& ifd) {
  if (ifd.orientation != 0) return ifd.orientation;
  return info->thumbnail.thumb_orientation != 0 ? info->thumbnail.thumb_orientation
                                                : kOrientationNormal;
}

// One larger side is enough: against a raw size of 8000 x 6000, an IFD of 8100 x 5000 passes. The
// callers store the size of an image they take, so a later IFD is measured against that one.
bool main_image_outsizes_raw(const _QVImageInfo* info, const _TIFF_ImageData& ifd) {
  return ifd.subfile_type == kTiffSubfileMainImage &&
         (ifd.width > info->geometry.raw_width || ifd.height > info->geometry.raw_height);
}

// The trims of one axis from the crop origin and size; an axis whose crop leaves the image keeps
// no trims.
void crop_trims(int64_t extent, uint32_t origin, uint32_t active_start, uint32_t size,
                int32_t* start_trim, int32_t* end_trim) {
  // Sums are made in 64 bits because the tags are unsigned 32-bit values from the file. With
  // extent 8384, origin 100, active start 60 and size 8000, start is 160 and end is 8384 - 8160 =
  // 224. A size of 0 means no crop size, which leaves the end trim at 0 but still applies the
  // start.
  const int64_t start = int64_t{origin} + active_start;
  const int64_t end = size == 0 ? 0 : extent - (int64_t{size} + start);
  const bool inside = start < extent && end >= 0 && start + end < extent;
  *start_trim = inside ? static_cast<int32_t>(start) : 0;
  *end_trim = inside ? static_cast<int32_t>(end) : 0;
}

// Compressed 3FR data are the maker's lossless JPEG unless its header does not read: then they
// are DNG-style lossless-JPEG tiles.
void choose_compressed_loader(_QVImageInfo* info) {
  // Needs data_offset to be set already, since the trial read of the JPEG header begins there. The
  // error code is saved first and put back last, so a failed trial does not count as a failure of
  // the file.
  info->load_raw = load_hasselblad_compressed_raw;
  const int32_t error = info->error_code;
  _LJPEG_Header scratch;
  const std::optional<std::span<const uint8_t>> stream = file_bytes_from(info, info->data_offset);
  if (!stream || !ljpeg_read_header(&scratch, *stream, info)) {
    // The tiled loader is a DNG one, so the record is given a DNG version along with it.
    info->dng.dng_version = kTiledDngVersion;
    info->load_raw = load_lossless_jpeg_tiled_raw;
  }
  info->error_code = error;
}

// Fills the record from one main image. Later steps rely on earlier ones: the trims need the size,
// the white level tag overrides the bit depth's maximum, and the loader choice needs data_offset
// and the error code.
void take_3fr_raw_image(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  _DNG_ImageData& data = *info->dng.dng_img_data;
  const bool strips = ifd.strip_offsets != nullptr && ifd.strip_count > 0;
  if (strips) {
    copy_strip_tables(info, ifd);
  } else {
    copy_tile_tables(info, ifd);
  }
  info->metadata.orientation = main_image_orientation(info, ifd);
  info->geometry.width = info->geometry.raw_width = ifd.width;
  info->geometry.height = info->geometry.raw_height = ifd.height;
  if (data.active_area_right == 0)
    data.active_area_right = static_cast<uint32_t>(info->geometry.width);
  if (data.active_area_bottom == 0)
    data.active_area_bottom = static_cast<uint32_t>(info->geometry.height);
  crop_trims(info->geometry.width, data.default_crop_origin_h, data.active_area_left,
             data.default_crop_size_h, &info->geometry.left_trim, &info->geometry.right_trim);
  crop_trims(info->geometry.height, data.default_crop_origin_v, data.active_area_top,
             data.default_crop_size_v, &info->geometry.top_trim, &info->geometry.bottom_trim);
  // DNG states the colour filter pattern from the corner of the active area, so the pattern is
  // shifted to fit the full image by the area's top and left offsets.
  info->filters =
      dng_filters_for_active_area(info->filters, data.active_area_top, data.active_area_left);
  set_dng_pixel_aspect(info, data);
  // These multipliers are also an input of the 3FR profile, which apply_3fr_rules builds after its
  // loop. Without a neutral the record keeps its former values.
  if (const auto neutral = dng_as_shot_multipliers(data)) {
    info->colour.camera_red = (*neutral)[0];
    info->colour.camera_green = (*neutral)[1];
    info->colour.camera_blue = (*neutral)[2];
  }
  if (ifd.bits_per_sample > kMaxBits) {
    info->error_code = kTooManyBits;
  } else {
    info->bits_per_sample = ifd.bits_per_sample;
    // For 14 bits this gives 16383. It is the fallback for files without a positive white level
    // tag, which replaces it below. Depths over 16 never reach the shift.
    info->levels.maximum = (1 << ifd.bits_per_sample) - 1;
  }
  // Errors found later replace earlier ones, so a staggered layout hides a bad bit depth, and a
  // wrong sample count hides both.
  if (data.cfa_layout >= kDngFirstStaggeredLayout) info->error_code = kStaggeredLayout;
  info->levels.camera_base_exp = 0;
  if (data.baseline_exposure.denominator != 0)
    info->levels.camera_base_exp = static_cast<float>(data.baseline_exposure.numerator) /
                                   static_cast<float>(data.baseline_exposure.denominator);
  if (const int32_t white = dng_white_level(data); white > 0) info->levels.maximum = white;
  info->levels.black = dng_black_level(data, info->levels.black);
  info->tiff_data_compression = ifd.compression;
  info->samples_per_pixel = ifd.samples_per_pixel;
  // Tiled images keep 0 here, so the trial read in choose_compressed_loader starts at the
  // beginning of the file.
  info->data_offset = strips ? ifd.strip_offsets[0] : 0;
  if (ifd.samples_per_pixel != 1) {
    info->error_code = kNotOneSample;
  } else if (ifd.compression == kCompressionNone) {
    info->load_raw = load_unpacked_16bit_raw;
  } else if (info->error_code == 0) {
    choose_compressed_loader(info);
  }
  // An error from any step above, or one already in the record, leaves no loader, even if the
  // uncompressed branch has just set one.
  if (info->error_code != 0) info->load_raw = nullptr;
}

// A stored preview is no longer than its strip holds.
void take_3fr_preview(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  take_dng_preview(info, ifd);
  // For three 8-bit samples this is 3 bytes. A 400 x 300 preview with 270000 bytes then fits
  // 270000 / 300 / 3 = 300 pixels a row, and its width is cut to 300. The check below guards the
  // two divisions against zero.
  const int64_t pixel_bytes = int64_t{info->thumbnail.thumb_spp} * info->thumbnail.thumb_bps / 8;
  if (info->thumbnail.thumb_height <= 0 || pixel_bytes <= 0) return;
  const int64_t fits =
      int64_t{info->thumbnail.thumb_length} / info->thumbnail.thumb_height / pixel_bytes;
  if (fits < info->thumbnail.thumb_width) info->thumbnail.thumb_width = static_cast<int32_t>(fits);
}

// 3FR and FFF files with DNG colour tags but no DNG version.
void apply_3fr_rules(_QVImageInfo* info) {
  _DNG_ImageData* data = info->dng.dng_img_data;
  const bool moved = settle_matrices(data);
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    if (main_image_outsizes_raw(info, *ifd) && (ifd->strip_count > 0 || ifd->tile_count > 0)) {
      take_3fr_raw_image(info, *ifd);
    } else if (ifd->subfile_type == kTiffSubfileReducedImage) {
      take_3fr_preview(info, *ifd);
    }
  }
  if (data->color_matrix1 != nullptr) {
    // A matrix that had to be moved from the second slot marks the FFF form, whose profile does
    // not use the as-shot multipliers.
    if (moved) {
      store_hasselblad_profile(info->colour.embedded_icc_profile1, "Hasselblad FFF Matrix",
                               hasselblad_matrix_primaries(*data));
    } else {
      store_hasselblad_profile(
          info->colour.embedded_icc_profile1, "Hasselblad 3FR Matrix",
          hasselblad_3fr_primaries(*data, info->colour.camera_red, info->colour.camera_green,
                                   info->colour.camera_blue));
    }
    store_hasselblad_profile(info->colour.embedded_icc_profile2, "Hasselblad LowSat",
                             hasselblad_low_saturation_primaries());
  }
  spread_to_white(info, false);
  take_full_model(info, false);
  const HasselbladName name = hasselblad_name(pixel_count(info), HasselbladForm::kTiff,
                                              info->metadata.full_model, info->metadata.model);
  copy_text(info->metadata.model, name.model);
  // Has to follow spread_to_white, which assigns this exposure and would wipe out the lower stop.
  if (name.band31) info->levels.camera_iso_exp -= 1.0f;
  // Comes last because the matrices and the camera name text above belong to this data; `data`
  // must not be used afterwards.
  release_dng_image_data(info->dng.dng_img_data);
}

// A Flextight scan holds 16-bit RGB with nothing else in its strip. The size is compared in
// pixels, which any pair of sizes from a file keeps within 64 bits.
bool take_scanner(_QVImageInfo* info) {
  // Six bytes per pixel must account for the whole strip: 4000 x 5000 pixels need exactly
  // 120,000,000 bytes. Negative sizes are refused first, as two of them would multiply to a
  // plausible count. On a mismatch nothing in the record is changed.
  if (info->geometry.raw_width < 0 || info->geometry.raw_height < 0 ||
      info->data_length % kScanBytesPerPixel != 0 ||
      int64_t{info->geometry.raw_width} * info->geometry.raw_height !=
          info->data_length / kScanBytesPerPixel) {
    return false;
  }
  info->filters = kFiltersNone;
  info->colour.camera_red = info->colour.camera_green = info->colour.camera_blue = 1.0f;
  copy_text(info->metadata.model, kScannerName);
  copy_text(info->metadata.full_model, kScannerName);
  info->dng.is_dng_full_image = 1;
  info->load_raw = load_rgb16_raw;
  info->levels.black = 0;
  info->levels.maximum = kWhite16;
  return true;
}

// Older FFF files without DNG tags: the largest stripped main image; only scans are loaded.
void apply_older_fff_rules(_QVImageInfo* info) {
  // Set before the scan test, so it holds for files that turn out not to be scans too.
  info->levels.camera_base_exp = kOlderFffBaseExposure;
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    if (ifd->subfile_type == kTiffSubfileReducedImage) {
      take_dng_preview(info, *ifd);
    } else if (main_image_outsizes_raw(info, *ifd) && ifd->strip_count > 0 &&
               ifd->strip_offsets != nullptr) {
      info->data_offset = first_piece_offset(*ifd);
      info->data_length = raw_data_span(*ifd);
      info->metadata.orientation = main_image_orientation(info, *ifd);
      info->geometry.raw_width = ifd->width;
      info->geometry.raw_height = ifd->height;
      info->tiff_data_compression = ifd->compression;
      info->bits_per_sample = ifd->bits_per_sample;
      info->samples_per_pixel = ifd->samples_per_pixel;
    }
  }
  // Checks the size and length that the loop stored, so it has to run after it. The result is not
  // needed: a file that is no scan simply gets no loader here.
  take_scanner(info);
}

// ISO 100, 200, 400 and 800 give 1 to 4 stops, one less for the 31-megapixel band: ISO 400 gives
// 3, or 2 there. Other speeds give -1 for that band and keep the record's value for the rest.
float imacon_iso_exposure(uint32_t iso, bool band31, float unchanged) {
  const float shift = band31 ? 1.0f : 0.0f;
  switch (iso) {
    case 100: return 1.0f - shift;
    case 200: return 2.0f - shift;
    case 400: return 3.0f - shift;
    case 800: return 4.0f - shift;
    default: return band31 ? -1.0f : unchanged;
  }
}

// Imacon FFF files: the IFDs only give previews; the samples follow as 16-bit values.
void apply_imacon_fff_rules(_QVImageInfo* info) {
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    // Skips only wide main images. Reduced images of any width and narrow main images are treated
    // as previews.
    if (ifd->subfile_type != kTiffSubfileReducedImage && ifd->width >= kImaconPreviewWidth)
      continue;
    if (ifd->jpeg_offset != 0 && ifd->jpeg_length != 0) {
      apply_jpeg_preview_rule(info, *ifd);
    } else if (ifd->strip_count == 1 && info->thumbnail.thumb_offset == 0) {
      apply_stored_preview_rule(info, *ifd);
    }
  }
  // The name is worked out while the record still holds the file's own model texts; both are
  // overwritten just below.
  const HasselbladName name = hasselblad_name(pixel_count(info), HasselbladForm::kTiff,
                                              info->metadata.full_model, info->metadata.model);
  info->levels.camera_base_exp = 0;
  info->levels.camera_iso_exp =
      imacon_iso_exposure(info->metadata.iso_speed[0], name.band31, info->levels.camera_iso_exp);
  copy_text(info->metadata.model, name.camera_name);
  copy_text(info->metadata.full_model, name.camera_name);
  info->filters = kFiltersDefaultBayer;
  info->levels.black = 0;
  info->levels.maximum = kWhite16;
  // A scan replaces the names, pattern and levels just set, so this test has to follow them.
  if (take_scanner(info)) {
    info->levels.camera_base_exp = kOlderFffBaseExposure;
  } else if (int64_t{info->data_length} >= pixel_count(info) * 2) {
    info->load_raw = load_unpacked_16bit_full_raw;
  }
}

}  // namespace

// Unlike the 3FR path, this one keeps the DNG data, with its camera name rewritten to match the
// back. Without DNG data the record is left untouched.
void apply_hasselblad_dng_rules(_QVImageInfo* info) {
  _DNG_ImageData* data = info->dng.dng_img_data;
  if (data == nullptr) return;
  // A level already at 65535 skips the step, so an ISO exposure set earlier survives.
  if (info->levels.maximum != kWhite16) spread_to_white(info, true);
  settle_matrices(data);
  take_full_model(info, true);
  if (starts_with_any_case(info->metadata.full_model, kL2d20Prefix)) {
    copy_text(info->metadata.model, kL2d20Model);
  } else {
    const HasselbladName name = hasselblad_name(pixel_count(info), HasselbladForm::kDng,
                                                info->metadata.full_model, info->metadata.model);
    copy_text(info->metadata.model, name.model);
    replace_text(data->unique_camera_model, name.camera_name);
    if (name.band31) info->levels.camera_iso_exp -= 1.0f;
  }
  dng_preview_orientation(info);
  // Tested after settle_matrices, so a lone second matrix counts as the first. Files with two
  // matrices get only the low-saturation profile.
  if (data->color_matrix1 != nullptr && data->color_matrix2 == nullptr)
    store_hasselblad_profile(info->colour.embedded_icc_profile1, "Hasselblad Matrix",
                             hasselblad_matrix_primaries(*data));
  store_hasselblad_profile(info->colour.embedded_icc_profile2, "Hasselblad LowSat",
                           hasselblad_low_saturation_primaries());
}

// DNG colour data take precedence over the Imacon flag. The presets wait until a branch has set
// the model, and identification is marked complete even when no loader was chosen.
void apply_hasselblad_rules(_QVImageInfo* info) {
  if (info->dng.dng_img_data != nullptr) {
    apply_3fr_rules(info);
  } else if (info->is_hasselblad_imacon_fff != 0) {
    apply_imacon_fff_rules(info);
  } else {
    apply_older_fff_rules(info);
  }
  write_presets(info);
  info->identification_complete = 1;
}
