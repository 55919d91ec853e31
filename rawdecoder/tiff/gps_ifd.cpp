/*
 * Copies a GPS directory into a property-list dictionary, and the position's raw values into the
 * image record as well. read_gps_ifd walks the entries and hands each to GpsIfdReader::read, which
 * looks up the expected kind by tag and checks type and count before a store method runs. An entry
 * that does not match is skipped without stopping the walk. Larger values lie at an offset from
 * `base`, while small ones sit in the entry itself. The result is the offset of the next
 * directory, or 0.
 */
#include "rawdecoder/tiff/gps_ifd.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/positioned_reader.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/text_encoding.h"

namespace {

constexpr size_t kTimeStampSize = 20;
constexpr uint32_t kDateStampCount = 11;
// An EXIF encoded text starts with an 8-byte character code ("ASCII", "JIS", "UNICODE", or
// zeroes for undefined); the text follows it.
constexpr uint32_t kCharacterCodeSize = 8;

enum class GpsValue {
  kVersion,      // BYTE x 4
  kReference,    // one-character ASCII
  kRational,     // RATIONAL x 1
  kDegrees,      // RATIONAL x 3: degrees, minutes, seconds
  kTime,         // RATIONAL x 3: hours, minutes, seconds
  kText,         // ASCII
  kEncodedText,  // UNDEFINED with a character code
  kDate,         // ASCII x 11
  kByte,         // BYTE x 1
  kShort,        // SHORT x 1
};

struct GpsField {
  GpsValue value;
  const char* key;
};

// The value kind of each GPS tag, indexed by the tag (four a row, from tag 0); the keys are
// gps_dictionary_key's.
constexpr GpsValue kGpsValues[] = {
    GpsValue::kVersion,     GpsValue::kReference, GpsValue::kDegrees,   GpsValue::kReference,
    GpsValue::kDegrees,     GpsValue::kByte,      GpsValue::kRational,  GpsValue::kTime,
    GpsValue::kText,        GpsValue::kReference, GpsValue::kReference, GpsValue::kRational,
    GpsValue::kReference,   GpsValue::kRational,  GpsValue::kReference, GpsValue::kRational,
    GpsValue::kReference,   GpsValue::kRational,  GpsValue::kText,      GpsValue::kReference,
    GpsValue::kDegrees,     GpsValue::kReference, GpsValue::kDegrees,   GpsValue::kReference,
    GpsValue::kRational,    GpsValue::kReference, GpsValue::kRational,  GpsValue::kEncodedText,
    GpsValue::kEncodedText, GpsValue::kDate,      GpsValue::kShort,
};

class GpsIfdReader {
 public:
  GpsIfdReader(_QVImageInfo* info, int16_t order, int64_t base, plist_t dictionary)
      : info_(info), file_(file_view(info)), order_(order), base_(base), dictionary_(dictionary) {}

  const PositionedReader& file() const { return file_; }

  void read(const IfdEntry& entry) {
    // The table covers tags 0 to 30; this test keeps larger tags from indexing past it.
    if (entry.tag >= std::size(kGpsValues)) return;
    const GpsField field{kGpsValues[entry.tag], gps_dictionary_key(entry.tag)};
    if (field.key == nullptr) return;
    switch (field.value) {
      case GpsValue::kVersion:
        if (entry.type == kTiffByte && entry.count == 4) store_version(field.key, entry);
        return;
      case GpsValue::kReference:
        if (entry.type == kTiffAscii && entry.count == 2) store_reference(field.key, entry);
        return;
      case GpsValue::kRational:
        if (entry.type == kTiffRational && entry.count == 1) {
          uint32_t pair[2];
          read_longs(entry, pair);
          set(field.key, plist_new_real(quotient(pair)));
        }
        return;
      case GpsValue::kDegrees:
        if (entry.type == kTiffRational && entry.count == 3) store_degrees(field.key, entry);
        return;
      case GpsValue::kTime:
        if (entry.type == kTiffRational && entry.count == 3) store_time(field.key, entry);
        return;
      case GpsValue::kText:
        if (entry.type == kTiffAscii) store_text(field.key, entry);
        return;
      case GpsValue::kEncodedText:
        if (entry.type == kTiffUndefined) store_encoded_text(field.key, entry);
        return;
      case GpsValue::kDate:
        if (entry.type == kTiffAscii && entry.count == kDateStampCount)
          store_date(field.key, entry);
        return;
      case GpsValue::kByte:
        if (entry.type == kTiffByte && entry.count == 1)
          set(field.key, plist_new_uint(entry.value[0]));
        return;
      case GpsValue::kShort:
        if (entry.type == kTiffShort && entry.count == 1) {
          set(field.key, plist_new_uint(entry.value_reader(order_).u16()));
        }
        return;
    }
  }

