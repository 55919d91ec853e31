// Files of Nucore-sensor cameras against LibRaw.
#include "rawdecoder/loaders/two_field_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/older_camera_fixture.h"

namespace loader_tests {
namespace {

using older_fixtures::NucoreSpec;

// Rows 2598 samples wide: the frame's top half and bottom half stored in turn, row by row.
constexpr int kInterleavedWidth = 2598;
constexpr uint32_t kSampleBits = 12;

AgreementFile half_interleaved(const NucoreSpec& spec) {
  const size_t width = kInterleavedWidth, height = spec.height;
  const std::vector<uint16_t> frame = older_fixtures::kit_samples(width * height, kSampleBits, 29);
  std::vector<uint16_t> rows;
  for (size_t stored = 0; stored < height; ++stored) {
    const size_t row = stored / 2 + (stored % 2 == 1 ? height / 2 : 0);
    rows.insert(rows.end(), frame.begin() + int64_t(row * width),
                frame.begin() + int64_t((row + 1) * width));
  }
  return {older_fixtures::write_nucore(spec, rows), spec.bmq ? ".bmq" : ".raw", frame,
          kInterleavedWidth, int(height)};
}

constexpr const char* kNoNucoreReader =
    "LibRaw 0.20 names no Nucore body in its camera list and refuses both kinds as an "
    "unsupported format (raw-identify), with either head, the data at 0, 54 or 4096, the "
    "width stated 2597 or 2598, and at 640 x 480";

const AgreementCase kNucoreCases[] = {
    {"NucoreBmqHalves", "load_half_interleaved_16bit_raw", load_half_interleaved_16bit_raw,
     "Nucore BMQ", [] { return half_interleaved({}); }, LibRawOutcome::kCannotRead,
     kNoNucoreReader},
    {"NucoreRawHalves", "load_half_interleaved_16bit_raw", load_half_interleaved_16bit_raw,
     "Nucore RAW",
     [] { return half_interleaved({.bmq = false, .header_width = kInterleavedWidth}); },
     LibRawOutcome::kCannotRead, kNoNucoreReader},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(NucoreKitFiles, LibRawAgreement, ::testing::ValuesIn(kNucoreCases),
                         agreement_case_name);

}  // namespace loader_tests
