// Kit-made Kodak files in each coding: identified by the Kodak rules and decoded back to
// exactly the samples written; cut data fail the load.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/kodak_kdc_fixture.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace {

using kodak_fixtures::KdcFile;
using kodak_fixtures::KdcSpec;
using kodak_fixtures::KodakCoding;
using kodak_fixtures::make_kdc;
using loader_tests::LoaderRecord;
using test_support::ByteOrder;

// One kit file to make and the loader it should reach. The picture is spec.width less twice
// left_margin wide.
struct KdcCase {
  const char* name;
  KdcSpec spec;
  LoadRawFn loader;
  int32_t left_margin;  // masked columns on each side
};

// The record of an identified kit file, with an output buffer for its image.
class IdentifiedKdc {
 public:
  // Identifies first, because the kind of buffer depends on the result: full-colour images get
  // four values per pixel through image, the others a frame of single samples. When identification
  // fails no buffer is set up, so check status() before calling a loader.
  explicit IdentifiedKdc(const std::vector<uint8_t>& bytes) : record_(bytes) {
    status_ = identify_raw_format(record_.get());
    if (status_ != kStatusSuccess) return;
    if (record_->no_cfa_used) {
      pixels_.assign(uint64_t(record_->geometry.width) * uint64_t(record_->geometry.height), {});
      record_->image = reinterpret_cast<uint16_t(*)[4]>(pixels_.data());
    } else {
      // A buffer for the image; the stored frame stays as identified.
      const int32_t raw_width = record_->geometry.raw_width,
                    raw_height = record_->geometry.raw_height;
      // The stored size is saved and put back around set_frame, which is given the picture size
      // alone. With 24 stored columns and a margin of 2 the picture is 20 wide, and the loader
      // needs both numbers to skip the masked columns.
      record_.set_frame(record_->geometry.width, record_->geometry.height);
      record_->geometry.raw_width = raw_width;
      record_->geometry.raw_height = raw_height;
    }
  }
  // The image pointer refers to pixels_, which is destroyed before record_ because it is declared
  // later. Clearing it keeps the record from holding a pointer to freed memory.
  ~IdentifiedKdc() { record_->image = nullptr; }

  int status() const { return status_; }
  LoaderRecord& record() { return record_; }
  // The samples the loader left, row after row (three per pixel for full-colour images).
  std::vector<uint16_t> samples() const {
    // An empty pixels_ means the loader wrote single samples into the record's own frame.
    if (pixels_.empty()) return record_.cfa();
    std::vector<uint16_t> out;
    for (const auto& pixel : pixels_) out.insert(out.end(), pixel.begin(), pixel.begin() + 3);
    return out;
  }

 private:
  LoaderRecord record_;
  std::vector<std::array<uint16_t, 4>> pixels_;
  int status_ = -1;
};

class KodakKitFiles : public ::testing::TestWithParam<KdcCase> {};

