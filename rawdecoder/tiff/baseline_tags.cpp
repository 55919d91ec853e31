/*
 * Decodes the common TIFF tags, one IFD entry at a time, into the image record, the metadata and
 * the colour fields. handle_baseline_tag first tries two tables of plain field copies, then a
 * switch that passes most other tags to a reader of their own; sub-IFD and EXIF pointers lead on
 * into further directory readers. Several readers test the make or model already stored, so they
 * rely on those entries coming earlier, as TIFF's ascending tag order gives. Values of up to four
 * bytes sit in the entry itself and longer ones at an offset, which is behind many of the count
 * tests.
 */
#include "rawdecoder/tiff/baseline_tags.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/ifd/stored_tags.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/cfa_pattern.h"
#include "rawdecoder/tiff/exif_ifd_reader.h"
#include "rawdecoder/tiff/gps_ifd.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

using Image = _TIFF_ImageData;

constexpr StoredTag<Image> kStoredImageTags[] = {
    {TiffTag::kNewSubfileType, &Image::subfile_type, StoredValue::kLong},
    {TiffTag::kImageWidth, &Image::width, StoredValue::kShortOrLong},
    {TiffTag::kImageLength, &Image::height, StoredValue::kShortOrLong},
    {TiffTag::kPhotometricInterpretation, &Image::photometric},
    {TiffTag::kSamplesPerPixel, &Image::samples_per_pixel},
    {TiffTag::kRowsPerStrip, &Image::rows_per_strip, StoredValue::kLongUnlessShort},
    {TiffTag::kPlanarConfiguration, &Image::planar_config},
    {TiffTag::kTileWidth, &Image::tile_width, StoredValue::kLongUnlessShort},
    {TiffTag::kTileLength, &Image::tile_height, StoredValue::kLongUnlessShort},
    {TiffTag::kJpegInterchangeFormat, &Image::jpeg_offset, StoredValue::kLong},
    {TiffTag::kJpegInterchangeFormatLength, &Image::jpeg_length, StoredValue::kLong},
};

// EXIF values IFD0 may carry.
constexpr StoredTag<MetadataFields> kStoredRecordTags[] = {
    {TiffTag::kExposureTime, &MetadataFields::exposure_time},
    {TiffTag::kFNumber, &MetadataFields::f_number},
    {TiffTag::kSelfTimerMode, &MetadataFields::self_timer_mode},
    {TiffTag::kSensitivityType, &MetadataFields::sensitivity_type},
    {TiffTag::kStandardOutputSensitivity, &MetadataFields::standard_output_sensitivity,
     StoredValue::kLong},
    {TiffTag::kRecommendedExposureIndex, &MetadataFields::recommended_exposure_index,
     StoredValue::kLong},
    {TiffTag::kIsoSpeed, &MetadataFields::iso_speed_v23, StoredValue::kLong},
    {TiffTag::kIsoSpeedLatitudeYyy, &MetadataFields::iso_speed_latitude_yyy, StoredValue::kLong},
    {TiffTag::kIsoSpeedLatitudeZzz, &MetadataFields::iso_speed_latitude_zzz, StoredValue::kLong},
};

// Counts above this are not a list of strips (a Kodak file keeps the list's position instead).
constexpr uint32_t kMaxListedStrips = 5000;
constexpr uint64_t kMaxNameChars = kNameTextSize - 1;
// Must stay at least 17, the length of the longest name in names_converter, or that name could no
// longer match.
constexpr uint64_t kMaxSoftwareChars = 19;
// The 19 characters kept plus a NUL, which the zeroed block supplies.
constexpr size_t kFirmwareBlockSize = 20;

// Image structure -----------------------------------------------------------------------------

uint16_t first_short_at_offset(const IfdPass& pass, const IfdEntry& entry) {
  return pass.data_reader(entry, 2).u16();
}

void read_bits_per_sample(IfdPass& pass, const IfdEntry& entry) {
  // One or two SHORTs fit in the entry's four bytes; from three on they lie at the offset, and the
  // first stands for all samples, so 8, 8, 8 gives 8.
  pass.ifd->bits_per_sample =
      entry.count < 3 ? pass.short_value(entry) : first_short_at_offset(pass, entry);
}

