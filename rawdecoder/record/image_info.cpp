#include "rawdecoder/record/image_info.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

// The Foveon spatial-gain tables and colour matrices: heap float blocks.
std::array<float**, 23> foveon_tables(_QVImageInfo* info) {
  return {&info->sigma.foveon_spatial_gainsR,
          &info->sigma.foveon_spatial_gainsG,
          &info->sigma.foveon_spatial_gainsB,
          &info->sigma.foveon_spatial_gainsR_MOD,
          &info->sigma.foveon_spatial_gainsG_MOD,
          &info->sigma.foveon_spatial_gainsB_MOD,
          &info->sigma.foveon_cam_to_XYZ,
          &info->sigma.foveon_cam_to_XYZ_master,
          &info->sigma.foveon_matrix_sunlight,
          &info->sigma.foveon_matrix_shade,
          &info->sigma.foveon_matrix_overcast,
          &info->sigma.foveon_matrix_incandescent,
          &info->sigma.foveon_matrix_fluorescent,
          &info->sigma.foveon_matrix_flash,
          &info->sigma.foveon_matrix_auto,
          &info->sigma.foveon_matrix_custom,
          &info->sigma.foveon_wb_matrix_sunlight,
          &info->sigma.foveon_wb_matrix_shade,
          &info->sigma.foveon_wb_matrix_overcast,
          &info->sigma.foveon_wb_matrix_incandescent,
          &info->sigma.foveon_wb_matrix_fluorescent,
          &info->sigma.foveon_wb_matrix_flash,
          &info->sigma.foveon_wb_matrix_identity};
}

// Fuji sizes and teleconverter crop, reset by both the opening and identification defaults.
void clear_fuji_sizes(_QVImageInfo* info) {
  info->fuji.fuji_width = 0;
  info->fuji.fuji_full_width = 0;
  info->fuji.fuji_full_height = 0;
  info->fuji.fuji_digi_tc_active = false;
  info->fuji.fuji_digi_tc_crop_top = 0;
  info->fuji.fuji_digi_tc_crop_left = 0;
  info->fuji.fuji_digi_tc_crop_height = 0;
  info->fuji.fuji_digi_tc_crop_width = 0;
}

void clear_sony_levels(_QVImageInfo* info) {
  info->sony.sony_black = 0;
  info->sony.sony_white = 0;
  info->sony.sony_raw_valid_width = 0;
  info->sony.sony_raw_valid_height = 0;
  for (float& mul : info->sony.sony_sraw_mul) mul = 1.0f;
}

}  // namespace

void clear_image_info(_QVImageInfo* info) { std::memset(info, 0, sizeof(*info)); }

void reset_image_info(_QVImageInfo* info) {
  release_image_info(info);
  clear_image_info(info);
}

void set_opening_defaults(_QVImageInfo* info) {
  info->error_code = status_code(kStatusSuccess);
  info->quick_interpolate = 0;
  info->verbose = 0;
  info->use_auto_wb = 0;
  info->use_camera_wb = 0;
  info->demosaicType = -1;
  info->colour.colorspaceIsAdobeRGB = false;
  info->dng.has_dng_bad_pixel_constant = false;
  info->cameraLensCorrectionDistortionEnabled = true;
  info->cameraLensCorrectionVignettingEnabled = true;
  info->cameraLensCorrectionTCAEnabled = true;
  for (uint32_t& iso : info->metadata.iso_speed) iso = 0;
  for (uint16_t* field :
       {&info->metadata.flash, &info->metadata.exposure_mode, &info->metadata.exposure_program,
        &info->metadata.metering_mode, &info->metadata.light_source, &info->metadata.white_balance,
        &info->metadata.orientation, &info->metadata.focal_plane_units,
        &info->metadata.subj_distance_range, &info->metadata.scene_capture_type,
        &info->metadata.sensing_method}) {
    *field = kExifShortAbsent;
  }
  info->phase_one.phase_one_eip_offset = kNotEipMember;
  info->metadata.sensorFormatFactor = 0.0f;
  replace_profile(info->standard_image_icc_profile, nullptr);
  copy_text(info->metadata.date_time_org, "");
  copy_text(info->metadata.date_time_org_subsecs, "");
  copy_text(info->metadata.date_time, "");
  copy_text(info->metadata.date_time_subsecs, "");
  std::memset(info->metadata.lensID, 0, sizeof(info->metadata.lensID));
  copy_text(info->metadata.lens_name_str, "");
  clear_fuji_sizes(info);
  info->fuji.fuji_final_img_width = 0;
  info->fuji.fuji_final_img_height = 0;
  info->fuji.RAF_raw_data_offset = 0;
  info->fuji.RAF_raw_ifd_offset = 0;
  info->fuji.RAF_raw_ifd_size = 0;
  info->olympus.olympus_crop_frame_left = 0;
  info->olympus.olympus_crop_frame_right = 0;
  info->olympus.olympus_crop_frame_top = 0;
  info->olympus.olympus_crop_frame_bottom = 0;
  std::memset(info->metadata.focal_plane_x_resolution, 0,
              sizeof(info->metadata.focal_plane_x_resolution));
  std::memset(info->metadata.focal_plane_y_resolution, 0,
              sizeof(info->metadata.focal_plane_y_resolution));
  info->colour.camera_analog_balance_red = 1.0f;
  info->colour.camera_analog_balance_green = 1.0f;
  info->colour.camera_analog_balance_blue = 1.0f;
  clear_sony_levels(info);
  info->canon.has_canon_color_data_black = false;
  info->canon.has_canon_color_data_white = false;
  info->canon.data_length_canon_dual_pixel = 0;
  info->cfa_pix_canon_dual_pixel = nullptr;  // the processor's buffer
  info->phase_one.is_phase_one_achro = false;
  clear_cancel_loading(info);
  std::memset(info->metadata.gps_latitude, 0, sizeof(info->metadata.gps_latitude));
  std::memset(info->metadata.gps_longitude, 0, sizeof(info->metadata.gps_longitude));
}

