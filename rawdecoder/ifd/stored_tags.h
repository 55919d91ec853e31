#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <variant>

#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/record/dng_image_data.h"

// Tags whose handler only stores the entry's value into one field of a record are listed in a
// table instead of a switch case each.

// How an integer field's value is read from the entry.
enum class StoredValue {
  kShort,            // the value field's first 16-bit value
  kLong,             // the value field as a 32-bit value
  kShortOrLong,      // 32-bit for a LONG entry, else 16-bit
  kLongUnlessShort,  // 16-bit for a SHORT entry, else 32-bit
  kFirstByte,        // the value field's first byte
  kNumeratorOrLong,  // a RATIONAL's numerator, else the value field as a 32-bit value
};

// The field a tag stores into. Integer fields read their value as the table says; a pair of
// 32-bit values (a rational kept as numerator and denominator) and the rational types are read
// at the entry's offset, zero where the file ends.
template <class Record>
using StoredField = std::variant<uint8_t Record::*, uint16_t Record::*, int32_t Record::*,
                                 uint32_t Record::*, int64_t Record::*, uint32_t (Record::*)[2],
                                 _TIFFRational Record::*, _TIFFSRational Record::*>;

template <class Record>
struct StoredTag {
  TiffTag tag;
  StoredField<Record> field;
  StoredValue value = StoredValue::kShort;
};

uint32_t stored_integer(const IfdPass& pass, const IfdEntry& entry, StoredValue value);

template <class Record>
bool lists_tag(std::span<const StoredTag<Record>> table, TiffTag tag) {
  for (const StoredTag<Record>& stored : table) {
    if (stored.tag == tag) return true;
  }
  return false;
}

// Stores the entry's value into `record` when `table` lists its tag. Returns false for a tag the
// table does not list.
template <class Record>
bool store_listed_tag(const IfdPass& pass, const IfdEntry& entry,
                      std::span<const StoredTag<Record>> table, Record* record) {
  for (const StoredTag<Record>& stored : table) {
    if (stored.tag != entry.tiff_tag()) continue;
    std::visit(
        [&](auto member) {
          auto& field = record->*member;
          using Field = std::remove_reference_t<decltype(field)>;
          if constexpr (std::is_integral_v<Field>) {
            field = static_cast<Field>(stored_integer(pass, entry, stored.value));
          } else if constexpr (std::is_array_v<Field>) {
            pass.read_longs(entry, field);
          } else {
            ByteReader pair = pass.data_reader(entry, 8);
            const uint32_t numerator = pair.u32();
            field = {static_cast<decltype(field.numerator)>(numerator),
                     static_cast<decltype(field.denominator)>(pair.u32())};
          }
        },
        stored.field);
    return true;
  }
  return false;
}
