// The CIFF heap reader on kit-made heaps: names, shot and sensor information, the decoder table,
// nesting, and the colour entries of the camera generations.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/identify/ciff_heap.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/ciff_fixture.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace {

using ciff_fixtures::block;
using ciff_fixtures::Entry;
using loader_tests::LoaderRecord;

constexpr int64_t kHeaderLength = 26;

// A record whose file is the CIFF file of `entries`, read by the heap reader.
class ReadHeap {
 public:
  explicit ReadHeap(const std::vector<Entry>& entries) : record_(ciff_fixtures::file(entries)) {
    read_ciff_heap(record_.get(), kHeaderLength,
                   int64_t(record_->file_bytes_size) - kHeaderLength);
  }
  _QVImageInfo* operator->() { return record_.get(); }

 private:
  LoaderRecord record_;
};

Entry shot_info(int16_t bias, uint16_t wb_index) {
  return {0x102A, block(32, {{4, 160}, {8, 128}, {10, 224}, {12, uint16_t(bias)}, {14, wb_index}}),
          0};
}

TEST(CiffHeap, NamesSensorAndShotInNestedHeaps) {
  ReadHeap info({ciff_fixtures::nested(
      0x300A, {ciff_fixtures::names("Canon", "Canon PowerShot G2"),
               ciff_fixtures::sensor(2376, 1728, 60, 12, 2355, 1721), shot_info(12, 3),
               {0x1835, {7, 0, 0, 0}, 0},
               {0x1810, block(16, {{12, 90}}), 0},
               {0x580B, {}, 0x01230456}})});
  EXPECT_STREQ(info->metadata.make, "Canon");
  EXPECT_STREQ(info->metadata.model, "Canon PowerShot G2");
  EXPECT_EQ(info->geometry.raw_width, 2376);
  EXPECT_EQ(info->geometry.raw_height, 1728);
  EXPECT_EQ(info->geometry.left_margin, 40);
  EXPECT_EQ(info->geometry.left_trim, 20);
  EXPECT_EQ(info->geometry.width, 2376 - 40);
  EXPECT_EQ(info->geometry.top_margin, 6);
  EXPECT_EQ(info->geometry.height, 1728 - 6);
  EXPECT_EQ(info->metadata.iso_speed[0], 100u);    // 2^(160/32) x 100 / 32
  EXPECT_EQ(info->metadata.f_number[0], 4000u);    // aperture value 128/32 = 4 stops
  EXPECT_EQ(info->metadata.exposure_time[0], 8u);  // 2^-7 s
  EXPECT_EQ(info->metadata.exposure_bias[0], 333);
  EXPECT_EQ(info->canon.canon_wb_index, 3);
  EXPECT_EQ(info->metadata.light_source, 3);
  EXPECT_EQ(info->canon.canon_crw_table, 2);  // values above 2 name the last set
  EXPECT_EQ(info->metadata.orientation, 6);
  ASSERT_NE(info->metadata.serial_number, nullptr);
  EXPECT_STREQ(info->metadata.serial_number, "012301110");
}

struct TrimCase {
  uint32_t left, right;  // first and last image column, from 0
  int32_t left_margin, left_trim;
};

TEST(CiffHeap, WiderBorderIsCutToTheNarrower) {
  for (const TrimCase& c : {TrimCase{20, 91, 12, 8}, TrimCase{15, 79, 12, 3},
                            TrimCase{9, 87, 0, 9}}) {
    ReadHeap info({ciff_fixtures::sensor(100, 40, c.left, 0, c.right, 39)});
    EXPECT_EQ(info->geometry.left_margin, c.left_margin) << c.left;
    EXPECT_EQ(info->geometry.left_trim, c.left_trim) << c.left;
    EXPECT_EQ(info->geometry.width, 100 - c.left_margin) << c.left;
  }
}

TEST(CiffHeap, ThirdStopsAndUnknownRotation) {
  for (const auto& [bias, thousandths] :
       std::vector<std::pair<int16_t, int32_t>>{{12, 333}, {-20, -666}, {16, 500}, {-12, -333}}) {
    ReadHeap info({shot_info(bias, 0), {0x1810, block(16, {{12, 45}}), 0}});
    EXPECT_EQ(info->metadata.exposure_bias[0], thousandths) << bias;
    EXPECT_EQ(info->metadata.orientation, 0) << bias;
  }
}

