// Kit-made ARW files of each coding through the open entry and the loader identification chose,
// against the samples they were made of and against LibRaw's unpacker.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "rawdecoder/loaders/sony_pixel_shift_merge.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;
using sony_fixtures::ArwCoding;
using sony_fixtures::ArwSpec;
using sony_fixtures::ByteOrder;

struct ArwCase {
  std::string name;
  ArwCoding coding;
  int32_t width, height;
  ByteOrder order;
  LoadRawFn loader;
  bool libraw_reads_it = true;  // LibRaw 0.20 has no Sony lossless coding
  int32_t cut_error = status_code(kLoaderDataError);
};

ArwSpec spec_of(const ArwCase& c) {
  ArwSpec spec;
  spec.coding = c.coding;
  spec.width = c.width;
  spec.height = c.height;
  spec.order = c.order;
  return spec;
}

class KitArwFiles : public ::testing::TestWithParam<ArwCase> {};

TEST_P(KitArwFiles, DecodeToTheirSamplesAndToLibRawsSamples) {
  const ArwCase& c = GetParam();
  const ArwSpec spec = spec_of(c);
  const test_support::TempFile file(sony_fixtures::write_arw(spec), ".ARW");
  IdentifiedDng arw(file.path());
  ASSERT_TRUE(arw.opened());
  ASSERT_EQ(arw->load_raw, c.loader);
  ASSERT_TRUE(arw.load(arw->load_raw));
  ASSERT_EQ(arw->error_code, 0);
  const std::vector<uint16_t> expected = sony_fixtures::arw_samples(spec);
  EXPECT_EQ(arw.cfa(), expected);

  if (!c.libraw_reads_it) return;
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.width, spec.width);
  ASSERT_EQ(libraw.height, spec.height);
  // LibRaw leaves the columns after the last ARW2 block pair unwritten: compare those before.
  const size_t w = size_t(spec.width);
  const size_t compared = c.coding == ArwCoding::kArw2 ? std::min(w, (w - 30 + 31) / 32 * 32) : w;
  for (size_t r = 0; r < size_t(spec.height); ++r) {
    const auto theirs = libraw.samples.begin() + int64_t(r * w);
    ASSERT_TRUE(std::equal(theirs, theirs + int64_t(compared), expected.begin() + int64_t(r * w)))
        << "row " << r;
  }
  // LibRaw found the black level inside the scrambled private block too.
  EXPECT_EQ(libraw.black, spec.black);
}

const ArwCase kArwCases[] = {
    {"Arw2Even", ArwCoding::kArw2, 64, 24, ByteOrder::little, load_sony_arw2_raw},
    {"Arw2OddSizes", ArwCoding::kArw2, 77, 23, ByteOrder::little, load_sony_arw2_raw},
    {"UncompressedOdd", ArwCoding::kUncompressed, 25, 23, ByteOrder::little,
     load_unpacked_16bit_raw},
    {"UncompressedEvenMM", ArwCoding::kUncompressed, 24, 22, ByteOrder::big,
     load_unpacked_16bit_raw},
    {"LosslessTiles", ArwCoding::kLossless, 32, 16, ByteOrder::little,
     load_lossless_jpeg_tile_grid_raw, false, status_code(kTileFrameHeader)},
};

INSTANTIATE_TEST_SUITE_P(Codings, KitArwFiles, ::testing::ValuesIn(kArwCases),
                         [](const auto& param_info) { return param_info.param.name; });

// Cut in the middle of its raw strip, a file still opens but its load fails with the loader's
// data error (the tile loader's: its second tile has no frame): never a partly black picture
// reported as loaded.
TEST_P(KitArwFiles, CutAtHalfItsDataFailsToLoad) {
  const ArwCase& c = GetParam();
  const ArwSpec spec = spec_of(c);
  std::vector<uint8_t> bytes = sony_fixtures::write_arw(spec);
  int64_t cut = 0;
  {
    const test_support::TempFile whole(bytes, ".ARW");
    IdentifiedDng arw(whole.path());
    ASSERT_TRUE(arw.opened());
    const bool tiled = arw->tile_count > 1;
    cut = tiled ? arw->tile_offsets[1] + 4 : arw->data_offset + arw->data_length / 2;
  }
  bytes.resize(size_t(cut));
  const test_support::TempFile file(bytes, ".ARW");
  IdentifiedDng arw(file.path());
  ASSERT_TRUE(arw.opened());
  ASSERT_TRUE(arw.load(arw->load_raw));
  EXPECT_EQ(arw->error_code, c.cut_error);
}

