#include "rawdecoder/record/image_info.h"

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

namespace {

template <class T>
T* zeroed_block(uint64_t count) {
  return heap_array_zeroed<T>(count).release();
}

char* text_block(const char* text) { return heap_text(text).release(); }

IccProfileHandle srgb_profile() {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(srgb, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(srgb, bytes.data(), &size);
  cmsCloseProfile(srgb);
  return icc_profile_create(bytes);
}

plist_t gps_dictionary() {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "LatitudeRef", plist_new_string("N"));
  return dict;
}

// Gives every member that the record owns a heap block, the way an opening might leave it.
void fill_every_heap_member(_QVImageInfo& info) {
  info.thumbnail.thumb_data = zeroed_block<uint8_t>(64);
  info.strip_count = 2;
  info.strip_offsets = zeroed_block<int64_t>(2);
  info.strip_byte_counts = zeroed_block<uint32_t>(2);
  info.tile_count = 4;
  info.tile_offsets = zeroed_block<int64_t>(4);
  info.tile_byte_counts = zeroed_block<uint32_t>(4);
  for (char** text :
       {&info.metadata.model_for_settings, &info.metadata.focus_mode, &info.metadata.copyright,
        &info.metadata.artist, &info.metadata.firmware, &info.metadata.serial_number,
        &info.metadata.document_name, &info.metadata.image_description,
        &info.metadata.camera_owner_name, &info.metadata.body_serial_number,
        &info.metadata.lens_make, &info.metadata.lens_model, &info.metadata.lens_serial_number,
        &info.sinar_br_file_name, &info.metadata.user_comment}) {
    *text = text_block("text");
  }
  for (uint8_t** block :
       {&info.metadata.iptc_data, &info.metadata.xmp_data, &info.dng.dng_opcode_list1,
        &info.dng.dng_opcode_list2, &info.dng.dng_opcode_list3,
        &info.dng.dng_profile_gain_table_map, &info.colour.embedded_icc_profile_data1,
        &info.colour.embedded_icc_profile_data2}) {
    *block = zeroed_block<uint8_t>(32);
  }
  info.colour.embedded_pre_profile_matrix1 = zeroed_block<float>(9);
  info.colour.embedded_pre_profile_matrix2 = zeroed_block<float>(9);
  info.leaf.leaf_tone_curve_npts = 3;
  info.leaf.leaf_tone_curve_in_pts = zeroed_block<uint16_t>(3);
  info.leaf.leaf_tone_curve_out_pts = zeroed_block<uint16_t>(3);
  info.sigma.foveon_bad_pixels_count = 2;
  info.sigma.foveon_bad_pixels = heap_array_zeroed<uint16_t[2]>(2).release();
  info.pentax.first_decode = heap_array_zeroed<uint16_t>(kPentaxCodeLookupSize).release();
  for (float** table : {&info.sigma.foveon_spatial_gainsR,
                        &info.sigma.foveon_spatial_gainsG,
                        &info.sigma.foveon_spatial_gainsB,
                        &info.sigma.foveon_spatial_gainsR_MOD,
                        &info.sigma.foveon_spatial_gainsG_MOD,
                        &info.sigma.foveon_spatial_gainsB_MOD,
                        &info.sigma.foveon_cam_to_XYZ,
                        &info.sigma.foveon_cam_to_XYZ_master,
                        &info.sigma.foveon_matrix_sunlight,
                        &info.sigma.foveon_matrix_shade,
                        &info.sigma.foveon_matrix_overcast,
                        &info.sigma.foveon_matrix_incandescent,
                        &info.sigma.foveon_matrix_fluorescent,
                        &info.sigma.foveon_matrix_flash,
                        &info.sigma.foveon_matrix_auto,
                        &info.sigma.foveon_matrix_custom,
                        &info.sigma.foveon_wb_matrix_sunlight,
                        &info.sigma.foveon_wb_matrix_shade,
                        &info.sigma.foveon_wb_matrix_overcast,
                        &info.sigma.foveon_wb_matrix_incandescent,
                        &info.sigma.foveon_wb_matrix_fluorescent,
                        &info.sigma.foveon_wb_matrix_flash,
                        &info.sigma.foveon_wb_matrix_identity}) {
    *table = zeroed_block<float>(9);
  }
  info.dng.dng_warp_data = heap_object_zeroed<_DNG_WarpData>().release();
  info.dng.dng_vignette_data = heap_object_zeroed<_DNG_VignetteData>().release();

  _DNG_ImageData* dng = dng_image_data_for_writing(&info);
  ASSERT_NE(dng, nullptr);
  dng->unique_camera_model = text_block("Camera");
  ASSERT_TRUE(store_dng_matrix(dng->color_matrix1, {}));  // every block: dng_image_data_test

  // An identification interrupted half way may leave IFD records listed.
  for (int i = 0; i < 2; ++i) {
    TiffImageDataPtr ifd = create_tiff_image_data();
    ASSERT_NE(ifd, nullptr);
    const int64_t offsets[] = {100, 200};
    ASSERT_TRUE(set_tiff_strip_offsets(ifd.get(), offsets));
    info.tiff_img_data[i] = ifd.release();
    info.ifd_count = i + 1;
  }
  info.tiff_img_data[1]->cfa_pattern = zeroed_block<uint8_t>(4);

  info.metadata.gps_metadata_dict = gps_dictionary();
  info.metadata.iptc_metadata_dict = plist_new_dict();
  info.metadata.exif_aux_metadata_dict = plist_new_dict();
  replace_profile(info.standard_image_icc_profile, srgb_profile());
  replace_profile(info.colour.embedded_icc_profile1, srgb_profile());
  replace_profile(info.colour.embedded_icc_profile2, srgb_profile());
  ASSERT_NE(info.colour.embedded_icc_profile2, nullptr);
}

void expect_no_heap_member(const _QVImageInfo& info) {
  const void* const owned[] = {
      info.thumbnail.thumb_data,
      info.pentax.first_decode,
      info.strip_offsets,
      info.strip_byte_counts,
      info.tile_offsets,
      info.tile_byte_counts,
      info.metadata.model_for_settings,
      info.metadata.focus_mode,
      info.metadata.copyright,
      info.metadata.artist,
      info.metadata.firmware,
      info.metadata.serial_number,
      info.metadata.document_name,
      info.metadata.image_description,
      info.metadata.camera_owner_name,
      info.metadata.body_serial_number,
      info.metadata.lens_make,
      info.metadata.lens_model,
      info.metadata.lens_serial_number,
      info.sinar_br_file_name,
      info.metadata.user_comment,
      info.metadata.iptc_data,
      info.metadata.xmp_data,
      info.dng.dng_opcode_list1,
      info.dng.dng_opcode_list2,
      info.dng.dng_opcode_list3,
      info.dng.dng_profile_gain_table_map,
      info.colour.embedded_icc_profile_data1,
      info.colour.embedded_icc_profile_data2,
      info.colour.embedded_pre_profile_matrix1,
      info.colour.embedded_pre_profile_matrix2,
      info.leaf.leaf_tone_curve_in_pts,
      info.leaf.leaf_tone_curve_out_pts,
      info.sigma.foveon_bad_pixels,
      info.sigma.foveon_spatial_gainsR,
      info.sigma.foveon_cam_to_XYZ,
      info.sigma.foveon_matrix_custom,
      info.sigma.foveon_wb_matrix_identity,
      info.dng.dng_warp_data,
      info.dng.dng_vignette_data,
      info.dng.dng_img_data,
      info.tiff_img_data[0],
      info.tiff_img_data[1],
      info.metadata.gps_metadata_dict,
      info.metadata.iptc_metadata_dict,
      info.metadata.exif_aux_metadata_dict,
      info.standard_image_icc_profile,
      info.colour.embedded_icc_profile1,
      info.colour.embedded_icc_profile2,
  };
  for (size_t i = 0; i < std::size(owned); ++i) EXPECT_EQ(owned[i], nullptr) << "member " << i;
  EXPECT_EQ(info.ifd_count, 0);
}

TEST(ImageInfo, OpeningDefaults) {
  _QVImageInfo info{};
  set_opening_defaults(&info);
  EXPECT_EQ(info.demosaicType, -1);
  EXPECT_EQ(info.phase_one.phase_one_eip_offset, kNotEipMember);
  EXPECT_TRUE(info.cameraLensCorrectionDistortionEnabled);
  EXPECT_TRUE(info.cameraLensCorrectionVignettingEnabled);
  EXPECT_TRUE(info.cameraLensCorrectionTCAEnabled);
  for (uint16_t value :
       {info.metadata.flash, info.metadata.exposure_mode, info.metadata.exposure_program,
        info.metadata.metering_mode, info.metadata.light_source, info.metadata.white_balance,
        info.metadata.orientation, info.metadata.focal_plane_units,
        info.metadata.subj_distance_range, info.metadata.scene_capture_type,
        info.metadata.sensing_method}) {
    EXPECT_EQ(value, 0xFFFF);
  }
  EXPECT_EQ(info.colour.camera_analog_balance_red, 1.0f);
  EXPECT_EQ(info.colour.camera_analog_balance_green, 1.0f);
  EXPECT_EQ(info.colour.camera_analog_balance_blue, 1.0f);
  for (float mul : info.sony.sony_sraw_mul) EXPECT_EQ(mul, 1.0f);
  EXPECT_EQ(info.metadata.iso_speed[0], 0u);
  EXPECT_EQ(info.error_code, kStatusSuccess);
  EXPECT_STREQ(info.metadata.date_time_org, "");
}

TEST(ImageInfo, OpeningDefaultsResetStaleStateWithoutLeaking) {
  _QVImageInfo info{};
  info.error_code = status_code(kStatusOutOfMemory);
  info.cancel_loading = 1;
  copy_text(info.metadata.date_time, "2020:01:01 00:00:00");
  info.metadata.gps_latitude[0] = 51;
  replace_profile(info.standard_image_icc_profile, srgb_profile());
  std::vector<uint16_t> processor_frame(8);
  info.cfa_pix_canon_dual_pixel = processor_frame.data();

  set_opening_defaults(&info);

  EXPECT_EQ(info.error_code, 0);
  EXPECT_FALSE(loading_cancelled(&info));
  EXPECT_STREQ(info.metadata.date_time, "");
  EXPECT_EQ(info.metadata.gps_latitude[0], 0u);
  // Owned members are released (LeakSanitizer checks), the processor's frame only dropped.
  EXPECT_EQ(info.standard_image_icc_profile, nullptr);
  EXPECT_EQ(info.cfa_pix_canon_dual_pixel, nullptr);
}

TEST(ImageInfo, IdentificationDefaults) {
  _QVImageInfo info{};
  copy_text(info.metadata.make, "Stale");
  info.sigma.foveon_matrix_auto = zeroed_block<float>(9);
  set_identification_defaults(&info);

  EXPECT_EQ(info.filters, kFiltersUndecided);
  EXPECT_EQ(info.levels.maximum, 4095);
  EXPECT_EQ(info.colors, 3);
  EXPECT_EQ(info.levels.black, 0);
  EXPECT_EQ(info.canon.canon_wb_index, -1);
  for (int32_t trim : {info.geometry.left_trim, info.geometry.right_trim, info.geometry.top_trim,
                       info.geometry.bottom_trim}) {
    EXPECT_EQ(trim, 2);
  }
  EXPECT_EQ(info.colour.raw_color, 1);
  EXPECT_EQ(info.geometry.xmag, 1.0);
  EXPECT_EQ(info.geometry.ymag, 1.0);
  const float cam_mul[4] = {0, 1, 0, 0};
  const float pre_mul[4] = {1, 1, 1, 0};
  EXPECT_EQ(std::memcmp(info.colour.cam_mul, cam_mul, sizeof(cam_mul)), 0);
  EXPECT_EQ(std::memcmp(info.colour.pre_mul, pre_mul, sizeof(pre_mul)), 0);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      EXPECT_EQ(info.colour.rgb_cam[row][col], row == col ? 1.0f : 0.0f) << row << "," << col;
    }
  }
  EXPECT_EQ(info.colour.camera_red, 0.0f);
  EXPECT_EQ(info.colour.camera_green, 1.0f);
  EXPECT_EQ(info.colour.camera_blue, 0.0f);
  const uint16_t sony_curve[6] = {0, 0, 0, 0, 0, 4095};
  EXPECT_EQ(std::memcmp(info.sony.sony_curve, sony_curve, sizeof(sony_curve)), 0);
  for (float mul : info.sony.sony_sraw_mul) EXPECT_EQ(mul, 1.0f);
  EXPECT_EQ(info.load_raw, nullptr);
  for (const auto& row : info.colour.white) {
    for (uint16_t sample : row) EXPECT_EQ(sample, 0);
  }
  EXPECT_STREQ(info.metadata.make, "");
  EXPECT_EQ(info.sigma.foveon_matrix_auto, nullptr);  // released, not dropped
}

