#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rawdecoder/makernotes/canon_maker_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/exif_ifd_reader.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"
#include "tests/support/tiff_builder.h"

namespace makernote_test {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffEntry;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::record_order;
using tiff_test::RecordOnBytes;

using Prepare = std::function<void(_QVImageInfo*)>;

// The record of a file whose first IFD is read as an EXIF IFD (offsets from the file's start).
inline std::unique_ptr<RecordOnBytes> read_first_ifd_as_exif(const TiffBuilder& tiff,
                                                             const Prepare& prepare = {}) {
  auto record = std::make_unique<RecordOnBytes>(tiff);
  if (prepare) prepare(record->info());
  read_exif_ifd(0, static_cast<uint32_t>(record->first_ifd_offset()), record->info());
  return record;
}

// A Canon maker note written as the first IFD of a file of its own, its offsets counting from
// the file's start, as a CR3 or DNG caller hands one over.
class CanonNoteFile {
 public:
  explicit CanonNoteFile(ByteOrder order = ByteOrder::little)
      : tiff_(order), note_(tiff_.add_ifd()) {}

  TiffIfd& note() { return note_; }
  std::vector<uint8_t> bytes() const { return tiff_.bytes(); }

  // Reads the note into a record with the make "Canon" and `model`, in the note's own byte
  // order (the record's order is `record` when given).
  std::unique_ptr<RecordOnBytes> read(const std::string& model = "Canon EOS 5D",
                                      const Prepare& prepare = {},
                                      std::optional<ByteOrder> record = std::nullopt) const {
    auto result = std::make_unique<RecordOnBytes>(tiff_.bytes(), record.value_or(tiff_.order()));
    _QVImageInfo* info = result->info();
    copy_text(info->metadata.make, "Canon");
    copy_text(info->metadata.model, model);
    if (prepare) prepare(info);
    const uint32_t offset = load_u32(result->bytes().data() + 4, record_order(tiff_.order()));
    read_canon_maker_note(0, offset, record_order(tiff_.order()), info);
    return result;
  }

 private:
  TiffBuilder tiff_;
  TiffIfd& note_;
};

// `count` 16-bit values, each its own index plus 2000 (so that every level is distinct, non-zero
// and never the sRAW marker 1170), with the given values put in.
inline std::vector<int64_t> indexed_values(
    uint32_t count, std::initializer_list<std::pair<uint32_t, int64_t>> put = {}) {
  std::vector<int64_t> values(count);
  for (uint32_t i = 0; i < count; ++i) values[i] = 2000 + i % 60000;
  for (const auto& [index, value] : put) values.at(index) = value;
  return values;
}

}  // namespace makernote_test
