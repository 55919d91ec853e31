#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <type_traits>

#include <plist/plist.h>

#include "platform/icc/icc_profile.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_image_data.h"
#include "rawdecoder/record/tiff_tag.h"

// The raw decoder's record of one image: every step of opening and decoding reads and writes
// it, and no parser returns its findings any other way.
//
// Ownership: the document embeds the record and owns its heap members (listed at
// release_image_info); the image processor keeps a byte copy that shares them, attaches its own
// pixel buffers to it and never frees anything. Heap members are malloc/calloc blocks (see
// record_heap.h); a writer that replaces one releases the earlier block. Profiles are
// IccProfile handles, dictionaries libplist dictionaries, the user comment a heap text.

struct DecompressInfo;  // the lossless-JPEG decoder's state
struct _QVImageInfo;

// The pixel loader chosen by identification; failures go to error_code.
using LoadRawFn = void (*)(_QVImageInfo* info);
// Opens another file of the set being loaded (a sibling frame) from its bytes into a cleared
// record, as a plain open with the camera's crop does, and returns that open's status.
using OpenSiblingFn = int (*)(std::span<const uint8_t> bytes, const char* path,
                              _QVImageInfo* sibling);

// Results of the open, EIP and load entries and codes stored in error_code.
inline constexpr int32_t kStatusSuccess = 0;
inline constexpr int32_t kStatusNotIdentified = 1;
inline constexpr int32_t kStatusUnusableInput = 1000;  // also: null path or record
inline constexpr int32_t kStatusOutOfMemory = 1001;
inline constexpr int32_t kStatusCannotOpenFile = 1002;
inline constexpr int32_t kStatusDecodePoolExhausted = 1003;
inline constexpr int32_t kStatusUnknownFujiRotatedWidth = 2005;
inline constexpr int32_t kStatusNotEipPackage = -1;
inline constexpr int32_t kStatusSeekFailed = -1;

// CFA codes held in filters.
inline constexpr uint32_t kFiltersUndecided = 0xFFFFFFFF;
inline constexpr uint32_t kFiltersNone = 0;
inline constexpr uint32_t kFiltersXTrans = 9;  // the 6 x 6 pattern is in xtrans
inline constexpr uint32_t kFiltersDefaultBayer = 0x94949494;

inline constexpr uint16_t kExifShortAbsent = 0xFFFF;
inline constexpr int64_t kNotEipMember = -1;  // phase_one_eip_offset of a plain file
inline constexpr int32_t kDefaultTrim = 2;
inline constexpr int kMaxTiffIfdRecords = 11;
inline constexpr size_t kNameTextSize = 64;  // make, model, lens_name_str and their kin
inline constexpr size_t kDateTextSize = 20;
inline constexpr int kPentaxCodeBits = 12;
inline constexpr uint32_t kPentaxCodeLookupSize = 1u << kPentaxCodeBits;  // "YYYY:MM:DD HH:MM:SS"

// The half-pixel re-centring a merged multi-shot image still needs once it is loaded: its kind
// names the maker's kernel. Loaders below the demosaic layer place the frames and set it.
enum class PixelShiftRecentring : uint8_t { kNone, kSony, kPentax };

// Camera colour matrices from maker notes, made into input profiles once the file is open (the
// profile builders sit above the decoder). Kept in the order the notes' tags come in, which is
// the order the profiles are built and replace each other in.
enum class MakerMatrixProfile : uint8_t {
  kOlympusRaw,        // main note 0x1011: "Olympus RAW Profile"
  kOlympusAdapted,    // image processing 0x0200: "Olympus ORF Profile 1" or "2"
  kOlympusUnadapted,  // image processing 0x020E: "Olympus ORF Profile 1A"
  kOlympusRawInfo,    // raw info 0x0240: "Olympus RAW Profile"
  kSamsungColour,     // 0xA030: "Samsung Color 1"
  kSamsungWideGamut,  // 0xA032: "Samsung Color 2 (wide gamut)"
  kCount,
};
struct MakerColourMatrix {
  bool present;
  bool adobe_rgb;  // the matrix maps camera RGB into Adobe RGB (1998), otherwise sRGB
  float m[9];      // row after row
};
inline constexpr size_t kMakerMatrixProfiles = static_cast<size_t>(MakerMatrixProfile::kCount);

