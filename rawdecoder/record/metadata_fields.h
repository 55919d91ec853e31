/*
 * Gathers the descriptive metadata of a picture in one plain struct that mixes inline text, heap
 * text, raw byte blocks and plist trees. Each kind is released differently: inline arrays need
 * nothing, heap blocks go through free, and dictionaries through plist_free. No member has an
 * initialiser, so the struct must be zero-filled before use.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include <plist/plist.h>

// copy_text keeps the last byte for the NUL, so a name holds at most 63 bytes and longer text is
// cut.
inline constexpr size_t kNameTextSize = 64;  // make, model, lens_name_str and their kin
inline constexpr size_t kDateTextSize = 20;  // "YYYY:MM:DD HH:MM:SS"
// Zero filling does not mean absent, because 0 is a real EXIF value (flash 0 says it did not
// fire), so this marker must be stored explicitly.
inline constexpr uint16_t kExifShortAbsent = 0xFFFF;

// Make and model, exposure and EXIF metadata, lens, GPS, IPTC and XMP: rationals are
// (numerator, denominator); EXIF shorts the file does not give hold kExifShortAbsent. Text
// pointers are heap texts.
struct MetadataFields {
  char full_make[kNameTextSize];
  char make[kNameTextSize];
  char full_model[kNameTextSize];
  char model[kNameTextSize];
  char model2[kNameTextSize];
  char* model_for_settings;  // heap text
  int64_t timestamp;
  uint16_t orientation;
  float flash_used;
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
  // Being signed, an element with all bits set reads as -1 and never compares equal to
  // kExifShortAbsent, which promotes to 65535.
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
  // Three rationals for degrees, minutes and seconds: {48,1, 51,1, 30,1} is 48 + 51/60 + 30/3600,
  // about 48.858. Check each denominator for 0 before dividing.
  uint32_t gps_latitude[6];
  uint8_t gps_longitude_ref;
  uint32_t gps_longitude[6];
  plist_t gps_metadata_dict;  // owned plist dictionaries (plist_free)
  // release_block would free just the top node of such a tree; plist_free also releases its
  // children.
  plist_t iptc_metadata_dict;
  plist_t exif_aux_metadata_dict;
  uint8_t has_exif_makernote;
  uint16_t sensitivity_type;
  uint32_t standard_output_sensitivity;
  uint32_t recommended_exposure_index;
  uint32_t iso_speed_v23;
  uint32_t iso_speed_latitude_yyy;
  uint32_t iso_speed_latitude_zzz;
  uint32_t iptc_data_length;
  int64_t iptc_data_offset;
  uint8_t* iptc_data;  // heap, iptc_data_length bytes
  uint32_t xmp_data_length;
  int64_t xmp_data_offset;
  uint8_t* xmp_data;  // heap, xmp_data_length bytes
  uint8_t lensID[8];
  char lens_name_str[kNameTextSize];
  char* camera_owner_name;
  char* body_serial_number;
  float lens_specification[4];
  char* lens_make;
  char* lens_model;
  char* lens_serial_number;
};
