#include "rawdecoder/record/image_info.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

// The Foveon spatial-gain tables and colour matrices: heap float blocks.
std::array<float**, 23> foveon_tables(_QVImageInfo* info) {
  return {&info->foveon_spatial_gainsR,
          &info->foveon_spatial_gainsG,
          &info->foveon_spatial_gainsB,
          &info->foveon_spatial_gainsR_MOD,
          &info->foveon_spatial_gainsG_MOD,
          &info->foveon_spatial_gainsB_MOD,
          &info->foveon_cam_to_XYZ,
          &info->foveon_cam_to_XYZ_master,
          &info->foveon_matrix_sunlight,
          &info->foveon_matrix_shade,
          &info->foveon_matrix_overcast,
          &info->foveon_matrix_incandescent,
          &info->foveon_matrix_fluorescent,
          &info->foveon_matrix_flash,
          &info->foveon_matrix_auto,
          &info->foveon_matrix_custom,
          &info->foveon_wb_matrix_sunlight,
          &info->foveon_wb_matrix_shade,
          &info->foveon_wb_matrix_overcast,
          &info->foveon_wb_matrix_incandescent,
          &info->foveon_wb_matrix_fluorescent,
          &info->foveon_wb_matrix_flash,
          &info->foveon_wb_matrix_identity};
}

// Fuji sizes and teleconverter crop, reset by both the opening and identification defaults.
void clear_fuji_sizes(_QVImageInfo* info) {
  info->fuji_width = 0;
  info->fuji_full_width = 0;
  info->fuji_full_height = 0;
  info->fuji_digi_tc_active = false;
  info->fuji_digi_tc_crop_top = 0;
  info->fuji_digi_tc_crop_left = 0;
  info->fuji_digi_tc_crop_height = 0;
  info->fuji_digi_tc_crop_width = 0;
}

void clear_sony_levels(_QVImageInfo* info) {
  info->sony_black = 0;
  info->sony_white = 0;
  info->sony_raw_valid_width = 0;
  info->sony_raw_valid_height = 0;
  for (float& mul : info->sony_sraw_mul) mul = 1.0f;
}

}  // namespace

void clear_image_info(_QVImageInfo* info) { std::memset(info, 0, sizeof(*info)); }

void reset_image_info(_QVImageInfo* info) {
  release_image_info(info);
  clear_image_info(info);
}

void set_opening_defaults(_QVImageInfo* info) {
  info->error_code = kStatusSuccess;
  info->quick_interpolate = 0;
  info->verbose = 0;
  info->use_auto_wb = 0;
  info->use_camera_wb = 0;
  info->demosaicType = -1;
  info->colorspaceIsAdobeRGB = false;
  info->has_dng_bad_pixel_constant = false;
  info->cameraLensCorrectionDistortionEnabled = true;
  info->cameraLensCorrectionVignettingEnabled = true;
  info->cameraLensCorrectionTCAEnabled = true;
  for (uint32_t& iso : info->iso_speed) iso = 0;
  for (uint16_t* field :
       {&info->flash, &info->exposure_mode, &info->exposure_program, &info->metering_mode,
        &info->light_source, &info->white_balance, &info->orientation, &info->focal_plane_units,
        &info->subj_distance_range, &info->scene_capture_type, &info->sensing_method}) {
    *field = kExifShortAbsent;
  }
  info->phase_one_eip_offset = kNotEipMember;
  info->sensorFormatFactor = 0.0f;
  replace_profile(info->standard_image_icc_profile, nullptr);
  copy_text(info->date_time_org, "");
  copy_text(info->date_time_org_subsecs, "");
  copy_text(info->date_time, "");
  copy_text(info->date_time_subsecs, "");
  std::memset(info->lensID, 0, sizeof(info->lensID));
  copy_text(info->lens_name_str, "");
  clear_fuji_sizes(info);
  info->fuji_final_img_width = 0;
  info->fuji_final_img_height = 0;
  info->RAF_raw_data_offset = 0;
  info->RAF_raw_ifd_offset = 0;
  info->RAF_raw_ifd_size = 0;
  info->olympus_crop_frame_left = 0;
  info->olympus_crop_frame_right = 0;
  info->olympus_crop_frame_top = 0;
  info->olympus_crop_frame_bottom = 0;
  std::memset(info->focal_plane_x_resolution, 0, sizeof(info->focal_plane_x_resolution));
  std::memset(info->focal_plane_y_resolution, 0, sizeof(info->focal_plane_y_resolution));
  info->camera_analog_balance_red = 1.0f;
  info->camera_analog_balance_green = 1.0f;
  info->camera_analog_balance_blue = 1.0f;
  clear_sony_levels(info);
  info->has_canon_color_data_black = false;
  info->has_canon_color_data_white = false;
  info->data_length_canon_dual_pixel = 0;
  info->cfa_pix_canon_dual_pixel = nullptr;  // the processor's buffer
  info->is_phase_one_achro = false;
  clear_cancel_loading(info);
  std::memset(info->gps_latitude, 0, sizeof(info->gps_latitude));
  std::memset(info->gps_longitude, 0, sizeof(info->gps_longitude));
}