struct _QVImageInfo {
  // File and container.
  int16_t order;
  const char* file_path_weak_ptr;  // borrowed, set only while load_raw runs
  OpenSiblingFn open_sibling;      // set only while load_raw runs
  // The bytes of the file being opened or loaded (for a load, an EIP package's raw member
  // alone), read once per step; borrowed, set only while an opening or load step runs. Parsers
  // read them through file_view.h, loaders through file_bytes_from.
  const uint8_t* file_bytes;
  uint64_t file_bytes_size;
  char full_make[kNameTextSize];
  char make[kNameTextSize];
  char full_model[kNameTextSize];
  char model[kNameTextSize];
  char model2[kNameTextSize];
  char* model_for_settings;  // heap text
  int64_t data_offset;

  // Per-maker state, offsets and lengths of the file (offsets are file positions).
  int32_t pentax_raw_type;
  int64_t pentax_multi_shot_data_offsets[4];
  uint32_t pentax_hdr_exp_times[3];
  uint32_t data_length;
  int64_t data_offset_canon_dual_pixel;
  uint32_t data_length_canon_dual_pixel;
  int64_t phase_one_strip_offset;
  int64_t phase_one_eip_offset;
  uint32_t phase_one_eip_subfile_length;
  int64_t curve_offset;
  uint32_t curve_length;
  int64_t meta_offset;
  uint32_t meta_length;
  // The Pentax Huffman code (heap, kPentaxCodeLookupSize entries), looked up with the stream's
  // next kPentaxCodeBits bits: the code's length in the high byte (0: no code starts with
  // those bits), the length of the difference it announces in the low byte.
  uint16_t* first_decode;
  int64_t timestamp;
  int32_t tiff_data_compression;
  uint32_t kodak_cbpp;
  int32_t kodak_data_compression;

  // Geometry.
  int32_t raw_height;
  int32_t raw_width;
  int32_t top_margin;
  int32_t left_margin;

  // Per-maker levels, layout and calibration values.
  bool needs_per_channel_black;
  uint16_t black_levels[4];
  bool has_canon_color_data_black;
  bool has_canon_color_data_white;
  int32_t canon_black_margin;
  int32_t canon_black_mask_left;
  int32_t canon_black_mask_top;
  int32_t canon_black_mask_right;
  int32_t canon_black_mask_bottom;
  uint16_t nikon_black;
  uint16_t nikon_compression_type;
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
  int32_t leaf_tone_curve_npts;
  int32_t samsung_raw_w;
  int32_t samsung_raw_h;
  uint16_t* leaf_tone_curve_in_pts;
  uint16_t* leaf_tone_curve_out_pts;
  int32_t leaf_img_angle;
  int32_t leaf_raw_angle;
  int32_t leaf_alt_row_layout;
  bool using_canon_dual_pixel_edr;
  int32_t ph1_format;
  int32_t ph1_key_off;
  int32_t ph1_black;
  int32_t ph1_black_off;
  int32_t ph1_black_off2;
  int32_t ph1_split_col;
  int32_t ph1_split_row;
  int32_t ph1_tag_21a;
  float ph1_tag_210;
  uint32_t arri_color_processing_ver;
  uint32_t arri_exposure_index;

  // Standard (non-raw) images.
  bool is_standard_image;
  uint32_t standard_image_type;
  uint32_t standard_image_bps;
  uint32_t standard_image_dpi;
  uint32_t standard_image_tiff_compression;
  IccProfile* standard_image_icc_profile;
  bool tiff_software_not_raw;
  bool is_apple_cg_raw;
  bool using_apple_cg_raw_autoNoiseReduction;
  bool colorspaceIsAdobeRGB;

  // Image area, levels and final sizes.
  int32_t height;
  int32_t width;
  int32_t colors;
  int32_t black;
  int32_t original_black;
  uint16_t bits_per_sample;
  uint16_t samples_per_pixel;
  int32_t maximum;
  int32_t original_maximum;
  bool dng_range_mapped;
  int32_t final_maximum;
  int32_t final_black;
  int32_t final_image_height;
  int32_t final_image_width;

  // Canon and Sigma / Foveon state; the Foveon tables and matrices are heap blocks.
  int32_t is_canon;
  int32_t canon_sraw_type;
  uint32_t canon_model_id;
  int32_t canon_highlight_priority_mode;
  bool canon_multiple_exposure_enabled;
  uint16_t sraw_mul[4];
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
  uint16_t (*foveon_bad_pixels)[2];  // heap, foveon_bad_pixels_count pairs
  uint32_t foveon_spatial_gains_colors;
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
  uint16_t olympusColorSpace;
  float sigma_dp_base_gain;
  float sigma_base_gainR;
  float sigma_base_gainG;
  float sigma_base_gainB;
  bool sigma_new_style_processing;
  bool sigma_monochromeV2;
  bool sigma_highight_correct_on_load;
  int32_t is_hasselblad_imacon_fff;
  char* sinar_br_file_name;
  int32_t is_sinar_ia;
  uint32_t pana_shift;
  bool is_panasonic_raw;
  uint16_t pana_raw_type;
  int64_t pana_rw2_offset;
  char* pana_bit_buffer;  // the Panasonic loaders' own buffer, not owned