// What the open entry takes from the scrambled private block and the maker note.
TEST(KitArwPrivateBlock, GivesLevelsBalancesAndLensFits) {
  ArwSpec spec;
  spec.model = "MODEL";
  spec.model_id = 0x16A;
  const test_support::TempFile file(sony_fixtures::write_arw(spec), ".ARW");
  IdentifiedDng arw(file.path());
  ASSERT_TRUE(arw.opened());
  EXPECT_STREQ(arw->metadata.model, "ILCE-7RM3");
  EXPECT_EQ(arw->levels.black, 512);
  EXPECT_EQ(arw->levels.maximum, 16300);
  EXPECT_FLOAT_EQ(arw->colour.camera_red, 2100.0f / 1024.0f);
  EXPECT_FLOAT_EQ(arw->colour.camera_blue, 1600.0f / 1024.0f);
  EXPECT_FLOAT_EQ(arw->colour.daylight_red, 2.0f);
  EXPECT_FLOAT_EQ(arw->colour.daylight_blue, 1.5f);
  EXPECT_STREQ(arw->metadata.lens_name_str, spec.lens_name.c_str());
  ASSERT_NE(arw->dng.dng_vignette_data, nullptr);
  ASSERT_NE(arw->dng.dng_warp_data, nullptr);
  EXPECT_EQ(arw->dng.dng_warp_data->plane_count, 3);  // the aberration fitted red and blue
  EXPECT_LT(arw->dng.dng_vignette_data->vignette_coefficients[0], 0.0);
}

}  // namespace

namespace {

// The DSC-R1's SR2 files: 16-bit big-endian rows whose last 56 words are masked; the image is
// the first raw_width - 60 columns and the masked words give the black level.
TEST(KitSr2Files, KeepTheImageColumnsAndAverageTheMaskedOnes) {
  ArwSpec spec;
  spec.model = "DSC-R1";
  spec.coding = ArwCoding::kUncompressed;
  spec.order = ByteOrder::big;
  spec.width = 160;
  spec.height = 22;
  const test_support::TempFile file(sony_fixtures::write_arw(spec), ".SR2");
  IdentifiedDng sr2(file.path());
  ASSERT_TRUE(sr2.opened());
  ASSERT_EQ(sr2->load_raw, load_unpacked_16bit_mask_black_raw);
  EXPECT_EQ(sr2->geometry.width, 100);
  ASSERT_TRUE(sr2.load(sr2->load_raw));
  ASSERT_EQ(sr2->error_code, 0);
  const std::vector<uint16_t> written = sony_fixtures::arw_samples(spec);
  std::vector<uint16_t> image;
  uint64_t masked = 0;
  for (size_t r = 0; r < 22; ++r) {
    image.insert(image.end(), written.begin() + int64_t(r * 160),
                 written.begin() + int64_t(r * 160 + 100));
    for (size_t c = 104; c < 160; ++c) masked += written[r * 160 + c];
  }
  const std::vector<uint16_t> cfa = sr2.cfa();  // the whole raw frame's room
  ASSERT_GE(cfa.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), cfa.begin()));
  EXPECT_EQ(sr2->levels.black, int32_t(masked / (22 * 56)));
}

}  // namespace

namespace {

// ARW1 data in a kit file: LibRaw unpacks the strip of any Sony file whose length fits no other
// coding as ARW1, eight rows more than the IFD gives; our loader, given the same frame, decodes
// the same samples, which are those written.
TEST(KitArw1Files, DecodeToTheirSamplesAndToLibRawsSamples) {
  ArwSpec spec;
  spec.model = "ILCE-7";
  spec.coding = ArwCoding::kArw1;
  spec.width = 40;
  spec.height = 24;
  const std::vector<uint8_t> strip = sony_fixtures::raw_strip(spec);
  const uint64_t pixels = uint64_t(spec.width) * uint64_t(spec.height);
  ASSERT_TRUE(strip.size() != pixels && strip.size() != 2 * pixels &&
              strip.size() * 8 != 12 * pixels);
  const int32_t coded_rows = spec.height + sony_fixtures::kArw1ExtraRows;
  loader_tests::LoaderRecord rec(strip);
  rec.set_frame(spec.width, coded_rows);
  load_sony_arw1_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  const std::vector<uint16_t> expected = sony_fixtures::arw_samples(spec);
  EXPECT_EQ(rec.cfa(), expected);

  const test_support::TempFile file(sony_fixtures::write_arw(spec), ".ARW");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.width, spec.width);
  ASSERT_EQ(libraw.height, coded_rows);
  // LibRaw stores the rows of the image it identified; the extra rows stay unwritten.
  EXPECT_TRUE(
      std::equal(expected.begin(), expected.begin() + int64_t(pixels), libraw.samples.begin()));
}

