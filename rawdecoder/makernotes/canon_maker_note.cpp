/*
 * Walks a Canon maker note's directory and sends each entry by its tag to a reader that decodes it
 * and writes the image record. A CanonNote passes the record, file, base position and byte order
 * to the readers, and carries the shot's white-balance index from the shot info to the later
 * white-balance table. Entries are handled in directory order, so a reader sees just what earlier
 * entries stored. The camera model must already be in the record, since the firmware, serial
 * number and G9 cases compare it. One value, the black margin, is settled after the walk.
 */
#include "rawdecoder/makernotes/canon_maker_note.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_walk.h"
#include "rawdecoder/makernotes/canon_lens_correction.h"
#include "rawdecoder/makernotes/canon_note.h"
#include "rawdecoder/makernotes/canon_tag.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kLensNameCount = kNameTextSize;
// This identifies a function inside the custom-function block, while the constant below is the
// first word of the tag 0x4018 block. Both readers write canon_highlight_priority_mode, so the
// later entry in the directory wins.
constexpr uint32_t kHighlightPriorityFunction = 0x0203;
constexpr uint32_t kHighlightPriorityRecord = 28;

// Camera settings (tag 0x0001) ------------------------------------------------------------

constexpr size_t kCameraSettingsValues = 47;

void set_flash(_QVImageInfo* info, uint16_t flash_mode, uint16_t flash_activity) {
  // EXIF Flash values of the flash modes 0-6 and 16.
  static constexpr uint16_t kFlashOfMode[7] = {0, 25, 1, 89, 9, 89, 65};
  // Modes 7 to 15 and those above 16 match neither test and leave the flash value the record
  // already had.
  if (flash_mode < 7) info->metadata.flash = kFlashOfMode[flash_mode];
  if (flash_mode == 16) info->metadata.flash = 32;
  // The test looks at the record, not at the mode, so it must follow the two assignments. Mode 2
  // first gives 1 (fired), and an activity of 0 then turns that into 24.
  if (flash_activity == 0 && info->metadata.flash != 0)
    info->metadata.flash = 24;  // auto, did not fire
}

void set_focus_mode(_QVImageInfo* info, uint16_t mode) {
  static constexpr const char* kNames[6] = {"One-shot AF", "AI Servo AF", "AI Focus AF",
                                            "Manual",      "Single",      "Continuous"};
  replace_text(info->metadata.focus_mode, mode < 6 ? kNames[mode] : "Manual");
}

void set_exposure_program(_QVImageInfo* info, uint16_t easy_mode) {
  // A -1 marks an easy mode with no EXIF program, which leaves the record's program alone. Easy
  // mode 2 gives 8, the landscape program.
  static constexpr int kProgramOfEasyMode[10] = {2, 1, 8, 6, 5, -1, -1, -1, 7, 6};
  if (easy_mode < 10 && kProgramOfEasyMode[easy_mode] >= 0)
    info->metadata.exposure_program = static_cast<uint16_t>(kProgramOfEasyMode[easy_mode]);
}

void set_metering_mode(_QVImageInfo* info, uint16_t metering) {
  // Maps to EXIF MeteringMode: 5 is pattern, 3 spot, 6 partial and 2 centre-weighted. Setting 2
  // has no mapping and changes nothing.
  static constexpr int kExifMetering[6] = {5, 3, -1, 5, 6, 2};
  if (metering < 6 && kExifMetering[metering] >= 0)
    info->metadata.metering_mode = static_cast<uint16_t>(kExifMetering[metering]);
}

void set_exposure_mode(_QVImageInfo* info, uint16_t mode) {
  // Canon's mode 0 sets only the exposure mode; 1 to 5 also set the EXIF program.
  static constexpr uint16_t kExposureMode[6] = {0, 0, 0, 0, 1, 0};
  // EXIF programs: 2 is normal, 4 shutter priority, 3 aperture priority, 1 manual and 5 creative.
  // Mode 4 is the one that also sets the exposure mode to 1, manual.
  static constexpr uint16_t kProgram[6] = {0, 2, 4, 3, 1, 5};
  if (mode > 5) return;
  info->metadata.exposure_mode = kExposureMode[mode];
  if (mode > 0) info->metadata.exposure_program = kProgram[mode];
}

