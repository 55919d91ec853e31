/*
 * Keeps the values that belong to single makers in plain structs, so that a record built from them
 * can be copied as bytes. No member has an initialiser, so a struct must start zero-filled before
 * its owned pointers are released or replaced; release_block would otherwise free a garbage
 * address. A byte copy duplicates the pointers but not the blocks, so just one copy may free them.
 * Where an owned table has a count beside it, the two must change together.
 */
#pragma once

#include <cstdint>

// Fields that belong to one maker's files: their offsets and lengths (file positions), levels,
// layout and calibration values.

inline constexpr int kPentaxCodeBits = 12;
// With 12 bits this is 4096 entries. A 3-bit code that announces a 5-bit difference is stored as
// 0x0305 in the 512 entries whose index starts with it, since the 9 bits after it can be anything.
inline constexpr uint32_t kPentaxCodeLookupSize = 1u << kPentaxCodeBits;

struct CanonFields {
  int32_t is_canon;
  int32_t canon_sraw_type;
  uint32_t canon_model_id;
  int32_t canon_highlight_priority_mode;
  bool canon_multiple_exposure_enabled;
  uint16_t sraw_mul[4];
  int32_t canon_wb_index;
  // Zero filling leaves 0 here, which does not mean none, so -1 has to be stored explicitly.
  int32_t canon_crw_table;  // the CRW code-table set the file names; -1 for none
  float canon_ev;
  uint16_t cr2_slice[3];
  // The position is 64-bit and the length below is 32-bit, so their sum is computed in 64 bits and
  // can pass 4 GiB without wrapping.
  int64_t data_offset_canon_dual_pixel;
  uint32_t data_length_canon_dual_pixel;
  bool using_canon_dual_pixel_edr;
  bool has_canon_color_data_black;
  bool has_canon_color_data_white;
  int32_t canon_black_margin;
  int32_t canon_black_mask_left;
  int32_t canon_black_mask_top;
  int32_t canon_black_mask_right;
  int32_t canon_black_mask_bottom;
};

struct FujiFields {
  bool is_fuji_xtrans;
  int32_t fuji_aspect_ratio;
  int32_t fuji_width;
  int32_t fuji_layout;
  int32_t has_fuji_secondary;
  uint16_t fuji_exr_mode;
  uint16_t fuji_development_dr;
  uint16_t fuji_auto_dr;
  int16_t fuji_exr_base_exp;
  uint16_t fuji_dr_black;
  bool fuji_needs_black_fix;
  bool fuji_electronic_shutter_used;
  uint16_t fuji_blacks[4];
  uint16_t fuji_D65_whites[3];
  uint32_t fuji_bits_per_sample;
  int32_t fuji_final_img_width;
  int32_t fuji_final_img_height;
  int32_t fuji_raw_compression;
  uint32_t fuji_full_width;
  uint32_t fuji_full_height;
  bool fuji_digi_tc_active;
  uint32_t fuji_digi_tc_crop_top;
  uint32_t fuji_digi_tc_crop_left;
  uint32_t fuji_digi_tc_crop_height;
  uint32_t fuji_digi_tc_crop_width;
  int64_t RAF_raw_ifd_offset;
  uint32_t RAF_raw_ifd_size;
  int64_t RAF_raw_data_offset;
};

struct KodakFields {
  uint32_t kodak_cbpp;
  int32_t kodak_data_compression;
  int32_t kodak_thumb_type;
};

struct LeafFields {
  // Signed, while heap_array_zeroed takes an unsigned 64-bit count: -1 would turn into 2^64 - 1,
  // which fails its size check for 16-bit elements and gives null.
  int32_t leaf_tone_curve_npts;
  uint16_t* leaf_tone_curve_in_pts;
  uint16_t* leaf_tone_curve_out_pts;
  int32_t leaf_img_angle;
  int32_t leaf_raw_angle;
  int32_t leaf_alt_row_layout;
};

struct NikonFields {
  uint16_t nikon_black;
  uint16_t nikon_compression_type;
  uint8_t nikon_iso_tag;
  float nikon_iso_exp;
};

struct OlympusFields {
  uint16_t olympus_full_frame_left;
  uint16_t olympus_full_frame_right;
  uint16_t olympus_full_frame_top;
  uint16_t olympus_full_frame_bottom;
  uint16_t olympus_crop_frame_left;
  uint16_t olympus_crop_frame_right;
  uint16_t olympus_crop_frame_top;
  uint16_t olympus_crop_frame_bottom;
  // Signed 16 bits, so a value above 32767 does not fit: 40000 would be read back as -25536.
  int16_t olympus_sensor_max;
  int16_t olympus_sensor_mid;
  bool isOlympusSupersampled;
  uint16_t olympus_bit_depth;
  // The image-processing note's shading table (heap, olympus_shading_count values), held until
  // identification fits the vignetting record to it.
  uint16_t* olympus_shading_table;
  uint32_t olympus_shading_count;
  uint16_t olympusColorSpace;
};

