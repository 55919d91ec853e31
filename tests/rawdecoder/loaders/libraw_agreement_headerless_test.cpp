// Headerless files, known only by their size, of each layout against LibRaw.
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/casio_loaders.h"
#include "rawdecoder/loaders/minolta_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rollei_loaders.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/support/bit_writer.h"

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

// The E950's two fields of 10-bit rows.
AgreementFile e950_file() {
  const std::vector<uint16_t> samples = kit_samples(
      size_t(older_fixtures::kE950Width) * older_fixtures::kE950Height, 10, 23);
  return {older_fixtures::write_e950(samples), ".raw", samples, older_fixtures::kE950Width,
          older_fixtures::kE950Height};
}

// The Olympus C770UZ's file: E2100-style 12-bit rows in two fields.
AgreementFile c770uz_file() {
  constexpr int kWidth = 2304, kHeight = 1718;
  constexpr size_t kFileSize = 5939200;
  const std::vector<uint16_t> samples = kit_samples(size_t(kWidth) * kHeight, 12, 24);
  return {older_fixtures::write_two_field_12bit(samples, kWidth, kHeight, kFileSize), ".raw",
          samples, kWidth, kHeight};
}

AgreementFile qv5700_file() {
  const std::vector<uint16_t> samples = kit_samples(
      size_t(older_fixtures::kQv5700Width) * older_fixtures::kQv5700Height, 10, 25);
  return {older_fixtures::qv5700_file(samples, older_fixtures::kQv5700Height), ".raw", samples,
          older_fixtures::kQv5700Width, older_fixtures::kQv5700Height};
}

// The PowerShot A460's file: 10-bit samples, most significant bit first, in little-endian
// words; the loader keeps the frame inside the sensor's margins.
AgreementFile powershot_a460_file() {
  constexpr int kRawWidth = 2664, kRawHeight = 1968;
  const std::vector<uint16_t> samples = kit_samples(size_t(kRawWidth) * kRawHeight, 10, 26);
  test_support::BitWriter bits;
  for (uint16_t s : samples) bits.put(s, 10);
  std::vector<uint8_t> bytes = bits.take();
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  AgreementFile file{bytes, ".raw", samples, kRawWidth, kRawHeight};
  file.cut_to_margins = true;
  return file;
}

// A Rollei d530 flex file: its text header, thumbnail and 10-bit groups.
AgreementFile rollei_file() {
  older_fixtures::RolleiSpec spec;
  spec.width = 640;
  spec.height = 480;
  const std::vector<uint16_t> samples =
      kit_samples(size_t(spec.width) * size_t(spec.height), 10, 27);
  return {older_fixtures::write_rollei(spec, samples), ".rdc", samples, spec.width, spec.height};
}

const AgreementCase kHeaderlessCases[] = {
    {"AvtF145cBytes", "load_eight_bit_raw", load_eight_bit_raw, "AVT F-145C",
     [] { return bytes_file(1392, 1040); }, LibRawOutcome::kAgrees, ""},
    {"CasioQv4000Words", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "CASIO QV-4000",
     [] { return words_file(2260, 1700); }, LibRawOutcome::kDiffers,
     "LibRaw shifts the QV-4000's words down to their 10 significant bits (its samples are ours "
     "divided by 64); our rules keep the words whole, with white at 0xFFFF"},
    {"NikonE950TwoFields", "load_packed_10bit_interlaced_raw", load_packed_10bit_interlaced_raw,
     "NIKON E950", e950_file, LibRawOutcome::kDiffers,
     "LibRaw 0.20 keeps each stored row whole, 2048 bytes of 10-bit samples (1638), and 1204 "
     "rows; our rules give the E950 a 1616 x 1203 frame, in which every sample agrees"},
    {"OlympusC770uzTwoFields12", "load_nikon_e2100_raw", load_nikon_e2100_raw, "OLYMPUS C770UZ",
     c770uz_file, LibRawOutcome::kAgrees, ""},
    {"CasioQv5700Packed10", "load_casio_qv5700_raw", load_casio_qv5700_raw, "CASIO QV-5700",
     qv5700_file, LibRawOutcome::kDiffers,
     "LibRaw 0.20 reads each 3232-byte row whole, 2585 samples of 10 bits; we keep the 2576 of "
     "the camera's frame, in which every sample agrees"},
    {"PowerShotA460Words10", "load_canon_10bit_raw", load_canon_10bit_raw, "Canon PowerShot A460",
     powershot_a460_file, LibRawOutcome::kAgrees, ""},
    {"RolleiD530flex", "load_rollei_raw", load_rollei_raw, "Rollei d530 flex", rollei_file,
     LibRawOutcome::kAgrees, ""},
    {"MinoltaRd175ThreeSensors", "load_minolta_rd175_raw", load_minolta_rd175_raw,
     "Minolta RD175",
     [] {
       return AgreementFile{older_fixtures::write_rd175(), ".mdc", older_fixtures::rd175_frame(),
                            older_fixtures::kRd175Width, older_fixtures::kRd175Height};
     },
     LibRawOutcome::kAgrees, ""},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(HeaderlessKitFiles, LibRawAgreement,
                         ::testing::ValuesIn(kHeaderlessCases), agreement_case_name);

}  // namespace loader_tests