// A heap that names itself as its nested heap is walked a bounded number of times.
TEST(CiffHeap, SelfNestedHeapEnds) {
  std::vector<uint8_t> heap;
  ciff_fixtures::put16(heap, 1);
  ciff_fixtures::put16(heap, 0x300A);
  ciff_fixtures::put32(heap, 16);
  ciff_fixtures::put32(heap, 0);
  ciff_fixtures::put32(heap, 0);
  std::vector<uint8_t> file = ciff_fixtures::file({});
  file.resize(kHeaderLength);
  file.insert(file.end(), heap.begin(), heap.end());
  LoaderRecord record(file);
  read_ciff_heap(record.get(), kHeaderLength, int64_t(heap.size()));
  EXPECT_EQ(record->geometry.raw_width, 0);
}

// Presets of the G2 generation: groups (a, b, c, d) give red b / a and blue c / d.
std::vector<uint8_t> g2_presets() {
  std::vector<uint8_t> data(66);
  for (uint32_t group = 1; group <= 9; ++group) {
    const auto values = ciff_fixtures::words({1000, 1000 + 100 * group, 1500, 1000});
    data.insert(data.end(), values.begin(), values.end());
  }
  return data;
}

TEST(CiffHeap, ShotBalanceBeforePresetsIsKept) {
  ReadHeap info({ciff_fixtures::names("Canon", "Canon PowerShot G2"), shot_info(0, 3),
                 {0x102C, block(108, {{100, 1000}, {102, 2000}, {104, 1200}, {106, 1000}}), 0},
                 {0x0032, g2_presets(), 0}});
  EXPECT_FLOAT_EQ(info->colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(info->colour.camera_blue, 1.2f);
  EXPECT_FLOAT_EQ(info->colour.daylight_red, 1.2f);
  EXPECT_FLOAT_EQ(info->colour.tungsten_red, 1.5f);
  EXPECT_FLOAT_EQ(info->colour.custom_red, 1.9f);
  EXPECT_FLOAT_EQ(info->colour.custom_blue, 1.5f);
}

struct AsShotCase {
  const char* model;
  uint16_t wb_index;
  float red;  // the as-shot red the presets give
};

// The 300D's custom index reads as 7 (no preset: daylight) for the colour entries that follow,
// while the record keeps 6.
TEST(CiffHeap, AsShotBalanceFollowsTheHeapIndex) {
  for (const AsShotCase& c : {AsShotCase{"Canon PowerShot G2", 6, 1.9f},
                              AsShotCase{"Canon PowerShot G2", 2, 1.3f},
                              AsShotCase{"Canon EOS 300D DIGITAL", 6, 1.2f},
                              AsShotCase{"Canon PowerShot G2", 0, 0.0f}}) {
    std::vector<uint8_t> presets = g2_presets();
    presets.insert(presets.begin(), 14, 0);  // the later bodies' block starts at 80
    const bool g2 = std::string(c.model) == "Canon PowerShot G2";
    ReadHeap info({ciff_fixtures::names("Canon", c.model), shot_info(0, c.wb_index),
                   {0x0032, g2 ? g2_presets() : presets, 0}});
    EXPECT_FLOAT_EQ(info->colour.camera_red, c.red) << c.model << " " << c.wb_index;
    EXPECT_EQ(info->canon.canon_wb_index, c.wb_index);
  }
}

TEST(CiffHeap, D30WithoutShotInformationHasNoAsShotBalance) {
  ReadHeap info({ciff_fixtures::names("Canon", "Canon EOS D30"),
                 {0x0032, block(80, {{4, 1000}, {6, 2000}, {8, 1000}, {10, 1000}}), 0},
                 {0x102C, {}, 0}});
  EXPECT_FLOAT_EQ(info->colour.daylight_red, 2.0f);
  EXPECT_FLOAT_EQ(info->colour.camera_red, 0.0f);
  EXPECT_FLOAT_EQ(info->metadata.sensorFormatFactor, 1.6f);
}

TEST(CiffHeap, BalanceTableFillsSlotsAndDerivesShade) {
  std::vector<uint8_t> table =
      ciff_fixtures::words({100});  // 12 records; the last two fill nothing
  for (uint32_t i = 0; i < 12; ++i) {
    const auto record = ciff_fixtures::words({1000 + 100 * i, 1000, 1000, 1000 + 50 * i});
    table.insert(table.end(), record.begin(), record.end());
  }
  ReadHeap info({ciff_fixtures::names("Canon", "Canon EOS 10D"), shot_info(0, 5),
                 {0x10A9, table, 0}});
  EXPECT_FLOAT_EQ(info->colour.daylight_red, 1.1f);
  EXPECT_FLOAT_EQ(info->colour.shade_red, 1.2f);  // record 2 is shade for these bodies
  EXPECT_FLOAT_EQ(info->colour.cloudy_red, 1.3f);
  EXPECT_FLOAT_EQ(info->colour.flash_red, 1.6f);
  EXPECT_FLOAT_EQ(info->colour.camera_red, 1.6f);  // index 5: flash
  EXPECT_FLOAT_EQ(info->colour.camera_blue, 1.3f);

  ReadHeap no_shade({ciff_fixtures::names("Canon", "Canon EOS D60"), {0x10A9,
                     std::vector<uint8_t>(ciff_fixtures::words({48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000,
                                                                2000, 1000, 1000})),
                     0}});
  EXPECT_FLOAT_EQ(no_shade->colour.flash_red, 0.5f);
  EXPECT_FLOAT_EQ(no_shade->colour.shade_red, 0.55f);
  EXPECT_FLOAT_EQ(no_shade->colour.shade_blue, 0.92f);
}

TEST(CiffHeap, WhitePatchOfTenBitSamples) {
  std::vector<uint8_t> patch = ciff_fixtures::words({0, 8, 8, 1, 0, 10});
  // 64 samples of 10 bits, all 0x201, packed into 40 words, then scrambled.
  uint64_t bits = 0;
  int held = 0, word = 0;
  for (int sample = 0; sample < 64; ++sample) {
    bits = bits << 10 | 0x201;
    held += 10;
    while (held >= 16) {
      held -= 16;
      const uint32_t mask = word++ & 1 ? 0x9412 : 0x222;
      ciff_fixtures::put16(patch, uint32_t((bits >> held) & 0xFFFF) ^ mask);
    }
  }
  ReadHeap info({shot_info(0, 6), {0x1030, patch, 0}});
  ASSERT_EQ(info->colour.has_white_patch, 1);
  EXPECT_EQ(info->colour.white[0][0], 0x201 * 16);
  EXPECT_EQ(info->colour.white[7][7], 0x201 * 16);
}

}  // namespace