// Reads a fixed 47 values whatever count the entry gives; those past the end of the file come back
// as zero.
void read_camera_settings(const CanonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  const auto v = read_values<uint16_t, kCameraSettingsValues>(note.file, note.data_position(entry),
                                                              note.order);
  set_flash(info, v[4], v[28]);
  set_focus_mode(info, v[7]);
  set_exposure_program(info, v[11]);
  set_metering_mode(info, v[17]);
  // Must run after set_exposure_program: modes 1 to 5 replace the program derived from the easy
  // mode, while mode 0 keeps it.
  set_exposure_mode(info, v[20]);
  const int16_t lens_type = static_cast<int16_t>(v[22]);
  // The signed view rejects zero and values with the top bit set, such as 0xFFFF, and keeps the
  // lens ID already there. A type of 0x012A is stored as the bytes 0x01 and 0x2A.
  if (lens_type > 0) {
    info->metadata.lensID[0] = static_cast<uint8_t>(v[22] >> 8);
    info->metadata.lensID[1] = static_cast<uint8_t>(v[22] & 0xFF);
  }
  // Focal lengths are in units of 1 / focal units (signed in the note).
  const uint32_t focal_units = static_cast<uint32_t>(int32_t{static_cast<int16_t>(v[25])});
  // Each focal length is stored as a numerator and denominator. The block holds the long end
  // first, at index 23, and the short end at 24.
  info->metadata.min_focal_length[0] = v[24];
  info->metadata.min_focal_length[1] = focal_units;
  info->metadata.max_focal_length[0] = v[23];
  info->metadata.max_focal_length[1] = focal_units;
  // 0 and 0xFFFF leave the aperture as it was. A value of 128 means APEX 128 / 32 = 4, which is
  // f/4.
  if (v[26] != 0 && v[26] != 0xFFFF) {
    info->metadata.max_aperture[0] = v[26];  // APEX value times 32
    info->metadata.max_aperture[1] = 32;
  }
  info->canon.canon_sraw_type = 0;
  // Index 46 is the last of the 47 values, so a shorter block does not contain it and the word
  // read there belongs to whatever follows. The type then stays 0.
  if (entry.count >= kCameraSettingsValues && v[46] >= 1 && v[46] <= 3)
    info->canon.canon_sraw_type = v[46];
}

// Focal length and sensor size (tag 0x0002) -------------------------------------------------

void read_sensor_size(const CanonNote& note, const IfdEntry& entry) {
  // Sets the crop factor from the sensor's sides. read_canon_lens_short_columns later rescales
  // that factor and skips a zero one, so it relies on this entry having been read first.
  if (entry.type != kTiffShort || entry.count != 4) return;
  const auto v = read_values<uint16_t, 4>(note.file, note.data_position(entry), note.order);
  if (v[0] == 0 || v[1] == 0 || v[3] < 40) return;
  // Sensor sides in thousandths of an inch.
  const double width = v[2] < 40 ? 0.0 : v[2] / 1000.0 * 25.4;
  // Sides of 886 and 591 are about 22.50 and 15.01 mm, a diagonal of 27.05 mm, which gives a
  // factor of 43.27 / 27.05, about 1.6. A width below 40 counts as zero and leaves the factor
  // unset here.
  const double height = v[3] / 1000.0 * 25.4;
  if (width > 0 && height > 0) {
    // The diagonal of a 36 x 24 mm frame over the sensor's.
    note.info->metadata.sensorFormatFactor =
        static_cast<float>(43.26661530556787 / std::sqrt(width * width + height * height));
  }
}

// Shot info (tag 0x0004) ---------------------------------------------------------------------