// A DSLR-A100 file: the block header DNGPrivateData leads to gives the frame, the trims and the
// balance; the ARW1 data, eight rows more than the header's frame, come back as written (LibRaw
// 0.20 reads no such kit file). Cut in the middle of its data the file fails to load.
TEST(KitA100Files, BlockHeaderGivesTheFrameAndTheDataDecode) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    ArwSpec spec;
    spec.order = order;
    spec.width = 40;
    spec.height = 24;
    const std::vector<uint8_t> bytes = sony_fixtures::write_a100_arw(spec);
    const test_support::TempFile file(bytes, ".ARW");
    IdentifiedDng arw(file.path());
    ASSERT_TRUE(arw.opened());
    EXPECT_STREQ(arw->metadata.model, "DSLR-A100");
    ASSERT_EQ(arw->load_raw, load_sony_arw1_raw);
    const int32_t coded_rows = spec.height + sony_fixtures::kArw1ExtraRows;
    EXPECT_EQ(arw->geometry.raw_width, spec.width);
    EXPECT_EQ(arw->geometry.raw_height, coded_rows);
    EXPECT_EQ(arw->geometry.width, spec.width);
    EXPECT_EQ(arw->geometry.height, coded_rows);
    EXPECT_EQ(arw->geometry.left_trim, 2);
    EXPECT_EQ(arw->geometry.top_trim, 2);
    EXPECT_FLOAT_EQ(arw->colour.camera_red, 1.0f);  // the header's gains: (512 / 256) / 2
    EXPECT_FLOAT_EQ(arw->colour.camera_blue, 0.75f);
    EXPECT_FLOAT_EQ(arw->colour.daylight_red, 500.0f / 256);
    ASSERT_TRUE(arw.load(arw->load_raw));
    ASSERT_EQ(arw->error_code, 0);
    const std::vector<uint16_t> expected = sony_fixtures::arw1_samples(spec);
    EXPECT_EQ(arw.cfa(), expected);
    EXPECT_EQ(loader_tests::error_when_cut_at_half(bytes, ".ARW"), kLoaderDataError);
  }
}

// Four-shot composites load as full pixels (red, the mean of the two greens, blue) and ask for
// the re-centring of merged shots; cut inside their data they fail instead.
struct FourShotCase {
  std::string name;
  int32_t width, height;
  ByteOrder order;
};

class KitArqFiles : public ::testing::TestWithParam<FourShotCase> {};

TEST_P(KitArqFiles, GiveFullPixelsAndFailWhenCut) {
  const FourShotCase& c = GetParam();
  ArwSpec spec;
  spec.coding = ArwCoding::kFourShot;
  spec.width = c.width;
  spec.height = c.height;
  spec.order = c.order;
  std::vector<uint8_t> bytes = sony_fixtures::write_arw(spec);
  int64_t cut = 0;
  {
    const test_support::TempFile file(bytes, ".ARQ");
    IdentifiedDng arq(file.path());
    ASSERT_TRUE(arq.opened());
    ASSERT_EQ(arq->load_raw, load_sony_arq_raw);
    ASSERT_TRUE(arq.load(arq->load_raw));
    ASSERT_EQ(arq->error_code, 0);
    EXPECT_EQ(arq.rgb(), sony_fixtures::four_shot_pixels(spec));
    EXPECT_EQ(arq->pixel_shift_recentring, PixelShiftRecentring::kSony);
    cut = arq->data_offset + arq->data_length / 2;
  }
  bytes.resize(size_t(cut));
  const test_support::TempFile file(bytes, ".ARQ");
  IdentifiedDng arq(file.path());
  ASSERT_TRUE(arq.opened());
  ASSERT_TRUE(arq.load(arq->load_raw));
  EXPECT_EQ(arq->error_code, kLoaderDataError);
  EXPECT_EQ(arq->pixel_shift_recentring, PixelShiftRecentring::kNone);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KitArqFiles,
                         ::testing::Values(FourShotCase{"OddII", 25, 23, ByteOrder::little},
                                           FourShotCase{"EvenMM", 24, 22, ByteOrder::big}),
                         [](const auto& param_info) { return param_info.param.name; });

// A pixel-shift set of four 16-bit frames.
constexpr int32_t kSetWidth = 20, kSetHeight = 14;

ArwSpec set_frame(int frame, uint32_t image_number, uint8_t count = 4) {
  ArwSpec spec;
  spec.width = kSetWidth;
  spec.height = kSetHeight;
  return sony_fixtures::pixel_shift_frame(spec, frame, image_number, count);
}

