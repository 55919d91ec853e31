// Kit-made NEF files of every coding through the open entry and the loader identification
// chose, against the samples they were made of and against LibRaw's unpacker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;
using nikon_fixtures::ByteOrder;
using nikon_fixtures::NefCoding;
using nikon_fixtures::NefSpec;

struct NefCase {
  std::string name;
  NefCoding coding;
  uint16_t bits;
  int32_t width, height;
  ByteOrder order;
  LoadRawFn loader;
  // LibRaw unpacks 12-bit rows of an odd width otherwise; the bit stream here runs on across
  // rows as the format's bit reader takes it.
  bool libraw_reads_it = true;
  int32_t rows_per_strip = 0;  // 0: one strip
};

NefSpec spec_of(const NefCase& c) {
  NefSpec spec;
  spec.coding = c.coding;
  spec.bits = c.bits;
  spec.width = c.width;
  spec.height = c.height;
  spec.order = c.order;
  spec.rows_per_strip = c.rows_per_strip;
  if (c.coding == NefCoding::kFixedTree) {
    spec.model = "NIKON D70";
    spec.curve = nikon_fixtures::fixed_tree_curve();
  }
  if (c.coding == NefCoding::kLossySplit) {
    spec.curve = nikon_fixtures::split_curve_points();
    spec.split_row = uint16_t(c.height / 2);
  }
  return spec;
}

class KitNefFiles : public ::testing::TestWithParam<NefCase> {};

TEST_P(KitNefFiles, DecodeToTheirSamplesAndToLibRawsSamples) {
  const NefCase& c = GetParam();
  const NefSpec spec = spec_of(c);
  loader_tests::expect_kit_file_decodes(nikon_fixtures::write_nef(spec), ".NEF", c.loader,
                                        nikon_fixtures::nef_samples(spec), spec.width, spec.height,
                                        c.libraw_reads_it);
}

const NefCase kNefCases[] = {
    {"Unpacked16Odd", NefCoding::kUnpacked16, 14, 25, 23, ByteOrder::little,
     load_unpacked_16bit_raw},
    {"Unpacked16EvenMM", NefCoding::kUnpacked16, 14, 24, 22, ByteOrder::big,
     load_unpacked_16bit_raw},
    {"Packed12OddWidth", NefCoding::kPacked12, 12, 25, 23, ByteOrder::little, load_packed_12bit_raw,
     false},
    {"Packed12OddHeight", NefCoding::kPacked12, 12, 24, 23, ByteOrder::little,
     load_packed_12bit_raw},
    {"Packed12Even", NefCoding::kPacked12, 12, 24, 22, ByteOrder::big, load_packed_12bit_raw},
    {"Packed12ManyStrips", NefCoding::kPacked12, 12, 24, 22, ByteOrder::little,
     load_packed_12bit_raw, true, 4},
    {"Unpacked16ManyStripsMM", NefCoding::kUnpacked16, 14, 24, 22, ByteOrder::big,
     load_unpacked_16bit_raw, true, 5},
    {"Packed12PadOddRows", NefCoding::kPacked12Pad, 12, 30, 23, ByteOrder::little,
     load_packed_12bit_raw},
    {"FixedTreeOdd", NefCoding::kFixedTree, 12, 25, 23, ByteOrder::little,
     load_nikon_fixed_tree_raw},
    {"FixedTreeEvenMM", NefCoding::kFixedTree, 12, 24, 22, ByteOrder::big,
     load_nikon_fixed_tree_raw},
    {"Lossless14Odd", NefCoding::kLossless, 14, 25, 23, ByteOrder::little,
     load_nikon_compressed_raw},
    {"Lossless14EvenMM", NefCoding::kLossless, 14, 24, 22, ByteOrder::big,
     load_nikon_compressed_raw},
    {"Lossless12Odd", NefCoding::kLossless, 12, 25, 23, ByteOrder::big, load_nikon_compressed_raw},
    {"LossySplit12Odd", NefCoding::kLossySplit, 12, 25, 23, ByteOrder::little,
     load_nikon_compressed_raw},
    {"LossySplit14Odd", NefCoding::kLossySplit, 14, 25, 23, ByteOrder::big,
     load_nikon_compressed_raw},
    {"LossySplit12EvenMM", NefCoding::kLossySplit, 12, 24, 22, ByteOrder::big,
     load_nikon_compressed_raw},
};

