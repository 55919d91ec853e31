#pragma once

#include <cstdint>
#include <memory>
#include <span>

// TIFF RATIONAL / SRATIONAL values kept undivided, as read (host byte order). Readers divide
// only when the denominator is non-zero.
struct _TIFFRational {
  uint32_t numerator;
  uint32_t denominator;
};

struct _TIFFSRational {
  int32_t numerator;
  int32_t denominator;
};

// The DNG tag values of one file, pointed to by the decoder record's dng_img_data; created
// zero-filled by the first DNG tag that needs it. Pointer members are heap blocks owned by the
// record. A non-null dng_img_data marks a file with DNG data.
struct _DNG_ImageData {
  char* unique_camera_model;  // heap text
  uint8_t spare_flag;
  char* spare_text;  // heap text; never filled by the decoder
  uint16_t cfa_layout;
  uint32_t linearization_table_count;
  uint16_t* linearization_table;
  uint16_t black_level_repeat_dim[2];  // rows, columns
  uint32_t black_level_count;          // non-zero once a BlackLevel entry was taken
  uint16_t* black_level_short;         // at most one of the three black-level arrays is set
  uint32_t* black_level_long;
  _TIFFRational* black_level_rational;
  uint32_t black_level_delta_h_count;
  _TIFFSRational* black_level_delta_h;
  uint32_t black_level_delta_v_count;
  _TIFFSRational* black_level_delta_v;
  uint32_t white_level_count;  // the entry's count, also when above 4
  uint32_t white_level[4];
  _TIFFRational default_scale_h;
  _TIFFRational default_scale_v;
  _TIFFRational best_quality_scale;
  uint32_t default_crop_origin_h;
  uint32_t default_crop_origin_v;
  uint32_t default_crop_size_h;
  uint32_t default_crop_size_v;
  _TIFFRational default_user_crop_top;
  _TIFFRational default_user_crop_left;
  _TIFFRational default_user_crop_bottom;
  _TIFFRational default_user_crop_right;
  uint32_t active_area_top;
  uint32_t active_area_left;
  uint32_t active_area_bottom;
  uint32_t active_area_right;
  uint16_t calibration_illuminant1;
  uint16_t calibration_illuminant2;
  // Matrix blocks hold at least kDngMatrixValueCount values and balance blocks at least
  // kDngBalanceValueCount (zero-padded when the file gave fewer; store them with
  // store_dng_matrix / store_dng_balance), so readers may always take nine or three values.
  _TIFFSRational* color_matrix1;
  _TIFFSRational* color_matrix2;
  _TIFFSRational* camera_calibration1;
  _TIFFSRational* camera_calibration2;
  _TIFFRational* analog_balance;
  _TIFFRational* as_shot_neutral;
  uint16_t* as_shot_neutral_short;
  _TIFFRational as_shot_white_x;
  _TIFFRational as_shot_white_y;
  _TIFFSRational baseline_exposure;
  _TIFFRational baseline_noise;
  _TIFFRational baseline_sharpness;
  uint32_t bayer_green_split;
  _TIFFRational linear_response_limit;
  _TIFFRational chroma_blur_radius;
  _TIFFRational anti_alias_strength;
  _TIFFRational shadow_scale;
  uint16_t colorimetric_reference;
};

inline constexpr uint64_t kDngMatrixValueCount = 9;   // a 3 x 3 matrix, row by row
inline constexpr uint64_t kDngBalanceValueCount = 3;  // one value per colour
// cfa_layout values from here on are staggered layouts.
inline constexpr uint16_t kDngFirstStaggeredLayout = 2;

// Frees every block member, then the record, and nulls the slot; harmless on null.
void release_dng_image_data(_DNG_ImageData*& data);

struct DngImageDataDeleter {
  void operator()(_DNG_ImageData* data) const noexcept { release_dng_image_data(data); }
};
using DngImageDataPtr = std::unique_ptr<_DNG_ImageData, DngImageDataDeleter>;

// A new zero-filled record; null when it cannot be allocated.
DngImageDataPtr create_dng_image_data();

// Replace a matrix block (color_matrix1/2, camera_calibration1/2) or a balance block
// (analog_balance, as_shot_neutral, as_shot_neutral_short) with a copy of `values`, zero-padded
// to at least nine or three values. The earlier block is released. False (slot null) when the
// copy cannot be allocated.
bool store_dng_matrix(_TIFFSRational*& slot, std::span<const _TIFFSRational> values);
bool store_dng_balance(_TIFFRational*& slot, std::span<const _TIFFRational> values);
bool store_dng_balance(uint16_t*& slot, std::span<const uint16_t> values);