void read_compression(IfdPass& pass, const IfdEntry& entry) {
  // Any other count leaves the field as it was, which is uncompressed in a new record.
  if (entry.count != 1) return;
  if (entry.type == kTiffShort) pass.ifd->compression = pass.short_value(entry);
  if (entry.type == kTiffLong)
    pass.ifd->compression = static_cast<uint16_t>(pass.long_value(entry));
}

void read_sample_format(IfdPass& pass, const IfdEntry& entry) {
  if (entry.type != kTiffShort) return;
  if (entry.count == 1) pass.ifd->sample_format = pass.short_value(entry);
  if (entry.count == 3) pass.ifd->sample_format = first_short_at_offset(pass, entry);
}

std::vector<int64_t> widened(const std::vector<uint32_t>& values) {
  return {values.begin(), values.end()};
}

// Offsets and byte counts are stored as the file gives them, relative to the TIFF header;
// values the file does not hold are not stored (the setters record how many were).
void read_strip_offsets(IfdPass& pass, const IfdEntry& entry) {
  uint64_t count = entry.count;
  // A Kodak entry with a count of 6000 reads one value; the same count under another make asks for
  // all 6000.
  if (count > kMaxListedStrips && starts_with_any_case(pass.info->metadata.make, "KODAK"))
    count = 1;
  // Takes the entry's own count, not the reduced one, and clamps it so that 4294967295 becomes
  // 2147483647 rather than a negative number.
  pass.ifd->strip_offsets_listed = static_cast<int32_t>(std::min<uint64_t>(entry.count, INT32_MAX));
  set_tiff_strip_offsets(pass.ifd,
                         widened(pass.entry_integers(entry, count, entry.type == kTiffShort)));
}

void read_strip_byte_counts(IfdPass& pass, const IfdEntry& entry) {
  // Applies to every make, unlike the limit on offsets: 5000 counts are asked for in full, 5001
  // are cut to one. The two strip arrays can therefore differ in length.
  const uint64_t count = entry.count <= kMaxListedStrips ? entry.count : 1;
  set_tiff_strip_byte_counts(pass.ifd, pass.entry_integers(entry, count, entry.type == kTiffShort));
}

void read_tile_offsets(IfdPass& pass, const IfdEntry& entry) {
  set_tiff_tile_offsets(pass.ifd, widened(pass.entry_integers(entry, entry.count, false)));
}

void read_tile_byte_counts(IfdPass& pass, const IfdEntry& entry) {
  set_tiff_tile_byte_counts(pass.ifd,
                            pass.entry_integers(entry, entry.count, entry.type == kTiffShort));
}

// Strings ----------------------------------------------------------------------------------

// A heap text of at most count - 1 characters: in place for short counts, else at the offset.
void read_heap_text(IfdPass& pass, const IfdEntry& entry, char*& slot) {
  // Needs a count of at least 1, which the callers check: a count of 0 would wrap to the largest
  // 64-bit value.
  const uint64_t max_chars = entry.count - uint64_t{1};
  std::vector<uint8_t> bytes = pass.entry_bytes(entry, max_chars, entry.count < 5);
  replace_text(slot, line_text(bytes, max_chars));
}

void read_name(IfdPass& pass, const IfdEntry& entry, char (&name)[kNameTextSize]) {
  // Unlike read_heap_text, this allows as many characters as the count, so "Canon" stored with a
  // count of 5 and no NUL keeps its last letter.
  const uint64_t max_chars = std::min<uint64_t>(entry.count, kMaxNameChars);
  std::vector<uint8_t> bytes = pass.entry_bytes(entry, max_chars, entry.count < 5);
  copy_text(name, line_text(bytes, max_chars));
}

bool names_converter(std::string_view software) {
  for (std::string_view converter : {"adobe", "dcraw", "ufraw", "bibble", "Digital Photo Pro"}) {
    // The length is tested first because a string_view need not end in NUL and strncasecmp could
    // run past it. Only the start is compared, ignoring case: "Adobe Photoshop" matches, "Made
    // with Adobe" does not.
    if (software.size() >= converter.size() &&
        strncasecmp(software.data(), converter.data(), converter.size()) == 0) {
      return true;
    }
  }
  return false;
}