TEST(ImageInfo, ReleaseFreesEveryHeapMemberOnceAndIsIdempotent) {
  _QVImageInfo info{};
  fill_every_heap_member(info);
  std::vector<uint16_t> cfa(16);
  info.cfa_pix = cfa.data();
  release_image_info(&info);
  expect_no_heap_member(info);
  EXPECT_EQ(info.cfa_pix, cfa.data());  // the processor's buffer is not the record's to free
  release_image_info(&info);
  expect_no_heap_member(info);
}

TEST(ImageInfo, ReleaseOfAHalfFilledRecordSkipsNullMembers) {
  _QVImageInfo info{};
  info.metadata.xmp_data = zeroed_block<uint8_t>(10);
  info.dng.dng_img_data = create_dng_image_data().release();
  release_image_info(&info);
  expect_no_heap_member(info);
}

TEST(ImageInfo, ProcessorCopySharesHeapMembersAndKeepsItsOwnPixelBuffers) {
  _QVImageInfo document{};
  fill_every_heap_member(document);
  copy_text(document.metadata.make, "Maker");

  _QVImageInfo processor;
  std::memcpy(&processor, &document, sizeof(processor));
  std::vector<uint16_t> cfa(64, 7), filtered(64), dual(64), rgb(3 * 64);
  std::vector<uint16_t> four(4 * 64);
  processor.cfa_pix = cfa.data();
  processor.cfa_pix_size = cfa.size() * sizeof(uint16_t);
  processor.filtered_cfa_pix = filtered.data();
  processor.cfa_pix_canon_dual_pixel = dual.data();
  processor.img_pix = rgb.data();
  processor.image = reinterpret_cast<uint16_t(*)[4]>(four.data());

  EXPECT_EQ(document.cfa_pix, nullptr);
  EXPECT_EQ(document.img_pix, nullptr);
  EXPECT_EQ(processor.metadata.xmp_data, document.metadata.xmp_data);
  EXPECT_EQ(processor.dng.dng_img_data, document.dng.dng_img_data);
  EXPECT_STREQ(processor.dng.dng_img_data->unique_camera_model, "Camera");
  EXPECT_STREQ(processor.metadata.make, "Maker");

  // Interactive mode copies the loaded record back; the document then frees once and leaves
  // the processor's buffers alone (AddressSanitizer reports a free of vector storage).
  std::memcpy(&document, &processor, sizeof(document));
  release_image_info(&document);
  expect_no_heap_member(document);
  EXPECT_EQ(document.cfa_pix, cfa.data());
  EXPECT_EQ(cfa[63], 7);
}