struct PanasonicFields {
  bool is_panasonic_raw;
  uint16_t pana_raw_type;
  uint32_t pana_shift;
  int64_t pana_rw2_offset;
  // Passing this pointer to release_block or replace_block would free a buffer the record does not
  // own.
  char* pana_bit_buffer;  // the Panasonic loaders' own buffer, not owned
};

struct PentaxFields {
  int32_t pentax_raw_type;
  int64_t pentax_multi_shot_data_offsets[4];
  uint32_t pentax_hdr_exp_times[3];
  // The Huffman code (heap, kPentaxCodeLookupSize entries), looked up with the stream's next
  // kPentaxCodeBits bits: the code's length in the high byte (0: no code starts with those
  // bits), the length of the difference it announces in the low byte.
  uint16_t* first_decode;
};

struct PhaseOneFields {
  int64_t phase_one_strip_offset;
  int64_t phase_one_eip_offset;
  uint32_t phase_one_eip_subfile_length;
  bool is_phase_one_achro;
  int32_t ph1_format;
  // The ph1 offsets are signed 32-bit, unlike the 64-bit strip and EIP offsets above, so a
  // position past 2147483647 does not fit in them.
  int32_t ph1_key_off;
  int32_t ph1_black;
  int32_t ph1_black_off;
  int32_t ph1_black_off2;
  int32_t ph1_split_col;
  int32_t ph1_split_row;
  int32_t ph1_tag_21a;
  float ph1_tag_210;
};

// Sigma and Foveon: the tables and matrices are heap blocks.
struct SigmaFields {
  int32_t is_foveon;
  int32_t is_sigma_sd1;
  int32_t foveon_medium_resolution[2];
  int32_t foveon_medium_resolution_trim[4];
  int32_t foveon_dark_top[4];
  int32_t foveon_dark_bottom[4];
  uint16_t foveon_black[3];
  uint16_t foveon_raw_sat[3];
  uint16_t foveon_full_sat[3];
  uint16_t foveon_max_out[3];
  uint32_t foveon_bad_pixels_count;
  // Indexed as [i][0] and [i][1]. The count is in pairs, so 3 entries take 6 values, or 12 bytes.
  uint16_t (*foveon_bad_pixels)[2];  // heap, foveon_bad_pixels_count pairs
  uint32_t foveon_spatial_gains_colors;
  // Rows and columns are 32-bit, so widen one to 64 bits before multiplying them for a block size.
  // 65536 x 65536 wraps to 0 in 32 bits, and heap_array_zeroed would then return a one-element
  // block instead of failing.
  uint32_t foveon_spatial_gains_rowsR;
  uint32_t foveon_spatial_gains_colsR;
  uint32_t foveon_spatial_gains_rowsG;
  uint32_t foveon_spatial_gains_colsG;
  uint32_t foveon_spatial_gains_rowsB;
  uint32_t foveon_spatial_gains_colsB;
  float* foveon_spatial_gainsR;
  float* foveon_spatial_gainsG;
  float* foveon_spatial_gainsB;
  float* foveon_spatial_gainsR_MOD;
  float* foveon_spatial_gainsG_MOD;
  float* foveon_spatial_gainsB_MOD;
  float* foveon_cam_to_XYZ;
  float* foveon_cam_to_XYZ_master;
  float* foveon_matrix_sunlight;
  float* foveon_matrix_shade;
  float* foveon_matrix_overcast;
  float* foveon_matrix_incandescent;
  float* foveon_matrix_fluorescent;
  float* foveon_matrix_flash;
  float* foveon_matrix_auto;
  float* foveon_matrix_custom;
  float* foveon_wb_matrix_sunlight;
  float* foveon_wb_matrix_shade;
  float* foveon_wb_matrix_overcast;
  float* foveon_wb_matrix_incandescent;
  float* foveon_wb_matrix_fluorescent;
  float* foveon_wb_matrix_flash;
  float* foveon_wb_matrix_identity;
  float sigma_dp_base_gain;
  float sigma_base_gainR;
  float sigma_base_gainG;
  float sigma_base_gainB;
  bool sigma_new_style_processing;
  bool sigma_monochromeV2;
  bool sigma_highight_correct_on_load;
};

struct SonyFields {
  uint16_t sony_black;
  uint16_t sony_white;
  uint16_t sony_model_id;
  int64_t sony_offset;
  uint32_t sony_length;
  uint32_t sony_key;
  uint16_t sony_curve[6];
  bool sony_is_multi_shot;
  uint32_t sony_multi_shot_image_num;
  uint32_t sony_multi_shot_image_count;
  float sony_sraw_mul[3];
  uint32_t sony_raw_valid_width;
  uint32_t sony_raw_valid_height;
};