TEST_P(KodakKitFiles, RoundTrip) {
  const KdcCase& c = GetParam();
  const KdcFile file = make_kdc(c.spec);
  IdentifiedKdc kdc(file.bytes);
  ASSERT_EQ(kdc.status(), kStatusSuccess);
  LoaderRecord& record = kdc.record();
  EXPECT_STREQ(record->metadata.make, "Kodak");
  ASSERT_EQ(record->load_raw, c.loader);
  ASSERT_EQ(record->geometry.left_margin, c.left_margin);
  // For the masked cases this is 24 - 2 x 2 = 20.
  const int32_t width = c.spec.width - 2 * c.left_margin;
  ASSERT_EQ(record->geometry.width, width);
  c.loader(record.get());
  ASSERT_EQ(record->error_code, 0);
  const uint64_t per_pixel = record->no_cfa_used ? 3 : 1;
  const std::vector<uint16_t> decoded = kdc.samples();
  std::vector<uint16_t> expected;
  uint64_t masked_sum = 0;
  for (uint64_t r = 0; r < uint64_t(record->geometry.height); ++r) {
    for (uint64_t x = 0; x < uint64_t(c.spec.width) * per_pixel; ++x) {
      // The kit's samples cover the full stored width, masked columns included, with a pixel's
      // three colours side by side. Dividing x by per_pixel gives the column: in a 300-wide colour
      // row, x = 899 is column 299.
      const uint16_t sample = file.samples[r * uint64_t(c.spec.width) * per_pixel + x];
      const uint64_t column = x / per_pixel;
      const bool inside =
          column >= uint64_t(c.left_margin) && column < uint64_t(c.left_margin + width);
      if (inside) {
        expected.push_back(sample);
      } else {
        masked_sum += sample;
      }
    }
  }
  // Stops here on a size mismatch, since the loop below indexes both vectors together.
  ASSERT_EQ(decoded.size(), expected.size());
  uint64_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) differing += decoded[i] != expected[i];
  EXPECT_EQ(differing, 0u);
  if (c.left_margin > 0) {
    // Black is the whole-number mean of the masked samples on both sides: 6 rows x 4 columns, so
    // the sum is divided by 24.
    EXPECT_EQ(uint64_t(record->levels.black),
              masked_sum / (uint64_t(record->geometry.height) * uint64_t(2 * c.left_margin)));
  }
  // The same record loaded again (as an open document is) finds the same levels and samples.
  const int32_t black = record->levels.black, maximum = record->levels.maximum;
  c.loader(record.get());
  ASSERT_EQ(record->error_code, 0);
  EXPECT_EQ(record->levels.black, black);
  EXPECT_EQ(record->levels.maximum, maximum);
  // decoded is a copy taken after the first load, so the second load cannot change what it is
  // compared with.
  EXPECT_EQ(kdc.samples(), decoded);
}

TEST_P(KodakKitFiles, CutDataAreAnError) {
  const KdcCase& c = GetParam();
  const KdcFile file = make_kdc(c.spec);
  IdentifiedKdc kdc(file.bytes);
  ASSERT_EQ(kdc.status(), kStatusSuccess);
  LoaderRecord& record = kdc.record();
  // Only the stretch after data_offset is halved, and that offset is known only once the file has
  // been identified.
  record->file_bytes_size -= (record->file_bytes_size - uint64_t(record->data_offset)) / 2;
  c.loader(record.get());
  EXPECT_EQ(record->error_code, kLoaderDataError);
}

// Fields not named here keep the defaults of KdcSpec; the byte order is big-endian unless a case
// asks otherwise.
KdcSpec spec(KodakCoding coding, const char* model, int32_t width, int32_t height,
             ByteOrder order = ByteOrder::big) {
  return KdcSpec{
      .coding = coding, .order = order, .model = model, .width = width, .height = height};
}

INSTANTIATE_TEST_SUITE_P(
    Codings, KodakKitFiles,
    ::testing::Values(
        KdcCase{"EightBitOdd", spec(KodakCoding::kEightBit, "DCS760C", 13, 5),
                load_eight_bit_curve_raw, 0},
        KdcCase{"EightBitMasked", spec(KodakCoding::kEightBit, "DCS420", 24, 6),
                load_eight_bit_curve_raw, 2},
        KdcCase{"Dc120", spec(KodakCoding::kDc120, "DC120", 848, 976), load_kodak_dc120_raw, 0},
        KdcCase{"Huffman262Even", spec(KodakCoding::kHuffman262, "DCS760C", 24, 6),
                load_kodak_262_raw, 0},
        KdcCase{"Huffman262TwoStrips", spec(KodakCoding::kHuffman262, "DCS760C", 37, 70),
                load_kodak_262_raw, 0},
        KdcCase{"Huffman262Masked", spec(KodakCoding::kHuffman262, "DCS420", 24, 6),
                load_kodak_262_raw, 2},
        KdcCase{"BlocksThreeRuns", spec(KodakCoding::kBlocksCfa, "DCS760C", 600, 3),
                load_kodak_65000_raw, 0},
        KdcCase{"BlocksOddLittleEndian",
                spec(KodakCoding::kBlocksCfa, "DCS760C", 13, 5, ByteOrder::little),
                load_kodak_65000_raw, 0},
        KdcCase{"BlocksPacked", spec(KodakCoding::kBlocksPacked, "DCS760C", 300, 2),
                load_kodak_65000_raw, 0},
        KdcCase{"BlocksPackedLittleEndian",
                spec(KodakCoding::kBlocksPacked, "DCS760C", 300, 2, ByteOrder::little),
                load_kodak_65000_raw, 0},
        KdcCase{"BlocksRgb", spec(KodakCoding::kBlocksRgb, "DCS760C", 300, 4), load_kodak_rgb_raw,
                0}),
    [](const ::testing::TestParamInfo<KdcCase>& param_info) { return param_info.param.name; });

