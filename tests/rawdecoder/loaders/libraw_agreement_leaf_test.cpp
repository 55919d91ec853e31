// Leaf MOS files of a back's size, in both byte orders, against LibRaw.
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/leaf_mos_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"

namespace loader_tests {
namespace {

using leaf_fixtures::MosSpec;

AgreementFile mos(test_support::ByteOrder order) {
  MosSpec spec;
  spec.order = order;
  spec.width = 1664;
  spec.height = 1248;
  const std::vector<uint16_t> samples = leaf_fixtures::mos_samples(spec);
  return {leaf_fixtures::write_mos(spec, samples), ".MOS", samples, spec.width, spec.height};
}

const AgreementCase kLeafCases[] = {
    {"MosAptus75OneTileII", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "Aptus 75 (a sixteenth)", [] { return mos(test_support::ByteOrder::little); },
     LibRawOutcome::kAgrees, ""},
    {"MosAptus75OneTileMM", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "Aptus 75 (a sixteenth)", [] { return mos(test_support::ByteOrder::big); },
     LibRawOutcome::kAgrees, ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(LeafKitFiles, LibRawAgreement, ::testing::ValuesIn(kLeafCases),
                         agreement_case_name);

}  // namespace loader_tests
