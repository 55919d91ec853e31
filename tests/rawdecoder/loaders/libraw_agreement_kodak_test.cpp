// KDC and DCR files of Kodak cameras' sizes and codings against LibRaw.
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/kodak_kdc_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"

namespace loader_tests {
namespace {

using kodak_fixtures::KdcSpec;
using kodak_fixtures::KodakCoding;
using test_support::ByteOrder;

// A Kodak file of a camera's model, stored frame and coding; full-colour codings give three
// samples a pixel.
AgreementFile kdc(KodakCoding coding, const char* model, int32_t width, int32_t height,
                  ByteOrder order = ByteOrder::big) {
  const KdcSpec spec{.coding = coding, .order = order, .model = model, .width = width,
                     .height = height};
  kodak_fixtures::KdcFile file = kodak_fixtures::make_kdc(spec);
  return {std::move(file.bytes), ".DCR", std::move(file.samples), width, height};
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
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(KodakKitFiles, LibRawAgreement, ::testing::ValuesIn(kKodakCases),
                         agreement_case_name);

}  // namespace loader_tests
