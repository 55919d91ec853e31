#pragma once

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"
#include "tests/support/icc_profile_edits.h"
#include "tests/support/tiff_builder.h"

namespace tiff_test {

inline int16_t record_order(test_support::ByteOrder order) {
  return order == test_support::ByteOrder::little ? kByteOrderIntel : kByteOrderMotorola;
}

inline const char* order_name(const ::testing::TestParamInfo<test_support::ByteOrder>& info) {
  return info.param == test_support::ByteOrder::little ? "II" : "MM";
}

// A decoder record with its opening and identification defaults, reading `bytes` as its file
// in `order`; everything it gathers is released with it.
class RecordOnBytes {
 public:
  RecordOnBytes(std::vector<uint8_t> bytes, test_support::ByteOrder order)
      : file_(std::move(bytes)) {
    clear_image_info(&info_);
    set_opening_defaults(&info_);
    set_identification_defaults(&info_);
    info_.file_bytes = file_.data();
    info_.file_bytes_size = file_.size();
    info_.order = record_order(order);
  }
  explicit RecordOnBytes(const test_support::TiffBuilder& tiff)
      : RecordOnBytes(tiff.bytes(), tiff.order()) {}
  ~RecordOnBytes() { release_image_info(&info_); }
  RecordOnBytes(const RecordOnBytes&) = delete;
  RecordOnBytes& operator=(const RecordOnBytes&) = delete;

  _QVImageInfo* info() { return &info_; }
  const _QVImageInfo* info() const { return &info_; }
  const std::vector<uint8_t>& bytes() const { return file_; }

  // The 32-bit value at a file position, in the record's order.
  uint32_t u32_at(uint64_t position) const {
    return load_u32(bytes().data() + position, info_.order);
  }
  int64_t first_ifd_offset() const { return u32_at(4); }

  // Reads the header's IFD alone; returns the next-IFD offset.
  int64_t read_first_ifd() { return read_tiff_ifd(0, first_ifd_offset(), &info_); }

  const _TIFF_ImageData& ifd(int index) const {
    EXPECT_LT(index, info_.ifd_count);
    return *info_.tiff_img_data[index];
  }

 private:
  std::vector<uint8_t> file_;
  _QVImageInfo info_;
};

// One row of a tag table: entries written into the header's IFD, the record prepared before the
// IFD is read, and the checks afterwards.
struct TagCase {
  const char* name;
  std::function<void(test_support::TiffIfd&, test_support::ByteOrder)> write;
  std::function<void(RecordOnBytes&)> check;
  std::function<void(_QVImageInfo*)> prepare = [](_QVImageInfo*) {};
};

inline void run_tag_cases(test_support::ByteOrder order, const std::vector<TagCase>& cases) {
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TiffBuilder tiff(order);
    c.write(tiff.add_ifd(), order);
    RecordOnBytes record(tiff);
    c.prepare(record.info());
    record.read_first_ifd();
    ASSERT_GE(record.info()->ifd_count, 1);
    c.check(record);
  }
}

// A tag-table suite, instantiated over both byte orders.
class TagTableTest : public ::testing::TestWithParam<test_support::ByteOrder> {
 protected:
  void run(const std::vector<TagCase>& cases) { run_tag_cases(GetParam(), cases); }
};

// The bytes of `text`, NULs included.
inline std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Makes the IFD a DNG's (DNGVersion 1.4).
inline void mark_dng(test_support::TiffIfd& ifd) {
  const uint8_t version[4] = {1, 4, 0, 0};
  ifd.set_bytes(TiffTag::kDngVersion, test_support::TiffType::u8, version);
}

// A real ICC profile (sRGB, made by Little CMS).
inline std::vector<uint8_t> srgb_profile_bytes() {
  return test_support::saved_profile_bytes(cmsCreate_sRGBProfile());
}

}  // namespace tiff_test
