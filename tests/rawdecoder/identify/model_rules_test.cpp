/*
 * Checks how a make and model, together with a file's size and content, settle the final name,
 * geometry, filter pattern and loader. ChainRun holds the file bytes and a defaulted record that
 * reads from them; its run() writes the names and timestamp and passes the head of the file to the
 * rule chain. Inputs that run() does not take, such as width, byte order or filters, must be set
 * between construction and run(). Several tests fill a file of a size that cameras share with
 * patterns that tell those cameras apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/identify/container_detection.h"
#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/identify/model_rules.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// A record naming `make` and `model` for `file`, which the chain then reads.
struct ChainRun {
  // The bytes move into the member first, and the record is then pointed at that member, not at
  // the parameter, which is gone after construction.
  explicit ChainRun(std::vector<uint8_t> bytes) : file(std::move(bytes)) {
    lend_file_bytes(&info, file);
  }
  void run(const char* make, const char* model, int64_t timestamp = 0) {
    copy_text(info.metadata.make, make);
    copy_text(info.metadata.model, model);
    info.metadata.timestamp = timestamp;
    // Zero-filled because some tests use files of 64 bytes. The copy stops at the end of the file,
    // and whatever part of the head lies beyond it reads as zeros.
    uint8_t head[kHeadSize] = {};
    std::memcpy(head, file.data(), std::min<size_t>(kHeadSize, file.size()));
    apply_model_rules(&info, head);
  }

  std::vector<uint8_t> file;
  DefaultedRecord record;
  // Refers into the record, so it has to be declared after it: members are initialised in
  // declaration order.
  _QVImageInfo& info = record.info;
};

constexpr float kMatrixAFirstRow[4] = {-1.93628f, 1.800443f, -1.448486f, 2.584324f};

// Both files have the same size and arrive as "E990". The dated one keeps its name and the
// built-in matrix, with raw_color 0. The undated one ends in the E995 fill, so it is renamed, gets
// another filter pattern and has raw_color 1.
TEST(ModelRules, E990SizedFilesKeepTheBuiltInMatrixUnlessTheirTailIsE995Fill) {
  ChainRun dated(std::vector<uint8_t>(4771840, 0));
  dated.run("NIKON", "E990", 1234);
  EXPECT_STREQ(dated.info.metadata.model, "E990");
  EXPECT_EQ(dated.info.colour.raw_color, 0);
  EXPECT_EQ(dated.info.filters, 0xB4B4B4B4u);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(dated.info.colour.rgb_cam[0][c], kMatrixAFirstRow[c]);
  EXPECT_FLOAT_EQ(dated.info.colour.pre_mul[0], 1.196f);

  std::vector<uint8_t> file(4771840, 0);
  static constexpr uint8_t kFill[4] = {0x00, 0x55, 0xAA, 0xFF};
  // The last 2000 bytes cycle through the four fill values, so each value occurs 500 times.
  for (size_t i = file.size() - 2000; i < file.size(); ++i) file[i] = kFill[i % 4];
  ChainRun e995(file);
  e995.run("NIKON", "E990");
  EXPECT_STREQ(e995.info.metadata.model, "E995");
  EXPECT_EQ(e995.info.colour.raw_color, 1);
  EXPECT_EQ(e995.info.filters, 0xE1E1E1E1u);
  EXPECT_EQ(e995.info.load_raw, load_packed_12bit_raw);
}

TEST(ModelRules, E2100DataKeepTheirModelAndDatedFilesAreNotProbed) {
  // The dated run gets zero bytes, which would make an undated file an E2500, as the last part of
  // this test shows. Keeping "E2100" thus proves that the date alone prevents the probe.
  for (int64_t timestamp : {int64_t{0}, int64_t{99}}) {
    SCOPED_TRACE(timestamp);
    // All-ones groups pass the E2100 test; dated files are never tested.
    ChainRun e2100(std::vector<uint8_t>(2940928, timestamp == 0 ? 0xFF : 0x00));
    e2100.run("NIKON", "E2100", timestamp);
    EXPECT_STREQ(e2100.info.metadata.model, "E2100");
    EXPECT_EQ(e2100.info.geometry.height, 1206);
    EXPECT_EQ(e2100.info.load_raw, load_nikon_e2100_raw);
  }
  ChainRun e2500(std::vector<uint8_t>(2940928, 0));
  e2500.run("NIKON", "E2100");
  EXPECT_STREQ(e2500.info.metadata.model, "E2500");
  EXPECT_EQ(e2500.info.geometry.height, 1204);
}

// The byte pair at 3072 + 8 and 3072 + 20 forms the code. The pair (0x00, 0x03) means an E3200,
// while (0x01, 0x00) belongs to no other camera here and ends under the given name. Where the
// filters stay undecided, the chain leaves the pattern for later.
TEST(ModelRules, E3700SizedFilesAreNamedByTheirDataCode) {
  struct Case {
    uint8_t byte8, byte20;
    const char* make;
    const char* model;
    uint32_t filters;
  };
  const Case cases[] = {
      {0x00, 0x00, "PENTAX", "Optio 33WR", 0x16161616},
      {0x00, 0x03, "NIKON", "E3200", 0x49494949},
      {0x03, 0x02, "NIKON", "E3700", kFiltersUndecided},
      {0x03, 0x03, "OLYMPUS", "C740UZ", kFiltersUndecided},
      {0x01, 0x00, "NIKON", "E3700", kFiltersUndecided},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    std::vector<uint8_t> file(4775936, 0);
    file[3072 + 8] = c.byte8;
    file[3072 + 20] = c.byte20;
    ChainRun r(file);
    r.run("NIKON", "E3700");
    EXPECT_STREQ(r.info.metadata.make, c.make);
    EXPECT_STREQ(r.info.metadata.model, c.model);
    EXPECT_EQ(r.info.filters, c.filters);
    EXPECT_EQ(r.info.load_raw, load_nikon_e2100_raw);
  }
}

TEST(ModelRules, ProbesRenameSharedSizes) {
  std::vector<uint8_t> e4300(5869568, 0);
  // One nonzero byte at the very end of an otherwise empty file is enough to turn the E4300 into a
  // DiMAGE Z2, make included.
  e4300.back() = 1;
  ChainRun z2(e4300);
  z2.run("NIKON", "E4300");
  EXPECT_STREQ(z2.info.metadata.make, "MINOLTA");
  EXPECT_STREQ(z2.info.metadata.model, "DiMAGE Z2");
  EXPECT_EQ(z2.info.load_raw, load_nikon_e2100_raw);

  std::vector<uint8_t> a610(6573120, 0);
  // Offset 3284 + 330,660 = 333,944. This single value makes the file a PowerShot S2 IS.
  a610[3284 + 3340 * 99] = 16;
  ChainRun s2(a610);
  s2.run("Canon", "PowerShot A610");
  EXPECT_STREQ(s2.info.metadata.model, "PowerShot S2 IS");
  EXPECT_EQ(s2.info.geometry.width, 2616);
  EXPECT_EQ(s2.info.load_raw, load_canon_10bit_raw);
}

TEST(ModelRules, MinoltaModelsAreRenamedAndSized) {
  struct Case {
    const char* model;
    const char* renamed;
    int32_t height, width, raw_width;
    LoadRawFn loader;
    int64_t data_offset;
  };
  // Height 10, width 20 and offset 100 are the presets made below, so a row that repeats them
  // expects the rule to leave those fields alone. The DiMAGE G rows end at offset 114, 14 past the
  // preset.
  const Case cases[] = {
      {"ALPHA SWEET", "DYNAX 5D", 10, 20, 0, load_packed_12bit_rows_raw, 100},
      {"ALPHA-7", "DYNAX 7D", 10, 20, 0, load_packed_12bit_rows_raw, 100},
      {"MAXXUM 7D", "DYNAX 7D", 10, 20, 0, load_packed_12bit_rows_raw, 100},
      {"DiMAGE G500", "DiMAGE G500", 1956, 2607, 2624, load_unpacked_16bit_raw, 114},
      {"DiMAGE G600", "DiMAGE G600", 2136, 2848, 0, load_unpacked_16bit_raw, 114},
      {"DiMAGE G800", "DiMAGE G800", 10, 20, 0, load_unpacked_16bit_raw, 114},
      {"DiMAGE 7", "DiMAGE 7", 10, 20, 0, load_unpacked_16bit_raw, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    ChainRun r(std::vector<uint8_t>(64, 0));
    r.info.geometry.height = 10;
    r.info.geometry.width = 20;
    r.info.data_offset = 100;
    r.run("Minolta", c.model);
    EXPECT_STREQ(r.info.metadata.model, c.renamed);
    EXPECT_EQ(r.info.geometry.height, c.height);
    EXPECT_EQ(r.info.geometry.width, c.width);
    EXPECT_EQ(r.info.geometry.raw_width, c.raw_width);
    EXPECT_EQ(r.info.load_raw, c.loader);
    EXPECT_EQ(r.info.data_offset, c.data_offset);
  }
}

TEST(ModelRules, LeafFilesWithoutCfaAreVolareBands) {
  ChainRun r(std::vector<uint8_t>(64, 0));
  // The missing filter pattern decides, not the model: "Valeo 6" is replaced just as "Valeo 22" is
  // when the Leaf rules are called directly.
  r.info.filters = kFiltersNone;
  r.run("Leaf", "Valeo 6");
  EXPECT_STREQ(r.info.metadata.model, "Volare");
  EXPECT_STREQ(r.info.metadata.full_model, "Volare");
  EXPECT_EQ(r.info.no_cfa_used, 1);
  EXPECT_EQ(r.info.load_raw, load_banded_rgb_16bit_raw);
}

TEST(ModelRules, RoverShotDataSmootherBigEndianAreIsgFiles) {
  std::vector<uint8_t> file(6291456, 0);
  // A slow big-endian ramp: read little-endian it jumps by 256 a word.
  for (size_t i = 0; i < 65536; ++i) {
    // High byte first, at the middle of the 6,291,456-byte file. Word 1 is stored as 00 01, which
    // reads as 1 in big-endian order but as 256 in little-endian order.
    file[0x300000 + 2 * i] = uint8_t(i >> 8);
    file[0x300000 + 2 * i + 1] = uint8_t(i);
  }
  ChainRun isg(file);
  isg.run("RoverShot", "3320AF");
  EXPECT_STREQ(isg.info.metadata.make, "ISG");
  EXPECT_STREQ(isg.info.metadata.model, "2020x1520");
  EXPECT_EQ(isg.info.order, kByteOrderMotorola);
  EXPECT_EQ(isg.info.data_offset, 65592);
  EXPECT_EQ(isg.info.levels.maximum, 62912);

  // With zeros throughout, neither byte order is smoother than the other, and the file keeps its
  // RoverShot name and size.
  ChainRun rovershot(std::vector<uint8_t>(6291456, 0));
  rovershot.run("RoverShot", "3320AF");
  EXPECT_STREQ(rovershot.info.metadata.model, "3320AF");
  EXPECT_EQ(rovershot.info.geometry.width, 2048);
}

TEST(ModelRules, SinarPhotoshopFilesTakeTheirSizeFromTheHeader) {
  std::vector<uint8_t> file(12582980, 0);
  std::memcpy(file.data(), "8BPS", 4);
  const uint8_t size[8] = {0, 0, 0x05, 0x00, 0, 0, 0x07, 0x00};  // 1280 rows, 1792 columns
  std::memcpy(file.data() + 14, size, 8);
  ChainRun r(file);
  // The header stores its numbers in big-endian order, and run() does not set the byte order, so
  // the test has to do it first.
  r.info.order = kByteOrderMotorola;
  r.run("Sinar", "");
  EXPECT_STREQ(r.info.metadata.model, "Sinar");
  EXPECT_EQ(r.info.geometry.height, 1280);
  EXPECT_EQ(r.info.geometry.width, 1792);
  EXPECT_EQ(r.info.data_offset, 68);
  EXPECT_EQ(r.info.levels.black, 50);
}

TEST(ModelRules, NucoreFilesOfWidth2598HoldInterleavedHalves) {
  ChainRun r(std::vector<uint8_t>(64, 0));
  // The rule depends on this width, so it must be in the record before run().
  r.info.geometry.width = 2598;
  r.run("Nucore", "RAW");
  EXPECT_EQ(r.info.filters, 0x16161616u);
  EXPECT_EQ(r.info.load_raw, load_half_interleaved_16bit_raw);
  EXPECT_EQ(r.info.metadata.orientation, 2);
}

TEST(ModelRules, CanonFilesEndTheChainEvenWithoutARule) {
  ChainRun r(std::vector<uint8_t>(64, 0));
  r.info.geometry.width = 100;
  r.run("Canon", "E4500");
  EXPECT_EQ(r.info.geometry.width, 100);  // the Nikon rule of that name never runs
  EXPECT_EQ(r.info.filters, 0x61616161u);
}

}  // namespace
