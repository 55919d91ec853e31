/*
 * Fills the image record from the one TIFF IFD taken as a DNG's raw image. take_dng_raw_image
 * drives the steps: sample tables, orientation and sizes come first, then trims and crop, CFA
 * code, pixel aspect, white balance, levels and at last the loader. The order matters because the
 * trim step settles the active area and writes it back to dng_img_data, where the CFA step reads
 * it. Problems with bit depth or CFA layout do not stop the work; they are left in error_code.
 */
#include "rawdecoder/identify/dng_raw_image.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace {

constexpr uint16_t kMaxBitsPerSample = 32;

// Two bits per cell, lowest bits first, over a 2 x 2 tile that repeats through the word: 0x94
// reads 0, 1, 1, 2, which is red, green, green, blue.
constexpr uint32_t kFiltersRggb = 0x94949494;
constexpr uint32_t kFiltersGbrg = 0x49494949;
constexpr uint32_t kFiltersBggr = 0x16161616;
constexpr uint32_t kFiltersGrbg = 0x61616161;

// A double holds this value and -kInt32Max - 1 exactly, so the clamp bounds are the true int32
// limits.
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

// A zero denominator gives 0 instead of infinity or NaN. Callers that must tell a missing value
// from a real 0 test the denominator themselves.
template <class Rational>
double ratio(const Rational& value) {
  return value.denominator != 0 ? static_cast<double>(value.numerator) / value.denominator : 0.0;
}

// Clamps before the cast, because converting a double outside the int32 range is undefined
// behaviour. The cast drops any fraction, so callers that want rounding do it first.
int32_t saturated_int32(double value) {
  return static_cast<int32_t>(std::clamp(value, -kInt32Max - 1, kInt32Max));
}

void release_strip_tables(_QVImageInfo* info) {
  info->strip_count = 0;
  release_block(info->strip_offsets);
  release_block(info->strip_byte_counts);
}

void release_tile_tables(_QVImageInfo* info) {
  info->tile_count = 0;
  release_block(info->tile_offsets);
  release_block(info->tile_byte_counts);
}

// Tiles win when the IFD has no strips or fewer strips than tiles. Tables of an image taken
// earlier do not stay beside them.
void take_sample_tables(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  // One strip against 12 tiles takes the tiles; equal counts take the strips. An IFD with neither
  // table leaves the record's tables as they were.
  if (ifd.tile_offsets != nullptr &&
      (ifd.strip_offsets == nullptr || ifd.strip_count < ifd.tile_count)) {
    copy_tile_tables(info, ifd);
    release_strip_tables(info);
  } else if (ifd.strip_offsets != nullptr) {
    copy_strip_tables(info, ifd);
    release_tile_tables(info);
  }
}

// ActiveArea with a right or bottom of 0 meaning the image's edge; an area that is empty or
// leaves the image becomes the whole image.
void settle_active_area(_DNG_ImageData* data, int32_t width, int32_t height) {
  // A negative size counts as 0, as a plain cast would turn it into a huge limit that lets bad
  // areas pass.
  const uint32_t w = static_cast<uint32_t>(std::max(width, 0));
  const uint32_t h = static_cast<uint32_t>(std::max(height, 0));
  if (data->active_area_right == 0) data->active_area_right = w;
  if (data->active_area_bottom == 0) data->active_area_bottom = h;
  // One bad axis resets both. With a width of 6000, a right of 0 has already become 6000, so a
  // left of 6000 leaves nothing and the whole image is used.
  if (data->active_area_left >= data->active_area_right || data->active_area_right > w ||
      data->active_area_top >= data->active_area_bottom || data->active_area_bottom > h) {
    data->active_area_top = 0;
    data->active_area_left = 0;
    data->active_area_bottom = h;
    data->active_area_right = w;
  }
}

// One axis of the camera crop as trims from both sides: the default crop inside the active
// area [area_start, area_end), or the whole area when the crop (origin, size) leaves it.
struct CropAxis {
  // Both are positions counted from the frame's left or top edge; set_trims_and_crop turns the end
  // into a trim.
  int64_t start;
  int64_t end;
  bool default_crop;
};

