/*
 * Walks the entries of one EXIF IFD and copies them into the image record. An entry goes first to
 * the IFD0 handlers for a fixed list of tags, then to a table of plainly stored fields, then to a
 * switch with a reader per tag; the first stage that takes it ends the work. Readers write
 * straight into the record, so entries and IFDs read earlier influence later ones: several
 * branches test the make or a value already present. The colour space verdict alone waits for the
 * end of the walk, because it depends on two entries.
 */
#include "rawdecoder/tiff/exif_ifd_reader.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/ifd/ifd_walk.h"
#include "rawdecoder/ifd/stored_tags.h"
#include "rawdecoder/makernotes/maker_note_dispatch.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/baseline_tags.h"
#include "rawdecoder/tiff/exif_range_tags.h"
#include "rawdecoder/tiff/exif_user_comment.h"

namespace {

constexpr uint32_t kCfaRepeat2x2 = 0x00020002;  // reads the same in both byte orders
// An EXIF user comment opens with an 8-byte character code; the text starts behind it.
constexpr uint64_t kUserCommentCodeSize = 8;
constexpr uint16_t kColorSpaceSrgb = 1;
constexpr uint16_t kInteroperabilityIndex = 1;

// What one IFD remembers until its last entry.
struct ExifPass {
  // Held by reference, so the IfdPass must outlive this object; both live in read_exif_ifd.
  IfdPass& pass;
  bool srgb = false;       // a ColorSpace entry said sRGB
  bool index_r03 = false;  // the interoperability index is "R03" (Adobe RGB)
};

// Absence of a short field is marked by a sentinel value, so a value that was read can be told
// from one that never came.
bool unset(uint16_t value) { return value == kExifShortAbsent; }

// EXIF tags that IFD0 may carry too, with the same meaning there.
bool read_as_in_ifd0(IfdPass& pass, const IfdEntry& entry) {
  // The list is explicit because the image IFD handlers also know tags that must be treated
  // differently here. LensModel, for example, has its own reader in this IFD, and passing it on
  // would bypass read_lens_model. Tags not listed return false and stay with read_exif_entry.
  switch (entry.tiff_tag()) {
    case TiffTag::kExposureProgram:
    case TiffTag::kPhotographicSensitivity:
    case TiffTag::kSelfTimerMode:
    case TiffTag::kSensitivityType:
    case TiffTag::kStandardOutputSensitivity:
    case TiffTag::kRecommendedExposureIndex:
    case TiffTag::kIsoSpeed:
    case TiffTag::kIsoSpeedLatitudeYyy:
    case TiffTag::kIsoSpeedLatitudeZzz:
      return handle_baseline_tag(pass, entry);
    case TiffTag::kDateTimeOriginal:
    case TiffTag::kDateTimeDigitized:
    case TiffTag::kShutterSpeedValue:
    case TiffTag::kApertureValue:
    case TiffTag::kExposureBiasValue:
    case TiffTag::kMaxApertureValue:
    case TiffTag::kSubjectDistance:
    case TiffTag::kMeteringMode:
    case TiffTag::kLightSource:
    case TiffTag::kFlash:
    case TiffTag::kFocalLength:
    case TiffTag::kTiffEpSensingMethod:
    case TiffTag::kSubSecTimeOriginal:
    case TiffTag::kSubSecTimeDigitized:
    case TiffTag::kFlashEnergy:
    case TiffTag::kFileSource:
    case TiffTag::kSceneType:
    case TiffTag::kFocalLengthIn35mmFilm:
    case TiffTag::kSceneCaptureType:
    case TiffTag::kLensSpecification:
      return handle_exif_range_tag(pass, entry);
    default:
      return false;
  }
}

// Exposure values ------------------------------------------------------------------------------

bool pentax_multi_shot_keeps_shutter(const _QVImageInfo* info) {
  // A nonzero denominator means a shutter speed is already in the record. For these two raw types
  // the exposure time then stays too, so that both values belong to the same frame.
  return info->metadata.shutter_speed[1] != 0 &&
         (info->pentax.pentax_raw_type == 6 || info->pentax.pentax_raw_type == 7);
}

// The APEX shutter speed of an exposure time; none for a zero term, whose logarithm is infinite.
void derive_shutter_speed(_QVImageInfo* info) {
  const uint32_t* time = info->metadata.exposure_time;
  // A shutter speed already present wins over the derived one. Both terms are checked because a
  // zero denominator would divide by zero.
  if (info->metadata.shutter_speed[1] != 0 || time[0] == 0 || time[1] == 0) return;
  // APEX time value is -log2(seconds), kept in hundredths. For 1/125 s, log2 is -6.9658, so 696.58
  // is cut to 696 and stored as 696/100. Exposures longer than a second give a negative numerator:
  // 4 s becomes -200/100.
  info->metadata.shutter_speed[0] =
      static_cast<int32_t>(std::trunc(100.0 * -std::log2(static_cast<double>(time[0]) / time[1])));
  info->metadata.shutter_speed[1] = 100;
}

// Fills the APEX aperture from the f-number when no aperture with a nonzero denominator is
// present; zero terms are refused as in derive_shutter_speed.
void derive_aperture(_QVImageInfo* info) {
  const uint32_t* f_number = info->metadata.f_number;
  if (info->metadata.aperture[1] != 0 || f_number[0] == 0 || f_number[1] == 0) return;
  // Below f/1 the APEX value is negative, which the unsigned rational cannot hold.
  if (f_number[0] < f_number[1]) return;
  // APEX aperture is 2 * log2(N), kept in thousandths, which gives the factor 2000. For f/2.8
  // (28/10), 2000 * 1.48543 is cut to 2970 and stored as 2970/1000; f/1 gives 0/1000.
  info->metadata.aperture[0] = static_cast<uint32_t>(
      std::trunc(2000.0 * std::log2(static_cast<double>(f_number[0]) / f_number[1])));
  info->metadata.aperture[1] = 1000;
}

// The multi-shot test must come before the read, which overwrites exposure_time. The derived speed
// is provisional: a ShutterSpeedValue entry read later replaces it, except for the Pentax raw
// types 6 and 7.
void read_exposure_time(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  if (pentax_multi_shot_keeps_shutter(info)) return;
  pass.read_longs(entry, info->metadata.exposure_time);
  derive_shutter_speed(info);
}

// The f-number has to be in the record first, since derive_aperture works from the stored pair and
// not from the entry.
void read_f_number(IfdPass& pass, const IfdEntry& entry) {
  pass.read_longs(entry, pass.info->metadata.f_number);
  derive_aperture(pass.info);
}

// Texts ----------------------------------------------------------------------------------------

// A string of count bytes (in the value field up to 4) with a NUL behind; counts below 2 hold
// no text and leave the slot. Only the bytes the file holds are kept.
void read_string(IfdPass& pass, const IfdEntry& entry, char*& slot) {
  if (entry.count < 2) return;
  const std::vector<uint8_t> bytes =
      pass.entry_bytes(entry, entry.count, entry.count < kInPlaceTextLimit);
  replace_text(slot, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// The lens model also serves as the lens name, but only when it has at least two characters.
void read_lens_model(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  // read_string would leave the slot alone for such a count, and a model from an earlier IFD would
  // then be copied over the lens name.
  if (entry.count < 2) return;
  read_string(pass, entry, info->metadata.lens_model);
  if (info->metadata.lens_model == nullptr) return;
  // A single character or an empty string is taken as no model. The block is released again, and
  // lens_name_str keeps what it held.
  if (std::strlen(info->metadata.lens_model) < 2) {
    release_block(info->metadata.lens_model);
    return;
  }
  copy_text(info->metadata.lens_name_str, info->metadata.lens_model);
}

void read_user_comment(IfdPass& pass, const IfdEntry& entry) {
  // More than 8 bytes are needed for any text behind the code. Such a value never fits the 4-byte
  // value field, so reading at the data position is right without an in-place case.
  if (entry.type != kTiffUndefined || entry.count <= kUserCommentCodeSize) return;
  const std::vector<uint8_t> value = pass.file.read_vector(pass.data_position(entry), entry.count);
  std::optional<std::string> text = exif_user_comment_text(value, pass.order());
  // Without a decoded text the comment already in the record stays.
  if (text) replace_text(pass.info->metadata.user_comment, *text);
}

// Colour space, CFA, interoperability ------------------------------------------------------------

void read_color_space(ExifPass& exif, const IfdEntry& entry) {
  if (entry.type == kTiffShort && entry.count == 1 &&
      exif.pass.short_value(entry) == kColorSpaceSrgb) {
    exif.srgb = true;
  }
}

// The value is two 16-bit repeat counts followed by one colour code per cell, 8 bytes for a 2 x 2
// pattern. Other repeat sizes leave exif_cfa as it was.
void read_cfa_pattern(IfdPass& pass, const IfdEntry& entry) {
  ByteReader block = pass.data_reader(entry, 8);
  if (block.u32() != kCfaRepeat2x2) return;
  // Every byte of the word holds the 2 x 2 pattern as four 2-bit colour codes.
  uint32_t cfa = 0;
  // Multiplying by the spread copies a code into all four bytes at once, two bits higher for each
  // further cell. Codes 0, 1, 1, 2 give 0x00000000, 0x04040404, 0x10101010 and 0x80808080,
  // together 0x94949494.
  for (uint32_t spread : {0x01010101u, 0x04040404u, 0x10101010u, 0x40404040u}) {
    cfa |= block.u8() * spread;
  }
  pass.info->exif_cfa = cfa;
}

// Only the interoperability IFD's first entry is looked at.
void read_interoperability_index(ExifPass& exif, const IfdEntry& entry) {
  if (entry.type != kTiffLong || entry.count != 1) return;
  IfdPass& pass = exif.pass;
  // An IFD starts with a 2-byte entry count, followed by 12-byte entries. With base 0 and a stored
  // offset of 500, the first entry takes bytes 502 to 513.
  const int64_t first_entry = pass.data_position(entry) + 2;  // after the entry count
  ByteReader directory = pass.file.reader(first_entry, 12, pass.order());
  const IfdEntry first = read_ifd_entry(directory, first_entry);
  // "R03" with its NUL is 4 bytes and so sits in the value field itself; no further offset has to
  // be followed.
  if (first.tag == kInteroperabilityIndex && first.type == kTiffAscii &&
      std::memcmp(first.value, "R03", 3) == 0) {
    exif.index_r03 = true;
  }
}

// The image size is taken from EXIF for makes starting with "EASTMAN"; for others the geometry
// stays untouched. The make must therefore be in the record before this IFD is read.
void read_pixel_dimension(IfdPass& pass, const IfdEntry& entry, int32_t& field) {
  if (!starts_with(pass.info->metadata.make, "EASTMAN")) return;
  field = static_cast<int32_t>(pass.short_or_long(entry));
}

// Tags that need no rule of their own: the table pairs a tag with its field, and store_listed_tag
// does the rest. ExposureIndex is stored as it stands here, while the TIFF/EP tag of that meaning
// may be turned into an ISO value for Kodak.
constexpr StoredTag<MetadataFields> kStoredExifTags[] = {
    {TiffTag::kOrientation, &MetadataFields::orientation},
    {TiffTag::kFocalPlaneResolutionUnit, &MetadataFields::focal_plane_units},
    {TiffTag::kExposureIndex, &MetadataFields::exposure_index},
    {TiffTag::kSensingMethod, &MetadataFields::sensing_method},
    {TiffTag::kWhiteBalance, &MetadataFields::white_balance},
    {TiffTag::kDigitalZoomRatio, &MetadataFields::digital_zoom},
    {TiffTag::kSubjectDistanceRange, &MetadataFields::subj_distance_range},
};

// The order of the three stages matters: a tag listed in an earlier stage never reaches the
// switch, so a case added below for such a tag would have no effect.
void read_exif_entry(ExifPass& exif, const IfdEntry& entry) {
  IfdPass& pass = exif.pass;
  _QVImageInfo* info = pass.info;
  if (read_as_in_ifd0(pass, entry)) return;
  if (store_listed_tag<MetadataFields>(pass, entry, kStoredExifTags, &info->metadata)) return;
  switch (entry.tiff_tag()) {
    case TiffTag::kExposureTime:
      read_exposure_time(pass, entry);
      return;
    case TiffTag::kFNumber:
      read_f_number(pass, entry);
      return;
    case TiffTag::kMakerNote:
      info->metadata.has_exif_makernote = 1;
      // The offset is passed as stored, together with the base it counts from; the entry's count
      // is the note's length in bytes. The flag above is set whatever the reader makes of the
      // note.
      read_maker_note(pass.base, pass.long_value(entry), entry.count, info);
      return;
    case TiffTag::kUserComment:
      read_user_comment(pass, entry);
      return;
    case TiffTag::kColorSpace:
      read_color_space(exif, entry);
      return;
    case TiffTag::kPixelXDimension:
      read_pixel_dimension(pass, entry, info->geometry.width);
      return;
    case TiffTag::kPixelYDimension:
      read_pixel_dimension(pass, entry, info->geometry.height);
      return;
    case TiffTag::kInteroperabilityIfd:
      read_interoperability_index(exif, entry);
      return;
    case TiffTag::kFocalPlaneXResolution:
      read_focal_plane_resolution(pass, entry, info->metadata.focal_plane_x_resolution);
      return;
    case TiffTag::kFocalPlaneYResolution:
      read_focal_plane_resolution(pass, entry, info->metadata.focal_plane_y_resolution);
      return;
    case TiffTag::kExifCfaPattern:
      read_cfa_pattern(pass, entry);
      return;
    case TiffTag::kExposureMode:  // a value a maker note or an earlier IFD gave stays
      if (unset(info->metadata.exposure_mode))
        info->metadata.exposure_mode = pass.short_value(entry);
      return;
    case TiffTag::kCameraOwnerName:
      read_string(pass, entry, info->metadata.camera_owner_name);
      return;
    case TiffTag::kBodySerialNumber:
      read_string(pass, entry, info->metadata.body_serial_number);
      return;
    case TiffTag::kLensMake:
      read_string(pass, entry, info->metadata.lens_make);
      return;
    case TiffTag::kLensModel:
      read_lens_model(pass, entry);
      return;
    case TiffTag::kLensSerialNumber:
      read_string(pass, entry, info->metadata.lens_serial_number);
      return;
    case TiffTag::kSinarIccProfile:  // Sinar's input profile
      if (starts_with(info->metadata.make, "Sinar")) store_embedded_icc_profile(pass, entry);
      return;
    default:
      return;
  }
}

}  // namespace

void read_exif_ifd(int64_t base, uint32_t ifd_offset, _QVImageInfo* info) {
  if (info == nullptr || info->file_bytes == nullptr) return;
  IfdPass pass(info, base, nullptr);
  ExifPass exif{pass};
  IfdWalk walk(pass.file, base + ifd_offset, info->order);
  walk.for_each([&](const IfdEntry& entry) { read_exif_entry(exif, entry); });
  // Decided after the walk, when both entries have had their chance: "R03" means Adobe RGB unless
  // ColorSpace said sRGB. The flag is only ever raised here, so a value set earlier is not
  // cleared.
  if (exif.index_r03 && !exif.srgb) info->colour.colorspaceIsAdobeRGB = true;
}