void set_identification_defaults(_QVImageInfo* info) {
  info->geometry.flip = 0;
  copy_text(info->metadata.make, "");
  copy_text(info->metadata.model, "");
  copy_text(info->metadata.model2, "");
  info->thumbnail.thumb_offset = 0;
  info->thumbnail.thumb_length = 0;
  info->thumbnail.thumb_layers = 0;
  info->geometry.raw_height = 0;
  info->geometry.raw_width = 0;
  info->geometry.top_margin = 0;
  info->geometry.left_margin = 0;
  info->geometry.height = 0;
  info->geometry.width = 0;
  info->levels.black = 0;
  info->colors = 3;
  info->levels.maximum = 4095;
  std::memset(info->colour.white, 0, sizeof(info->colour.white));
  info->metadata.timestamp = 0;
  info->tiff_data_compression = 0;
  info->curve_offset = 0;
  info->curve_length = 0;
  info->data_offset = 0;
  info->identification_complete = 0;
  info->levels.camera_base_exp = 0.0f;
  info->levels.camera_iso_exp = 0.0f;
  info->levels.camera_edr_exp = 0.0f;
  info->sony.sony_offset = 0;
  info->sony.sony_length = 0;
  info->sony.sony_key = 0;
  const uint16_t sony_curve[6] = {0, 0, 0, 0, 0, 4095};
  std::memcpy(info->sony.sony_curve, sony_curve, sizeof(sony_curve));
  clear_sony_levels(info);
  info->fuji.has_fuji_secondary = 0;
  info->sigma.is_sigma_sd1 = 0;
  clear_fuji_sizes(info);
  for (float** table : foveon_tables(info)) release_block(*table);
  info->canon.canon_wb_index = -1;
  info->canon.canon_crw_table = -1;
  info->geometry.left_trim = kDefaultTrim;
  info->geometry.right_trim = kDefaultTrim;
  info->geometry.top_trim = kDefaultTrim;
  info->geometry.bottom_trim = kDefaultTrim;
  info->load_raw = nullptr;
  info->loader_tag = TiffTag{};
  info->filters = kFiltersUndecided;
  const float cam_mul[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pre_mul[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  std::memcpy(info->colour.cam_mul, cam_mul, sizeof(cam_mul));
  std::memcpy(info->colour.pre_mul, pre_mul, sizeof(pre_mul));
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) info->colour.rgb_cam[row][col] = row == col ? 1.0f : 0.0f;
  }
  info->colour.camera_red = 0.0f;
  info->colour.camera_green = 1.0f;
  info->colour.camera_blue = 0.0f;
  info->sigma.is_foveon = 0;
  info->colour.raw_color = 1;
  info->geometry.xmag = 1.0;
  info->geometry.ymag = 1.0;
}