// Sums in 64 bits, so a large origin plus size cannot wrap and look valid. In an area 8 to 6008,
// origin 4 with size 5992 gives 12 to 6004, while size 6000 would end at 6012 and falls back to 8
// to 6008. A size of 0 runs to the area's end.
CropAxis crop_axis(uint32_t area_start, uint32_t area_end, uint32_t origin, uint32_t size) {
  const int64_t start = int64_t{area_start} + origin;
  const int64_t end = size != 0 ? start + size : int64_t{area_end};
  if (start < end && end <= area_end) return {start, end, true};
  return {area_start, area_end, false};
}

// Cross-multiplies in 64 bits, which is exact and cannot overflow. The result has meaning only for
// non-zero denominators, which apply_user_crop checks first.
bool fraction_less(const _TIFFRational& a, const _TIFFRational& b) {
  return uint64_t{a.numerator} * b.denominator < uint64_t{b.numerator} * a.denominator;
}

bool fraction_at_most_one(const _TIFFRational& a) { return a.numerator <= a.denominator; }

// DefaultUserCrop narrows the default crop by fractions of its size.
void apply_user_crop(_QVImageInfo* info, const _DNG_ImageData& data) {
  const _TIFFRational& top = data.default_user_crop_top;
  const _TIFFRational& left = data.default_user_crop_left;
  const _TIFFRational& bottom = data.default_user_crop_bottom;
  const _TIFFRational& right = data.default_user_crop_right;
  if (top.denominator == 0 || left.denominator == 0 || bottom.denominator == 0 ||
      right.denominator == 0) {
    return;
  }
  // Requires top < bottom <= 1 and left < right <= 1. Otherwise the default crop stays as it is.
  if (!fraction_less(top, bottom) || !fraction_less(left, right) || !fraction_at_most_one(bottom) ||
      !fraction_at_most_one(right)) {
    return;
  }
  const double size_h = data.default_crop_size_h;
  const double size_v = data.default_crop_size_v;
  // Adds to trims that already describe the default crop. For a crop height of 4000, a top of 1/8
  // and a bottom of 7/8 each add 500 rows.
  info->geometry.camera_crop_top_trim += saturated_int32(std::round(ratio(top) * size_v));
  info->geometry.camera_crop_left_trim += saturated_int32(std::round(ratio(left) * size_h));
  info->geometry.camera_crop_bottom_trim +=
      saturated_int32(std::round((1 - ratio(bottom)) * size_v));
  info->geometry.camera_crop_right_trim += saturated_int32(std::round((1 - ratio(right)) * size_h));
}

// Needs width, height and both raw sizes set beforehand.
void set_trims_and_crop(_QVImageInfo* info, _DNG_ImageData* data) {
  settle_active_area(data, info->geometry.width, info->geometry.height);
  const uint32_t top = data->active_area_top, left = data->active_area_left;
  const uint32_t bottom = data->active_area_bottom, right = data->active_area_right;
  info->geometry.left_trim = static_cast<int32_t>(left);
  // Widening to 64 bits keeps the subtraction signed; int32 minus uint32 would be done unsigned.
  info->geometry.right_trim = static_cast<int32_t>(info->geometry.raw_width - int64_t{right});
  info->geometry.top_trim = static_cast<int32_t>(top);
  info->geometry.bottom_trim = static_cast<int32_t>(info->geometry.raw_height - int64_t{bottom});

  const CropAxis h = crop_axis(left, right, data->default_crop_origin_h, data->default_crop_size_h);
  const CropAxis v = crop_axis(top, bottom, data->default_crop_origin_v, data->default_crop_size_v);
  info->geometry.camera_crop_left_trim = static_cast<int32_t>(h.start);
  info->geometry.camera_crop_right_trim = static_cast<int32_t>(info->geometry.width - h.end);
  info->geometry.camera_crop_top_trim = static_cast<int32_t>(v.start);
  info->geometry.camera_crop_bottom_trim = static_cast<int32_t>(info->geometry.height - v.end);
  // The user crop is a fraction of the default crop's size, so it means nothing once either axis
  // has fallen back to the active area.
  if (h.default_crop && v.default_crop) apply_user_crop(info, *data);
}

double scale_or_one(const _TIFFRational& scale) {
  return scale.numerator != 0 && scale.denominator != 0 ? ratio(scale) : 1.0;
}

