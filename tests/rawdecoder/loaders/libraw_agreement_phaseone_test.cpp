// Phase One IIQ files in each encoding against LibRaw. The kit frames have no margins, so the
// visible area our loaders store is LibRaw's whole raw frame.
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/phaseone_iiq_fixture.h"

namespace loader_tests {
namespace {

using phaseone_fixtures::ByteOrder;
using phaseone_fixtures::IiqCoding;
using phaseone_fixtures::IiqSpec;

AgreementFile iiq(IiqCoding coding, int32_t format, ByteOrder order, const char* model = "P 45+") {
  IiqSpec spec;
  spec.model = model;
  spec.coding = coding;
  spec.format = format;
  spec.order = order;
  spec.raw_width = spec.width = 904;
  spec.raw_height = spec.height = 680;
  spec.left_margin = spec.top_margin = 0;
  spec.tiff_part = false;
  const std::vector<uint16_t> raw = phaseone_fixtures::iiq_samples(spec);
  return {phaseone_fixtures::write_iiq(spec, raw), ".IIQ",
          phaseone_fixtures::expected_visible(spec, raw), spec.width, spec.height};
}

const AgreementCase kPhaseOneCases[] = {
    {"IiqRawFormat0", "load_phase_one_raw", load_phase_one_raw, "P 45+ (a small frame)",
     [] { return iiq(IiqCoding::kRaw, 0, ByteOrder::little); }, LibRawOutcome::kAgrees, ""},
    {"IiqCompressedFormat3", "load_phase_one_compressed_raw", load_phase_one_compressed_raw,
     "P 45+ (a small frame)", [] { return iiq(IiqCoding::kCompressed, 3, ByteOrder::little); },
     LibRawOutcome::kAgrees, ""},
    {"IiqCompressedFormat4MM", "load_phase_one_compressed_raw", load_phase_one_compressed_raw,
     "P 45+ (a small frame)", [] { return iiq(IiqCoding::kCompressed, 4, ByteOrder::big); },
     LibRawOutcome::kAgrees, ""},
    {"IiqCompressedFormat5Curve", "load_phase_one_compressed_raw", load_phase_one_compressed_raw,
     "P 45+ (a small frame)", [] { return iiq(IiqCoding::kCompressed, 5, ByteOrder::little); },
     LibRawOutcome::kAgrees, ""},
    {"IiqCompressedFormat8", "load_phase_one_compressed_raw", load_phase_one_compressed_raw,
     "P 45+ (a small frame)", [] { return iiq(IiqCoding::kCompressed, 8, ByteOrder::little); },
     LibRawOutcome::kAgrees, ""},
    {"IiqSFormat6", "load_phase_one_compressed2_raw", load_phase_one_compressed2_raw,
     "IQ180 (a small frame)", [] { return iiq(IiqCoding::kSCoded, 6, ByteOrder::little, "IQ180"); },
     LibRawOutcome::kCannotRead,
     "LibRaw 0.20 has no decoder for the S encoding (IIQ-S support came with 0.21.0); it takes "
     "the rows for the C encoding and stops at corrupt data"},
    {"IiqSFormat7MM", "load_phase_one_compressed2_raw", load_phase_one_compressed2_raw,
     "IQ180 (a small frame)", [] { return iiq(IiqCoding::kSCoded, 7, ByteOrder::big, "IQ180"); },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 has no decoder for the S encoding (IIQ-S support came with 0.21.0): it opens "
     "the file but leaves the frame at zero"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PhaseOneKitFiles, LibRawAgreement, ::testing::ValuesIn(kPhaseOneCases),
                         agreement_case_name);

}  // namespace loader_tests