void read_software(IfdPass& pass, const IfdEntry& entry) {
  const bool in_place = entry.count < kInPlaceTextLimit;
  std::vector<uint8_t> bytes = pass.entry_bytes(entry, kMaxSoftwareChars, in_place);
  const std::string_view software = line_text(bytes, kMaxSoftwareChars);
  _QVImageInfo* info = pass.info;
  // The first Software text of a Nikon file is kept as its firmware; a later one finds the slot
  // filled and is only tested for a converter's name.
  if (starts_with(info->metadata.make, "NIKON") && info->metadata.firmware == nullptr) {
    HeapArray<char> firmware = heap_array_zeroed<char>(kFirmwareBlockSize);
    if (firmware) {
      std::copy(software.begin(), software.end(), firmware.get());
      replace_block(info->metadata.firmware, std::move(firmware));
    }
  }
  if (names_converter(software)) info->tiff_software_not_raw = true;
}

// Sub-IFDs ---------------------------------------------------------------------------------

void read_sub_ifds(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  // For this model a single value is the position of the image data, not of an IFD, so it is
  // stored and no directory is read from it.
  if (starts_with(info->metadata.make, "SONY") && entry.count == 1 &&
      starts_with(info->metadata.model, "DSLR-A100")) {
    info->data_offset = pass.long_value(entry);
    return;
  }
  for (uint32_t offset : pass.entry_integers(entry, entry.count, false)) {
    if (info->ifd_count >= kMaxTiffIfdRecords) return;
    if (offset != 0) read_tiff_ifd_chain(pass.base, offset, info);
  }
}

// Embedded blocks --------------------------------------------------------------------------

// A heap copy of `size` bytes at `position` (only the bytes the file holds); null when there
// are none, they cannot be read or memory runs out. `stored` receives the bytes copied.
HeapArray<uint8_t> copy_block(const IfdPass& pass, int64_t position, uint64_t size,
                              uint64_t* stored) {
  *stored = std::min(size, pass.file.available(position));
  HeapArray<uint8_t> block;
  // With 1000 bytes asked for and 300 left in the file, 300 are allocated, so a false count cannot
  // force a huge allocation.
  if (*stored > 0) block = heap_array_zeroed<uint8_t>(*stored);
  // A short read discards the whole block, so the caller gets either a complete copy of the
  // clamped size or null with a stored length of 0.
  if (block && pass.file.read(position, block.get(), *stored) != *stored) block.reset();
  if (!block) *stored = 0;
  return block;
}

void read_xmp_packet(IfdPass& pass, const IfdEntry& entry) {
  // Fewer than five bytes would lie in the entry itself, leaving no offset to copy from.
  if ((entry.type != kTiffByte && entry.type != kTiffUndefined) || entry.count < 5) return;
  _QVImageInfo* info = pass.info;
  uint64_t stored = 0;
  info->metadata.xmp_data_offset = pass.data_position(entry);
  HeapArray<uint8_t> block = copy_block(pass, info->metadata.xmp_data_offset, entry.count, &stored);
  info->metadata.xmp_data_length = static_cast<uint32_t>(stored);
  // Runs even for a null block, so that a failed copy does not leave an earlier packet beside the
  // new offset and a length of 0.
  replace_block(info->metadata.xmp_data, std::move(block));
}

void read_iptc_block(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  const int64_t position = pass.data_position(entry);
  // The count is in elements of the entry's type: 100 LONGs are 400 bytes. Widening before the
  // multiplication keeps a large count from wrapping at 32 bits.
  const uint64_t length = uint64_t{entry.count} * tiff_type_size(entry.type);
  uint64_t stored = 0;
  HeapArray<uint8_t> block = copy_block(pass, position, length, &stored);
  // Unlike the XMP reader, this keeps the earlier block with its length and offset when the copy
  // fails.
  if (!block) return;
  info->metadata.iptc_data_length = static_cast<uint32_t>(stored);
  info->metadata.iptc_data_offset = position;
  replace_block(info->metadata.iptc_data, std::move(block));
}