 private:
  // Valid only for values too big for the entry's four bytes, where the field holds an offset. For
  // smaller values these bytes are the data itself.
  int64_t data_position(const IfdEntry& entry) const {
    return base_ + entry.value_reader(order_).u32();
  }

  // Fills the whole span, whose length comes from the caller's array: 2 numbers for one rational,
  // 6 for three.
  void read_longs(const IfdEntry& entry, std::span<uint32_t> out) const {
    ByteReader values = file_.reader(data_position(entry), out.size() * 4, order_);
    for (uint32_t& value : out) value = values.u32();
  }

  // A zero denominator counts as 0, so unset seconds written as 0/0 add nothing to an angle or a
  // time.
  static double quotient(const uint32_t* pair) {
    return pair[1] == 0 ? 0.0 : static_cast<double>(pair[0]) / pair[1];
  }

  // The dictionary takes ownership of the item, so callers must not free or reuse it. A null item,
  // from a failed allocation, leaves the key out.
  void set(const char* key, plist_t item) {
    if (item != nullptr) plist_dict_set_item(dictionary_, key, item);
  }

  // Texts go into the dictionary as UTF-8; bytes that are not valid in their encoding leave
  // the key out.
  void set_text(const char* key, std::string_view bytes, const char* encoding = "UTF-8") {
    std::optional<std::string> utf8 = convert_text_encoding(bytes, encoding, "UTF-8");
    if (utf8) set(key, plist_new_string(utf8->c_str()));
  }

  // Stores the four bytes as an array of numbers, so 2, 3, 0, 0 stays a list and is not joined
  // into text.
  void store_version(const char* key, const IfdEntry& entry) {
    plist_t version = plist_new_array();
    if (version == nullptr) return;
    for (uint8_t part : entry.value) {
      if (plist_t number = plist_new_uint(part)) plist_array_append_item(version, number);
    }
    set(key, version);
  }

  void store_reference(const char* key, const IfdEntry& entry) {
    // Tags 1 and 3 are the references for latitude and longitude. The other reference tags go to
    // the dictionary alone.
    if (entry.tag == 1) info_->metadata.gps_latitude_ref = entry.value[0];
    if (entry.tag == 3) info_->metadata.gps_longitude_ref = entry.value[0];
    // A count of 2 is the letter and its NUL, which fit in the entry. The terminator is added here
    // and not taken from the file.
    const char text[2] = {static_cast<char>(entry.value[0]), '\0'};
    set_text(key, text);
  }

  void store_degrees(const char* key, const IfdEntry& entry) {
    uint32_t values[6];
    read_longs(entry, values);
    // The record gets the raw numerator and denominator pairs of the image's own position, tags 2
    // and 4. Destination coordinates, tags 20 and 22, reach only the dictionary.
    if (entry.tag == 2) std::copy(values, values + 6, info_->metadata.gps_latitude);
    if (entry.tag == 4) std::copy(values, values + 6, info_->metadata.gps_longitude);
    // 48/1, 30/1, 36/1 becomes 48 + 0.5 + 0.01 = 48.51. The result carries no sign, since the
    // hemisphere is stored under the reference's key.
    const double degrees =
        quotient(values) + quotient(values + 2) / 60.0 + quotient(values + 4) / 3600.0;
    set(key, plist_new_real(degrees));
  }

  void store_time(const char* key, const IfdEntry& entry) {
    uint32_t values[6];
    read_longs(entry, values);
    // Integer division drops any fraction of an hour or a minute; seconds alone keep theirs.
    const unsigned hours = values[1] == 0 ? 0 : values[0] / values[1];
    const unsigned minutes = values[3] == 0 ? 0 : values[2] / values[3];
    char text[kTimeStampSize];
    // 9, 5 and 7.5 print as 09:05:7.50, because the width of 4 does not pad the seconds with a
    // zero. Oversized numbers are cut to the buffer by snprintf.
    std::snprintf(text, sizeof text, "%.2u:%.2u:%4.2f", hours, minutes, quotient(values + 4));
    set_text(key, text);
  }

