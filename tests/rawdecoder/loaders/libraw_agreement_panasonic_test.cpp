// RW2 files of Panasonic cameras' models and storage layouts against LibRaw.
#include "rawdecoder/loaders/panasonic_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"

namespace loader_tests {
namespace {

using panasonic_fixtures::ByteOrder;
using panasonic_fixtures::Rw2Coding;
using panasonic_fixtures::Rw2Spec;

AgreementFile rw2(const char* model, Rw2Coding coding, uint16_t raw_format, uint16_t bits,
                  int32_t width, int32_t height) {
  Rw2Spec spec;
  spec.model = model;
  spec.coding = coding;
  spec.raw_format = raw_format;
  spec.bits = bits;
  spec.width = width;
  spec.height = height;
  // Formats 6 and 7 have no block split.
  if (raw_format >= 6) spec.split = 0;
  return {panasonic_fixtures::write_rw2(spec), ".RW2", panasonic_fixtures::rw2_samples(spec),
          spec.width, spec.height};
}

constexpr const char* kNoFormat6Or7 =
    "LibRaw 0.20 refuses RW2 raw formats 6 and 7 when it opens the file (the same file marked "
    "format 5 opens)";

const AgreementCase kPanasonicCases[] = {
    {"ClassicGx8", "load_panasonic_raw", load_panasonic_raw, "DMC-GX8 (a quarter)",
     [] { return rw2("DMC-GX8", Rw2Coding::kClassic, 4, 12, 1316, 880); }, LibRawOutcome::kAgrees,
     ""},
    {"Packed12Gh5s", "load_panasonic_packed12_raw", load_panasonic_packed12_raw,
     "DC-GH5S (a quarter)", [] { return rw2("DC-GH5S", Rw2Coding::kPacked12, 5, 12, 960, 700); },
     LibRawOutcome::kAgrees, ""},
    {"Packed14Gh5s", "load_panasonic_packed14_raw", load_panasonic_packed14_raw,
     "DC-GH5S (a quarter)", [] { return rw2("DC-GH5S", Rw2Coding::kPacked14, 5, 14, 963, 700); },
     LibRawOutcome::kAgrees, ""},
    {"Packed14Type7S1", "load_panasonic_packed14_raw", load_panasonic_packed14_raw,
     "DC-S1 (a quarter)", [] { return rw2("DC-S1", Rw2Coding::kPacked14, 7, 14, 1512, 1008); },
     LibRawOutcome::kCannotRead, kNoFormat6Or7},
    {"Format6S1r", "load_panasonic_format6_raw", load_panasonic_format6_raw, "DC-S1R (a quarter)",
     [] { return rw2("DC-S1R", Rw2Coding::kFormat6, 6, 14, 2035, 1392); },
     LibRawOutcome::kCannotRead, kNoFormat6Or7},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PanasonicKitFiles, LibRawAgreement, ::testing::ValuesIn(kPanasonicCases),
                         agreement_case_name);

}  // namespace loader_tests