// The DC2x bodies' masked columns hold no black level: it stays 0 after they are summed.
TEST(KodakEightBitLoader, Dc2xKeepsBlackAtZero) {
  for (const char* model : {"DC25", "DCS420"}) {
    // Two stored rows of four: a masked 9, two picture samples and a masked 40.
    LoaderRecord record(std::vector<uint8_t>{9, 10, 11, 40, 9, 12, 13, 40});
    // No identification runs here, so the model is set by hand. The loader's black level depends
    // on it, as the two results below show.
    std::snprintf(record->metadata.model, sizeof record->metadata.model, "%s", model);
    record.set_frame(2, 2);
    // Set after set_frame, which was given the picture size: 4 stored columns with a margin of 1
    // leave the 2 picture columns in the middle.
    record->geometry.raw_width = 4;
    record->geometry.left_margin = 1;
    load_eight_bit_curve_raw(record.get());
    ASSERT_EQ(record->error_code, 0) << model;
    EXPECT_EQ(record.cfa(), (std::vector<uint16_t>{10, 11, 12, 13})) << model;
    // The masked samples add up to 98, and 98 / 4 gives 24 in whole numbers for the DCS420.
    EXPECT_EQ(record->levels.black, std::string(model) == "DC25" ? 0 : (9 + 40 + 9 + 40) / 4)
        << model;
    EXPECT_EQ(record->levels.maximum, 255) << model;
  }
}

// One 2 x 2 square worked by hand: chroma 40 and 12 give the offsets (-1, -13, 27); the lower
// row's luma goes negative, and every colour is clamped to the curve before it is looked up.
TEST(KodakYCbCrLoader, HandWorkedSquare) {
  LoaderRecord record(kodak_fixtures::encode_difference_block({100, 10, -20, 5, 40, 12}));
  record->geometry.width = record->geometry.raw_width = 2;
  record->geometry.height = record->geometry.raw_height = 2;
  std::array<std::array<uint16_t, 4>, 4> pixels{};
  record->image = reinterpret_cast<uint16_t(*)[4]>(pixels.data());
  load_kodak_ycbcr_raw(record.get());
  // Taken back before the first check that can leave the test early, because pixels is destroyed
  // before record.
  record->image = nullptr;
  ASSERT_EQ(record->error_code, 0);
  // Luma adds up along each row, starting from 0 in both: 100 and 110 above, -20 and -15 below.
  // Green's offset is -(40 + 12) / 4 = -13, red adds 12 to it and blue adds 40. The third pixel is
  // thus -21, -33 and 7, clamped to 0, 0 and 7.
  const std::array<std::array<uint16_t, 3>, 4> expected = {
      {{99, 87, 127}, {109, 97, 137}, {0, 0, 7}, {0, 0, 12}}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((std::array<uint16_t, 3>{pixels[i][0], pixels[i][1], pixels[i][2]}), expected[i])
        << "pixel " << i;
  }
}

}  // namespace