  // Colour-filter layout.
  int32_t no_cfa_used;
  int32_t trim;
  bool is_phase_one_achro;
  bool is_fuji_xtrans;
  int8_t xtrans[6][6];

  // DNG data, opcode lists (bytes as stored, big-endian) and the strip / tile tables.
  int32_t is_dng;
  int32_t is_dng_full_image;
  int32_t is_dng_output_referred;
  int32_t dng_full_image_trim_applied;
  uint8_t* dng_opcode_list1;
  uint32_t dng_opcode_list1_length;
  uint8_t* dng_opcode_list2;
  uint32_t dng_opcode_list2_length;
  uint8_t* dng_opcode_list3;
  uint32_t dng_opcode_list3_length;
  uint8_t* dng_profile_gain_table_map;
  uint32_t dng_profile_gain_table_map_length;
  int32_t strip_count;  // elements really stored in strip_offsets
  int64_t* strip_offsets;
  uint32_t* strip_byte_counts;  // strip_count elements
  int32_t rows_per_strip;
  int32_t tile_count;
  int64_t* tile_offsets;
  uint32_t* tile_byte_counts;  // tile_count elements
  int32_t tile_width;
  int32_t tile_height;

  // Orientation, pixel aspect and CFA code (kFilters* constants).
  int32_t flip;
  double xmag;
  double ymag;
  uint32_t filters;
  uint32_t exif_cfa;
  uint16_t (*image)[4];  // processor-owned

  // White patch and the decoder's loader.
  int32_t has_white_patch;
  uint16_t white[8][8];
  uint16_t* curve;
  LoadRawFn load_raw;
  TiffTag loader_tag;  // a tag that places the raw data for a loader identification then chooses
  int32_t quick_interpolate;
  int32_t demosaicType;
  bool interpolatedImageCacheIsInvalid;
  int32_t verbose;
  int32_t use_auto_wb;
  int32_t use_camera_wb;
  int32_t use_secondary;

  // White balance: as-shot multipliers and camera presets (ratios, normally green 1).
  float camera_red;
  float camera_green;
  float camera_blue;
  float tungsten_temperature;
  float tungsten_red;
  float tungsten_green;
  float tungsten_blue;
  float daylight_temperature;
  float daylight_red;
  float daylight_green;
  float daylight_blue;
  float cloudy_red;
  float cloudy_green;
  float cloudy_blue;
  float flourescent_red;
  float flourescent_green;
  float flourescent_blue;
  float flash_red;
  float flash_green;
  float flash_blue;
  float shade_red;
  float shade_green;
  float shade_blue;
  float auto_red;
  float auto_green;
  float auto_blue;
  float temperature_red;
  float temperature_green;
  float temperature_blue;
  float custom_red;
  float custom_green;
  float custom_blue;
  float bw_red;
  float bw_green;
  float bw_blue;

  // Exposure offsets in stops.
  float camera_base_exp;
  float camera_iso_exp;
  float camera_edr_exp;
  uint8_t nikon_iso_tag;
  float nikon_iso_exp;
  int32_t canon_wb_index;
  int32_t canon_crw_table;  // the CRW code-table set the file names; -1 for none

  // Camera colour: multipliers, camera-to-RGB matrix, input profiles (owned IccProfile).
  float cam_mul[4];
  float pre_mul[4];
  int32_t use_camera_rgb;
  int32_t raw_color;
  float rgb_cam[3][4];
  float flash_used;
  float canon_ev;
  float* embedded_pre_profile_matrix1;
  uint8_t* embedded_icc_profile_data1;
  IccProfile* embedded_icc_profile1;
  float* embedded_pre_profile_matrix2;
  uint8_t* embedded_icc_profile_data2;
  IccProfile* embedded_icc_profile2;
  MakerColourMatrix maker_colour_matrices[kMakerMatrixProfiles];
  float camera_analog_balance_red;
  float camera_analog_balance_green;
  float camera_analog_balance_blue;

