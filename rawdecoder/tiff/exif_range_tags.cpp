/*
 * Stores EXIF-style values found in image IFDs, along with private tags of several makers, in the
 * image record. handle_exif_range_tag tries a table of plainly stored fields, then the Samsung
 * tag, then a switch that calls one reader per tag. A reader may refuse a value for its type,
 * count or make, yet the tag still counts as handled; false means that the tag belongs to another
 * family. The readers share state through the record: the Imacon data tag must come before the
 * Imacon information block, and the make must be known before the Kodak and Sinar tests. Some tags
 * also set data_offset and loader_tag, which steer the later choice of loader.
 */
#include "rawdecoder/tiff/exif_range_tags.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/ifd/stored_tags.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/tiff/baseline_tags.h"
#include "rawdecoder/tiff/cfa_pattern.h"
#include "rawdecoder/tiff/leaf_mos_metadata.h"

namespace {

// A TIFF value of up to 4 bytes sits in the entry's value field; a longer one lies at the offset
// stored there.
constexpr uint64_t kMaxSubSecondInPlace = 4;

// Reads both terms as unsigned 32-bit words in the file's byte order and reinterprets their bits
// as signed. An exposure bias of -1/3 arrives as 0xFFFFFFFF and 3 and is stored as -1 and 3.
void read_signed_rational(IfdPass& pass, const IfdEntry& entry, int32_t (&field)[2]) {
  uint32_t pair[2];
  pass.read_longs(entry, pair);
  field[0] = static_cast<int32_t>(pair[0]);
  field[1] = static_cast<int32_t>(pair[1]);
}

void read_shutter_speed(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  // Pentax multi-shot files repeat the tag per frame; the first frame's value is kept.
  const bool pentax_multi_shot =
      info->pentax.pentax_raw_type == 6 || info->pentax.pentax_raw_type == 7;
  // The nonzero denominator shows that a value is present, which may also be one derived from an
  // exposure time. For other raw types the latest entry wins.
  if (info->metadata.shutter_speed[1] != 0 && pentax_multi_shot) return;
  read_signed_rational(pass, entry, info->metadata.shutter_speed);
}

// Stores the exposure index, and for a Kodak make moves a plausible one into the ISO field. The
// zero denominator is ruled out before the division below.
void read_exposure_index(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  pass.read_longs(entry, info->metadata.exposure_index);
  if (!starts_with_any_case(info->metadata.make, "KODAK") || info->metadata.exposure_index[1] == 0)
    return;
  // Kodak writes the ISO setting here.
  const uint32_t iso = info->metadata.exposure_index[0] / info->metadata.exposure_index[1];
  // Small quotients are not taken as an ISO setting and remain an exposure index. With 400/1 the
  // ISO becomes 400 and the index is cleared to 0/0; with 25/1 the index stays and the ISO is
  // untouched.
  if (iso < 50) return;
  info->metadata.iso_speed[0] = iso;
  info->metadata.exposure_index[0] = 0;
  info->metadata.exposure_index[1] = 0;
}

// Reads the fraction-of-a-second text that goes with a date. Counts above the field's size are
// refused whole and not shortened, leaving the field as it was.
void read_sub_seconds(IfdPass& pass, const IfdEntry& entry, char (&field)[kDateTextSize]) {
  // A count of 0 holds no text, not even its terminating NUL.
  if (entry.count == 0 || entry.count > kDateTextSize) return;
  // The count includes the terminating NUL: "45" has count 3, so two characters are taken. The
  // test above keeps this subtraction from wrapping around at 0.
  const uint64_t max_chars = entry.count - 1;
  const bool in_place = entry.count <= kMaxSubSecondInPlace;
  copy_text(field, line_text(pass.entry_bytes(entry, max_chars, in_place), max_chars));
}

void read_lens_specification(IfdPass& pass, const IfdEntry& entry) {
  if (entry.count != 4) return;
  uint32_t values[8];
  pass.read_longs(entry, values);
  for (int i = 0; i < 4; ++i) {
    if (values[2 * i + 1] != 0) {
      pass.info->metadata.lens_specification[i] =
          static_cast<float>(values[2 * i]) / static_cast<float>(values[2 * i + 1]);
    }
  }
}

// Copies the model to the lens name as well. The count is tested again so that an entry without
// text doesn't copy a model left by an earlier one.
void read_image_ifd_lens_model(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  read_text_block(pass, entry, info->metadata.lens_model);
  if (entry.count >= 2 && info->metadata.lens_model != nullptr)
    copy_text(info->metadata.lens_name_str, info->metadata.lens_model);
}

// Fills an empty make only; a make read from the file is kept.
void mark_hasselblad(_QVImageInfo* info) {
  if (info->metadata.make[0] == '\0') copy_text(info->metadata.make, "Hasselblad");
}

// Marks the file as an Imacon one, which read_imacon_image_information requires before it reads
// anything. The entry's count is the length of the image data and its value their position; the
// length later tells full RGB from mosaic data.
void read_imacon_data(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  info->is_hasselblad_imacon_fff = 1;
  info->data_length = entry.count;
  info->data_offset = pass.long_value(entry);
  mark_hasselblad(info);
}

// The tests run from specific to general, so their order counts: the final 200 covers codes from
// 0x3201 up to 0x8FFF other than 0x6400.
uint16_t iso_from_imacon_code(uint16_t code) {
  if (code < 0x3201) return 50;
  if (code == 0x6400) return 100;
  if (code == 0x9000) return 400;
  if (code > 0x9000) return 800;
  return 200;
}

// The Imacon image-information block: ISO code at +288, sizes and trims at +78, the as-shot
// balance 52 bytes after them and the rotation 114 bytes after that.
void read_imacon_image_information(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  // Without an earlier kImaconData entry the block is ignored, since data_length, used below,
  // would not describe this image.
  if (info->is_hasselblad_imacon_fff != 1) return;
  const int64_t block = pass.data_position(entry);
  info->metadata.iso_speed[0] =
      iso_from_imacon_code(pass.file.reader(block + 288, 2, pass.order()).u16());

  // Six signed 32-bit values, 24 bytes in a row. Their order in the block is width, height, then
  // left, right, top and bottom trim, and the assignments below depend on it.
  ByteReader layout = pass.file.reader(block + 78, 24, pass.order());
  int32_t sizes[6];
  for (int32_t& size : sizes) size = layout.s32();
  info->geometry.raw_width = sizes[0];
  info->geometry.raw_height = sizes[1];
  info->geometry.left_trim = sizes[2];
  info->geometry.right_trim = sizes[3];
  info->geometry.top_trim = sizes[4];
  info->geometry.bottom_trim = sizes[5];
  // Margins are reset and the visible size is set to the full raw size; the trims are recorded but
  // not subtracted here.
  info->geometry.top_margin = 0;
  info->geometry.left_margin = 0;
  info->geometry.height = info->geometry.raw_height;
  info->geometry.width = info->geometry.raw_width;

  // The offsets are chained from the fields before: 78 + 24 + 52 puts the three balance floats at
  // 154, and 12 + 114 more puts the rotation code at 280.
  ByteReader balance = pass.file.reader(block + 78 + 24 + 52, 12, pass.order());
  for (float* multiplier :
       {&info->colour.camera_red, &info->colour.camera_green, &info->colour.camera_blue}) {
    *multiplier = balance.f32();
  }
  const uint16_t rotation_code =
      pass.file.reader(block + 78 + 24 + 52 + 12 + 114, 2, pass.order()).u16();
  // The bits from 7 upwards count quarter turns: a code of 0x0080 gives 90 degrees, 0x0100 gives
  // 180.
  int32_t rotation = (rotation_code >> 7) * 90;

  // A data length of exactly width x height x 6 bytes is a full RGB image, stored upright.
  const int64_t pixels = int64_t{info->geometry.height} * info->geometry.width;
  // Dividing the length instead of multiplying the pixels avoids overflow, and the remainder test
  // keeps the match exact. At 4000 x 3000 there are 12,000,000 pixels, so a data length of
  // 72,000,000 qualifies. The size tests keep zero or negative dimensions from matching.
  if (info->geometry.height > 0 && info->geometry.width > 0 && info->data_length % 6 == 0 &&
      pixels == info->data_length / 6) {
    // The pixels are already turned, so a quarter turn (90 or 270) is expressed by swapping the
    // dimensions. The rotation must be cleared afterwards, or the orientation stored below would
    // turn the image a second time. raw_width and raw_height keep the block's values.
    if (rotation % 180 == 90) std::swap(info->geometry.height, info->geometry.width);
    info->filters = kFiltersNone;
    rotation = 0;
  }
  info->metadata.orientation = rotation_to_orientation(rotation);
  info->thumbnail.thumb_orientation = 1;
}

// The first pointer with a nonzero offset wins, and later ones are ignored. The entry's count is
// the preview's length in bytes; its dimensions are reset because this tag doesn't give them.
void read_preview_pointer(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  if (info->thumbnail.thumb_offset != 0) return;
  info->thumbnail.thumb_width = 0;
  info->thumbnail.thumb_height = 0;
  info->thumbnail.thumb_length = entry.count;
  info->thumbnail.thumb_offset = pass.long_value(entry);
}

// The table of row offsets of Samsung's first compression, which also names that loader.
void read_samsung_strip_offset(IfdPass& pass, const IfdEntry& entry) {
  if (entry.count != 1 || entry.type != kTiffLong) return;
  _QVImageInfo* info = pass.info;
  const int64_t table = pass.long_value(entry);
  // Byte counts of an earlier strip list don't belong to this table, so they are released. The
  // count goes to 0 before the copy: if that fails, the record lists no strips and the loader tag
  // is not changed. On success a single strip offset, the table's position, remains.
  release_block(info->strip_byte_counts);
  info->strip_count = 0;
  if (!replace_padded_copy(info->strip_offsets, std::span<const int64_t>(&table, 1))) return;
  info->strip_count = 1;
  info->loader_tag = kSamsungStripOffsetTag;
}

// Skips white space and an optional '+' and reads one number, as "%f" of scanf would.
bool parse_float(std::string_view& text, float* value) {
  // std::from_chars accepts neither leading white space nor a '+', so both are stepped over first.
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  if (start < text.size() && text[start] == '+') ++start;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), *value);
  if (error != std::errc()) return false;
  // Drops what was consumed, so the next call goes on with the following number. On failure the
  // function returns earlier, with text and value unchanged.
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