void set_levels(_QVImageInfo* info, const _TIFF_ImageData& ifd, const _DNG_ImageData& data) {
  if (ifd.bits_per_sample > kMaxBitsPerSample) {
    info->error_code = kDngTooManyBits;
  } else {
    info->bits_per_sample = ifd.bits_per_sample;
    // 14 bits give 16383. 32 bits give 4294967295, which saturates to 2147483647. A positive
    // WhiteLevel replaces this value below.
    info->levels.maximum = saturated_int32(std::ldexp(1.0, ifd.bits_per_sample) - 1);
  }
  // Overwrites a bit-depth code set just above, so the layout code is the one that remains when
  // both apply.
  if (data.cfa_layout >= kDngFirstStaggeredLayout) info->error_code = kDngStaggeredLayout;
  if (data.baseline_exposure.denominator != 0) {
    info->levels.camera_base_exp = static_cast<float>(ratio(data.baseline_exposure));
  }
  if (const int32_t white = dng_white_level(data); white > 0) info->levels.maximum = white;
  // The black level already in the record is the fallback for a file without BlackLevel.
  info->levels.black = dng_black_level(data, info->levels.black);
}

// One averaged black-level delta: each value halves the distance of the running value to it.
std::optional<double> averaged_delta(const _TIFFSRational* deltas, uint32_t count) {
  if (deltas == nullptr || count == 0) return std::nullopt;
  double d = ratio(deltas[0]);
  // Later values weigh more than earlier ones: 4, 8, 2 runs 4, 6, 4.
  for (uint32_t i = 1; i < count; ++i) d = (d + ratio(deltas[i])) / 2;
  return d;
}

// nullopt means there is no BlackLevel entry, while 0 means a count without values;
// dng_black_level falls back to the record's level only for the first.
std::optional<double> smallest_black_level(const _DNG_ImageData& data) {
  const uint32_t count = data.black_level_count;
  if (count == 0) return std::nullopt;
  double smallest = std::numeric_limits<double>::infinity();
  if (data.black_level_short != nullptr) {
    for (uint16_t v : std::span(data.black_level_short, count))
      smallest = std::min<double>(smallest, v);
  } else if (data.black_level_long != nullptr) {
    for (uint32_t v : std::span(data.black_level_long, count))
      smallest = std::min<double>(smallest, v);
  } else if (data.black_level_rational != nullptr) {
    for (const _TIFFRational& v : std::span(data.black_level_rational, count)) {
      // Rounds to the nearest whole level: 127.6 becomes 128.
      smallest = std::min(smallest, std::trunc(ratio(v) + 0.5));
    }
  } else {
    return 0.0;
  }
  return smallest;
}

}  // namespace

void set_dng_pixel_aspect(_QVImageInfo* info, const _DNG_ImageData& data) {
  info->geometry.xmag = scale_or_one(data.default_scale_h);
  info->geometry.ymag = scale_or_one(data.default_scale_v);
  const double best = scale_or_one(data.best_quality_scale);
  info->geometry.xmag *= best;
  info->geometry.ymag *= best;
}

int32_t dng_white_level(const _DNG_ImageData& data) {
  // Up to four white levels are held; a level of 0 is no level.
  const uint32_t held =
      data.white_level_count <= std::size(data.white_level) ? data.white_level_count : 0;
  const uint32_t white =
      held > 0 ? *std::max_element(data.white_level, data.white_level + held) : 0;
  return saturated_int32(white);
}

uint32_t dng_filters_for_active_area(uint32_t filters, uint32_t top, uint32_t left) {
  // The two pairs swapped for one axis share no code, so at most one of the two calls changes the
  // value.
  auto swap_codes = [&filters](uint32_t a, uint32_t b) {
    if (filters == a) {
      filters = b;
    } else if (filters == b) {
      filters = a;
    }
  };
  if (top & 1) {
    swap_codes(kFiltersRggb, kFiltersGbrg);
    swap_codes(kFiltersBggr, kFiltersGrbg);
  }
  // Works on the result of the row step: RGGB with odd top and odd left goes to GBRG and then to
  // BGGR.
  if (left & 1) {
    swap_codes(kFiltersRggb, kFiltersGrbg);
    swap_codes(kFiltersBggr, kFiltersGbrg);
  }
  return filters;
}