  void store_text(const char* key, const IfdEntry& entry) {
    // A count of 0 holds no text, not even its terminating NUL.
    if (entry.count == 0) return;
    // The count includes the terminating NUL, which is not read. For a count of 0 this would wrap
    // to a huge length, hence the return above.
    const uint64_t length = entry.count - uint64_t{1};
    std::vector<uint8_t> bytes;
    // Up to four bytes, NUL included, are stored in the entry itself; anything longer is read at
    // the offset.
    if (entry.count < 5) {
      bytes.assign(entry.value, entry.value + length);
    } else {
      bytes = file_.read_vector(data_position(entry), length);
    }
    set_text(key, up_to_nul({reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
  }

  // The text after the character code, in the encoding the code's first letter names.
  void store_encoded_text(const char* key, const IfdEntry& entry) {
    if (entry.count <= kCharacterCodeSize) return;
    const std::vector<uint8_t> bytes = file_.read_vector(data_position(entry), entry.count);
    // Tested again on the bytes actually obtained, because the pointer and length below assume
    // more than 8 of them.
    if (bytes.size() <= kCharacterCodeSize) return;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()) + kCharacterCodeSize,
                                bytes.size() - kCharacterCodeSize);
    // Only the first letter is examined. ASCII and undefined codes share the default branch, which
    // reads the text as UTF-8, and plain ASCII is valid UTF-8.
    switch (bytes[0]) {
      case 'J':
        // JIS X 0208 two-byte codes, designated as such for the converter.
        set_text(key, "\x1b$B" + std::string(up_to_nul(text)) + "\x1b(B", "ISO-2022-JP");
        return;
      case 'U':
        set_text(key, up_to_utf16_nul(text),
                 is_little_endian_order(order_) ? "UTF-16LE" : "UTF-16BE");
        return;
      default:
        set_text(key, up_to_nul(text));
        return;
    }
  }

  static std::string_view up_to_utf16_nul(std::string_view text) {
    size_t length = text.size() & ~size_t{1};
    for (size_t i = 0; i + 1 < length; i += 2) {
      // Shortening `length` also ends the loop, as the next index is already beyond it, so the
      // first NUL unit wins.
      if (text[i] == '\0' && text[i + 1] == '\0') length = i;
    }
    return text.substr(0, length);
  }

  void store_date(const char* key, const IfdEntry& entry) {
    uint8_t bytes[kDateStampCount];
    file_.read(data_position(entry), bytes, sizeof bytes);
    // The date takes 10 characters, as in YYYY:MM:DD, and the eleventh byte is left out, so the
    // text is bounded even if that byte is not a NUL.
    set_text(key, up_to_nul({reinterpret_cast<const char*>(bytes), kDateStampCount - 1}));
  }

  _QVImageInfo* info_;
  PositionedReader file_;
  int16_t order_;
  int64_t base_;
  // Belongs to the caller: this class adds keys to it and never frees it.
  plist_t dictionary_;
};

}  // namespace

int64_t read_gps_ifd(_QVImageInfo* info, int64_t position, int16_t order, int64_t base,
                     plist_t dictionary) {
  if (dictionary == nullptr || info == nullptr) return 0;
  GpsIfdReader reader(info, order, base, dictionary);
  const uint32_t count = reader.file().reader(position, 2, order).u16();
  if (count == 0) return 0;
  const int64_t first_entry = position + 2;
  // Spans the entries and the four bytes behind them, which hold the offset of the next directory.
  ByteReader directory = reader.file().reader(first_entry, kIfdEntrySize * count + 4, order);
  // Entries past the end of the file read as zeroes, which no tag takes: they are not visited.
  const uint64_t present = (directory.size() + kIfdEntrySize - 1) / kIfdEntrySize;
  const uint32_t visited = static_cast<uint32_t>(std::min<uint64_t>(count, present));
  for (uint32_t i = 0; i < visited; ++i) {
    reader.read(read_ifd_entry(directory, first_entry + kIfdEntrySize * int64_t{i}));
  }
  // Seeks by the stated count and not by the entries visited, since the next offset lies behind
  // all of them. If that position cannot be reached there is no next directory.
  return directory.seek(kIfdEntrySize * uint64_t{count}) ? directory.u32() : 0;
}