// Sinar text blocks give the as-shot balance on a line "Neutral r g b".
void read_sinar_text(IfdPass& pass, const IfdEntry& entry) {
  if (entry.type != kTiffAscii) return;
  const std::vector<uint8_t> bytes = pass.entry_bytes(entry, entry.count, false);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The leading newline ties the match to the start of a line, so the word inside a line is not
  // mistaken for the balance. A "Neutral" at the very start of the block is not matched either.
  constexpr std::string_view kNeutral = "\nNeutral";
  const size_t found = text.find(kNeutral);
  if (found == std::string_view::npos) return;
  text = text.substr(found + kNeutral.size());
  // Text ends at the first NUL, if there is one; otherwise find gives npos and the whole rest is
  // kept.
  text = text.substr(0, text.find('\0'));
  float* balance[3] = {&pass.info->colour.camera_red, &pass.info->colour.camera_green,
                       &pass.info->colour.camera_blue};
  // Values are stored as they are parsed. With " 0.5 1 x" red becomes 0.5 and green 1, while blue
  // keeps its earlier value.
  for (float* value : balance) {
    if (!parse_float(text, value)) return;
  }
}

// Kodak P-series files give the raw data position as two parts inside a private block; the tag
// also tells identification which loader reads that data.
void read_kodak_p_series_data(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  const int64_t parts = pass.data_position(entry) + 16;
  // The two 32-bit parts lie at 16 and 48 (16 + 4 + 28) in the block. The first is widened to 64
  // bits before the addition, so the sum can't wrap around.
  info->data_offset = int64_t{pass.file.reader(parts, 4, pass.order()).u32()} +
                      pass.file.reader(parts + 4 + 28, 4, pass.order()).u32();
  info->loader_tag = TiffTag::kKodakPSeriesData;
}

