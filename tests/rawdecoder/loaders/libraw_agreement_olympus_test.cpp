// ORFs of Olympus cameras' sizes and storage layouts, and the Epson R-D1's ERF, against LibRaw.
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"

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
    {"ErfRd1Packed12Pad", "load_packed_12bit_raw", load_packed_12bit_raw, "R-D1",
     [] { return erf(orf_spec("R-D1", OrfCoding::kPacked12, 3040, 2024, ByteOrder::little)); },
     LibRawOutcome::kAgrees, ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(OlympusKitFiles, LibRawAgreement, ::testing::ValuesIn(kOlympusCases),
                         agreement_case_name);

}  // namespace loader_tests