void set_identification_defaults(_QVImageInfo* info) {
  info->flip = 0;
  copy_text(info->make, "");
  copy_text(info->model, "");
  copy_text(info->model2, "");
  info->thumb_offset = 0;
  info->thumb_length = 0;
  info->thumb_layers = 0;
  info->raw_height = 0;
  info->raw_width = 0;
  info->top_margin = 0;
  info->left_margin = 0;
  info->height = 0;
  info->width = 0;
  info->black = 0;
  info->colors = 3;
  info->maximum = 4095;
  std::memset(info->white, 0, sizeof(info->white));
  info->timestamp = 0;
  info->tiff_data_compression = 0;
  info->curve_offset = 0;
  info->curve_length = 0;
  info->data_offset = 0;
  info->identification_complete = 0;
  info->camera_base_exp = 0.0f;
  info->camera_iso_exp = 0.0f;
  info->camera_edr_exp = 0.0f;
  info->sony_offset = 0;
  info->sony_length = 0;
  info->sony_key = 0;
  const uint16_t sony_curve[6] = {0, 0, 0, 0, 0, 4095};
  std::memcpy(info->sony_curve, sony_curve, sizeof(sony_curve));
  clear_sony_levels(info);
  info->has_fuji_secondary = 0;
  info->is_sigma_sd1 = 0;
  clear_fuji_sizes(info);
  for (float** table : foveon_tables(info)) release_block(*table);
  info->canon_wb_index = -1;
  info->canon_crw_table = -1;
  info->left_trim = kDefaultTrim;
  info->right_trim = kDefaultTrim;
  info->top_trim = kDefaultTrim;
  info->bottom_trim = kDefaultTrim;
  info->load_raw = nullptr;
  info->loader_tag = TiffTag{};
  info->filters = kFiltersUndecided;
  const float cam_mul[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pre_mul[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  std::memcpy(info->cam_mul, cam_mul, sizeof(cam_mul));
  std::memcpy(info->pre_mul, pre_mul, sizeof(pre_mul));
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) info->rgb_cam[row][col] = row == col ? 1.0f : 0.0f;
  }
  info->camera_red = 0.0f;
  info->camera_green = 1.0f;
  info->camera_blue = 0.0f;
  info->is_foveon = 0;
  info->raw_color = 1;
  info->xmag = 1.0;
  info->ymag = 1.0;
}

void release_image_info(_QVImageInfo* info) {
  release_block(info->thumb_data);
  release_block(info->strip_offsets);
  release_block(info->strip_byte_counts);
  release_block(info->tile_offsets);
  release_block(info->tile_byte_counts);
  for (char** text :
       {&info->model_for_settings, &info->focus_mode, &info->copyright, &info->artist,
        &info->firmware, &info->serial_number, &info->document_name, &info->image_description,
        &info->camera_owner_name, &info->body_serial_number, &info->lens_make, &info->lens_model,
        &info->lens_serial_number, &info->sinar_br_file_name, &info->user_comment}) {
    release_block(*text);
  }
  for (uint8_t** block :
       {&info->iptc_data, &info->xmp_data, &info->dng_opcode_list1, &info->dng_opcode_list2,
        &info->dng_opcode_list3, &info->dng_profile_gain_table_map,
        &info->embedded_icc_profile_data1, &info->embedded_icc_profile_data2}) {
    release_block(*block);
  }
  release_block(info->embedded_pre_profile_matrix1);
  release_block(info->embedded_pre_profile_matrix2);
  release_block(info->leaf_tone_curve_in_pts);
  release_block(info->leaf_tone_curve_out_pts);
  release_block(info->foveon_bad_pixels);
  for (float** table : foveon_tables(info)) release_block(*table);
  release_block(info->first_decode);
  release_block(info->olympus_shading_table);
  release_block(info->dng_warp_data);
  release_block(info->dng_vignette_data);
  release_dng_image_data(info->dng_img_data);
  // Identification frees these before it returns; an interrupted one may leave some behind.
  for (_TIFF_ImageData*& ifd : info->tiff_img_data) release_tiff_image_data(ifd);
  info->ifd_count = 0;
  for (plist_t* dictionary :
       {&info->gps_metadata_dict, &info->iptc_metadata_dict, &info->exif_aux_metadata_dict}) {
    replace_dictionary(*dictionary, nullptr);
  }
  for (IccProfile** profile : {&info->standard_image_icc_profile, &info->embedded_icc_profile1,
                               &info->embedded_icc_profile2}) {
    replace_profile(*profile, nullptr);
  }
}

_DNG_ImageData* dng_image_data_for_writing(_QVImageInfo* info) {
  if (info->dng_img_data == nullptr) info->dng_img_data = create_dng_image_data().release();
  return info->dng_img_data;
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
