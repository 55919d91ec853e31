// ORFs of Olympus cameras' sizes and storage layouts, and the Epson R-D1's ERF, against LibRaw.
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/support/temp_file.h"

namespace loader_tests {
namespace {

using olympus_fixtures::ByteOrder;
using olympus_fixtures::OrfCoding;
using olympus_fixtures::OrfSpec;

OrfSpec orf_spec(const char* model, OrfCoding coding, int32_t width, int32_t height,
                 ByteOrder order) {
  return kit_frame<OrfSpec>(model, coding, width, height, order);
}

AgreementFile orf(const OrfSpec& spec) {
  const OrfSpec stored = olympus_fixtures::stored_rows(spec);
  return {olympus_fixtures::write_orf(spec), ".ORF", olympus_fixtures::orf_samples(stored),
          stored.width, stored.height};
}

AgreementFile erf(const OrfSpec& spec) {
  return {olympus_fixtures::write_erf(spec), ".ERF", olympus_fixtures::orf_samples(spec),
          spec.width, spec.height};
}

constexpr const char* kWordsAsCompressed =
    "LibRaw 0.20 decodes a 16-bit uncompressed ORF strip with its compressed-Olympus decoder "
    "(raw-identify -u: olympus_load_raw), with either byte order, at this size and at the "
    "cameras' full sizes; marked 12-bit it reads the words as packed 12-bit samples. What in a "
    "real file of these bodies steers it to 16-bit words is not known without one";

constexpr const char* kE300BitOrder =
    "LibRaw 0.20 reads a strip of 16 bytes per 10 samples (raw-identify -u: packed_load_raw) "
    "as the C-series' two fields of rows, most significant bit first (checked below); the "
    "E-300 rule reads rows of little-endian 3-byte pairs, a pad byte every 16. Which real "
    "E-300 files hold is not known without one";

const AgreementCase kOlympusCases[] = {
    {"OrfEm5Compressed", "load_olympus_compressed_raw", load_olympus_compressed_raw,
     "E-M5 (a quarter)",
     [] { return orf(orf_spec("E-M5", OrfCoding::kCompressed, 2320, 1736, ByteOrder::little)); },
     LibRawOutcome::kAgrees, ""},
    {"OrfE3CompressedMM", "load_olympus_compressed_raw", load_olympus_compressed_raw,
     "E-3 (a quarter)",
     [] { return orf(orf_spec("E-3", OrfCoding::kCompressed, 2360, 1640, ByteOrder::big)); },
     LibRawOutcome::kAgrees, ""},
    {"OrfXz2Packed12", "load_packed_12bit_dword_le_raw", load_packed_12bit_dword_le_raw,
     "XZ-2 (a quarter)",
     [] { return orf(orf_spec("XZ-2", OrfCoding::kPacked12, 1984, 1408, ByteOrder::little)); },
     LibRawOutcome::kAgrees, ""},
    {"OrfC5050CSeries", "load_olympus_cseries_raw", load_olympus_cseries_raw, "C5050Z",
     [] { return orf(orf_spec("C5050Z", OrfCoding::kCSeries, 2608, 1964, ByteOrder::little)); },
     LibRawOutcome::kAgrees, ""},
    {"OrfSp500CSeriesMM", "load_olympus_cseries_raw", load_olympus_cseries_raw, "SP500UZ",
     [] { return orf(orf_spec("SP500UZ", OrfCoding::kCSeries, 2832, 2117, ByteOrder::big)); },
     LibRawOutcome::kAgrees, ""},
    {"OrfE1Unpacked16", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "E-1 (a quarter)",
     [] { return orf(orf_spec("E-1", OrfCoding::kUnpacked16, 1320, 986, ByteOrder::little)); },
     LibRawOutcome::kDiffers, kWordsAsCompressed},
    {"OrfE10Unpacked16MM", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "E-10 (a quarter)",
     [] { return orf(orf_spec("E-10", OrfCoding::kUnpacked16, 1128, 844, ByteOrder::big)); },
     LibRawOutcome::kDiffers, kWordsAsCompressed},
    {"OrfE20Unpacked16MM", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "E-20 (a quarter)",
     [] { return orf(orf_spec("E-20", OrfCoding::kUnpacked16, 1288, 962, ByteOrder::big)); },
     LibRawOutcome::kDiffers, kWordsAsCompressed},
    {"OrfE400Unpacked16", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "E-400 (a quarter)",
     [] { return orf(orf_spec("E-400", OrfCoding::kUnpacked16, 1860, 1400, ByteOrder::little)); },
     LibRawOutcome::kDiffers, kWordsAsCompressed},
    {"OrfE300Pairs", "load_olympus_e300_raw", load_olympus_e300_raw, "E-300 (a quarter)",
     [] { return orf(orf_spec("E-300", OrfCoding::kE300, 1640, 1252, ByteOrder::little)); },
     LibRawOutcome::kDiffers, kE300BitOrder},
    {"OrfE330Pairs", "load_olympus_e300_raw", load_olympus_e300_raw, "E-330 (a quarter)",
     [] { return orf(orf_spec("E-330", OrfCoding::kE300, 1600, 1200, ByteOrder::little)); },
     LibRawOutcome::kDiffers, kE300BitOrder},
    {"OrfE500Pairs", "load_olympus_e300_raw", load_olympus_e300_raw, "E-500 (a quarter)",
     [] { return orf(orf_spec("E-500", OrfCoding::kE300, 1640, 1252, ByteOrder::little)); },
     LibRawOutcome::kDiffers, kE300BitOrder},
    {"OrfEm5MarkIIHighRes", "load_packed_24le_swapped_skip_raw", load_packed_24le_swapped_skip_raw,
     "E-M5MarkII high res (64 rows)",
     [] { return orf(orf_spec("E-M5MarkII", OrfCoding::kHighRes12, 9280, 64, ByteOrder::little)); },
     LibRawOutcome::kAgrees, ""},
    {"ErfRd1Packed12Pad", "load_packed_12bit_raw", load_packed_12bit_raw, "R-D1",
     [] { return erf(orf_spec("R-D1", OrfCoding::kPacked12, 3040, 2024, ByteOrder::little)); },
     LibRawOutcome::kAgrees, ""},
};

// How LibRaw reads the E-300 kind: the strip's bytes as two fields of 12-bit samples, most
// significant bit first.
TEST(OlympusE300AgainstLibRaw, ReadsTheStripAsTwoRowFields) {
  const OrfSpec spec = orf_spec("E-300", OrfCoding::kE300, 160, 40, ByteOrder::little);
  const test_support::TempFile file(olympus_fixtures::write_orf(spec), ".ORF");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  std::vector<uint8_t> strip = olympus_fixtures::e300_rows(olympus_fixtures::orf_samples(spec));
  strip.resize(strip.size() + olympus_fixtures::kTrailerBytes, 0);
  const size_t row_bytes = size_t(spec.width) * 3 / 2;
  const size_t second_field = (row_bytes * size_t(spec.height) / 2 + 2047) / 2048 * 2048;
  std::vector<uint16_t> fields;
  for (size_t r = 0; r < size_t(spec.height); ++r) {
    size_t at = (r % 2 == 0 ? 0 : second_field) + r / 2 * row_bytes;
    for (size_t c = 0; c < size_t(spec.width); c += 2, at += 3) {
      fields.push_back(uint16_t(strip[at] << 4 | strip[at + 1] >> 4));
      fields.push_back(uint16_t((strip[at + 1] & 0xF) << 8 | strip[at + 2]));
    }
  }
  EXPECT_TRUE(libraw.samples == fields);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(OlympusKitFiles, LibRawAgreement, ::testing::ValuesIn(kOlympusCases),
                         agreement_case_name);

}  // namespace loader_tests
