// Leaf MOS files of a back's size, in both byte orders, against LibRaw.
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "tests/rawdecoder/leaf_mos_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"

namespace loader_tests {
namespace {

using leaf_fixtures::MosSpec;

AgreementFile mos(test_support::ByteOrder order, bool lossless_jpeg = false) {
  MosSpec spec;
  spec.order = order;
  spec.lossless_jpeg = lossless_jpeg;
  spec.width = 1664;
  spec.height = 1248;
  const std::vector<uint16_t> samples = leaf_fixtures::mos_samples(spec);
  return {leaf_fixtures::write_mos(spec, samples), ".MOS", samples, spec.width, spec.height};
}

// A Volare, an RGB back: bands of 32 rows of each colour, three samples a pixel.
AgreementFile volare() {
  MosSpec spec;
  spec.back_type = 2;  // "Volare"
  spec.planes = 3;
  spec.width = 512;
  spec.height = 384;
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
    {"MosAptus75LosslessJpegTile", "load_lossless_jpeg_tiled_raw", load_lossless_jpeg_tiled_raw,
     "Aptus 75 (a sixteenth)", [] { return mos(test_support::ByteOrder::little, true); },
     LibRawOutcome::kAgrees, ""},
    {"MosVolareRgbBands", "load_banded_rgb_16bit_raw", load_banded_rgb_16bit_raw,
     "Volare (a part)", volare, LibRawOutcome::kDiffers,
     "LibRaw 0.20 reads an RGB back's tile as pixels of red, green and blue side by side (its "
     "first pixel is the kit's first three red samples of row 0); we read bands of 32 rows of "
     "each colour. No real Volare file is at hand to settle which the back writes"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(LeafKitFiles, LibRawAgreement, ::testing::ValuesIn(kLeafCases),
                         agreement_case_name);

}  // namespace loader_tests