INSTANTIATE_TEST_SUITE_P(Codings, KitNefFiles, ::testing::ValuesIn(kNefCases),
                         [](const auto& param_info) { return param_info.param.name; });

// Cut in the middle of its raw strip, a file still opens but its load fails with the loader's
// data error: never a partly black picture reported as loaded.
TEST_P(KitNefFiles, CutAtHalfItsDataFailsToLoad) {
  const NefSpec spec = spec_of(GetParam());
  EXPECT_EQ(loader_tests::error_when_cut_at_half(nikon_fixtures::write_nef(spec), ".NEF"),
            kLoaderDataError);
}

// The D1's loader is chosen by the bits a sample takes over all its strips: the first strip
// alone would say 0.18 bits and send it to the Huffman loader.
TEST(KitNefD1, ItsStripsTogetherChooseThePacked12BitLoader) {
  const NefSpec spec = nikon_fixtures::d1_spec();
  const std::vector<uint8_t> bytes = nikon_fixtures::write_nef(spec);
  const test_support::TempFile file(bytes, ".NEF");
  IdentifiedDng nef(file.path());
  ASSERT_TRUE(nef.opened());
  EXPECT_STREQ(nef->metadata.model, "D1");
  EXPECT_STREQ(nef->metadata.full_model, "NIKON D1");
  EXPECT_EQ(nef->data_offset, 59642);
  EXPECT_EQ(nef->data_length, 67u * 20u * 3018u);  // the last strip is filled out
  EXPECT_EQ(nef->nikon.nikon_compression_type, 2);
  const auto& g = nef->geometry;
  EXPECT_EQ(g.width - g.left_trim - g.right_trim, 2000);
  EXPECT_EQ(g.height - g.top_trim - g.bottom_trim, 1312);
  EXPECT_EQ(nef->filters, 0x16161616u);
  EXPECT_EQ(nef->levels.maximum, 4095);
  loader_tests::expect_kit_file_decodes(bytes, ".NEF", load_packed_12bit_raw,
                                        nikon_fixtures::nef_samples(spec), spec.width, spec.height,
                                        true);
  loader_tests::expect_cut_kit_file_fails(bytes, ".NEF");
}

// The scrambled colour balance and lens data, and the lens-correction block, come out with the
// serial and shutter count the file gives; the numeric serial becomes the serial text.
TEST(KitNefMakerNote, UnscramblesBalanceAndLensName) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    NefSpec spec;
    spec.order = order;
    const test_support::TempFile file(nikon_fixtures::write_nef(spec), ".NEF");
    IdentifiedDng nef(file.path());
    ASSERT_TRUE(nef.opened());
    EXPECT_FLOAT_EQ(nef->colour.camera_red, 520.0f / 256.0f);
    EXPECT_FLOAT_EQ(nef->colour.camera_green, 1.0f);
    EXPECT_FLOAT_EQ(nef->colour.camera_blue, 380.0f / 256.0f);
    EXPECT_STREQ(nef->metadata.lens_name_str, spec.lens_name.c_str());
    ASSERT_NE(nef->metadata.serial_number, nullptr);
    EXPECT_STREQ(nef->metadata.serial_number, "3004521");
    EXPECT_EQ(nef->nikon.nikon_compression_type, 4);
    ASSERT_NE(nef->dng.dng_warp_data, nullptr);
    EXPECT_NEAR(nef->dng.dng_warp_data->radial_coefficients[0][1], -100.0 * 256 / 11000000, 1e-9);
  }
}

