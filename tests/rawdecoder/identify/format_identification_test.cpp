/*
 * Runs identify_raw_format on small synthetic files and finish_identification on records filled by
 * hand. The header tests plant magic bytes and fields at fixed offsets, then read names, sizes,
 * offsets and balance back from the record; the later ones check what the final step demands and
 * how it derives the as-shot balance. The fixture keeps one record for a whole test, so repeated
 * calls also show that old results are replaced. The last test sends complete scanner documents
 * through the same entry point and expects a refusal.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/support/fax_g4_page.h"

namespace {

// Gives load_raw a non-null value for the final checks; no test here runs it.
void stand_in_loader(_QVImageInfo*) {}

class FormatIdentification : public ::testing::Test {
 protected:
  int identify(std::vector<uint8_t> bytes) {
    // Moved into a member first, so the memory lent to the record outlives this call and can still
    // be read by later steps of the test.
    file_ = std::move(bytes);
    lend_file_bytes(&info_, file_);
    return identify_raw_format(&info_);
  }

  // A record as a camera rule would leave it: identified apart from the final checks.
  void prepare_identified() {
    // Comes first because the defaults would overwrite fields set below, such as filters. It also
    // lets one test call this helper again for a fresh start.
    set_identification_defaults(&info_);
    info_.tiff_software_not_raw = false;
    info_.load_raw = stand_in_loader;
    info_.geometry.width = info_.geometry.height = 8;
    info_.filters = kFiltersDefaultBayer;
  }

  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
  std::vector<uint8_t> file_;
};

void put(std::vector<uint8_t>& bytes, size_t at, const std::string& text) {
  // Grows the buffer when the text would run past its end, so callers may start with a short
  // vector. Shorter texts leave the bytes behind them as they were.
  if (bytes.size() < at + text.size()) bytes.resize(at + text.size());
  std::memcpy(bytes.data() + at, text.data(), text.size());
}

void put_u32_le(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  // The braces build a string of exactly four characters, zero bytes included: 512 becomes 00 02
  // 00 00. A C string would end at the first zero.
  put(bytes, at, std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)});
}

void put_u32_be(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  put(bytes, at, std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)});
}

TEST_F(FormatIdentification, UnrecognisedFileKeepsIdentificationDefaults) {
  EXPECT_EQ(identify(std::vector<uint8_t>(100, 0x5A)), kStatusNotIdentified);
  // These values are set before the file is examined, so they are found in the record even though
  // nothing was recognised.
  EXPECT_EQ(info_.filters, kFiltersUndecided);
  EXPECT_EQ(info_.levels.maximum, 4095);
  EXPECT_EQ(info_.colors, 3);
  EXPECT_EQ(info_.geometry.left_trim, 2);
  EXPECT_EQ(info_.geometry.xmag, 1.0);
  EXPECT_EQ(info_.load_raw, nullptr);
  EXPECT_STREQ(info_.metadata.make, "");
}

TEST_F(FormatIdentification, TinyAndEmptyFilesAreNotIdentified) {
  EXPECT_EQ(identify({}), kStatusNotIdentified);
  EXPECT_EQ(identify({'I'}), kStatusNotIdentified);
  // A little-endian TIFF mark cut off before the four-byte directory offset that should follow it.
  EXPECT_EQ(identify({'I', 'I', 42, 0}), kStatusNotIdentified);
}

// Containers whose readers come with other parts of the decoder are honestly not identified.
TEST_F(FormatIdentification, ContainersWithoutReaderAreNotIdentified) {
  for (const char* magic : {"FUJIFILMCCD-RAW", "FOVb"}) {
    std::vector<uint8_t> bytes(64);
    put(bytes, 0, magic);
    EXPECT_EQ(identify(bytes), kStatusNotIdentified) << magic;
    EXPECT_EQ(info_.load_raw, nullptr);
  }
}

TEST_F(FormatIdentification, ContaxHeaderGivesNamesDateAndBalance) {
  std::vector<uint8_t> bytes(128);
  put(bytes, 25, "ARECOYK");
  const std::string date = "2005:06:07 08:09:10";
  put(bytes, 33, std::string(date.rbegin(), date.rend()));  // stored last character first
  // The four words form two ratios: 200 / 100 = 2 for red from offsets 60 and 64, and 150 / 50 = 3
  // for blue from offsets 72 and 68.
  put_u32_be(bytes, 60, 200);
  put_u32_be(bytes, 64, 100);
  put_u32_be(bytes, 68, 50);
  put_u32_be(bytes, 72, 150);
  EXPECT_EQ(identify(bytes), kStatusSuccess);
  EXPECT_STREQ(info_.metadata.make, "Contax");
  EXPECT_STREQ(info_.metadata.full_make, "Contax");
  EXPECT_STREQ(info_.metadata.model, "N Digital");
  // The date is read as UTC: 12941 days of 86400 seconds plus 29350 seconds for 08:09:10. A
  // conversion in local time would make this depend on the machine.
  EXPECT_EQ(info_.metadata.timestamp, 1118131750);
  EXPECT_FLOAT_EQ(info_.colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(info_.colour.camera_blue, 3.0f);
  // The N Digital's camera rule.
  EXPECT_EQ(info_.geometry.height, 2047);
  EXPECT_EQ(info_.geometry.width, 3072);
  EXPECT_EQ(info_.data_offset, 6656);
}

TEST_F(FormatIdentification, ContaxBalanceWithZeroDivisorsStaysUnknown) {
  // Everything but the mark stays zero, so both ratios would be 0 / 0 and the date field holds no
  // digits. Each result must stay 0 and not become NaN.
  std::vector<uint8_t> bytes(128);
  put(bytes, 25, "ARECOYK");
  identify(bytes);
  EXPECT_EQ(info_.colour.camera_red, 0.0f);
  EXPECT_EQ(info_.colour.camera_blue, 0.0f);
  EXPECT_EQ(info_.metadata.timestamp, 0);
}

TEST_F(FormatIdentification, NucoreHeaderGivesRawSize) {
  std::vector<uint8_t> bytes(64);
  put(bytes, 0, "BR");
  put_u32_le(bytes, 10, 512);
  put_u32_le(bytes, 18, 640);
  put_u32_le(bytes, 22, 480);
  identify(bytes);
  EXPECT_STREQ(info_.metadata.make, "Nucore");
  EXPECT_STREQ(info_.metadata.model, "RAW");
  EXPECT_EQ(info_.data_offset, 512);
  EXPECT_EQ(info_.geometry.raw_width, 640);
  EXPECT_EQ(info_.geometry.height, 480);
  EXPECT_EQ(info_.order, kByteOrderIntel);
}

TEST_F(FormatIdentification, BmqHeaderNeedsItsSignature) {
  std::vector<uint8_t> bytes(64);
  put(bytes, 0, "BM");
  bytes[26] = 1;
  bytes[28] = 16;
  put_u32_le(bytes, 38, 2834);
  put_u32_le(bytes, 42, 2834);
  put_u32_le(bytes, 46, 0);
  put_u32_le(bytes, 50, 4096);
  put_u32_le(bytes, 10, 100);
  // The odd width is expected back as a raw width of 2598, the width that the Nucore rule goes by.
  put_u32_le(bytes, 18, 2597);
  put_u32_le(bytes, 22, 1950);
  identify(bytes);
  EXPECT_STREQ(info_.metadata.model, "BMQ");
  // The header's orientation 3 gives way to the Nucore rule for frames 2598 wide.
  EXPECT_EQ(info_.metadata.orientation, 2);
  EXPECT_EQ(info_.geometry.raw_width, 2598);
  EXPECT_EQ(info_.data_offset, 100);
  // One less than the expected word is enough to reject the header. The record still holds the
  // names of the first run, so the empty strings below also show that identification clears them.
  put_u32_le(bytes, 50, 4095);
  identify(bytes);
  EXPECT_STREQ(info_.metadata.make, "");
  EXPECT_STREQ(info_.metadata.model, "");
}

TEST_F(FormatIdentification, LogitechHeadNamesTheCamera) {
  std::vector<uint8_t> bytes(64);
  // The explicit length keeps the zero byte as the fourth character; built from the literal alone,
  // the string would have three.
  put(bytes, 0, std::string("PXN\0", 4));
  identify(bytes);
  EXPECT_STREQ(info_.metadata.make, "Logitech");
  EXPECT_STREQ(info_.metadata.model, "Fotoman Pixtura");
}

TEST_F(FormatIdentification, FinalChecksNeedLoaderSizeAndLayout) {
  // Each block starts again from an accepted record and alters what it tests, because a refusal
  // can itself clear load_raw and would spoil the next check.
  prepare_identified();
  EXPECT_EQ(finish_identification(&info_), kStatusSuccess);
  prepare_identified();
  info_.load_raw = nullptr;
  EXPECT_EQ(finish_identification(&info_), kStatusNotIdentified);
  prepare_identified();
  info_.geometry.height = 0;
  EXPECT_EQ(finish_identification(&info_), kStatusNotIdentified);
  prepare_identified();
  info_.tiff_software_not_raw = true;
  EXPECT_EQ(finish_identification(&info_), kStatusNotIdentified);
  EXPECT_EQ(info_.load_raw, nullptr);
  prepare_identified();
  info_.tiff_software_not_raw = true;
  // The loader makes the difference to the block above: with the same software flag, interleaved
  // RGB pixels are accepted.
  info_.load_raw = load_interleaved_rgb_raw;
  EXPECT_EQ(finish_identification(&info_), kStatusSuccess) << "a converted file of RGB pixels";
  prepare_identified();
  info_.filters = kFiltersNone;
  EXPECT_EQ(finish_identification(&info_), kStatusNotIdentified);
  EXPECT_EQ(info_.load_raw, nullptr);
  prepare_identified();
  info_.filters = kFiltersNone;
  // A record without a CFA pattern is refused just above; marking it as a full image makes the
  // missing pattern acceptable.
  info_.dng.is_dng_full_image = 1;
  EXPECT_EQ(finish_identification(&info_), kStatusSuccess);
  EXPECT_EQ(info_.geometry.raw_width, 8) << "an unset raw size takes the image size";
}

TEST_F(FormatIdentification, AsShotBalanceFromTheWhitePatch) {
  prepare_identified();
  info_.filters = 0xE1E1E1E1;  // colours 1 0 / 2 3
  info_.colour.has_white_patch = 1;
  info_.levels.black = 10;
  const uint16_t level[4] = {110, 210, 410, 210};
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      // Each row takes four bits of the pattern and each column parity two, so row 7 reaches shift
      // 30, still inside 32 bits. Row 1, column 0 shifts by 4, finds colour 2 and gets 410.
      info_.colour.white[row][col] = level[(info_.filters >> (4 * row + 2 * (col & 1))) & 3];
    }
  }
  ASSERT_EQ(finish_identification(&info_), kStatusSuccess);
  // Black is taken off before dividing by green: (210 - 10) / (110 - 10) = 2 for red and (210 -
  // 10) / (410 - 10) = 0.5 for blue.
  EXPECT_FLOAT_EQ(info_.colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(info_.colour.camera_blue, 0.5f);
}

TEST_F(FormatIdentification, AsShotBalanceFromCameraMultipliers) {
  prepare_identified();
  const float cam_mul[4] = {2.0f, 1.0f, 1.5f, 0.0f};
  std::memcpy(info_.colour.cam_mul, cam_mul, sizeof cam_mul);
  ASSERT_EQ(finish_identification(&info_), kStatusSuccess);
  EXPECT_FLOAT_EQ(info_.colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(info_.colour.camera_blue, 1.5f);
  // The fourth camera multiplier is 0, yet it must not arrive here as 0.
  EXPECT_EQ(info_.colour.pre_mul[3], 1.0f);

  prepare_identified();
  info_.colour.camera_red = 0.7f;  // one known multiplier still asks for both
  info_.colour.camera_blue = 0.0f;
  // FLT_MAX / FLT_MIN exceeds the float range and becomes infinite, so red keeps its earlier 0.7.
  const float extreme[4] = {FLT_MAX, FLT_MIN, 1.0f, 0.0f};
  std::memcpy(info_.colour.cam_mul, extreme, sizeof extreme);
  ASSERT_EQ(finish_identification(&info_), kStatusSuccess);
  EXPECT_EQ(info_.colour.camera_red, 0.7f) << "an infinite ratio is not stored";
}

// A scanner's document holds no raw data, whatever camera maker its names give: it is left to
// the standard image reader, not read as a raw of the wrong size.
TEST(FormatIdentificationOfDocuments, ATiffOfFaxAndPhotoPagesIsNoRawWhateverItsMake) {
  using test_support::DocumentLastPage;
  // Each row pairs a maker name that could draw in a camera rule with a fax page, alone or
  // followed by a photo page. Rows that omit last_page keep the default of FaxDocument.
  const struct {
    const char* name;
    test_support::FaxDocument document;
  } cases[] = {
      {"Kodak, a JPEG photo page last",
       {.make = "Kodak", .model = "ProductID", .last_page = DocumentLastPage::kJpegYCbCr}},
      {"Kodak, an RGB page last",
       {.make = "Kodak", .model = "ProductID", .last_page = DocumentLastPage::kUncompressedRgb}},
      {"Nikon, one fax page", {.make = "NIKON", .model = "ProductID"}},
      {"Sinar, one fax page", {.make = "Sinar", .model = "ProductID"}},
  };
  for (const auto& c : cases) {
    DefaultedRecord record;
    const std::vector<uint8_t> file = test_support::fax_document_tiff(c.document);
    lend_file_bytes(&record.info, file);
    EXPECT_EQ(identify_raw_format(&record.info), kStatusNotIdentified) << c.name;
    EXPECT_EQ(record.info.load_raw, nullptr) << c.name;
  }
}

}  // namespace
