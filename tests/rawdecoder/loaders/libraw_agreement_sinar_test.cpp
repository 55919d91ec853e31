// Sinar backs' files against LibRaw: the TIFF-based raws and the IA format.
#include "rawdecoder/loaders/sinar_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/support/tiff_builder.h"

namespace loader_tests {
namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

// The eMotion 75's stored width, which names the back; fewer rows than the back's own.
constexpr int32_t kEmotion75Width = 4992;
constexpr int32_t kKitRows = 300;

AgreementFile sinar_tiff(ByteOrder order) {
  const std::vector<uint16_t> samples =
      test_support::scattered_samples(size_t(kEmotion75Width) * kKitRows, 5);
  TiffBuilder tiff(order);
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set_ascii(TiffTag::kMake, "Sinar AG");
  ifd.set_ascii(TiffTag::kModel, "Sinar eMotion 75");
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {0});
  test_support::set_cfa16_image(ifd, kEmotion75Width, kKitRows);
  ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {kKitRows});
  ifd.set_strips({test_support::sample_bytes(order, samples)});
  return {tiff.bytes(), ".tif", samples, kEmotion75Width, kKitRows};
}

// An IA file of 16-bit (or 8-bit) little-endian samples; the 8-bit loader scales by 64.
AgreementFile sinar_ia(int bytes_per_sample) {
  older_fixtures::SinarIaSpec spec;
  spec.width = 1000;
  spec.height = 750;
  spec.bytes_per_sample = bytes_per_sample;
  std::vector<uint16_t> samples = older_fixtures::kit_samples(
      size_t(spec.width) * spec.height, uint32_t(bytes_per_sample * 8 - 2), 14);
  std::vector<uint8_t> data;
  for (uint16_t s : samples) {
    data.push_back(uint8_t(s));
    if (bytes_per_sample == 2) data.push_back(uint8_t(s >> 8));
  }
  if (bytes_per_sample == 1) {
    for (uint16_t& s : samples) s = uint16_t(s * 64);
  }
  return {older_fixtures::write_sinar_ia(spec, data), ".ia", samples, spec.width, spec.height};
}

const AgreementCase kSinarCases[] = {
    {"SinarTiffII", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "eMotion 75 (300 rows)",
     [] { return sinar_tiff(ByteOrder::little); }, LibRawOutcome::kAgrees, ""},
    {"SinarTiffMM", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "eMotion 75 (300 rows)",
     [] { return sinar_tiff(ByteOrder::big); }, LibRawOutcome::kAgrees, ""},
    {"SinarIa16", "load_sinar_ia_16bit_raw", load_sinar_ia_16bit_raw, "Sinarback (IA)",
     [] { return sinar_ia(2); }, LibRawOutcome::kAgrees, ""},
    {"SinarIa8", "load_sinar_ia_8bit_raw", load_sinar_ia_8bit_raw, "Sinarback (IA)",
     [] { return sinar_ia(1); }, LibRawOutcome::kCannotRead,
     "LibRaw takes every IA raw block for 16-bit samples (the 16-bit file agrees); the 8-bit "
     "block holds half those bytes, so its unpack runs out of data"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(SinarKitFiles, LibRawAgreement, ::testing::ValuesIn(kSinarCases),
                         agreement_case_name);

}  // namespace loader_tests