void release_image_info(_QVImageInfo* info) {
  release_block(info->thumbnail.thumb_data);
  release_block(info->strip_offsets);
  release_block(info->strip_byte_counts);
  release_block(info->tile_offsets);
  release_block(info->tile_byte_counts);
  for (char** text :
       {&info->metadata.model_for_settings, &info->metadata.focus_mode, &info->metadata.copyright,
        &info->metadata.artist, &info->metadata.firmware, &info->metadata.serial_number,
        &info->metadata.document_name, &info->metadata.image_description,
        &info->metadata.camera_owner_name, &info->metadata.body_serial_number,
        &info->metadata.lens_make, &info->metadata.lens_model, &info->metadata.lens_serial_number,
        &info->sinar_br_file_name, &info->metadata.user_comment}) {
    release_block(*text);
  }
  for (uint8_t** block :
       {&info->metadata.iptc_data, &info->metadata.xmp_data, &info->dng.dng_opcode_list1,
        &info->dng.dng_opcode_list2, &info->dng.dng_opcode_list3,
        &info->dng.dng_profile_gain_table_map, &info->colour.embedded_icc_profile_data1,
        &info->colour.embedded_icc_profile_data2}) {
    release_block(*block);
  }
  release_block(info->colour.embedded_pre_profile_matrix1);
  release_block(info->colour.embedded_pre_profile_matrix2);
  release_block(info->leaf.leaf_tone_curve_in_pts);
  release_block(info->leaf.leaf_tone_curve_out_pts);
  release_block(info->sigma.foveon_bad_pixels);
  for (float** table : foveon_tables(info)) release_block(*table);
  release_block(info->pentax.first_decode);
  release_block(info->olympus.olympus_shading_table);
  release_block(info->dng.dng_warp_data);
  release_block(info->dng.dng_vignette_data);
  release_dng_image_data(info->dng.dng_img_data);
  // Identification frees these before it returns; an interrupted one may leave some behind.
  for (_TIFF_ImageData*& ifd : info->tiff_img_data) release_tiff_image_data(ifd);
  info->ifd_count = 0;
  for (plist_t* dictionary : {&info->metadata.gps_metadata_dict, &info->metadata.iptc_metadata_dict,
                              &info->metadata.exif_aux_metadata_dict}) {
    replace_dictionary(*dictionary, nullptr);
  }
  for (IccProfile** profile :
       {&info->standard_image_icc_profile, &info->colour.embedded_icc_profile1,
        &info->colour.embedded_icc_profile2}) {
    replace_profile(*profile, nullptr);
  }
}

_DNG_ImageData* dng_image_data_for_writing(_QVImageInfo* info) {
  if (info->dng.dng_img_data == nullptr) info->dng.dng_img_data = create_dng_image_data().release();
  return info->dng.dng_img_data;
}

namespace {

// Offsets and byte counts of one table, with the byte counts matched to the offsets kept.
void copy_sample_table(int32_t& count, int64_t*& offsets, uint32_t*& byte_counts,
                       int32_t source_count, const int64_t* source_offsets,
                       int32_t source_byte_count_count, const uint32_t* source_byte_counts) {
  const uint64_t stored =
      source_offsets != nullptr ? static_cast<uint64_t>(std::max(source_count, 0)) : 0;
  count = 0;
  release_block(offsets);
  release_block(byte_counts);
  if (stored == 0) return;
  if (!replace_padded_copy(offsets, std::span<const int64_t>(source_offsets, stored))) return;
  count = static_cast<int32_t>(stored);
  if (source_byte_counts == nullptr) return;
  const uint64_t given =
      std::min<uint64_t>(static_cast<uint64_t>(std::max(source_byte_count_count, 0)), stored);
  replace_padded_copy(byte_counts, std::span<const uint32_t>(source_byte_counts, given), stored);
}

}  // namespace

void copy_strip_tables(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  info->rows_per_strip = ifd.rows_per_strip;
  copy_sample_table(info->strip_count, info->strip_offsets, info->strip_byte_counts,
                    ifd.strip_count, ifd.strip_offsets, ifd.strip_byte_counts_count,
                    ifd.strip_byte_counts);
}

void copy_tile_tables(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  info->tile_width = ifd.tile_width;
  info->tile_height = ifd.tile_height;
  copy_sample_table(info->tile_count, info->tile_offsets, info->tile_byte_counts, ifd.tile_count,
                    ifd.tile_offsets, ifd.tile_byte_counts_count, ifd.tile_byte_counts);
}

void replace_profile(IccProfile*& slot, IccProfileHandle profile) {
  icc_profile_release(slot);
  slot = profile.release();
}

void replace_dictionary(plist_t& slot, plist_t dictionary) {
  if (slot != nullptr) plist_free(slot);
  slot = dictionary;
}
