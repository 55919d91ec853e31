// KDC and DCR files of Kodak cameras' sizes and codings against LibRaw.
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/kodak_kdc_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/rawdecoder/pixtura_fixture.h"
#include "tests/support/raw_preview_ifd.h"

namespace loader_tests {
namespace {

using kodak_fixtures::KdcSpec;
using kodak_fixtures::KodakCoding;
using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

// A Kodak file of a camera's model, stored frame and coding; full-colour codings give three
// samples a pixel.
AgreementFile kdc(KodakCoding coding, const char* model, int32_t width, int32_t height,
                  ByteOrder order = ByteOrder::big) {
  const KdcSpec spec{.coding = coding, .order = order, .model = model, .width = width,
                     .height = height};
  kodak_fixtures::KdcFile file = kodak_fixtures::make_kdc(spec);
  return {std::move(file.bytes), ".DCR", std::move(file.samples), width, height};
}

// The DC20's headerless file: 242 rows of 256 bytes from byte 257.
AgreementFile dc20_file() {
  constexpr int kWidth = 256, kHeight = 242;
  constexpr size_t kFileSize = 62464, kDataOffset = 257;
  const std::vector<uint16_t> samples =
      older_fixtures::kit_samples(size_t(kWidth) * kHeight, 8, 31);
  std::vector<uint8_t> bytes(kFileSize, 0);
  std::copy(samples.begin(), samples.end(), bytes.begin() + kDataOffset);
  return {bytes, ".k25", samples, kWidth, kHeight};
}

// A DC50's KDC: its names and a preview in the first IFD, the raw IFD (RADC coding 32867) in a
// SubIFD with the data where the camera puts it.
AgreementFile dc50_file() {
  constexpr uint64_t kDataOffset = 19712;
  constexpr int32_t kWidth = pixtura_fixtures::kWidth, kHeight = pixtura_fixtures::kHeight;
  TiffBuilder tiff(ByteOrder::big);
  TiffIfd& ifd0 = test_support::add_raw_preview_ifd(tiff, "Eastman Kodak Company",
                                                    "Kodak Digital Science DC50 Zoom Camera");
  TiffIfd& raw = ifd0.add_sub_ifd();
  raw.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  raw.set(TiffTag::kImageWidth, TiffType::u16, {756});
  raw.set(TiffTag::kImageLength, TiffType::u16, {504});
  raw.set(TiffTag::kBitsPerSample, TiffType::u16, {8});
  raw.set(TiffTag::kCompression, TiffType::u16, {32867});
  raw.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
  raw.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  raw.set(TiffTag::kRowsPerStrip, TiffType::u16, {504});
  raw.set_strips({pixtura_fixtures::radc_literal_stream(kWidth, kHeight)}, {.at = kDataOffset});
  std::vector<uint16_t> samples = pixtura_fixtures::radc_literal_samples(kWidth, kHeight);
  for (uint16_t& sample : samples) sample = pixtura_fixtures::tone_curve(sample);
  return {tiff.bytes(), ".KDC", samples, kWidth, kHeight};
}

const AgreementCase kKodakCases[] = {
    {"DcrDcs330cEightBit", "load_eight_bit_curve_raw", load_eight_bit_curve_raw, "DCS330C",
     [] { return kdc(KodakCoding::kEightBit, "DCS330C", 2008, 1504); }, LibRawOutcome::kAgrees,
     ""},
    {"KdcDc120Rotated", "load_kodak_dc120_raw", load_kodak_dc120_raw, "DC120",
     [] { return kdc(KodakCoding::kDc120, "DC120", 848, 976); }, LibRawOutcome::kAgrees, ""},
    {"DcrDcs760cHuffman262", "load_kodak_262_raw", load_kodak_262_raw, "DCS760C (a quarter)",
     [] { return kdc(KodakCoding::kHuffman262, "DCS760C", 1524, 1008); },
     LibRawOutcome::kDiffers,
     "LibRaw reads the 262 bit stream with no byte skipped after 0xFF; we skip the zero byte "
     "after each 0xFF, as the kit writes it, so LibRaw parts from the kit at the strip's first "
     "0xFF and reports the data corrupted. The same stream written without those zero bytes "
     "LibRaw decodes to every kit sample. No real 262 file is at hand to settle which is the "
     "cameras'"},
    {"DcrDcs760cBlocks", "load_kodak_65000_raw", load_kodak_65000_raw, "DCS760C (a quarter)",
     [] { return kdc(KodakCoding::kBlocksCfa, "DCS760C", 1524, 1008); }, LibRawOutcome::kAgrees,
     ""},
    {"DcrDcs760cBlocksII", "load_kodak_65000_raw", load_kodak_65000_raw, "DCS760C (1/16)",
     [] { return kdc(KodakCoding::kBlocksCfa, "DCS760C", 762, 504, ByteOrder::little); },
     LibRawOutcome::kAgrees, ""},
    {"DcrDcs760cBlocksPacked", "load_kodak_65000_raw", load_kodak_65000_raw,
     "DCS760C (1/16)",
     [] { return kdc(KodakCoding::kBlocksPacked, "DCS760C", 762, 504); },
     LibRawOutcome::kAgrees, ""},
    {"DcrDcs760cBlocksRgb", "load_kodak_rgb_raw", load_kodak_rgb_raw, "DCS760C (1/16)",
     [] { return kdc(KodakCoding::kBlocksRgb, "DCS760C", 762, 504); }, LibRawOutcome::kAgrees,
     ""},
    {"DcrDcs760cBlocksYCbCr", "load_kodak_ycbcr_raw", load_kodak_ycbcr_raw, "DCS760C (1/16)",
     [] { return kdc(KodakCoding::kBlocksYCbCr, "DCS760C", 762, 504); }, LibRawOutcome::kAgrees,
     ""},
    {"DcrPro14nPacked12", "load_packed_12bit_rows_raw", load_packed_12bit_rows_raw,
     "DCS Pro 14N (1/16)", [] { return kdc(KodakCoding::kPacked12, "DCS Pro 14N", 1140, 762); },
     LibRawOutcome::kAgrees, ""},
    {"DcrPro14nLosslessJpeg", "load_lossless_jpeg_raw", load_lossless_jpeg_raw,
     "DCS Pro 14N (1/16)",
     [] { return kdc(KodakCoding::kLosslessJpeg, "DCS Pro 14N", 1140, 762); },
     LibRawOutcome::kAgrees, ""},
    {"Dc20Headerless", "load_eight_bit_curve_raw", load_eight_bit_curve_raw, "Kodak DC20",
     dc20_file, LibRawOutcome::kDiffers,
     "LibRaw 0.20 takes the DC20's raw frame from the file's first byte, 244 rows of 256, and "
     "cuts its image 2 rows and 2 columns in; we start at byte 257 with 242 rows. Its row r + 1, "
     "column c + 1 is our row r, column c, sample for sample, and its filter pattern 0x72727272 "
     "is ours, 0x8D8D8D8D, so shifted"},
    {"KdcDc50Radc", "load_kodak_radc_raw", load_kodak_radc_raw, "Kodak DC50", dc50_file,
     LibRawOutcome::kAgrees, ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(KodakKitFiles, LibRawAgreement, ::testing::ValuesIn(kKodakCases),
                         agreement_case_name);

}  // namespace loader_tests
