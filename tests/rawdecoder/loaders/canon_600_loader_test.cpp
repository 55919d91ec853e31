// The PowerShot 600 loader on kit-packed rows: field order, black and gains, the colour set-up
// when no patch of the image looks grey, and its refusals.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/ciff_fixture.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace {

using loader_tests::LoaderRecord;

// Stored rows (even visible rows first) of `raw_width` samples, eight to ten bytes.
std::vector<uint8_t> pack(const std::vector<std::vector<uint16_t>>& stored) {
  std::vector<uint8_t> out;
  for (const auto& row : stored) {
    const std::vector<uint8_t> groups = ciff_fixtures::ten_bit_groups(row);
    out.insert(out.end(), groups.begin(), groups.end());
  }
  return out;
}

constexpr int32_t k600RawWidth = 16, k600Width = 12, k600Height = 5;
constexpr uint16_t kMasked = 104;  // black = 104 - 4 = 100

// Visible row r holds 100 + r in every column; column 1 of row 0 holds 101 + 1.
std::vector<std::vector<uint16_t>> stored_rows() {
  std::vector<std::vector<uint16_t>> stored;
  for (int32_t row : {0, 2, 4, 1, 3}) {
    std::vector<uint16_t> samples(k600RawWidth, kMasked);
    for (int32_t x = 0; x < k600Width; ++x) samples[x] = uint16_t(100 + row + (row == 0 && x == 1));
    stored.push_back(samples);
  }
  return stored;
}

void set_600_frame(LoaderRecord& record, int32_t raw_width = k600RawWidth) {
  record.set_frame(k600Width, k600Height);
  record->geometry.raw_width = raw_width;
  record->colors = 4;
  record->filters = 0xE1E4E1E4;
}

TEST(Canon600Loader, FieldsBlackAndGains) {
  LoaderRecord record(pack(stored_rows()));
  set_600_frame(record);
  load_canon_600_raw(record.get());
  ASSERT_EQ(record->error_code, 0);
  const std::vector<uint16_t>& cfa = record.cfa();
  EXPECT_EQ(cfa[0], 0);          // equal to black
  EXPECT_EQ(cfa[1], 1145 >> 9);  // one level above black
  for (int32_t row = 1; row < k600Height; ++row) {
    static constexpr int32_t kEvenColumnGain[4] = {1141, 1128, 1178, 1128};
    EXPECT_EQ(cfa[size_t(row) * k600Width], (row * kEvenColumnGain[row & 3]) >> 9) << row;
  }
  EXPECT_EQ(record->levels.black, 0);
  EXPECT_EQ(record->levels.maximum, ((1023 - 100) * 1109) >> 9);
  EXPECT_EQ(record->colour.raw_color, 0);
}

// Without a grey patch the default balance selects matrix 1, or matrix 5 with the flash.
TEST(Canon600Loader, DefaultBalanceChoosesTheMatrix) {
  for (const auto& [flash, first] : {std::pair{0.0f, -1203.0f}, std::pair{1.0f, -807.0f}}) {
    LoaderRecord record(pack(stored_rows()));
    set_600_frame(record);
    record->metadata.flash_used = flash;
    load_canon_600_raw(record.get());
    ASSERT_EQ(record->error_code, 0);
    EXPECT_FLOAT_EQ(record->colour.pre_mul[1], 0.00246965862f);
    EXPECT_FLOAT_EQ(record->colour.rgb_cam[0][0], first / 1024);
  }
}

TEST(Canon600Loader, RefusesWideRowsAndShortData) {
  LoaderRecord wide(std::vector<uint8_t>(8192));
  set_600_frame(wide, 904);
  load_canon_600_raw(wide.get());
  EXPECT_EQ(wide->error_code, kLoaderDataError);
  std::vector<uint8_t> bytes = pack(stored_rows());
  bytes.pop_back();
  LoaderRecord short_data(bytes);
  set_600_frame(short_data);
  load_canon_600_raw(short_data.get());
  EXPECT_EQ(short_data->error_code, kLoaderDataError);
}

}  // namespace
