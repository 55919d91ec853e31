// PEFs and DNGs of Pentax cameras' sizes, storage layouts and multi-shot sets against LibRaw.
#include <algorithm>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/pentax_dng_fixture.h"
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

PefSpec multi_shot(MultiShot kind, const char* model = "PENTAX K-3") {
  PefSpec spec = pef_spec(model, PefCoding::kCompressed, 14, 1520, 1008, ByteOrder::big);
  spec.multi_shot = kind;
  return spec;
}

// A pixel-shift set (the K-3 II's, the first Pentax body to shoot them) and the scene it saw:
// red, green and blue at every pixel. The merge's last row and column lack frames.
constexpr int32_t kPefUnmergedEdge = 1;
// The DNG merge leaves out each frame's border, so it reaches one pixel less far.
constexpr int32_t kDngUnmergedEdge = 2;

PefSpec pixel_shift_set() { return multi_shot(MultiShot::kPixelShift, "PENTAX K-3 II"); }

AgreementFile scene_of(const PefSpec& spec, std::vector<uint8_t> bytes, const char* suffix,
                       int32_t unmerged_edge) {
  AgreementFile file{std::move(bytes), suffix,
                     full_colour_frame(spec.width, spec.height, pentax_fixtures::scene_sample),
                     spec.width, spec.height};
  file.unmerged_edge = unmerged_edge;
  return file;
}

// `spec` cut to a corner, for the checks of LibRaw's frame alone.
PefSpec small(PefSpec spec) {
  constexpr int32_t kSmallWidth = 96, kSmallHeight = 64;
  spec.width = kSmallWidth;
  spec.height = kSmallHeight;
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

constexpr const char* kFirstHdrFrame =
    "LibRaw 0.20 unpacks the first frame of the set alone (checked below), the shortest "
    "exposure; it merges no frames";
constexpr const char* kFirstShiftFrame =
    "LibRaw 0.20 unpacks the first frame of the set alone, one sample a site (checked below); "
    "ours merges the four into red, green and blue a pixel, the scene the kit's frames saw";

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
     LibRawOutcome::kDiffers, kFirstHdrFrame},
    {"PefK3IIPixelShiftMerge", "load_pentax_pixel_shift_raw", load_pentax_pixel_shift_raw,
     "PENTAX K-3 II (an eighth)",
     [] {
       const PefSpec spec = pixel_shift_set();
       return scene_of(spec, pentax_fixtures::write_pef(spec), ".PEF", kPefUnmergedEdge);
     },
     LibRawOutcome::kDiffers, kFirstShiftFrame, true},
    {"DngK3IIPixelShiftMerge", "load_pentax_pixel_shift_ljpeg_raw",
     load_pentax_pixel_shift_ljpeg_raw, "PENTAX K-3 II DNG (an eighth)",
     [] {
       const PefSpec spec = pixel_shift_set();
       return scene_of(spec, pentax_fixtures::write_pentax_dng(spec), ".DNG", kDngUnmergedEdge);
     },
     LibRawOutcome::kDiffers, kFirstShiftFrame, true},
    {"DngK3HdrMerge", "load_pentax_hdr_ljpeg_raw", load_pentax_hdr_ljpeg_raw,
     "PENTAX K-3 DNG (an eighth)",
     [] {
       const PefSpec spec = keeping_the_middle_frame(multi_shot(MultiShot::kHdr));
       return AgreementFile{pentax_fixtures::write_pentax_dng(spec), ".DNG", spec.frames[1],
                            spec.width, spec.height};
     },
     LibRawOutcome::kDiffers, kFirstHdrFrame},
};

// LibRaw's frame of each merged set above is the set's first, as the kit wrote it.
TEST(PentaxSetsAgainstLibRaw, UnpacksTheFirstFrame) {
  struct Case {
    const char* name;
    PefSpec spec;
    std::vector<uint8_t> (*write)(const PefSpec&);
    const char* suffix;
  };
  const auto pef_set = [](const PefSpec& spec) { return pentax_fixtures::write_pef(spec); };
  const auto dng_set = [](const PefSpec& spec) { return pentax_fixtures::write_pentax_dng(spec); };
  const Case cases[] = {
      {"PefHdr", keeping_the_middle_frame(small(multi_shot(MultiShot::kHdr))), pef_set, ".PEF"},
      {"PefPixelShift", small(pixel_shift_set()), pef_set, ".PEF"},
      {"DngHdr", keeping_the_middle_frame(small(multi_shot(MultiShot::kHdr))), dng_set, ".DNG"},
      {"DngPixelShift", small(pixel_shift_set()), dng_set, ".DNG"},
  };
  for (const Case& c : cases) {
    const test_support::TempFile file(c.write(c.spec), c.suffix);
    const LibRawFrame libraw = unpack_with_libraw(file.path());
    ASSERT_TRUE(libraw.unpacked) << c.name;
    EXPECT_EQ(libraw.width, c.spec.width) << c.name;
    EXPECT_TRUE(libraw.samples == pentax_fixtures::pef_values(c.spec, 0)) << c.name;
  }
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(PentaxKitFiles, LibRawAgreement, ::testing::ValuesIn(kPentaxCases),
                         agreement_case_name);

}  // namespace loader_tests