// Fields stored without a rule of their own. EXIF defines FileSource and SceneType as a single
// byte of type UNDEFINED, hence kFirstByte. Listing a tag here takes it away from the switch in
// handle_exif_range_tag, since the table is asked first.
constexpr StoredTag<MetadataFields> kStoredExifRangeTags[] = {
    {TiffTag::kApertureValue, &MetadataFields::aperture},
    {TiffTag::kMaxApertureValue, &MetadataFields::max_aperture},
    {TiffTag::kSubjectDistance, &MetadataFields::subj_distance},
    {TiffTag::kLightSource, &MetadataFields::light_source},
    {TiffTag::kFlash, &MetadataFields::flash},
    {TiffTag::kFocalLength, &MetadataFields::focal_length},
    {TiffTag::kTiffEpFlashEnergy, &MetadataFields::flash_energy},  // and FlashEnergy of EXIF
    {TiffTag::kFlashEnergy, &MetadataFields::flash_energy},
    {TiffTag::kTiffEpFocalPlaneResolutionUnit, &MetadataFields::focal_plane_units},
    {TiffTag::kImageNumber, &MetadataFields::image_number, StoredValue::kLong},
    {TiffTag::kTiffEpSensingMethod, &MetadataFields::sensing_method},
    {TiffTag::kFileSource, &MetadataFields::file_source, StoredValue::kFirstByte},
    {TiffTag::kSceneType, &MetadataFields::scene_type, StoredValue::kFirstByte},
    {TiffTag::kFocalLengthIn35mmFilm, &MetadataFields::focal_length35mm},
    {TiffTag::kSceneCaptureType, &MetadataFields::scene_capture_type},
};

}  // namespace