  // Embedded thumbnail; thumb_data is a heap block.
  int64_t thumb_offset;
  uint32_t thumb_length;
  int32_t thumb_width;
  int32_t thumb_height;
  int32_t thumb_row_bytes;
  int32_t thumb_layers;
  int32_t thumb_bps;
  int32_t thumb_spp;
  uint8_t* thumb_data;
  int32_t kodak_thumb_type;
  uint8_t identification_complete;
  uint8_t cancel_loading;  // written across threads: use the accessors below
  DecompressInfo* dcPtr;   // borrowed while a lossless-JPEG loader runs
  int32_t use_bag_interpolation;
  int32_t needs_64bit_pixels;
  int32_t has_alpha;
  uint16_t cr2_slice[3];

  // Pixel buffers: owned by the image processor, never by the record.
  uint64_t cfa_pix_size;
  uint16_t* cfa_pix;
  uint16_t* cfa_pix_canon_dual_pixel;
  uint16_t* filtered_cfa_pix;
  uint64_t img_pix_size;
  uint16_t* img_pix;

  // Trims (pixels removed from each side) and the camera's own crop.
  int32_t left_trim;
  int32_t right_trim;
  int32_t top_trim;
  int32_t bottom_trim;
  int32_t camera_crop_left_trim;
  int32_t camera_crop_right_trim;
  int32_t camera_crop_top_trim;
  int32_t camera_crop_bottom_trim;

  // Olympus frames and sensor values.
  uint16_t olympus_full_frame_left;
  uint16_t olympus_full_frame_right;
  uint16_t olympus_full_frame_top;
  uint16_t olympus_full_frame_bottom;
  uint16_t olympus_crop_frame_left;
  uint16_t olympus_crop_frame_right;
  uint16_t olympus_crop_frame_top;
  uint16_t olympus_crop_frame_bottom;
  int16_t olympus_sensor_max;
  int16_t olympus_sensor_mid;
  bool isOlympusSupersampled;
  uint16_t olympus_bit_depth;
  // The image-processing note's shading table (heap, olympus_shading_count values), held until
  // identification fits the vignetting record to it.
  uint16_t* olympus_shading_table;
  uint32_t olympus_shading_count;

  // Status (kStatus* codes) and descrambler state.
  int32_t error_code;
  uint32_t pad[128];
  uint32_t p;

  // Sony and pixel-shift state.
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
  bool do_combine_pixel_shift;
  bool is_pixel_shift_merge;
  PixelShiftRecentring pixel_shift_recentring;

  int32_t ifd_count;  // records in tiff_img_data, at most kMaxTiffIfdRecords

  // Exposure and EXIF metadata: rationals are (numerator, denominator); EXIF shorts
  // the file does not give hold kExifShortAbsent. Text pointers are heap texts.
  int32_t exposure_level_increments;
  uint32_t exposure_time[2];
  int32_t shutter_speed[2];
  uint32_t f_number[2];
  uint32_t aperture[2];
  uint32_t max_aperture[2];
  uint32_t iso_speed[3];
  uint32_t focal_length[2];
  uint16_t focal_length35mm;
  float sensorFormatFactor;
  uint32_t min_focal_length[2];
  uint32_t min_focal_length_aperture[2];
  uint32_t max_focal_length[2];
  uint32_t max_focal_length_aperture[2];
  uint16_t flash;
  uint32_t flash_energy[2];
  uint16_t exposure_mode;
  uint16_t exposure_program;
  uint16_t metering_mode;
  char* focus_mode;
  int32_t exposure_bias[2];
  uint16_t self_timer_mode;
  uint32_t subj_distance[2];
  uint16_t light_source;
  uint16_t white_balance;
  uint32_t focal_plane_x_resolution[2];
  uint32_t focal_plane_y_resolution[2];
  uint16_t focal_plane_units;
  uint32_t image_number;
  uint32_t exposure_index[2];
  uint16_t sensing_method;
  char* copyright;
  char* artist;
  char* firmware;
  char* serial_number;
  char date_time_org[kDateTextSize];
  char date_time_org_subsecs[kDateTextSize];
  char date_time[kDateTextSize];
  char date_time_subsecs[kDateTextSize];
  int16_t time_zone_offset[2];
  uint32_t digital_zoom[2];
  uint16_t scene_capture_type;
  uint8_t scene_type;
  uint8_t file_source;
  uint16_t subj_distance_range;
  char* document_name;
  char* image_description;
  char* user_comment;  // heap UTF-8 text
  uint8_t gps_latitude_ref;
  uint32_t gps_latitude[6];
  uint8_t gps_longitude_ref;
  uint32_t gps_longitude[6];
  plist_t gps_metadata_dict;  // owned plist dictionaries (plist_free)
  plist_t iptc_metadata_dict;
  plist_t exif_aux_metadata_dict;
  uint16_t orientation;
  uint16_t thumb_orientation;
  uint8_t has_exif_makernote;
  uint16_t sensitivity_type;
  uint32_t standard_output_sensitivity;
  uint32_t recommended_exposure_index;
  uint32_t iso_speed_v23;
  uint32_t iso_speed_latitude_yyy;
  uint32_t iso_speed_latitude_zzz;
  uint32_t iptc_data_length;
  int64_t iptc_data_offset;
  uint8_t* iptc_data;
  uint32_t xmp_data_length;
  int64_t xmp_data_offset;
  uint8_t* xmp_data;
  uint8_t lensID[8];
  char lens_name_str[kNameTextSize];
  char* camera_owner_name;
  char* body_serial_number;
  float lens_specification[4];
  char* lens_make;
  char* lens_model;
  char* lens_serial_number;