void read_gps_pointer(IfdPass& pass, const IfdEntry& entry) {
  plist_t dictionary = plist_new_dict();
  if (dictionary == nullptr) return;
  read_gps_ifd(pass.info, pass.data_position(entry), pass.order(), pass.base, dictionary);
  replace_dictionary(pass.info->metadata.gps_metadata_dict, dictionary);
}

// EXIF values in IFD0 ----------------------------------------------------------------------

void read_iso_speed(IfdPass& pass, const IfdEntry& entry) {
  uint32_t* iso = pass.info->metadata.iso_speed;
  if (entry.type != kTiffLong) {
    if (entry.count == 1) {
      iso[0] = pass.short_value(entry);
    } else {
      // Two SHORTs fill the four bytes of the entry and are read in place; three need six bytes
      // and lie at the offset. Of a longer list the first three are kept and the rest ignored.
      ByteReader values =
          entry.count == 2 ? entry.value_reader(pass.order()) : pass.data_reader(entry, 6);
      for (int i = 0; i < (entry.count == 2 ? 2 : 3); ++i) iso[i] = values.u16();
    }
    return;
  }
  if (entry.count == 1) {
    iso[0] = pass.long_value(entry);
    return;
  }
  uint32_t values[3];
  pass.read_longs(entry, values);
  iso[0] = values[0];
  iso[1] = values[1];
  if (entry.count >= 3) iso[2] = values[2];
}

void read_time_zone_offset(IfdPass& pass, const IfdEntry& entry) {
  int16_t* zone = pass.info->metadata.time_zone_offset;
  const std::array<uint16_t, 2> values = pass.short_pair(entry);
  // The pair comes as unsigned shorts and the cast restores the sign: 0xFFFB becomes -5.
  zone[0] = static_cast<int16_t>(values[0]);
  if (entry.count != 1) zone[1] = static_cast<int16_t>(values[1]);
}

}  // namespace

void read_date_tag(IfdPass& pass, const IfdEntry& entry, char (&date)[20]) {
  // A count of 0 or 1 holds no characters to read.
  if (entry.count > kDateTextSize || entry.count < 2) return;
  pass.info->metadata.timestamp = 1;
  const uint64_t max_chars = entry.count - 1;
  copy_text(date, line_text(pass.entry_bytes(entry, max_chars, false), max_chars));
}

void read_text_block(IfdPass& pass, const IfdEntry& entry, char*& slot) {
  if (entry.count < 2) return;
  std::vector<uint8_t> bytes = pass.entry_bytes(entry, entry.count, entry.count < 5);
  // The block keeps every byte the entry holds (a text may be several NUL-separated parts).
  const uint64_t size = std::min<uint64_t>(entry.count, bytes.size() + 1);
  // A count of 10 with only 6 bytes in the file gives a size of 7, the 6 bytes and a NUL. When all
  // 10 are present the size stays 10 and the NUL takes the place of the last byte.
  HeapArray<char> block = heap_array_zeroed<char>(size);
  if (!block) return;
  std::copy_n(bytes.begin(), size - 1, block.get());
  replace_block(slot, std::move(block));
}

void store_embedded_icc_profile(IfdPass& pass, const IfdEntry& entry) {
  store_embedded_icc_profile(pass, entry, pass.info->colour.embedded_icc_profile_data1,
                             pass.info->colour.embedded_icc_profile1);
}

void store_embedded_icc_profile(IfdPass& pass, const IfdEntry& entry, uint8_t*& data_slot,
                                IccProfile*& profile_slot) {
  uint64_t stored = 0;
  HeapArray<uint8_t> bytes = copy_block(pass, pass.data_position(entry), entry.count, &stored);
  IccProfileHandle profile;
  if (bytes) profile = icc_profile_create({bytes.get(), static_cast<size_t>(stored)});
  // Bytes that make no profile are dropped, so the two slots are filled together or both replaced
  // by null.
  if (!profile) bytes.reset();
  replace_block(data_slot, std::move(bytes));
  replace_profile(profile_slot, std::move(profile));
}