// The small raw: grey pixels take the undone sRGB curve of their luma above the default black
// (values worked out by hand), and a luma marked neutral gives three equal samples.
TEST(KitNefSmallRaw, ConvertsLumaThroughTheLinearCurve) {
  NefSpec spec;
  spec.coding = NefCoding::kSmallRaw;
  spec.width = 24;
  spec.height = 23;
  const test_support::TempFile file(nikon_fixtures::write_nef(spec), ".NEF");
  IdentifiedDng nef(file.path());
  ASSERT_TRUE(nef.opened());
  ASSERT_EQ(nef->load_raw, load_nikon_yuv_raw);
  EXPECT_EQ(nef->filters, 0u);
  ASSERT_TRUE(nef.load(nef->load_raw));
  ASSERT_EQ(nef->error_code, 0);
  EXPECT_EQ(nef->levels.black, 192);
  EXPECT_EQ(nef->levels.maximum, 3999);
  const std::vector<uint16_t> rgb = nef.rgb();
  ASSERT_EQ(rgb.size(), size_t(24 * 23 * 3));
  // Row 0, pixels 0 to 3: lumas 300, 377, 318, 395.
  const std::vector<uint16_t> grey = {296, 296, 296, 337, 337, 337};
  EXPECT_EQ(std::vector<uint16_t>(rgb.begin(), rgb.begin() + 6), grey);
  const size_t row1 = 24 * 3;
  for (size_t pixel = 1; pixel < 24; pixel += 2) {
    const size_t at = row1 + pixel * 3;
    EXPECT_EQ(rgb[at], rgb[at + 1]);
    EXPECT_EQ(rgb[at], rgb[at + 2]);
  }
  EXPECT_NE(rgb[row1], rgb[row1 + 2]);  // an unmarked pixel keeps its colour
}

}  // namespace

namespace {

// The kit's encoders against bytes worked out by hand, so a fault mirrored in a kit encoder
// and a loader cannot pass the round trips above.
TEST(KitNefEncoders, WriteTheBytesWorkedOutByHand) {
  NefSpec spec;
  spec.coding = NefCoding::kLossless;
  spec.bits = 12;
  spec.width = 4;
  spec.height = 2;
  // Differences 0, 0, +3, -10 / 0, 0, 0, +1 in the 12-bit lossless code.
  const std::vector<uint16_t> values = {100, 200, 103, 190, 50, 60, 50, 61};
  const uint16_t vpred[2][2] = {{100, 200}, {50, 60}};
  EXPECT_EQ(nikon_fixtures::huffman_stream(spec, values, vpred),
            (std::vector<uint8_t>{0xF7, 0xB3, 0x4B, 0xEF, 0x7B, 0x90}));

  spec.coding = NefCoding::kPacked12;
  spec.width = 3;
  EXPECT_EQ(nikon_fixtures::packed_12bit(spec, {0xABC, 0x123, 0x456}),
            (std::vector<uint8_t>{0xAB, 0xC1, 0x23, 0x45, 0x60}));

  // Serial 3004521 (low byte 0x69) and shutter count 0x00012A7F (key byte 0x54).
  std::vector<uint8_t> zeros(6, 0);
  nikon_fixtures::scramble(zeros, 3004521, nikon_fixtures::shutter_key(0x00012A7F));
  EXPECT_EQ(zeros, (std::vector<uint8_t>{0x3D, 0x8E, 0xD0, 0x03, 0x27, 0x3C}));
}

}  // namespace

namespace {

// Coolscan scans of 8 and 16 bits in either byte order load as finished pixels (bytes spread
// over the 16-bit range; LibRaw 0.20 reads no scans); cut in the middle of their strip they fail
// to load.
TEST(KitCoolscanFiles, LoadAsFinishedPixels) {
  for (const uint16_t bits : {8, 16}) {
    for (const ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
      nikon_fixtures::ScanSpec spec;
      spec.bits = bits;
      spec.order = order;
      const std::vector<uint8_t> bytes = nikon_fixtures::write_coolscan_tiff(spec);
      const test_support::TempFile file(bytes, ".TIF");
      IdentifiedDng scan(file.path());
      ASSERT_TRUE(scan.opened()) << bits;
      ASSERT_EQ(scan->load_raw, load_interleaved_rgb_raw);
      EXPECT_TRUE(scan->dng.is_dng_full_image);
      EXPECT_STREQ(scan->metadata.model_for_settings, "Nikon Coolscan");
      ASSERT_TRUE(scan.load(scan->load_raw));
      ASSERT_EQ(scan->error_code, 0);
      std::vector<uint16_t> expected = nikon_fixtures::scan_samples(spec);
      if (bits == 8) {
        for (uint16_t& v : expected) v = uint16_t(v * 257);
      }
      EXPECT_EQ(scan.rgb(), expected) << bits;
      EXPECT_EQ(loader_tests::error_when_cut_at_half(bytes, ".TIF"), kLoaderDataError);
    }
  }
}

}  // namespace
