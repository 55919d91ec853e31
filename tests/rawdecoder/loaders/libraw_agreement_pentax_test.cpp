// PEFs of Pentax cameras' sizes and storage layouts against LibRaw.
#include <algorithm>

#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/support/temp_file.h"

namespace loader_tests {
namespace {

using pentax_fixtures::ByteOrder;
using pentax_fixtures::MultiShot;
using pentax_fixtures::PefCoding;
using pentax_fixtures::PefSpec;

PefSpec pef_spec(const char* model, PefCoding coding, uint16_t bits, int32_t width, int32_t height,
                 ByteOrder order) {
  PefSpec spec = kit_frame<PefSpec>(model, coding, width, height, order);
  spec.bits = bits;
  return spec;
}

// A PEF and its first frame's samples.
AgreementFile pef(const PefSpec& spec) {
  return {pentax_fixtures::write_pef(spec), ".PEF", pentax_fixtures::pef_values(spec), spec.width,
          spec.height};
}

PefSpec multi_shot(MultiShot kind) {
  PefSpec spec = pef_spec("PENTAX K-3", PefCoding::kCompressed, 14, 1520, 1008, ByteOrder::big);
  spec.multi_shot = kind;
  return spec;
}

// The HDR set `spec` (times 250, 1000 and 4000) with a shortest frame that holds the middle
// one's samples in its own scale, a quarter of them, and middle samples (from a quarter of the
// white up) that need nothing from the longest: the merge keeps the middle frame as it is.
PefSpec keeping_the_middle_frame(PefSpec spec) {
  std::vector<uint16_t> middle = pentax_fixtures::pef_values(spec, 1);
  for (uint16_t& sample : middle) sample = uint16_t(3800 + sample % 11000);
  std::vector<uint16_t> shortest = middle, longest = middle;
  for (uint16_t& sample : shortest) sample = uint16_t(sample / 4);
  for (uint16_t& sample : longest) sample = uint16_t(std::min(sample * 4, 16383));
  spec.frames = {shortest, middle, longest};
  return spec;
}

const AgreementCase kPentaxCases[] = {
    {"PefK5Compressed14", "load_pentax_compressed_raw", load_pentax_compressed_raw,
     "PENTAX K-5 (a quarter)",
     [] {
       return pef(pef_spec("PENTAX K-5", PefCoding::kCompressed, 14, 2496, 1642, ByteOrder::big));
     },
     LibRawOutcome::kAgrees, ""},
    {"PefKxCompressed12II", "load_pentax_compressed_raw", load_pentax_compressed_raw,
     "PENTAX K-x (a quarter)",
     [] {
       return pef(
           pef_spec("PENTAX K-x", PefCoding::kCompressed, 12, 2176, 1434, ByteOrder::little));
     },
     LibRawOutcome::kAgrees, ""},
    {"PefK3CompressedNoteRelative", "load_pentax_compressed_raw", load_pentax_compressed_raw,
     "PENTAX K-3 (a quarter)",
     [] {
       return pef(pef_spec("PENTAX K-3", PefCoding::kCompressed, 14, 3040, 2016, ByteOrder::big));
     },
     LibRawOutcome::kAgrees, ""},
    {"PefK5Unpacked16", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "PENTAX K-5 (a quarter)",
     [] {
       return pef(pef_spec("PENTAX K-5", PefCoding::kUnpacked16, 14, 2496, 1642, ByteOrder::big));
     },
     LibRawOutcome::kAgrees, ""},
    {"PefK7Packed12", "load_packed_12bit_rows_raw", load_packed_12bit_rows_raw,
     "PENTAX K-7 (a quarter)",
     [] {
       return pef(pef_spec("PENTAX K-7", PefCoding::kPacked12, 12, 2336, 1544, ByteOrder::big));
     },
     LibRawOutcome::kAgrees, ""},
    {"PefK3PixelShiftFirstFrame", "load_pentax_multi_shot_first_frame_raw",
     load_pentax_multi_shot_first_frame_raw, "PENTAX K-3 (an eighth)",
     [] { return pef(multi_shot(MultiShot::kPixelShift)); }, LibRawOutcome::kAgrees, ""},
    {"PefK3HdrMerge", "load_pentax_hdr_raw", load_pentax_hdr_raw, "PENTAX K-3 (an eighth)",
     [] {
       const PefSpec spec = keeping_the_middle_frame(multi_shot(MultiShot::kHdr));
       return AgreementFile{pentax_fixtures::write_pef(spec), ".PEF", spec.frames[1], spec.width,
                            spec.height};
     },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 unpacks the first frame of the set alone (checked below), the shortest "
     "exposure; it merges no frames"},
};

TEST(PentaxHdrAgainstLibRaw, UnpacksTheFirstFrame) {
  PefSpec spec = multi_shot(MultiShot::kHdr);
  spec.width = 96;
  spec.height = 64;
  spec = keeping_the_middle_frame(spec);
  const test_support::TempFile file(pentax_fixtures::write_pef(spec), ".PEF");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  EXPECT_TRUE(libraw.samples == spec.frames[0]);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(PentaxKitFiles, LibRawAgreement, ::testing::ValuesIn(kPentaxCases),
                         agreement_case_name);

}  // namespace loader_tests
