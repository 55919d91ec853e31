// Headerless files, known only by their size, of each layout against LibRaw.
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/older_camera_fixture.h"

namespace loader_tests {
namespace {

using older_fixtures::kit_samples;

constexpr int kQv4000SampleShift = 6;

// A frame of one byte a sample.
AgreementFile bytes_file(int width, int height) {
  const std::vector<uint16_t> samples = kit_samples(size_t(width) * size_t(height), 8, 21);
  return {std::vector<uint8_t>(samples.begin(), samples.end()), ".raw", samples, width, height};
}

// A frame of big-endian 16-bit words holding 10-bit samples in their top bits.
AgreementFile words_file(int width, int height) {
  std::vector<uint16_t> samples = kit_samples(size_t(width) * size_t(height), 10, 22);
  for (uint16_t& s : samples) s = uint16_t(s << kQv4000SampleShift);
  std::vector<uint8_t> bytes;
  for (uint16_t s : samples) bytes.insert(bytes.end(), {uint8_t(s >> 8), uint8_t(s)});
  return {bytes, ".raw", samples, width, height};
}

const AgreementCase kHeaderlessCases[] = {
    {"AvtF145cBytes", "load_eight_bit_raw", load_eight_bit_raw, "AVT F-145C",
     [] { return bytes_file(1392, 1040); }, LibRawOutcome::kAgrees, ""},
    {"CasioQv4000Words", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "CASIO QV-4000",
     [] { return words_file(2260, 1700); }, LibRawOutcome::kDiffers,
     "LibRaw shifts the QV-4000's words down to their 10 significant bits (its samples are ours "
     "divided by 64); our rules keep the words whole, with white at 0xFFFF"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(HeaderlessKitFiles, LibRawAgreement,
                         ::testing::ValuesIn(kHeaderlessCases), agreement_case_name);

}  // namespace loader_tests
