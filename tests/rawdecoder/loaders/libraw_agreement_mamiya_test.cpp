// Mamiya ZD files against LibRaw: a mosaic IFD of packed 12-bit rows and the 240-pixel preview.
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/support/bit_writer.h"
#include "tests/support/tiff_builder.h"

namespace loader_tests {
namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

constexpr int32_t kPreviewSide = 240;

AgreementFile zd(ByteOrder order, int32_t width, int32_t height) {
  std::vector<uint16_t> samples = test_support::scattered_samples(size_t(width) * height, 7);
  for (uint16_t& s : samples) s &= 0xFFF;
  test_support::BitWriter bits(test_support::BitOrder::msb_first);
  for (uint16_t s : samples) bits.put(s, 12);
  TiffBuilder tiff(order);
  TiffIfd& preview = tiff.add_ifd();
  preview.set_ascii(TiffTag::kMake, "Mamiya");
  preview.set_ascii(TiffTag::kModel, "Mamiya ZD");
  preview.set(TiffTag::kNewSubfileType, TiffType::u32, {1});
  preview.set(TiffTag::kImageWidth, TiffType::u32, {kPreviewSide});
  preview.set(TiffTag::kImageLength, TiffType::u32, {kPreviewSide * 3 / 4});
  preview.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 8, 8});
  preview.set(TiffTag::kCompression, TiffType::u16, {1});
  preview.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
  preview.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
  preview.set_strips({std::vector<uint8_t>(size_t(kPreviewSide) * kPreviewSide * 3 / 4 * 3, 0x40)});
  TiffIfd& raw = preview.add_next();
  raw.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  raw.set(TiffTag::kImageWidth, TiffType::u32, {width});
  raw.set(TiffTag::kImageLength, TiffType::u32, {height});
  raw.set(TiffTag::kBitsPerSample, TiffType::u16, {12});
  raw.set(TiffTag::kCompression, TiffType::u16, {1});
  raw.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {32803});
  raw.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  raw.set_strips({bits.take()});
  return {tiff.bytes(), ".MOS", samples, width, height};
}

const AgreementCase kMamiyaCases[] = {
    {"ZdPacked12MM", "load_packed_12bit_rows_raw", load_packed_12bit_rows_raw,
     "Mamiya ZD (a quarter)", [] { return zd(ByteOrder::big, 2680, 2012); }, LibRawOutcome::kAgrees,
     ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MamiyaKitFiles, LibRawAgreement, ::testing::ValuesIn(kMamiyaCases),
                         agreement_case_name);

}  // namespace loader_tests
