// MRW files of Minolta cameras' sizes and sample layouts against LibRaw.
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"

namespace loader_tests {
namespace {

using minolta_fixtures::MrwSpec;

// An MRW of a camera's model and stored frame, its image four columns and rows smaller; the
// samples as 16-bit words or packed 12-bit rows.
AgreementFile mrw(const char* model, bool packed, int32_t raw_width, int32_t raw_height) {
  MrwSpec spec;
  spec.model = model;
  spec.packed = packed;
  spec.raw_width = raw_width;
  spec.raw_height = raw_height;
  spec.width = raw_width - 4;
  spec.height = raw_height - 4;
  const std::vector<uint16_t> samples = minolta_fixtures::mrw_samples(spec);
  return {minolta_fixtures::write_mrw(spec, samples), ".MRW", samples, raw_width, raw_height};
}

const AgreementCase kMinoltaCases[] = {
    {"Mrw7HiWords", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "DiMAGE 7Hi (a quarter)", [] { return mrw("DiMAGE 7Hi", false, 1284, 964); },
     LibRawOutcome::kAgrees, ""},
    {"MrwA1Packed", "load_packed_12bit_rows_raw", load_packed_12bit_rows_raw,
     "DiMAGE A1 (a quarter)", [] { return mrw("DiMAGE A1", true, 1284, 964); },
     LibRawOutcome::kAgrees, ""},
    {"MrwDynax7dPacked", "load_packed_12bit_rows_raw", load_packed_12bit_rows_raw,
     "DYNAX 7D (a quarter)", [] { return mrw("DYNAX 7D", true, 1508, 1004); },
     LibRawOutcome::kAgrees, ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(MinoltaKitFiles, LibRawAgreement, ::testing::ValuesIn(kMinoltaCases),
                         agreement_case_name);

}  // namespace loader_tests
