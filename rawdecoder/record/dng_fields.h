#pragma once

#include <cstdint>

#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/lens_correction_data.h"

// What a DNG file says beyond the common fields.
struct DngFields {
  int32_t is_dng;
  int32_t is_dng_full_image;
  int32_t is_dng_output_referred;
  int32_t dng_full_image_trim_applied;
  // Opcode lists and the gain table map: bytes as stored (big-endian), heap blocks.
  uint8_t* dng_opcode_list1;
  uint32_t dng_opcode_list1_length;
  uint8_t* dng_opcode_list2;
  uint32_t dng_opcode_list2_length;
  uint8_t* dng_opcode_list3;
  uint32_t dng_opcode_list3_length;
  uint8_t* dng_profile_gain_table_map;
  uint32_t dng_profile_gain_table_map_length;
  // Camera lens corrections and the DNG tag record.
  bool dng_warp_data_post_trim;
  _DNG_WarpData* dng_warp_data;
  _DNG_VignetteData* dng_vignette_data;
  bool has_dng_bad_pixel_constant;
  uint32_t dng_bad_pixel_constant;
  int32_t dng_version;
  _DNG_ImageData* dng_img_data;
};
