/*
 * Reads the profile tags of a DNG and follows its private data to a maker note or Leaf metadata.
 * read_dng_private_data fetches up to 20 bytes, locate_dng_private_data judges from them and the
 * camera make what the data is, and the matching reader is called with the base, offset and byte
 * order found. The DNG record and the make must be in place by then: without the record the tag is
 * taken as a Sony pointer, and an unmatched make leaves an Adobe maker note unread.
 */
#include "rawdecoder/tiff/dng_profiles.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/makernotes/canon_maker_note.h"
#include "rawdecoder/makernotes/pentax_maker_note.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/baseline_tags.h"
#include "rawdecoder/tiff/dng_tags.h"
#include "rawdecoder/tiff/leaf_mos_metadata.h"
#include "rawdecoder/tiff/mrw_blocks.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

constexpr uint32_t kPreProfileMatrixValues = 9;
// "Adobe\0", a four-letter kind, a 32-bit count, a byte-order mark and a 32-bit source offset.
constexpr uint64_t kPrivateDataHeadBytes = 20;
// Leaf metadata starts ten bytes after the byte-order mark.
constexpr int64_t kLeafMetadataSkip = 10;

bool has_prefix(std::span<const uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The two reads stand in separate statements because C++ does not fix the order in which the
// operands of | are evaluated. The first byte becomes the high one, so II gives 0x4949 and MM
// gives 0x4D4D, whatever order the reader is set to.
int16_t byte_order_mark(ByteReader& reader) {
  const uint8_t first = reader.u8();
  return static_cast<int16_t>(first << 8 | reader.u8());
}

// A Sony raw points this tag at its private IFD (the DSLR-A100 at its block header).
void read_sony_private_data(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  const uint32_t offset = pass.long_value(entry);
  if (starts_with(info->metadata.model, "DSLR-A100")) {
    read_mrw_blocks_in_ifd(pass, pass.base + offset);
  } else {
    read_tiff_ifd(pass.base, offset, info);
  }
}

}  // namespace

void read_as_shot_icc_profile(IfdPass& pass, const IfdEntry& entry) {
  store_embedded_icc_profile(pass, entry, pass.info->colour.embedded_icc_profile_data2,
                             pass.info->colour.embedded_icc_profile2);
}

void read_pre_profile_matrix(IfdPass& pass, const IfdEntry& entry, float*& slot) {
  if (entry.type != kTiffSignedRational || entry.count != kPreProfileMatrixValues) return;
  uint32_t words[2 * kPreProfileMatrixValues];
  pass.read_longs(entry, words);
  float matrix[kPreProfileMatrixValues];
  for (uint32_t i = 0; i < kPreProfileMatrixValues; ++i) {
    // The words arrive unsigned; the casts bring the sign back, so 0xFFFFFFFF over 2 is -0.5.
    const int32_t numerator = static_cast<int32_t>(words[2 * i]);
    const int32_t denominator = static_cast<int32_t>(words[2 * i + 1]);
    // A matrix with an undefined element is no matrix.
    if (denominator == 0) return;
    matrix[i] = static_cast<float>(numerator) / static_cast<float>(denominator);
  }
  // Reached once all nine values are good, so a rejected matrix leaves the slot as it was.
  replace_padded_copy(slot, std::span<const float>(matrix));
}

PrivateDataTarget locate_dng_private_data(std::span<const uint8_t> head, int64_t position,
                                          int64_t ifd_base, uint32_t entry_offset,
                                          int16_t file_order, const char* make) {
  if (has_prefix(head, "PENTAX") || has_prefix(head, "RICOH")) {
    return {PrivateDataKind::kPentaxMakerNote, ifd_base, entry_offset, file_order};
  }
  // The explicit length keeps the NUL in the prefix; without it the view would end after five
  // letters.
  if (!has_prefix(head, std::string_view("Adobe\0", 6))) return {};
  ByteReader reader(head.data(), head.size(), kByteOrderMotorola);
  reader.skip(6);
  char kind[4];
  reader.read_bytes(kind, sizeof kind);
  reader.skip(4);  // byte count
  const int16_t source_order = byte_order_mark(reader);
  if (reader.overrun()) return {};
  if (std::memcmp(kind, "Leaf", 4) == 0) {
    // The reader stands 16 bytes in, so data at 1000 puts the metadata at 1026, counted from the
    // start of the file.
    const int64_t metadata = position + static_cast<int64_t>(reader.position());
    return {PrivateDataKind::kLeafMetadata, 0, metadata + kLeafMetadataSkip, source_order};
  }
  if (std::memcmp(kind, "MakN", 4) != 0) return {};
  // The maker note keeps the offsets it had in the source raw file.
  const int64_t source_offset = reader.u32();
  if (reader.overrun()) return {};
  const int64_t note = position + static_cast<int64_t>(reader.position());
  if (starts_with(make, "Canon")) {
    // The base is chosen so that base + source_offset lands on the note. With the data at 1000 the
    // note is at 1020; a source offset of 800 gives base 220, and an offset of 900 inside the note
    // then leads to 1120. The base may be negative.
    return {PrivateDataKind::kCanonMakerNote, note - source_offset, source_offset, source_order};
  }
  if (starts_with(make, "PENTAX") || starts_with(make, "SAMSUNG") || starts_with(make, "AOC") ||
      starts_with(make, "Asahi")) {
    return {PrivateDataKind::kPentaxSamsungMakerNote, note - source_offset, source_offset,
            source_order};
  }
  return {};
}

void read_dng_private_data(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  if (info->dng.dng_img_data == nullptr) return read_sony_private_data(pass, entry);
  if (entry.type != kTiffByte) return;
  const int64_t position = pass.data_position(entry);
  const std::vector<uint8_t> head =
      pass.file.read_vector(position, std::min<uint64_t>(entry.count, kPrivateDataHeadBytes));
  const PrivateDataTarget target = locate_dng_private_data(
      head, position, pass.base, pass.long_value(entry), pass.order(), info->metadata.make);
  switch (target.kind) {
    case PrivateDataKind::kPentaxMakerNote:
    case PrivateDataKind::kPentaxSamsungMakerNote:
      read_pentax_samsung_maker_note(target.base, target.offset, target.order, info);
      break;
    case PrivateDataKind::kCanonMakerNote:
      read_canon_maker_note(target.base, static_cast<uint32_t>(target.offset), target.order, info);
      break;
    case PrivateDataKind::kLeafMetadata: {
      // The Leaf reader is given no byte order, so the block's order goes through the shared
      // record, and the file's own is put back for the entries that follow.
      const int16_t file_order = info->order;
      info->order = target.order;
      read_leaf_mos_metadata(target.base, target.offset, info);
      info->order = file_order;
      break;
    }
    case PrivateDataKind::kNone:
      break;
  }
}
