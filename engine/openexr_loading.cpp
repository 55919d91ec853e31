/*
 * Reads OpenEXR files through the table exr_library() returns, which is null without the module.
 * read_exr_primaries takes colour, size and capture values from the header into the record;
 * load_exr_rgba_image converts the pixels to 16-bit samples in img_pix. The pixel buffer must
 * already be attached and match the record's geometry, so the header's size has to be applied
 * before the buffer is sized. Both callbacks get their destination through an untyped context
 * pointer.
 */
#include "engine/openexr_loading.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/load_failure.h"
#include "engine/standard_image_loading.h"
#include "platform/codec/exr_library.h"
#include "platform/imageio/image_source.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Each scale serves twice, as the multiplier of a header value and as the denominator stored
// beside it.
constexpr double kFocusScale = 1000;
constexpr double kExposureScale = 10000;
constexpr double kShutterScale = 100;
constexpr double kFNumberScale = 100;
constexpr double kApertureScale = 1000;
constexpr size_t kCaptureDateBytes = 19;

// `value` truncated toward zero when it is a number that fits the field; header values are
// the file's to choose.
std::optional<uint32_t> unsignedField(double value) {
  // Converting a NaN or out-of-range double to an integer is undefined behaviour, so the range is
  // tested before the cast.
  if (!std::isfinite(value) || value < 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}
std::optional<int32_t> signedField(double value) {
  if (!std::isfinite(value) || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// A focus of 2.5 is stored as 2500 over 1000. Without a numerator both halves keep their earlier
// values.
void storeRational(uint32_t (&field)[2], std::optional<uint32_t> numerator, double scale) {
  if (!numerator) return;
  field[0] = *numerator;
  field[1] = static_cast<uint32_t>(scale);
}

// Called back by the header reader; `context` must be the record passed with it. The text is taken
// by its size, not up to a terminator.
void storeExrText(void* context, ExrHeaderText which, const char* text, size_t size) {
  auto* info = static_cast<_QVImageInfo*>(context);
  const std::string_view value(text, size);
  switch (which) {
    case kExrOwner:
      replace_text(info->metadata.artist, value);
      break;
    case kExrComments:
      replace_text(info->metadata.user_comment, value);
      break;
    case kExrCapDate:
      // Keeps the length of "YYYY:MM:DD HH:MM:SS" and drops anything after it; substr accepts
      // shorter text as it is.
      copy_text(info->metadata.date_time, value.substr(0, kCaptureDateBytes));
      break;
  }
}

// Values the header lacks, or that do not fit their fields, leave the record's entries unchanged.
void readCaptureValues(const ExrHeaderValues& header, _QVImageInfo* info) {
  if (header.has_focus)
    storeRational(info->metadata.subj_distance, unsignedField(header.focus * kFocusScale),
                   kFocusScale);
  if (header.has_exp_time) {
    const std::optional<uint32_t> a = unsignedField(header.exp_time * kExposureScale);
    storeRational(info->metadata.exposure_time, a, kExposureScale);
    // The shutter value comes from the truncated numerator, so it agrees with the stored time:
    // 0.25 s gives 2500, then -log2(0.25) = 2, stored as 200 over 100. A zero numerator has no
    // finite logarithm and is skipped.
    if (a && *a > 0) {
      if (const auto shutter = signedField(-std::log2(*a / kExposureScale) * kShutterScale)) {
        info->metadata.shutter_speed[0] = *shutter;
        info->metadata.shutter_speed[1] = static_cast<int32_t>(kShutterScale);
      }
    }
  }
  if (header.has_aperture) {
    const std::optional<uint32_t> b = unsignedField(header.aperture * kFNumberScale);
    storeRational(info->metadata.f_number, b, kFNumberScale);
    // f/4 gives 400, then 2 * log2(4) = 4, stored as 4000 over 1000. Below f/1 the logarithm is
    // negative, so unsignedField refuses it and the aperture stays as it was.
    if (b && *b > 0)
      storeRational(info->metadata.aperture,
                     unsignedField(2 * std::log2(*b / kFNumberScale) * kApertureScale),
                     kApertureScale);
  }
  if (header.has_iso_speed)
    if (const auto iso = unsignedField(header.iso_speed)) info->metadata.iso_speed[0] = *iso;
}

// The data window's size, when it is a usable one.
std::optional<std::pair<int64_t, int64_t>> windowSize(const ExrHeaderValues& header) {
  // Both window ends are inclusive, hence the 1: 0 to 1919 is 1920 wide. The sum is done in 64
  // bits because the distance between two 32-bit ends can overflow 32.
  const int64_t width = int64_t{header.window_max_x} - header.window_min_x + 1;
  const int64_t height = int64_t{header.window_max_y} - header.window_min_y + 1;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
  return std::pair{width, height};
}

// Where the next row of the image goes in img_pix.
struct RowTarget {
  uint16_t* out;
  int64_t width;
};

// The cursor in `target` moves on by three samples per pixel, so rows must arrive in order and
// without gaps. Nothing is checked here; load_exr_rgba_image verifies the buffer's size
// beforehand.
void storeExrRow(void* context, const float* rgb) {
  auto* target = static_cast<RowTarget*>(context);
  for (int64_t i = 0; i < target->width * 3; ++i) *target->out++ = floatSample16(rgb[i]);
}

}  // namespace

ExrColorants exrColorants(const ExrChromaticities& c) {
  // Zeroed first, so the leading nine entries stay zero when there is no library to fill them.
  ExrColorants colorants{};
  // A degenerate set has no colorants, nor has any set without the OpenEXR module.
  if (const ExrLibrary* exr = exr_library()) exr->rgb_to_xyz(c.data(), colorants.data());
  // Entries 6 and 7 are the white point's x and y; the last three colorants are its XYZ with Y
  // held at 1. For x = 0.25 and y = 0.5 that is 0.5, 1, 0.5.
  const float x = c[6], y = c[7];
  if (y == 0) {
    colorants[9] = 0, colorants[10] = 1, colorants[11] = 0;
  } else {
    colorants[9] = x / y, colorants[10] = 1, colorants[11] = (1 - x - y) / y;
  }
  return colorants;
}

void read_exr_primaries(const char* path, _QVImageInfo* info, ExrChromaticities& chromaticities,
                        ExrColorants& colorants) {
  // Computed from the caller's chromaticities first, so the colorants are filled even when the
  // header cannot be read.
  colorants = exrColorants(chromaticities);
  const ExrLibrary* exr = exr_library();
  ExrHeaderValues header{};
  if (exr == nullptr || !exr->read_header(path, &header, storeExrText, info)) return;
  if (header.has_chromaticities)
    std::copy(std::begin(header.chromaticities), std::end(header.chromaticities),
              chromaticities.begin());
  // Has to follow the copy above: the adopted neutral replaces the white point that came with the
  // chromaticities.
  if (header.has_adopted_neutral) {
    chromaticities[6] = header.adopted_neutral[0];
    chromaticities[7] = header.adopted_neutral[1];
  }
  // Computed again because the header may have changed the primaries or the white point.
  colorants = exrColorants(chromaticities);
  if (const auto size = windowSize(header)) {
    if (size->first != info->geometry.width || size->second != info->geometry.height) {
      // The raw and final sizes are set together so that they stay equal when the data window
      // overrules the record.
      info->geometry.raw_width = info->geometry.width = static_cast<int32_t>(size->first);
      info->geometry.raw_height = info->geometry.height = static_cast<int32_t>(size->second);
    }
  }
  readCaptureValues(header, info);
}

// Returns false without reading when the module is absent, the size is not positive, or the buffer
// is missing or too small.
bool load_exr_rgba_image(const char* path, _QVImageInfo* info) {
  // The library reads half-float RGBA pixels: eight bytes each.
  constexpr uint64_t kRgbaHalfBytes = 8;
  const ExrLibrary* exr = exr_library();
  if (exr == nullptr || info->geometry.width <= 0 || info->geometry.height <= 0) return false;
  const auto width = static_cast<uint64_t>(info->geometry.width);
  const auto height = static_cast<uint64_t>(info->geometry.height);
  // A pixel takes six bytes in img_pix. Dividing avoids an overflowing product: 100 by 50 needs
  // 30000 bytes, and 29999 / 6 / 100 gives 49, which is refused.
  if (info->img_pix == nullptr || info->img_pix_size / 6 / width < height ||
      width * height > kMaxDecodedImageBytes / kRgbaHalfBytes)
    return false;
  RowTarget target{info->img_pix, info->geometry.width};
  const ExrRowsRead read = exr->read_rgb_rows(path, info->geometry.width, info->geometry.height,
                                              kMaxDecodedImageBytes, storeExrRow, &target);
  // OpenEXR gives no reason of its own: the file is named as of its kind and unreadable.
  if (read == ExrRowsRead::kUnreadable) {
    // The refusal is recorded for this one outcome; other failures return false and leave
    // info->refusal alone.
    ImageSourceProperties seen;
    seen.type = ImageSourceType::kOpenEXR;
    seen.defect = ImageSourceDefect::kUnreadableData;
    if (const auto refusal = standardImageRefusal(seen)) info->refusal = *refusal;
  }
  return read == ExrRowsRead::kRead;
}