// Used for both axes: the first call fills in a missing unit, and the second then finds it set.
void read_focal_plane_resolution(IfdPass& pass, const IfdEntry& entry, uint32_t (&field)[2]) {
  pass.read_longs(entry, field);
  if (pass.info->metadata.focal_plane_units == kExifShortAbsent)
    pass.info->metadata.focal_plane_units = 2;  // inch
}

// Callers can rely on false leaving the record to them: it is returned only when neither the
// table, the Samsung test nor a case below matches.
bool handle_exif_range_tag(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  if (store_listed_tag<MetadataFields>(pass, entry, kStoredExifRangeTags, &info->metadata))
    return true;
  if (entry.tiff_tag() == kSamsungStripOffsetTag) {
    read_samsung_strip_offset(pass, entry);
    return true;
  }
  switch (entry.tiff_tag()) {
    case TiffTag::kCompressedBitsPerPixel:
      info->kodak.kodak_cbpp = stored_integer(pass, entry, StoredValue::kNumeratorOrLong);
      return true;
    case TiffTag::kDateTimeOriginal:
      read_date_tag(pass, entry, info->metadata.date_time_org);
      return true;
    // Note the field names: the digitized date goes to date_time, the original one to
    // date_time_org. The subsecond tags below follow the same pairing.
    case TiffTag::kDateTimeDigitized:
      read_date_tag(pass, entry, info->metadata.date_time);
      return true;
    case TiffTag::kShutterSpeedValue:
      read_shutter_speed(pass, entry);
      return true;
    case TiffTag::kExposureBiasValue:
      read_signed_rational(pass, entry, info->metadata.exposure_bias);
      return true;
    case TiffTag::kMeteringMode:  // the first value seen wins
      if (info->metadata.metering_mode == kExifShortAbsent)
        info->metadata.metering_mode = pass.short_value(entry);
      return true;
    case TiffTag::kTiffEpFocalPlaneXResolution:
      read_focal_plane_resolution(pass, entry, info->metadata.focal_plane_x_resolution);
      return true;
    case TiffTag::kTiffEpFocalPlaneYResolution:
      read_focal_plane_resolution(pass, entry, info->metadata.focal_plane_y_resolution);
      return true;
    case TiffTag::kTiffEpExposureIndex:
      read_exposure_index(pass, entry);
      return true;
    case TiffTag::kSubSecTimeOriginal:
      read_sub_seconds(pass, entry, info->metadata.date_time_org_subsecs);
      return true;
    case TiffTag::kSubSecTimeDigitized:
      read_sub_seconds(pass, entry, info->metadata.date_time_subsecs);
      return true;
    case TiffTag::kCameraOwnerName:
      read_text_block(pass, entry, info->metadata.camera_owner_name);
      return true;
    case TiffTag::kBodySerialNumber:
      read_text_block(pass, entry, info->metadata.body_serial_number);
      return true;
    case TiffTag::kLensSpecification:
      read_lens_specification(pass, entry);
      return true;
    case TiffTag::kLensMake:
      read_text_block(pass, entry, info->metadata.lens_make);
      return true;
    case TiffTag::kLensModel:
      read_image_ifd_lens_model(pass, entry);
      return true;
    case TiffTag::kLensSerialNumber:
      read_text_block(pass, entry, info->metadata.lens_serial_number);
      return true;
    case TiffTag::kImaconData:
      read_imacon_data(pass, entry);
      return true;
    case TiffTag::kImaconImageInformation:
      read_imacon_image_information(pass, entry);
      return true;
    case TiffTag::kPreviewPointer:
      read_preview_pointer(pass, entry);
      return true;
    case TiffTag::kSinarText:
    case TiffTag::kSinarText2:
      read_sinar_text(pass, entry);
      return true;
    case TiffTag::kHasselbladMark:
      mark_hasselblad(info);
      return true;
    case TiffTag::kSinarIccProfile:  // Sinar's ICC profile
      // In image IFDs the profile must also be of type BYTE; the EXIF IFD's branch for this tag
      // tests the make alone.
      if (entry.type == kTiffByte && starts_with(info->metadata.make, "Sinar")) {
        store_embedded_icc_profile(pass, entry);
      }
      return true;
    case TiffTag::kKodakPSeriesData:
      read_kodak_p_series_data(pass, entry);
      return true;
    case TiffTag::kLeafMetadata:
      // Replaces whatever make was read before, unlike mark_hasselblad, and does so before the
      // metadata reader gets the record.
      copy_text(info->metadata.make, "Leaf");
      read_leaf_mos_metadata(pass.base, pass.long_value(entry), info);
      return true;
    case TiffTag::kKodakCfaPattern:  // Kodak's CFA pattern
      read_cfa_pattern_tag(pass, entry);
      return true;
    default:
      return false;
  }
}