// Files DSC01232 to DSC01235 as frames 0 to 3 (image numbers 8 to 11); `change` alters one.
std::filesystem::path write_set(const test_support::ScratchDir& dir,
                                const std::function<void(int, ArwSpec&)>& change = {}) {
  for (int i = 0; i < 4; ++i) {
    ArwSpec spec = set_frame(i, sony_fixtures::kFirstShiftImageNumber + uint32_t(i));
    if (change) change(i, spec);
    test_support::write_file_bytes(dir / sony_fixtures::pixel_shift_file_name(i),
                                   sony_fixtures::write_arw(spec));
  }
  return dir / "DSC01234.ARW";
}

// With the preference, the opened frame (k = 2) and its three siblings give every pixel the
// scene's red, green and blue (the first and last rows and columns see only some frames);
// without it, the frame opens as the single frame it is.
TEST(KitPixelShiftSets, FourFilesGiveTheScenesFullColour) {
  const test_support::ScratchDir dir;
  const std::filesystem::path opened = write_set(dir);
  IdentifiedDng set(opened, true);
  ASSERT_TRUE(set.opened());
  ASSERT_EQ(set->load_raw, load_sony_pixel_shift_merge_raw);
  EXPECT_TRUE(set->is_pixel_shift_merge);
  ASSERT_TRUE(set.load(set->load_raw));
  ASSERT_EQ(set->error_code, 0);
  EXPECT_EQ(set->pixel_shift_recentring, PixelShiftRecentring::kSony);
  const std::vector<uint16_t> rgb = set.rgb();
  for (int64_t y = 1; y + 1 < kSetHeight; ++y) {
    for (int64_t x = 1; x + 1 < kSetWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(rgb[size_t((y * kSetWidth + x) * 3 + c)], sony_fixtures::shift_scene(y, x, c))
            << y << "," << x << "," << c;
      }
    }
  }
  IdentifiedDng single(opened, false);
  ASSERT_TRUE(single.opened());
  EXPECT_EQ(single->load_raw, load_unpacked_16bit_raw);
}

// A set that cannot be merged fails to load: a missing sibling, a sibling that is another
// frame of its group, a shot count other than 4 or 16, a name without a frame number; the
// opened frame cut short is a data error.
TEST(KitPixelShiftSets, IncompleteSetsFailToLoad) {
  struct Case {
    std::string name;
    std::function<void(const test_support::ScratchDir&)> spoil;
    std::string opened = "DSC01234.ARW";
    int32_t error = kSonyPixelShiftSetIncomplete;
  };
  const auto rewrite = [](const test_support::ScratchDir& dir, const std::string& name,
                          const ArwSpec& spec, size_t keep = 0) {
    std::vector<uint8_t> bytes = sony_fixtures::write_arw(spec);
    if (keep != 0) bytes.resize(keep);
    test_support::write_file_bytes(dir / name, bytes);
  };
  const Case cases[] = {
      {"MissingSibling", [](const auto& dir) { std::filesystem::remove(dir / "DSC01235.ARW"); }},
      {"SiblingOfAnotherPosition",
       [&](const auto& dir) { rewrite(dir, "DSC01233.ARW", set_frame(1, 10)); }},
      {"NineShots", [&](const auto& dir) { rewrite(dir, "DSC01234.ARW", set_frame(2, 10, 9)); }},
      {"NoFrameNumber", [&](const auto& dir) { rewrite(dir, "IMG.ARW", set_frame(2, 10)); },
       "IMG.ARW"},
      {"OpenedFrameCut",
       [&](const auto& dir) {
         int64_t cut = 0;
         {
           IdentifiedDng whole(dir / "DSC01234.ARW");
           cut = whole->data_offset + whole->data_length / 2;
         }
         rewrite(dir, "DSC01234.ARW", set_frame(2, 10), size_t(cut));
       },
       "DSC01234.ARW", status_code(kLoaderDataError)},
  };
  for (const Case& c : cases) {
    const test_support::ScratchDir dir;
    write_set(dir);
    c.spoil(dir);
    IdentifiedDng set(dir / c.opened, true);
    ASSERT_TRUE(set.opened()) << c.name;
    ASSERT_EQ(set->load_raw, load_sony_pixel_shift_merge_raw) << c.name;
    ASSERT_TRUE(set.load(set->load_raw)) << c.name;
    EXPECT_EQ(set->error_code, c.error) << c.name;
    EXPECT_EQ(set->pixel_shift_recentring, PixelShiftRecentring::kNone) << c.name;
  }
}

}  // namespace
