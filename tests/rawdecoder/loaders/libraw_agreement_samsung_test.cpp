// SRW files of Samsung cameras' models and codings against LibRaw.
#include <utility>

#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/samsung_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/samsung_srw_fixture.h"
#include "tests/support/temp_file.h"

namespace loader_tests {
namespace {

using samsung_fixtures::SrwCoding;
using samsung_fixtures::SrwSpec;

AgreementFile srw(SrwCoding coding, uint16_t bits, int32_t width, int32_t height) {
  SrwSpec spec;
  spec.coding = coding;
  spec.bits = bits;
  spec.width = width;
  spec.height = height;
  return {samsung_fixtures::write_srw(spec), ".SRW", samsung_fixtures::srw_samples(spec),
          spec.width, spec.height};
}

const AgreementCase kSamsungCases[] = {
    {"V1Nx2000", "load_samsung_v1_raw", load_samsung_v1_raw, "NX2000 (a quarter)",
     [] { return srw(SrwCoding::kV1, 12, 1392, 928); }, LibRawOutcome::kDiffers,
     "LibRaw exchanges samples (r, c + 1) and (r + 1, c) of every 2 x 2 block after decoding "
     "(the two green sites); ours stores each where the coding places it (checked below)"},
    // LibRaw takes the NX3000's frame from a table of its own: the kit file has the camera's size.
    {"V2Nx3000", "load_samsung_v2_raw", load_samsung_v2_raw, "NX3000",
     [] { return srw(SrwCoding::kV2, 12, 5456, 3634); }, LibRawOutcome::kAgrees, ""},
    {"V3HeaderNx1", "load_samsung_v3_raw", load_samsung_v3_raw, "NX1 (a quarter)",
     [] { return srw(SrwCoding::kV3Header, 12, 1664, 1092); }, LibRawOutcome::kCannotRead,
     "LibRaw 0.20 chooses its version 3 decoder and its unpack fails with an input/output error "
     "on the header kind (header version 0x5632); it reads the option-byte kind (0x5633) below"},
    {"V3OptionByteNx1", "load_samsung_v3_raw", load_samsung_v3_raw, "NX1 (a quarter)",
     [] { return srw(SrwCoding::kV3OptionByte, 14, 1664, 1092); }, LibRawOutcome::kAgrees, ""},
    {"Packed12PairsNx1000", "load_packed_12bit_24le_swapped_fgetc_raw",
     load_packed_12bit_24le_swapped_fgetc_raw, "NX1000 (a quarter)",
     [] { return srw(SrwCoding::kPacked12Pairs, 12, 1400, 928); }, LibRawOutcome::kCannotRead,
     "LibRaw 0.20 reads compression 32769 strips with packed_load_raw (raw-identify -u), wants "
     "every row padded to 16/15 of its bytes (\"data corrupted\" otherwise) and, so padded, "
     "reads the samples most significant bit first, the NX100's packing; the NX1000 rule reads "
     "little-endian 3-byte pairs. Which real NX1000 files hold is not known without one"},
    // LibRaw knows the NX100's packing by its 4704-sample rows only.
    {"Packed12RowsNx100", "load_packed_12bit_rows_raw", load_packed_12bit_rows_raw,
     "NX100 (an eighth of the rows)",
     [] { return srw(SrwCoding::kPacked12Rows, 12, 4704, 392); }, LibRawOutcome::kAgrees, ""},
};

// The version 1 difference is that exchange and nothing else.
TEST(SamsungV1AgainstLibRaw, DiffersOnlyByTheGreenExchange) {
  SrwSpec spec;
  spec.coding = SrwCoding::kV1;
  spec.width = 96;
  spec.height = 70;
  const test_support::TempFile file(samsung_fixtures::write_srw(spec), ".SRW");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  std::vector<uint16_t> exchanged = samsung_fixtures::srw_samples(spec);
  const size_t w = size_t(spec.width);
  for (size_t r = 0; r + 1 < size_t(spec.height); r += 2) {
    for (size_t c = 0; c + 1 < w; c += 2)
      std::swap(exchanged[r * w + c + 1], exchanged[(r + 1) * w + c]);
  }
  EXPECT_TRUE(libraw.samples == exchanged);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(SamsungKitFiles, LibRawAgreement, ::testing::ValuesIn(kSamsungCases),
                         agreement_case_name);

}  // namespace loader_tests