// True says that the tag is known here, not that its value was kept: a Compression entry with a
// count of 2 changes nothing and still gives true.
bool handle_baseline_tag(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  _TIFF_ImageData* ifd = pass.ifd;
  // Without an image record the tags of this table are not matched and, having no case in the
  // switch, end in false.
  if (ifd != nullptr && store_listed_tag<Image>(pass, entry, kStoredImageTags, ifd)) return true;
  if (store_listed_tag<MetadataFields>(pass, entry, kStoredRecordTags, &info->metadata))
    return true;
  switch (entry.tiff_tag()) {
    case TiffTag::kBitsPerSample:
      read_bits_per_sample(pass, entry);
      return true;
    case TiffTag::kCompression:
      read_compression(pass, entry);
      return true;
    case TiffTag::kStripOffsets:
      read_strip_offsets(pass, entry);
      return true;
    case TiffTag::kOrientation:
      ifd->orientation = pass.short_value(entry);
      info->metadata.orientation = ifd->orientation;
      return true;
    case TiffTag::kStripByteCounts:
      read_strip_byte_counts(pass, entry);
      return true;
    case TiffTag::kTileOffsets:
      read_tile_offsets(pass, entry);
      return true;
    case TiffTag::kTileByteCounts:
      read_tile_byte_counts(pass, entry);
      return true;
    case TiffTag::kSampleFormat:
      read_sample_format(pass, entry);
      return true;
    case TiffTag::kCfaRepeatPatternDim:
      ifd->cfa_repeat_rows = pass.short_pair(entry)[0];
      ifd->cfa_repeat_cols = pass.short_pair(entry)[1];
      return true;

    case TiffTag::kProcessingSoftware:
    case TiffTag::kSoftware:
      read_software(pass, entry);
      return true;
    case TiffTag::kDocumentName:
    case TiffTag::kImageDescription:
      // An entry that is not ASCII, or too short to hold a character and its NUL, is consumed
      // without changing either text.
      if (entry.type == kTiffAscii && entry.count >= 2) {
        read_heap_text(pass, entry,
                       entry.tiff_tag() == TiffTag::kDocumentName
                           ? info->metadata.document_name
                           : info->metadata.image_description);
      }
      return true;
    case TiffTag::kMake:
      read_name(pass, entry, info->metadata.make);
      return true;
    case TiffTag::kModel:
      read_name(pass, entry, info->metadata.model);
      return true;
    case TiffTag::kModel2:
      read_name(pass, entry, info->metadata.model2);
      return true;
    case TiffTag::kDateTime:
      read_date_tag(pass, entry, info->metadata.date_time);
      return true;
    case TiffTag::kArtist:  // a count of 0 holds no text at all
      if (entry.count > 0) read_heap_text(pass, entry, info->metadata.artist);
      return true;
    case TiffTag::kCopyright:
      read_text_block(pass, entry, info->metadata.copyright);
      return true;

    case TiffTag::kSubIfds:
      read_sub_ifds(pass, entry);
      return true;
    case TiffTag::kXmpPacket:
      read_xmp_packet(pass, entry);
      return true;
    case TiffTag::kIptcNaa:
      read_iptc_block(pass, entry);
      return true;
    case TiffTag::kInterColorProfile:
    case TiffTag::kCurrentIccProfile:
      // Both tags fill the same slots, so the later one decides what remains, even when its
      // profile is rejected.
      if (!starts_with(info->metadata.make, "Sinar")) store_embedded_icc_profile(pass, entry);
      return true;
    case TiffTag::kExifIfd:
      read_exif_ifd(pass.base, pass.long_value(entry), info);
      return true;
    case TiffTag::kGpsIfd:
      read_gps_pointer(pass, entry);
      return true;

    case TiffTag::kExposureProgram:  // the first value seen wins
      // Relies on the field starting out as kExifShortAbsent; with any other starting value the
      // tag would not be stored.
      if (info->metadata.exposure_program == kExifShortAbsent)
        info->metadata.exposure_program = pass.short_value(entry);
      return true;
    case TiffTag::kPhotographicSensitivity:
      read_iso_speed(pass, entry);
      return true;
    case TiffTag::kTimeZoneOffset:
      read_time_zone_offset(pass, entry);
      return true;

    case TiffTag::kCfaPattern:
      read_cfa_pattern_tag(pass, entry);
      return true;
    default:
      return false;
  }
}