void read_shot_info(CanonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  // The index is the eighth value and is kept twice: the G9 presets read the record's copy, and
  // the table of tag 0x00A4 reads the note's. Both need this entry to come before theirs.
  const uint16_t index =
      read_values<uint16_t, 8>(note.file, note.data_position(entry), note.order)[7];
  info->canon.canon_wb_index = index;
  note.shot_wb_index = index;
  // EXIF WhiteBalance and LightSource of the white-balance indexes 0-9, 14 and 17.
  static constexpr int kLightSource[18] = {0,   1,  10, 3,  2,  4,  0,  0,  11,
                                           255, -1, -1, -1, -1, 12, -1, -1, 0};
  // Index 0 is automatic white balance, any other mapped one manual: index 8 gives light source
  // 11, shade. Indexes marked -1 or above 17 change neither field.
  if (index < 18 && kLightSource[index] >= 0) {
    info->metadata.white_balance = index == 0 ? 0 : 1;
    info->metadata.light_source = static_cast<uint16_t>(kLightSource[index]);
  }
}

// Strings ---------------------------------------------------------------------------------------

// The text of a string entry, as a line read of at most count - 1 characters: in the value field
// for counts below 5, else at the offset.
std::vector<uint8_t> string_bytes(const CanonNote& note, const IfdEntry& entry) {
  // Callers must turn away a count of 0 first, because here it would wrap round to the largest
  // 64-bit number and be used as a length.
  const uint64_t max_chars = entry.count - uint64_t{1};
  if (entry.count < kInPlaceTextLimit) return {entry.value, entry.value + max_chars};
  return note.file.read_vector(note.data_position(entry), max_chars);
}

bool is_40d_firmware_with_short_directory(const _QVImageInfo* info, std::string_view firmware) {
  // Matches by the third character from the end and the last one, as in "1.0.4". The length test
  // comes first so that both positions exist.
  return starts_with(info->metadata.model, "Canon EOS 40D") && firmware.size() >= 5 &&
         firmware[firmware.size() - 3] == '0' && firmware.back() == '4';
}

// Takes the walk as well as the entry because the firmware version decides how many directory
// entries are real. The walk is still running at this point, so dropping the last entry shortens
// it in progress.
void read_firmware(const CanonNote& note, const IfdEntry& entry, IfdWalk& walk) {
  if (entry.count == 0) return;  // not even room for the terminating NUL
  const std::vector<uint8_t> bytes = string_bytes(note, entry);
  const std::string_view firmware = line_text(bytes, entry.count - uint64_t{1});
  if (!replace_text(note.info->metadata.firmware, firmware)) return;
  // These 40D firmwares count one entry more than they wrote.
  if (is_40d_firmware_with_short_directory(note.info, firmware)) walk.drop_last_entry();
}

void read_owner(const CanonNote& note, const IfdEntry& entry) {
  if (entry.count == 0) return;
  const std::vector<uint8_t> bytes = string_bytes(note, entry);
  replace_text(note.info->metadata.artist, line_text(bytes, entry.count - uint64_t{1}));
}

void read_serial_number(const CanonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  const uint32_t serial = note.value(entry);
  // Room for ten characters and the NUL. The largest 32-bit value, 4294967295, has ten digits; the
  // other form has four hexadecimal and five decimal digits, so 0x01230045 becomes "012300069".
  char text[11];
  if (std::strcmp(info->metadata.model, "Canon EOS-1D") == 0 ||
      std::strcmp(info->metadata.model, "EOS D2000C") == 0) {
    std::snprintf(text, sizeof text, "%04X%05u", serial >> 16, serial & 0xFFFF);
  } else {
    std::snprintf(text, sizeof text, "%.10u", serial);
  }
  replace_text(info->metadata.serial_number, text);
}

void read_lens_name(const CanonNote& note, const IfdEntry& entry) {
  if (entry.type != kTiffAscii || entry.count == 0) return;
  // The cap is applied before subtracting the place of the terminating NUL, so the text read never
  // exceeds kLensNameCount - 1 characters. The zero count rejected above keeps the subtraction
  // from wrapping.
  const uint64_t max_chars = std::min<uint64_t>(entry.count, kLensNameCount) - 1;
  const std::vector<uint8_t> bytes = note.file.read_vector(note.data_position(entry), max_chars);
  copy_text(note.info->metadata.lens_name_str, line_text(bytes, max_chars));
}