// The top directory is read only when it and its offset lie whole in the heap: a file cut
// anywhere has lost it, and the longest raw-data entry is what the file declares for its pixels.
TEST(CiffHeap, FindsTheDirectoryAndTheRawData) {
  const std::vector<uint8_t> whole =
      ciff_fixtures::file({ciff_fixtures::names("Canon", "Canon PowerShot G2"),
                           {0x2005, std::vector<uint8_t>(300), 0}});
  struct Case {
    size_t keep;
    bool directory;
    uint64_t raw;
  };
  const Case cases[] = {
      {whole.size(), true, 300},
      {whole.size() - 1, false, 0},
      {whole.size() - 4, false, 0},
      {whole.size() / 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    LoaderRecord record(std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(c.keep)));
    const CiffFindings found =
        read_ciff_heap(record.get(), kHeaderLength, int64_t(c.keep) - kHeaderLength);
    EXPECT_EQ(found.directory_read, c.directory);
    EXPECT_EQ(found.raw_data_length, c.raw);
  }
  // A directory offset that points past the heap is none.
  std::vector<uint8_t> pointing_out = whole;
  pointing_out.back() = 0x7F;
  LoaderRecord record(pointing_out);
  EXPECT_FALSE(read_ciff_heap(record.get(), kHeaderLength, int64_t(whole.size()) - kHeaderLength)
                   .directory_read);
}