TEST(ImageInfo, ResetReleasesThenClears) {
  _QVImageInfo info{};
  fill_every_heap_member(info);
  info.levels.maximum = 4095;
  reset_image_info(&info);
  const _QVImageInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
}

TEST(ImageInfo, DngRecordIsCreatedOnceForWriting) {
  _QVImageInfo info{};
  _DNG_ImageData* first = dng_image_data_for_writing(&info);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->black_level_count, 0u);
  EXPECT_EQ(dng_image_data_for_writing(&info), first);
  EXPECT_EQ(info.dng.dng_img_data, first);
  release_image_info(&info);
}

TEST(ImageInfo, StripTablesCountStoredOffsetsAndMatchTheByteCounts) {
  struct Case {
    std::vector<int64_t> offsets;
    std::vector<uint32_t> byte_counts;  // empty: the IFD has no StripByteCounts
    bool has_byte_counts;
    std::vector<uint32_t> expected_byte_counts;
  };
  const Case cases[] = {
      {{10, 20, 30}, {1, 2, 3}, true, {1, 2, 3}},
      // One byte count kept for a long list: the rest reads as 0, never past the block.
      {{10, 20, 30}, {5}, true, {5, 0, 0}},
      {{10}, {4, 5, 6}, true, {4}},
      {{10, 20}, {}, false, {}},
  };
  for (const Case& c : cases) {
    TiffImageDataPtr ifd = create_tiff_image_data();
    ASSERT_NE(ifd, nullptr);
    ifd->rows_per_strip = 16;
    ASSERT_TRUE(set_tiff_strip_offsets(ifd.get(), c.offsets));
    if (c.has_byte_counts) {
      ASSERT_TRUE(set_tiff_strip_byte_counts(ifd.get(), c.byte_counts));
    }

    _QVImageInfo info{};
    info.strip_offsets = zeroed_block<int64_t>(1);  // an earlier table, released on copy
    copy_strip_tables(&info, *ifd);
    EXPECT_EQ(info.rows_per_strip, 16);
    ASSERT_EQ(info.strip_count, static_cast<int32_t>(c.offsets.size()));
    for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(info.strip_offsets[i], c.offsets[i]);
    if (c.has_byte_counts) {
      ASSERT_NE(info.strip_byte_counts, nullptr);
      for (size_t i = 0; i < c.expected_byte_counts.size(); ++i) {
        EXPECT_EQ(info.strip_byte_counts[i], c.expected_byte_counts[i]) << i;
      }
    } else {
      EXPECT_EQ(info.strip_byte_counts, nullptr);
    }
    release_image_info(&info);
  }
}

