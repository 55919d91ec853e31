// RAF files of Fujifilm cameras' models and storage layouts against LibRaw.
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"

namespace loader_tests {
namespace {

using fuji_fixtures::RafCoding;
using fuji_fixtures::RafSpec;

RafSpec raf_spec(const char* model, RafCoding coding, int32_t width, int32_t height, bool xtrans) {
  RafSpec spec;
  spec.model = model;
  spec.coding = coding;
  spec.raw_width = width;
  spec.raw_height = height;
  spec.xtrans = xtrans;
  if (coding == RafCoding::kPacked12 || coding == RafCoding::kExr12) spec.bits = 12;
  return spec;
}

AgreementFile raf(const RafSpec& spec) {
  return {fuji_fixtures::write_raf(spec), ".RAF",
          fuji_fixtures::raf_values(spec, fuji_fixtures::frames_of(spec)), spec.raw_width,
          spec.raw_height * fuji_fixtures::frames_of(spec)};
}

constexpr const char* kPackedAsWords =
    "LibRaw 0.20 reads the packed 12-bit rows as 16-bit words (raw-identify -u: "
    "unpacked_load_raw) and runs out of data; what in a real packed RAF steers it to a packed "
    "reading is not known without one";

const AgreementCase kFujifilmCases[] = {
    {"XTransUnpackedXt1", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "X-T1 (a quarter)",
     [] { return raf(raf_spec("X-T1", RafCoding::kUnpacked16, 1248, 824, true)); },
     LibRawOutcome::kAgrees, ""},
    {"BayerUnpackedGfx50s", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "GFX 50S (a quarter)",
     [] { return raf(raf_spec("GFX 50S", RafCoding::kUnpacked16, 2070, 1552, false)); },
     LibRawOutcome::kAgrees, ""},
    {"BayerPacked12Xa1", "load_packed_12bit_24le_swapped_raw", load_packed_12bit_24le_swapped_raw,
     "X-A1 (a quarter)",
     [] { return raf(raf_spec("X-A1", RafCoding::kPacked12, 1248, 824, false)); },
     LibRawOutcome::kCannotRead, kPackedAsWords},
    {"BayerPacked12X100", "load_packed_12bit_24le_swapped_raw", load_packed_12bit_24le_swapped_raw,
     "FinePix X100 (a quarter)",
     [] { return raf(raf_spec("FinePix X100", RafCoding::kPacked12, 1008, 672, false)); },
     LibRawOutcome::kCannotRead, kPackedAsWords},
    {"ExrHalvesF550", "load_fuji_exr_halves_raw", load_fuji_exr_halves_raw,
     "FinePix F550EXR (a quarter)",
     [] {
       RafSpec spec = raf_spec("FinePix F550EXR", RafCoding::kExr12, 1200, 450, false);
       spec.second_frame = true;
       spec.pad_to = 18000001;
       return raf(spec);
     },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 takes one 1200 x 450 frame and reads it as 16-bit words (raw-identify -u: "
     "unpacked_load_raw); our EXR rules read two packed 12-bit frames, as the kit wrote them; "
     "which real F550EXR files hold is not known without one, so the fault is not placed"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(FujifilmKitFiles, LibRawAgreement, ::testing::ValuesIn(kFujifilmCases),
                         agreement_case_name);

}  // namespace loader_tests