  // Camera lens corrections, the IFD records of identification and the DNG tag record.
  bool dng_warp_data_post_trim;
  _DNG_WarpData* dng_warp_data;
  _DNG_VignetteData* dng_vignette_data;
  bool cameraLensCorrectionDistortionEnabled;
  bool cameraLensCorrectionVignettingEnabled;
  bool cameraLensCorrectionTCAEnabled;
  bool has_dng_bad_pixel_constant;
  uint32_t dng_bad_pixel_constant;
  _TIFF_ImageData* tiff_img_data[kMaxTiffIfdRecords];  // live only during identification
  int32_t dng_version;
  _DNG_ImageData* dng_img_data;
};

static_assert(std::is_trivially_copyable_v<_QVImageInfo>,
              "the processor copies the record with one byte copy");
static_assert(std::is_standard_layout_v<_QVImageInfo>);

// cancel_loading is the one field written across threads: other threads request a stop, the
// loaders poll it between rows, the entries clear it when they start.
inline void request_cancel_loading(_QVImageInfo* info) {
  std::atomic_ref<uint8_t>(info->cancel_loading).store(1, std::memory_order_relaxed);
}
inline void clear_cancel_loading(_QVImageInfo* info) {
  std::atomic_ref<uint8_t>(info->cancel_loading).store(0, std::memory_order_relaxed);
}
inline bool loading_cancelled(_QVImageInfo* info) {
  return std::atomic_ref<uint8_t>(info->cancel_loading).load(std::memory_order_relaxed) != 0;
}

// Sets every byte to zero (a fresh record). Does not release anything: use on new storage or
// after release_image_info.
void clear_image_info(_QVImageInfo* info);

// Releases the heap members of an owning record, then clears it (the document's reset before a
// read or a retry). Never call it on the processor's copy.
void reset_image_info(_QVImageInfo* info);

// The defaults an opening step writes before the file is opened. An owned member it resets
// (standard_image_icc_profile) is released, not dropped.
void set_opening_defaults(_QVImageInfo* info);

// The defaults identification writes before it reads the head. The Foveon tables it resets
// are released, not dropped.
void set_identification_defaults(_QVImageInfo* info);

// Frees every heap member of the document's record exactly once and nulls it: thumb_data,
// the strip and tile tables, the heap texts, iptc_data, xmp_data, the DNG opcode lists and gain
// table map, the embedded profile bytes, matrices and profiles, the Leaf tone curve, the Foveon
// tables and matrices, the lens-correction records, the DNG tag record, any IFD records still
// listed, and the dictionaries. Borrowed pointers (ifp, file_path_weak_ptr, dcPtr, pana_bit_buffer,
// the pixel buffers) are left alone. Calling it again is harmless.
void release_image_info(_QVImageInfo* info);

// The DNG tag record for a writer: the existing one, or a new zero-filled one stored in
// dng_img_data. Null (and dng_img_data still null) when it cannot be allocated.
_DNG_ImageData* dng_image_data_for_writing(_QVImageInfo* info);

// Copy the strip (or tile) tables of the chosen IFD into the record, releasing earlier tables:
// strip_count, rows_per_strip and the two arrays (tile_count, tile_width, tile_height and theirs).
// The count is the number of offsets really stored, and a byte-count array, when the IFD has one,
// is copied zero-padded or cut to that many values, so both arrays can be indexed below the
// count. A table that cannot be allocated stays null (an offsets failure leaves the count 0).
void copy_strip_tables(_QVImageInfo* info, const _TIFF_ImageData& ifd);
void copy_tile_tables(_QVImageInfo* info, const _TIFF_ImageData& ifd);

// Hands an input profile to a record slot, releasing the profile it held before.
void replace_profile(IccProfile*& slot, IccProfileHandle profile);

// Hands a dictionary to a record slot, freeing the dictionary it held before.
void replace_dictionary(plist_t& slot, plist_t dictionary);