// Custom functions (tag 0x0099) -------------------------------------------------------------

// Searches the custom-function groups for the highlight-priority function. The search stays
// inside the block (the entry's count values of its type) and inside the file.
void read_custom_functions(const CanonNote& note, const IfdEntry& entry) {
  const PositionedReader& file = note.file;
  const int64_t start = note.data_position(entry);
  // The block opens with two words, the second being the number of groups. Each group has a
  // three-word header ending in its function count; each function has an identifier, a value count
  // and then its 32-bit values.
  const auto header = read_values<uint32_t, 2>(file, start, note.order);
  const uint32_t groups = header[1];
  if (groups == 0) return;
  const uint64_t length = uint64_t{entry.count} * tiff_type_size(entry.type);
  // The group, function and value counts come from the file and may be far too large. This limit
  // ends both loops, since each pass moves the position forward by at least 8 bytes.
  const int64_t end = start + static_cast<int64_t>(std::min(length, file.available(start)));
  int64_t at = start + 8;
  for (uint32_t group = 0; group < groups && at < end; ++group) {
    // Group identifier and size are not used.
    const uint32_t functions = read_values<uint32_t, 3>(file, at, note.order)[2];
    at += 12;
    for (uint32_t i = 0; i < functions && at < end; ++i) {
      // Reads three words but steps over two: the third is the function's first value, or the next
      // function's identifier if it has no values. That is why a match also requires a value count
      // of 1.
      const auto function = read_values<uint32_t, 3>(file, at, note.order);
      at += 8;
      if (function[0] == kHighlightPriorityFunction && function[1] == 1) {
        note.info->canon.canon_highlight_priority_mode = static_cast<int32_t>(function[2]);
        return;
      }
      // Skips the values of a function that did not match; one with a single value takes 8 + 4 =
      // 12 bytes in all. The 64-bit product cannot overflow for any 32-bit count.
      at += 4 * int64_t{function[1]};
    }
  }
}

// Sensor info (tag 0x00E0) -------------------------------------------------------------------

void read_sensor_info(const CanonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  // A record that already has DNG image data keeps its own geometry and masks.
  if (info->dng.dng_img_data != nullptr) return;
  const auto v = read_values<uint16_t, 13>(note.file, note.data_position(entry), note.order);
  info->geometry.width = info->geometry.raw_width = v[1];
  info->geometry.height = info->geometry.raw_height = v[2];
  // Indexes 5 to 8: first and last column and row of the image area.
  info->geometry.left_trim = v[5];
  info->geometry.top_trim = v[6];
  // The stored position is the last image column, counted from zero, hence the extra 1: with a raw
  // width of 4000 and a last column of 3989, 10 columns are trimmed.
  info->geometry.right_trim = info->geometry.raw_width - v[7] - 1;
  info->geometry.bottom_trim = info->geometry.raw_height - v[8] - 1;
  // Estimates the masked border from how much wider the left trim is than the right, less 4
  // columns, and never below zero. Trims of 142 and 10 differ by 132 and give 128; a difference of
  // 4 gives 0.
  const int32_t difference = info->geometry.left_trim - info->geometry.right_trim;
  info->canon.canon_black_margin = difference < 5 ? 0 : difference - 4;
  info->canon.canon_black_mask_left = v[9];
  info->canon.canon_black_mask_top = v[10];
  info->canon.canon_black_mask_right = v[11];
  info->canon.canon_black_mask_bottom = v[12];
}

// Lens correction, highlight priority, multiple exposure --------------------------------------

void read_lens_correction_switches(const CanonNote& note, const IfdEntry& entry) {
  if (entry.type != kTiffLong || entry.count < 6) return;
  _QVImageInfo* info = note.info;
  const auto v = read_values<uint32_t, 7>(note.file, note.data_position(entry), note.order);
  // All three flags are assigned here, so whatever the lens-correction tables set in them earlier
  // in the walk is replaced.
  info->cameraLensCorrectionDistortionEnabled = false;
  info->cameraLensCorrectionVignettingEnabled = v[5] == 1;
  // With exactly six values the seventh word read lies beyond the block, so it must not be taken
  // for a switch.
  info->cameraLensCorrectionTCAEnabled = entry.count != 6 && v[6] == 1;
}

