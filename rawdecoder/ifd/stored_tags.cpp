/*
 * Turns an entry into one integer by the rule its table row names.
 */
#include "rawdecoder/ifd/stored_tags.h"

uint32_t stored_integer(const IfdPass& pass, const IfdEntry& entry, StoredValue value) {
  switch (value) {
    case StoredValue::kShort:
      return pass.short_value(entry);
    case StoredValue::kLong:
      return pass.long_value(entry);
    case StoredValue::kShortOrLong:
      return pass.short_or_long(entry);
    case StoredValue::kLongUnlessShort:
      // Differs from kShortOrLong for types other than SHORT and LONG: a BYTE entry is read as 32
      // bits here, as 16 bits there.
      return entry.type == kTiffShort ? pass.short_value(entry) : pass.long_value(entry);
    case StoredValue::kFirstByte:
      return entry.value[0];
    case StoredValue::kNumeratorOrLong:
      // A rational's value field is an offset; its numerator is the first four bytes there.
      return entry.type == kTiffRational ? pass.data_reader(entry, 4).u32()
                                         : pass.long_value(entry);
  }
  return 0;
}
