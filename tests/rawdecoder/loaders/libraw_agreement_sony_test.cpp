// ARW, ARQ and SR2 files of Sony cameras' models and storage layouts against LibRaw.
#include <algorithm>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "rawdecoder/loaders/sony_pixel_shift_merge.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/temp_file.h"

namespace loader_tests {
namespace {

using sony_fixtures::ArwCoding;
using sony_fixtures::ArwSpec;
using sony_fixtures::ByteOrder;

ArwSpec arw_spec(const char* model, ArwCoding coding, int32_t width, int32_t height,
                 ByteOrder order = ByteOrder::little) {
  return kit_frame<ArwSpec>(model, coding, width, height, order);
}

AgreementFile arw(const ArwSpec& spec, const char* suffix = ".ARW") {
  return {sony_fixtures::write_arw(spec), suffix, sony_fixtures::arw_samples(spec), spec.width,
          spec.height};
}

AgreementFile arq(const ArwSpec& spec) {
  return {sony_fixtures::write_arw(spec), ".ARQ", sony_fixtures::four_shot_pixels(spec), spec.width,
          spec.height};
}

AgreementFile sr2(const ArwSpec& spec) { return arw(spec, ".SR2"); }

AgreementFile a100(const ArwSpec& spec) {
  return {sony_fixtures::write_a100_arw(spec), ".ARW", sony_fixtures::arw1_samples(spec),
          spec.width, spec.height + sony_fixtures::kArw1ExtraRows};
}

// An SRF file of `model`: the stored frame at the rule's data offset, and as its samples the
// image the rule keeps, `width` columns from `left`.
AgreementFile srf(const char* model, int32_t raw_width, int32_t height, int64_t data_offset,
                  int32_t left, int32_t width) {
  const ArwSpec spec = arw_spec(model, ArwCoding::kUncompressed, raw_width, height);
  const std::vector<uint16_t> stored = sony_fixtures::arw_samples(spec);
  std::vector<uint16_t> image;
  for (size_t r = 0; r < size_t(height); ++r) {
    const auto row = stored.begin() + int64_t(r * size_t(raw_width) + size_t(left));
    image.insert(image.end(), row, row + width);
  }
  return {sony_fixtures::write_srf(spec, data_offset), ".SRF", image, width, height};
}

// A pixel-shift set: the kit file is one frame, its three siblings beside it, named as the
// camera names them; its samples are the scene the four frames saw, which the merge's first and
// last rows and columns see only in part.
constexpr int kPixelShiftFrames = 4;
constexpr int kOpenedShiftFrame = 2;
constexpr int32_t kShiftUnmergedEdge = 1;

ArwSpec shift_frame(const ArwSpec& size, int frame) {
  return sony_fixtures::pixel_shift_frame(size, frame,
                                          sony_fixtures::kFirstShiftImageNumber + uint32_t(frame));
}

AgreementFile pixel_shift_set(const ArwSpec& size) {
  AgreementFile file{sony_fixtures::write_arw(shift_frame(size, kOpenedShiftFrame)), ".ARW",
                     full_colour_frame(size.width, size.height, sony_fixtures::shift_scene),
                     size.width, size.height};
  file.unmerged_edge = kShiftUnmergedEdge;
  file.name = sony_fixtures::pixel_shift_file_name(kOpenedShiftFrame);
  for (int frame = 0; frame < kPixelShiftFrames; ++frame) {
    if (frame == kOpenedShiftFrame) continue;
    file.siblings.push_back({sony_fixtures::pixel_shift_file_name(frame),
                             sony_fixtures::write_arw(shift_frame(size, frame))});
  }
  return file;
}

// A small raw of the ILCE-7RM5: Y Cb Cr in lossless-JPEG tiles. LibRaw stops with an unexpected
// end of file on smaller kit files of this coding.
constexpr int32_t kSmallRawWidth = 512, kSmallRawHeight = 256;
ArwSpec small_raw(int32_t width, int32_t height) {
  return arw_spec("ILCE-7RM5", ArwCoding::kYcbcr, width, height);
}

constexpr const char* kSrfWholeRows =
    "LibRaw's frame is every stored column (raw_image raw_width x raw_height, checked below; "
    "raw-identify -v: its image from column 6 with the pattern 0x63636363, the same colours "
    "as the rule's 0x9C9C9C9C from column 5); ours keeps the rule's columns from its left "
    "margin";

const AgreementCase kSonyCases[] = {
    {"Arw2A7rm3", "load_sony_arw2_raw", load_sony_arw2_raw, "ILCE-7RM3 (a quarter)",
     [] { return arw(arw_spec("ILCE-7RM3", ArwCoding::kArw2, 2016, 1330)); },
     LibRawOutcome::kAgrees, ""},
    {"Arw2A200", "load_sony_arw2_raw", load_sony_arw2_raw, "DSLR-A200 (a quarter)",
     [] { return arw(arw_spec("DSLR-A200", ArwCoding::kArw2, 992, 652)); }, LibRawOutcome::kAgrees,
     ""},
    {"Arw2A700EightBits", "load_sony_arw2_raw", load_sony_arw2_raw, "DSLR-A700 (a quarter)",
     [] {
       ArwSpec spec = arw_spec("DSLR-A700", ArwCoding::kArw2, 1088, 714);
       spec.bits = 8;
       return arw(spec);
     },
     LibRawOutcome::kAgrees, ""},
    {"Packed12A900", "load_packed_12bit_le_raw", load_packed_12bit_le_raw, "DSLR-A900 (a quarter)",
     [] { return arw(arw_spec("DSLR-A900", ArwCoding::kPacked12, 1536, 1008)); },
     LibRawOutcome::kAgrees, ""},
    {"UncompressedA7rm3", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "ILCE-7RM3 (a quarter)",
     [] { return arw(arw_spec("ILCE-7RM3", ArwCoding::kUncompressed, 2016, 1330)); },
     LibRawOutcome::kAgrees, ""},
    {"UncompressedRx100m7", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "DSC-RX100M7 (a quarter)",
     [] { return arw(arw_spec("DSC-RX100M7", ArwCoding::kUncompressed, 1376, 918)); },
     LibRawOutcome::kAgrees, ""},
    {"PixelShiftMergeA7rm3", "load_sony_pixel_shift_merge_raw", load_sony_pixel_shift_merge_raw,
     "ILCE-7RM3 (a corner)",
     [] { return pixel_shift_set(arw_spec("ILCE-7RM3", ArwCoding::kUncompressed, 512, 340)); },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 unpacks the opened file's frame alone, one sample a site (checked below); "
     "ours merges it with its three sibling files into red, green and blue a pixel, the scene "
     "the kit's frames saw",
     true},
    {"YcbcrSmallRawA7rm5", "load_sony_ycbcr_ljpeg_raw", load_sony_ycbcr_ljpeg_raw,
     "ILCE-7RM5 small raw (a corner)",
     [] {
       const ArwSpec spec = small_raw(kSmallRawWidth, kSmallRawHeight);
       return AgreementFile{sony_fixtures::write_arw(spec), ".ARW",
                            sony_fixtures::ycbcr_pixels(spec), spec.width, spec.height};
     },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 predates Sony's small raws: it takes the YCbCr tiles for an RGGB mosaic "
     "(raw-identify -v), and its unpack succeeds without writing its frame of one sample a "
     "site (checked below: 0 and the allocator's fill)"},
    {"LosslessTilesA7rm4", "load_lossless_jpeg_tile_grid_raw", load_lossless_jpeg_tile_grid_raw,
     "ILCE-7RM4 (a corner)",
     [] { return arw(arw_spec("ILCE-7RM4", ArwCoding::kLossless, 512, 256)); },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 has no decoder for Sony's lossless compression 7: its unpack succeeds and "
     "leaves the frame unwritten (the allocator's fill)"},
    {"Arw1A100", "load_sony_arw1_raw", load_sony_arw1_raw, "DSLR-A100 (a quarter)",
     [] { return a100(arw_spec("DSLR-A100", ArwCoding::kArw1, 976, 652)); },
     LibRawOutcome::kCannotRead,
     "LibRaw 0.20 opens no kit A100 file (IFD0 whose DNGPrivateData leads to the Minolta block "
     "header, the ARW1 data at its SubIFDs offset), at this size nor at the full 3880 x 2600: "
     "raw-identify calls it an unsupported format; what more of a real A100 file it keys on is "
     "not known here"},
    {"FourShotA7rm3", "load_sony_arq_raw", load_sony_arq_raw, "ILCE-7RM3 (a corner)",
     [] { return arq(arw_spec("ILCE-7RM3", ArwCoding::kFourShot, 256, 170)); },
     LibRawOutcome::kDiffers,
     "LibRaw keeps the four shots apart (red, first green, blue, second green a pixel); ours "
     "gives red, the mean of the greens, blue: red, blue and LibRaw's two greens match the kit"},
    {"Sr2R1", "load_unpacked_16bit_mask_black_raw", load_unpacked_16bit_mask_black_raw,
     "DSC-R1 (a quarter)",
     [] { return sr2(arw_spec("DSC-R1", ArwCoding::kUncompressed, 984, 650, ByteOrder::big)); },
     LibRawOutcome::kAgrees, ""},
    // The SRF rules fix the frame and where its data start: the cameras' own sizes.
    {"SrfF828", "load_sony_srf_raw", load_sony_srf_raw, "DSC-F828",
     [] { return srf("DSC-F828", 3296, 2460, 862144, 5, 3288); }, LibRawOutcome::kDiffers,
     kSrfWholeRows},
};

// LibRaw opens F828 files of 64 rows and more; their stored rows are its frame.
TEST(SonySrfAgainstLibRaw, UnpacksTheStoredRows) {
  const ArwSpec spec = arw_spec("DSC-F828", ArwCoding::kUncompressed, 3296, 64);
  const test_support::TempFile file(sony_fixtures::write_srf(spec, 862144), ".SRF");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  EXPECT_TRUE(libraw.samples == sony_fixtures::arw_samples(spec));
}

// LibRaw's frame of a pixel-shift set's file is that file's own.
TEST(SonyPixelShiftAgainstLibRaw, UnpacksTheOpenedFrame) {
  const ArwSpec frame =
      shift_frame(arw_spec("ILCE-7RM3", ArwCoding::kUncompressed, 64, 40), kOpenedShiftFrame);
  const test_support::TempFile file(sony_fixtures::write_arw(frame), ".ARW");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  EXPECT_TRUE(libraw.samples == sony_fixtures::arw_samples(frame));
}

// LibRaw's unpack of the small raw above writes none of its frame: every sample is what the
// allocator left, 0, its fill or the sanitizer's.
TEST(SonySmallRawAgainstLibRaw, UnpackWritesNothing) {
  constexpr uint16_t kSanitizerFill = 0xBEBE;
  constexpr uint16_t kHeapFill = FilledAllocations::kUnwrittenSample;
  const ArwSpec spec = small_raw(kSmallRawWidth, kSmallRawHeight);
  const test_support::TempFile file(sony_fixtures::write_arw(spec), ".ARW");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.samples.size(), size_t(spec.width) * size_t(spec.height));
  EXPECT_TRUE(std::all_of(libraw.samples.begin(), libraw.samples.end(), [](uint16_t v) {
    return v == 0 || v == kHeapFill || v == kSanitizerFill;
  }));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(SonyKitFiles, LibRawAgreement, ::testing::ValuesIn(kSonyCases),
                         agreement_case_name);

}  // namespace loader_tests