void read_highlight_priority(const CanonNote& note, const IfdEntry& entry) {
  if (entry.type != kTiffLong || entry.count < 2) return;
  const auto v = read_values<uint32_t, 4>(note.file, note.data_position(entry), note.order);
  if (v[0] == kHighlightPriorityRecord)
    note.info->canon.canon_highlight_priority_mode = static_cast<int32_t>(v[3]);
}

void read_multiple_exposure(const CanonNote& note, const IfdEntry& entry) {
  // The block starts with its own size in bytes.
  const auto v = read_values<uint32_t, 2>(note.file, note.data_position(entry), note.order);
  // A block of three values must start with 12. The product is taken in 64 bits so that a huge
  // count cannot wrap and match. The flag is only set here, never cleared.
  if (v[0] == 4 * uint64_t{entry.count} && v[1] != 0)
    note.info->canon.canon_multiple_exposure_enabled = true;
}

void read_canon_entry(CanonNote& note, const IfdEntry& entry, IfdWalk& walk) {
  _QVImageInfo* info = note.info;
  switch (static_cast<CanonTag>(entry.tag)) {
    case CanonTag::kCameraSettings:
      read_camera_settings(note, entry);
      return;
    case CanonTag::kFocalLength:
      read_sensor_size(note, entry);
      return;
    case CanonTag::kShotInfo:
      read_shot_info(note, entry);
      return;
    case CanonTag::kFirmwareVersion:
      read_firmware(note, entry, walk);
      return;
    case CanonTag::kOwnerName:
      read_owner(note, entry);
      return;
    case CanonTag::kSerialNumber:
      read_serial_number(note, entry);
      return;
    case CanonTag::kModelId:
      // model_factor picks the radius scale of the short lens-correction columns from this
      // identifier, so it has to be stored before those tables are read.
      info->canon.canon_model_id = note.value(entry);
      return;
    case CanonTag::kPowerShotG9WhiteBalance:
      if (entry.type == kTiffByte && starts_with(info->metadata.model, "Canon PowerShot G9"))
        read_canon_g9_wb_presets(note, entry);
      return;
    case CanonTag::kLensModel:
      read_lens_name(note, entry);
      return;
    case CanonTag::kCustomFunctions:
      read_custom_functions(note, entry);
      return;
    case CanonTag::kWhiteBalanceTable:
      read_canon_wb_table(note, entry);
      return;
    case CanonTag::kSensorInfo:
      read_sensor_info(note, entry);
      return;
    case CanonTag::kColorData:
      read_canon_color_data(note, entry.count, note.data_position(entry));
      return;
    case CanonTag::kLensCorrectionTables:
      read_canon_lens_correction(note, entry);
      return;
    case CanonTag::kLensCorrection:
      read_lens_correction_switches(note, entry);
      return;
    case CanonTag::kLightingOptimizer:
      read_highlight_priority(note, entry);
      return;
    case CanonTag::kMultipleExposure:
      read_multiple_exposure(note, entry);
      return;
    default:
      return;
  }
}

}  // namespace

void read_canon_maker_note(int64_t base, uint32_t offset, int order, _QVImageInfo* info) {
  if (info == nullptr || info->file_bytes == nullptr) return;
  const PositionedReader file(file_view(info));
  // Any order other than the Intel mark is treated as big-endian. The note holds the file by
  // reference, so the reader declared above must outlive it.
  CanonNote note{info, file, base, order == kByteOrderIntel ? kByteOrderIntel : kByteOrderMotorola};
  IfdWalk walk(file, base + offset, note.order);
  // The walk is captured by reference so that the firmware reader can shorten it while it runs.
  // The black margin is settled afterwards because the sensor info may come before or after the
  // colour data.
  walk.for_each([&](const IfdEntry& entry) { read_canon_entry(note, entry, walk); });
  // The colour data's black level replaces the estimate from the masked border.
  if (info->canon.has_canon_color_data_black) info->canon.canon_black_margin = 0;
}