TEST(ImageInfo, TileTablesCopyGeometryAndTables) {
  TiffImageDataPtr ifd = create_tiff_image_data();
  ASSERT_NE(ifd, nullptr);
  ifd->tile_width = 256;
  ifd->tile_height = 128;
  const int64_t offsets[] = {1000, 2000};
  const uint32_t counts[] = {700};
  ASSERT_TRUE(set_tiff_tile_offsets(ifd.get(), offsets));
  ASSERT_TRUE(set_tiff_tile_byte_counts(ifd.get(), counts));
  _QVImageInfo info{};
  copy_tile_tables(&info, *ifd);
  EXPECT_EQ(info.tile_width, 256);
  EXPECT_EQ(info.tile_height, 128);
  ASSERT_EQ(info.tile_count, 2);
  EXPECT_EQ(info.tile_offsets[1], 2000);
  EXPECT_EQ(info.tile_byte_counts[0], 700u);
  EXPECT_EQ(info.tile_byte_counts[1], 0u);
  release_image_info(&info);
}

TEST(ImageInfo, CancelRequestFromAnotherThreadIsSeenByThePollingLoader) {
  _QVImageInfo info{};
  clear_cancel_loading(&info);
  std::thread canceller([&info] { request_cancel_loading(&info); });
  while (!loading_cancelled(&info)) std::this_thread::yield();
  canceller.join();
  EXPECT_EQ(info.cancel_loading, 1);
  clear_cancel_loading(&info);
  EXPECT_FALSE(loading_cancelled(&info));
}

TEST(ImageInfo, ReplacingAProfileOrDictionaryReleasesTheEarlierOne) {
  // LeakSanitizer reports the first profile or dictionary if replacing drops it.
  _QVImageInfo info{};
  replace_profile(info.colour.embedded_icc_profile1, srgb_profile());
  replace_profile(info.colour.embedded_icc_profile1, srgb_profile());
  EXPECT_NE(info.colour.embedded_icc_profile1, nullptr);
  replace_dictionary(info.metadata.gps_metadata_dict, gps_dictionary());
  replace_dictionary(info.metadata.gps_metadata_dict, gps_dictionary());
  EXPECT_EQ(plist_dict_get_size(info.metadata.gps_metadata_dict), 1u);
  release_image_info(&info);
}

}  // namespace
