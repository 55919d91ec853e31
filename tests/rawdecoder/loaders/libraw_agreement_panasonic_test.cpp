// RW2 files of Panasonic cameras' models and storage layouts against LibRaw.
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/panasonic_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"
#include "tests/support/temp_file.h"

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

// The older bodies' RAW files: no raw format tag, the data not in blocks.
AgreementFile older_raw(const char* model, Rw2Coding coding, int32_t width, int32_t height) {
  Rw2Spec spec;
  spec.model = model;
  spec.coding = coding;
  spec.raw_format = 0;
  spec.width = width;
  spec.height = height;
  return {panasonic_fixtures::write_rw2(spec), ".RAW", panasonic_fixtures::rw2_samples(spec),
          spec.width, spec.height};
}

constexpr const char* kNoFormat6Or7 =
    "LibRaw 0.20 refuses RW2 raw formats 6 and 7 when it opens the file (the same file marked "
    "format 5 opens)";

constexpr const char* kWordsShiftedDown =
    "the 12-bit samples sit in the words' top bits: LibRaw shifts each word right by 4 "
    "(raw-identify -u: unpacked_load_raw, white 4095), ours keeps the words and takes 0xFFF0 "
    "for white; the same samples after that shift (checked below)";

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
    // Their rules go by the sensor's width: the real widths, a part of the rows.
    {"OlderUnpackedFz30", "load_unpacked_16bit_zero_fill_raw", load_unpacked_16bit_zero_fill_raw,
     "DMC-FZ30 (a sixth of the rows)",
     [] { return older_raw("DMC-FZ30", Rw2Coding::kUnpacked16, 3304, 412); },
     LibRawOutcome::kDiffers, kWordsShiftedDown},
    {"OlderUnpackedFz50", "load_unpacked_16bit_zero_fill_raw", load_unpacked_16bit_zero_fill_raw,
     "DMC-FZ50 (a sixth of the rows)",
     [] { return older_raw("DMC-FZ50", Rw2Coding::kUnpacked16, 3880, 466); },
     LibRawOutcome::kDiffers, kWordsShiftedDown},
    {"OlderPairsL1", "load_olympus_e300_zero_fill_raw", load_olympus_e300_zero_fill_raw,
     "DMC-L1 (a sixth of the rows)",
     [] { return older_raw("DMC-L1", Rw2Coding::kE300Pairs, 3330, 420); },
     LibRawOutcome::kAgrees, ""},
};

TEST(PanasonicOlderRawAgainstLibRaw, DiffersOnlyByTheFourBitShift) {
  const AgreementFile kit = older_raw("DMC-FZ30", Rw2Coding::kUnpacked16, 3304, 24);
  const test_support::TempFile file(kit.bytes, kit.suffix);
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  std::vector<uint16_t> shifted = kit.samples;
  for (uint16_t& sample : shifted) sample = uint16_t(sample >> 4);
  EXPECT_TRUE(libraw.samples == shifted);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(PanasonicKitFiles, LibRawAgreement, ::testing::ValuesIn(kPanasonicCases),
                         agreement_case_name);

}  // namespace loader_tests
