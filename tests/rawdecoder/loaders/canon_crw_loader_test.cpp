// The CRW loader's choices and refusals on small made-up files: the low-bit test and frames it
// cannot decode.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace {

using loader_tests::LoaderRecord;

constexpr size_t kCodedDataStart = 540;

// `tail` repeated after the container's 540 bytes.
std::vector<uint8_t> file_with(std::vector<uint8_t> tail, size_t repeats) {
  std::vector<uint8_t> bytes(kCodedDataStart, 0x11);
  for (size_t i = 0; i < repeats; ++i) bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t raw_width;
  int32_t table;
  int32_t error_code;
  int32_t maximum;
};

TEST(CanonCrwLoader, LowBitTestAndRefusals) {
  const std::vector<uint8_t> stuffed = file_with({0xFF, 0x00}, 4096);
  const std::vector<uint8_t> plain = file_with({0x00}, 8192);
  for (const Case& c : {
           // Stuffed data from byte 540 have no low bits: ten-bit samples.
           Case{"stuffed", stuffed, 16, 0, 0, 1023},
           // Without any 0xFF the file has low bits and keeps its white level.
           Case{"no 0xFF", plain, 16, 1, 0, 4095},
           Case{"width not a multiple of 8", plain, 12, 0, kLoaderDataError, 4095},
           Case{"no table set", plain, 16, -1, kLoaderDataError, 4095},
       }) {
    LoaderRecord record(c.bytes);
    record.set_frame(c.raw_width, 8);
    record->canon_crw_table = c.table;
    record->maximum = 4095;
    load_canon_crw_raw(record.get());
    EXPECT_EQ(record->error_code, c.error_code) << c.name;
    EXPECT_EQ(record->maximum, c.maximum) << c.name;
  }
}

}  // namespace