std::optional<std::array<float, 3>> dng_as_shot_multipliers(const _DNG_ImageData& data) {
  std::array<double, 3> neutral{};
  if (data.as_shot_neutral_short != nullptr) {
    // Reads three values, so the array must hold at least three.
    for (int i = 0; i < 3; ++i) neutral[i] = data.as_shot_neutral_short[i];
  } else if (data.as_shot_neutral != nullptr) {
    for (int i = 0; i < 3; ++i) neutral[i] = ratio(data.as_shot_neutral[i]);
  } else {
    const _TIFFRational& x = data.as_shot_white_x;
    const _TIFFRational& y = data.as_shot_white_y;
    const _TIFFSRational* matrix = data.color_matrix2 ? data.color_matrix2 : data.color_matrix1;
    // y is a divisor below, so a y of 0 gives no white point.
    if (x.denominator == 0 || y.denominator == 0 || matrix == nullptr || y.numerator == 0) {
      return std::nullopt;
    }
    // The white point in XYZ with Y = 1, seen by the camera through its colour matrix.
    const double xyz[3] = {ratio(x) / ratio(y), 1.0,
                           std::max(0.0, (1 - ratio(x) - ratio(y)) / ratio(y))};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) neutral[i] += ratio(matrix[3 * i + j]) * xyz[j];
    }
  }
  // A neutral of 0.5, 1.0, 0.625 gives the multipliers 2, 1 and 1.6.
  const double largest = *std::max_element(neutral.begin(), neutral.end());
  std::array<float, 3> multipliers{};
  for (int i = 0; i < 3; ++i) {
    if (neutral[i] > 0) multipliers[i] = static_cast<float>(largest / neutral[i]);
  }
  return multipliers;
}

int32_t dng_black_level(const _DNG_ImageData& data, int32_t black) {
  double level = smallest_black_level(data).value_or(black);
  for (const std::optional<double>& delta :
       {averaged_delta(data.black_level_delta_h, data.black_level_delta_h_count),
        averaged_delta(data.black_level_delta_v, data.black_level_delta_v_count)}) {
    // Truncates after each delta, not once at the end: 64 with a delta of -0.5 becomes 63 before
    // the vertical delta is added.
    if (delta) level = std::trunc(*delta + level);
  }
  return saturated_int32(std::max(level, 0.0));
}

DngLoader take_dng_raw_image(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  _DNG_ImageData* data = info->dng.dng_img_data;
  take_sample_tables(info, ifd);
  // An orientation of 0 means the IFD gave none; a value already in the record is kept, and 1 is
  // the last resort.
  if (ifd.orientation != 0) {
    info->metadata.orientation = ifd.orientation;
  } else if (info->metadata.orientation == 0) {
    info->metadata.orientation = 1;
  }
  info->geometry.width = info->geometry.raw_width = ifd.width;
  info->geometry.height = info->geometry.raw_height = ifd.height;
  set_trims_and_crop(info, data);
  // Must follow set_trims_and_crop, since a rejected ActiveArea has been reset to 0, 0 there and
  // its parity must not count.
  info->filters =
      dng_filters_for_active_area(info->filters, data->active_area_top, data->active_area_left);
  set_dng_pixel_aspect(info, *data);
  if (const auto multipliers = dng_as_shot_multipliers(*data)) {
    info->colour.camera_red = (*multipliers)[0];
    info->colour.camera_green = (*multipliers)[1];
    info->colour.camera_blue = (*multipliers)[2];
  }
  set_levels(info, ifd, *data);

  info->dng.is_dng = 1;
  if (ifd.photometric == kPhotometricLinearRaw) info->dng.is_dng_full_image = 1;
  info->tiff_data_compression = ifd.compression;
  info->bits_per_sample = ifd.bits_per_sample;
  info->samples_per_pixel = std::max<uint16_t>(ifd.samples_per_pixel, 1);

  // Comes last because the choice reads the tables, the active area and the full-image flag set
  // above, and may write error_code or change what earlier steps stored.
  const DngLoader loader = choose_dng_loader(info, ifd);
  info->load_raw = dng_loader_routine(loader);
  return loader;
}
