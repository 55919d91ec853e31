/*
 * Maps a DNG image's compression, sample count, bit depth and CFA repeat to a loader kind, and a
 * loader kind to its routine. The choice also writes to the record: the full-image flag, the VC-5
 * block position, stripe trims, neutral white balance and an error code. Those writes remain even
 * when the result is kNone. The second step reads no record, so it can run at any time after the
 * first.
 */
#include "rawdecoder/identify/dng_loader_choice.h"

#include <algorithm>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/dng_sdk_loaders.h"
#include "rawdecoder/loaders/vc5_loader.h"
#include "rawdecoder/record/tiff_compression.h"

namespace {

constexpr float kNeutralTemperature = 5500;

// A grey image has no white balance to keep: as-shot, tungsten and daylight are all neutral.
void set_neutral_presets(_QVImageInfo* info) {
  info->colour.camera_red = info->colour.camera_green = info->colour.camera_blue = 1.0f;
  info->colour.tungsten_red = info->colour.tungsten_green = info->colour.tungsten_blue = 1.0f;
  info->colour.daylight_red = info->colour.daylight_green = info->colour.daylight_blue = 1.0f;
  info->colour.tungsten_temperature = kNeutralTemperature;
  info->colour.daylight_temperature = kNeutralTemperature;
}

// VC-5 data is one compressed block: the single tile, else the single strip.
DngLoader choose_vc5_block(_QVImageInfo* info) {
  // The tables are read from the record and not from the directory passed to the caller, so they
  // must already describe this image. A single tile wins when both forms are present.
  const bool one_tile = info->tile_count == 1 && info->tile_offsets && info->tile_byte_counts;
  const bool one_strip = info->strip_count == 1 && info->strip_offsets && info->strip_byte_counts;
  info->data_offset = 0;
  info->data_length = 0;
  if (!one_tile && !one_strip) return DngLoader::kNone;
  info->data_offset = one_tile ? info->tile_offsets[0] : info->strip_offsets[0];
  info->data_length = one_tile ? info->tile_byte_counts[0] : info->strip_byte_counts[0];
  // A zero length or an offset below 1 cannot be a usable block, as offset 0 is where the file's
  // own header lies.
  return info->data_length != 0 && info->data_offset >= 1 ? DngLoader::kVc5 : DngLoader::kNone;
}

// 1 x 3 colour stripes are read as a full-colour image; the preview of such files is not used.
DngLoader choose_stripe_loader(_QVImageInfo* info, uint16_t bits, DngLoader loader) {
  info->dng.is_dng_full_image = 1;
  info->thumbnail.thumb_offset = 0;
  info->thumbnail.thumb_length = 0;
  const uint32_t top = info->dng.dng_img_data ? info->dng.dng_img_data->active_area_top : 0;
  // The signed 64-bit step keeps a top of 0 or 1 from wrapping around: 1 - 2 = -1 becomes 0, while
  // 10 gives 8.
  info->geometry.top_trim = static_cast<int32_t>(std::max<int64_t>(int64_t{top} - 2, 0));
  if (bits == 16) return loader;
  info->error_code = kDngStripeNot16Bit;
  return DngLoader::kNone;
}

}  // namespace

DngLoader choose_dng_loader(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  const uint16_t compression = ifd.compression;
  const uint16_t samples = ifd.samples_per_pixel;
  const uint16_t bits = ifd.bits_per_sample;
  const bool stripe = ifd.cfa_repeat_rows == 1 && ifd.cfa_repeat_cols == 3;
  // The switch still runs after this, with its writes to the record; the final return is what
  // turns the choice into kNone.
  if (samples >= 4) info->error_code = kDngTooManySamples;

  DngLoader loader = DngLoader::kNone;
  switch (compression) {
    case kCompressionVc5:
      if (samples == 1 && bits <= 16) {
        loader = choose_vc5_block(info);
      } else {
        info->data_offset = 0;
        info->data_length = 0;
      }
      break;
    case kCompressionLossyJpeg:
      // The flag is only ever raised here. If it was set before the call, the image goes to the
      // RGB loader whatever its samples and depth.
      if (samples == 3 && bits == 8) info->dng.is_dng_full_image = 1;
      loader = info->dng.is_dng_full_image ? DngLoader::kSdkRgb : DngLoader::kSdkCfa;
      break;
    case kCompressionJpegXl:
      if (samples > 2 || ifd.photometric == kPhotometricLinearRaw) info->dng.is_dng_full_image = 1;
      loader = info->dng.is_dng_full_image ? DngLoader::kSdkRgb : DngLoader::kSdkCfa;
      break;
    case kCompressionLosslessJpeg:
      if (stripe) {
        loader = choose_stripe_loader(info, bits, DngLoader::kStripeLjpeg);
      } else if (!info->dng.is_dng_full_image) {
        // From here the image is full-colour: three samples or more go to the RGB loader, one
        // sample is grey and also gets neutral presets, and two samples are an error.
        loader = DngLoader::kSdkCfa;
      } else if (samples > 2) {
        loader = DngLoader::kSdkRgb;
      } else if (samples == 1) {
        loader = DngLoader::kSdkRgb;
        set_neutral_presets(info);
      } else {
        info->error_code = kDngTwoSampleLosslessJpeg;
      }
      break;
    case kCompressionDeflate:
      // Deflate goes by sample count alone and does not consult the full-image flag.
      loader = samples < 3 ? DngLoader::kSdkCfa : DngLoader::kSdkRgb;
      break;
    default:
      if (stripe) {
        loader = choose_stripe_loader(info, bits, DngLoader::kStripe);
      } else if (!info->dng.is_dng_full_image) {
        // Any compression without a case of its own arrives here, not just uncompressed data.
        loader = bits == 8 ? DngLoader::kCfa8 : DngLoader::kCfa;
      } else if (samples == 1 && bits <= 16) {
        loader = DngLoader::kMono;
        set_neutral_presets(info);
      } else if (samples == 3 && bits >= 9 && bits <= 16) {
        loader = DngLoader::kRgb;
      } else if (samples == 3 && bits == 8) {
        loader = DngLoader::kRgb8;
      } else {
        // Takes what the plain loaders do not: for three samples, 8 bits went to kRgb8 and 9 to 16
        // bits to kRgb, so 32 bits ends here, as does one sample above 16 bits.
        loader = DngLoader::kSdkRgb;
      }
      break;
  }
  // The code is not cleared on entry, so an error already in the record also forces kNone.
  return info->error_code != 0 ? DngLoader::kNone : loader;
}

LoadRawFn dng_loader_routine(DngLoader loader) {
  switch (loader) {
    case DngLoader::kCfa8:
      return load_dng_cfa8_raw;
    case DngLoader::kCfa:
      return load_dng_cfa_raw;
    case DngLoader::kMono:
      return load_dng_mono_raw;
    case DngLoader::kRgb:
      return load_dng_rgb_raw;
    case DngLoader::kRgb8:
      return load_dng_rgb8_raw;
    case DngLoader::kSdkRgb:
      return load_dng_sdk_rgb_raw;
    case DngLoader::kSdkCfa:
      return load_dng_sdk_cfa_raw;
    case DngLoader::kVc5:
      return load_vc5_raw;
    case DngLoader::kStripeLjpeg:
      return load_dng_stripe_ljpeg_raw;
    case DngLoader::kStripe:
      return load_dng_stripe_raw;
    // There is no default label, so a compiler that checks enum switches can report a new loader
    // kind left out here.
    case DngLoader::kNone:
      break;
  }
  return nullptr;
}
