// Sony's private tags: the private block's directory, the same tags in the file's IFDs, and the
// lens-table fits.
#include "rawdecoder/tiff/sony_private_tags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using sony_fixtures::BlockEntry;
using sony_fixtures::memory_ifd;
using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffType;
using tiff_test::RecordOnBytes;

// A record that has read a private block made of `entries` (file position 1000).
class PrivateBlock {
 public:
  explicit PrivateBlock(const std::vector<BlockEntry>& entries, ByteOrder order = ByteOrder::little)
      : PrivateBlock(memory_ifd(entries, kAt, order), order) {}
  // Gives the record the same byte order as the block. `before` runs once the record exists and
  // before the block is read, so a test can set the model, frame sizes or earlier corrections that
  // the fits depend on.
  PrivateBlock(std::vector<uint8_t> block, ByteOrder order,
               std::function<void(_QVImageInfo*)> before = {})
      : record_({}, order), block_(std::move(block)) {
    if (before) before(info());
    // The base is minus the block's file position, so a value offset counted from the start of the
    // file becomes an index into the block: 1030 - 1000 = 30. The read has to use block_, since
    // the parameter was moved from.
    read_memory_ifd(-int64_t(kAt), info(), block_);
  }
  _QVImageInfo* info() { return record_.info(); }
  _QVImageInfo* operator->() { return record_.info(); }

  static constexpr uint32_t kAt = 1000;

 private:
  RecordOnBytes record_;
  std::vector<uint8_t> block_;
};

TEST(SonyPrivateBlock, ReadsLevelsAndBalancesInEitherOrder) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    // Balances are divided by their green level: 0x7313 gives 2048 / 1024 = 2 and 3072 / 1024 = 3,
    // and the three-level preset 0x7822 gives 1200 / 1000 = 1.2 and 2500 / 1000 = 2.5 with green
    // at 1. Of the two 0x7890 entries the later 15000 does not replace the 16000 already stored.
    PrivateBlock block({{0x7310, TiffType::u16, {512, 512, 513, 513}},
                        {0x7313, TiffType::s16, {2048, 1024, 1024, 3072}},
                        {0x7312, TiffType::s16, {1500, 1000, 1000, 800}},
                        {0x7822, TiffType::s16, {1200, 1000, 2500}},
                        {0x7890, TiffType::u16, {16000}},
                        {0x7890, TiffType::u16, {15000}}},
                       order);
    EXPECT_EQ(block->sony.sony_black, 512);
    EXPECT_EQ(block->sony.sony_white, 16000);
    EXPECT_FLOAT_EQ(block->colour.camera_red, 2.0f);
    EXPECT_FLOAT_EQ(block->colour.camera_blue, 3.0f);
    EXPECT_FLOAT_EQ(block->colour.auto_red, 1.5f);
    EXPECT_FLOAT_EQ(block->colour.auto_blue, 0.8f);
    EXPECT_FLOAT_EQ(block->colour.tungsten_red, 1.2f);
    EXPECT_FLOAT_EQ(block->colour.tungsten_green, 1.0f);
    EXPECT_FLOAT_EQ(block->colour.tungsten_blue, 2.5f);
  }
}

TEST(SonyPrivateBlock, PassesOverWhatItMustNotTake) {
  struct Case {
    std::string name;
    std::vector<BlockEntry> entries;
    std::function<void(const _QVImageInfo*)> check;
  };
  // Each case reads into a fresh record, so a result of 0 means that nothing was stored. The
  // signed case stores the bits of 40000 as -25536, which over a green of 1000 gives -25.536. The
  // two flash tags fill the same preset: 0x7823 gives 1500 / 1000 = 1.5, and taking 0x7828 as well
  // would have left 0.9.
  const std::vector<Case> cases = {
      {"BlackAsSignedShorts",
       {{0x7310, TiffType::s16, {512, 512, 512, 512}}},
       [](const _QVImageInfo* i) { EXPECT_EQ(i->sony.sony_black, 0); }},
      {"BlackOfThreeLevels",
       {{0x7310, TiffType::u16, {512, 512, 512}}},
       [](const _QVImageInfo* i) { EXPECT_EQ(i->sony.sony_black, 0); }},
      {"ZeroGreenLeavesThePresetAbsent",
       {{0x7821, TiffType::s16, {1200, 0, 900}}},
       [](const _QVImageInfo* i) { EXPECT_EQ(i->colour.cloudy_red, 0.0f); }},
      {"ZeroDivisorOfTheAsShotBalance",
       {{0x7313, TiffType::s16, {2048, 0, 1024, 1024}}},
       [](const _QVImageInfo* i) { EXPECT_TRUE(std::isfinite(i->colour.camera_red)); }},
      {"LevelsAreSigned",
       {{0x7820, TiffType::s16, {40000 - 65536, 1000, 1000}}},
       [](const _QVImageInfo* i) { EXPECT_FLOAT_EQ(i->colour.daylight_red, -25.536f); }},
      {"FirstFlashTagWins",
       {{0x7823, TiffType::s16, {1500, 1000, 1100}}, {0x7828, TiffType::s16, {900, 1000, 700}}},
       [](const _QVImageInfo* i) { EXPECT_FLOAT_EQ(i->colour.flash_red, 1.5f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateBlock block(c.entries);
    c.check(block.info());
  }
}

TEST(SonyPrivateBlock, ReadsNothingOutsideTheBlock) {
  // Entry counts of 0 and 513, a directory longer than the block, values past its end.
  std::vector<uint8_t> values_outside = memory_ifd(
      {{0x7313, TiffType::s16, {2048, 1024, 1024, 3072}}}, PrivateBlock::kAt, ByteOrder::little);
  // The four signed shorts of 0x7313 need eight bytes; with the last four bytes gone the entry
  // still names them, but they no longer fit in the block.
  values_outside.erase(values_outside.end() - 4, values_outside.end());
  std::vector<uint8_t> zero = {0, 0, 0x13, 0x73};
  std::vector<uint8_t> too_many(2 + 12 * 513 + 4, 0);
  // Low byte first, 0x01 0x02 is the count 0x0201 = 513. The buffer has room for all 513 entries,
  // so the count itself has to be the ground for refusing it, not a lack of bytes.
  too_many[0] = 0x01;
  too_many[1] = 0x02;
  // Claims five entries, which would take 2 + 5 * 12 = 62 bytes, but holds only six bytes.
  std::vector<uint8_t> cut_directory = {5, 0, 0x13, 0x73, 8, 0};
  for (const std::vector<uint8_t>& block : {values_outside, zero, too_many, cut_directory}) {
    PrivateBlock read(block, ByteOrder::little);
    EXPECT_EQ(read->colour.camera_red, 0.0f);
  }
}

// The same tags in an IFD of the file, and those only the file's IFDs hold.
TEST(SonyIfdTags, ReadCurveAutoBalanceAndCropMargins) {
  TiffBuilder tiff(ByteOrder::little);
  auto& ifd = tiff.add_ifd();
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {6048});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {4024});
  ifd.set(0x7000, TiffType::u16, {1});
  // Each curve point is a quarter of the stored value, between a fixed 0 and 4095: 8000 / 4 =
  // 2000, 10000 / 4 = 2500, 12000 / 4 = 3000, 14000 / 4 = 3500.
  ifd.set(0x7010, TiffType::u16, {8000, 10000, 12000, 14000});
  ifd.set(0x7312, TiffType::s16, {2048, 1024, 1024, 3072});
  ifd.set(0x7310, TiffType::s16, {600, 600, 600, 600});
  ifd.set_rationals(0x7039, {{3, 2}, {0, 0}, {5, 4}});
  ifd.set(0x7200, TiffType::u32, {123456});
  ifd.set(0x7201, TiffType::u32, {7000});
  ifd.set(0x7221, TiffType::u32, {0xDEADBEEF});
  ifd.set(TiffTag::kDefaultCropOrigin, TiffType::u32, {12, 10});
  ifd.set(TiffTag::kDefaultCropSize, TiffType::u32, {6036, 4010});
  RecordOnBytes record(tiff);
  // The crop size is turned into trims measured from the raw frame, so the raw sizes must be known
  // before the IFD is read: right 6048 - 12 - 6036 = 0, bottom 4024 - 10 - 4010 = 4.
  record.info()->geometry.raw_width = 6048;
  record.info()->geometry.raw_height = 4024;
  record.read_first_ifd();
  const _QVImageInfo* i = record.info();
  EXPECT_EQ(std::vector<uint16_t>(i->sony.sony_curve, i->sony.sony_curve + 6),
            (std::vector<uint16_t>{0, 2000, 2500, 3000, 3500, 4095}));
  EXPECT_FLOAT_EQ(i->colour.auto_red, 2.0f);
  EXPECT_FLOAT_EQ(i->colour.auto_green, 1.0f);
  EXPECT_FLOAT_EQ(i->colour.auto_blue, 3.0f);
  EXPECT_EQ(i->sony.sony_black, 0);  // signed shorts are passed over
  EXPECT_FLOAT_EQ(i->sony.sony_sraw_mul[0], 1.5f);
  EXPECT_FLOAT_EQ(i->sony.sony_sraw_mul[1], 1.0f);  // an undefined multiplier stays as it was
  EXPECT_FLOAT_EQ(i->sony.sony_sraw_mul[2], 1.25f);
  EXPECT_EQ(i->sony.sony_offset, 123456);
  EXPECT_EQ(i->sony.sony_length, 7000u);
  EXPECT_EQ(i->sony.sony_key, 0xDEADBEEFu);
  EXPECT_EQ(i->geometry.camera_crop_right_trim, 0);
  EXPECT_EQ(i->geometry.camera_crop_bottom_trim, 4);
}

// In a file's IFD the automatic balance is four signed shorts or nothing; the private block's
// entry (above) is taken whatever its type says.
TEST(SonyIfdTags, AutoBalanceOfAnotherTypeOrCountIsPassedOver) {
  for (const auto& [type, count] :
       {std::pair{TiffType::u16, 4}, std::pair{TiffType::s16, 3}, std::pair{TiffType::s16, 5}}) {
    TiffBuilder tiff(ByteOrder::big);
    auto& ifd = tiff.add_ifd();
    // With all levels equal, a balance that was taken would give 2048 / 2048 = 1, so an auto_red
    // of 0 shows that the entry was passed over.
    ifd.set(0x7312, type, std::vector<int64_t>(size_t(count), 2048));
    RecordOnBytes record(tiff);
    record.read_first_ifd();
    EXPECT_EQ(record.info()->colour.auto_red, 0.0f) << count;
  }
}

// One small size is enough to leave both as they are. Converted against the raw frame, 512 would
// have become 6048 - 512 = 5536 and 4010 would have become 4024 - 4010 = 14; the trims keep the
// stored sizes instead.
TEST(SonyIfdTags, SmallCropSizesAreNotConverted) {
  TiffBuilder tiff(ByteOrder::big);
  auto& ifd = tiff.add_ifd();
  ifd.set(0x7000, TiffType::u16, {1});
  ifd.set(TiffTag::kDefaultCropSize, TiffType::u32, {512, 4010});
  RecordOnBytes record(tiff);
  record.info()->geometry.raw_width = 6048;
  record.info()->geometry.raw_height = 4024;
  record.read_first_ifd();
  EXPECT_EQ(record.info()->geometry.camera_crop_right_trim, 512);
  EXPECT_EQ(record.info()->geometry.camera_crop_bottom_trim, 4010);
}

// Lens tables -------------------------------------------------------------------------------

std::vector<int64_t> table(size_t values, int64_t knots, const std::function<int64_t(int)>& v) {
  // Lays out a lens table: the knot count first, then the samples, then zeros up to `values`. The
  // count is written as given, even if the table cannot hold that many samples; 40 knots in 17
  // values fill only 16 samples, and a negative count fills none.
  std::vector<int64_t> t(values, 0);
  t[0] = knots;
  for (int i = 1; i <= knots && size_t(i) < values; ++i) t[size_t(i)] = v(i - 1);
  return t;
}

// Distortion samples 900 r^2 (4 i^2 at r = i / 15) make the curve r + (900 / S) r^3: the fit's
// cubic term shows the scale S the model takes.
TEST(SonyLensFits, DistortionScaleFollowsTheModel) {
  // The same samples give a different cubic term for each scale, for example 900 / 12240 = 0.0735
  // for NEX-7 and 900 / 15360 = 0.0586 for ILCE-7RM4. A model matched to the wrong scale misses
  // the 1e-9 tolerance by far.
  const struct {
    const char* model;
    double scale;
  } cases[] = {{"DSC-RX100M7", 16160}, {"DSC-RX1RM2", 16384}, {"ZV-E10", 16160},
               {"NEX-7", 12240},       {"DSC-RX10M5", 15360}, {"ILCE-7RM4", 15360}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const auto samples = table(17, 16, [](int i) { return int64_t(4 * i * i); });
    PrivateBlock block(
        memory_ifd({{0x7982, TiffType::s16, samples}}, PrivateBlock::kAt, ByteOrder::little),
        ByteOrder::little, [&](_QVImageInfo* info) {
          std::snprintf(info->metadata.model, sizeof info->metadata.model, "%s", c.model);
          info->geometry.width = 6000;
          info->geometry.height = 4000;
        });
    ASSERT_NE(block->dng.dng_warp_data, nullptr);
    // Read from plane 1 although plane_count is 1: a distortion fit fills the coefficients of the
    // other planes too, which the aberration fit's test relies on when it compares planes 0 and 2
    // with plane 1.
    EXPECT_NEAR(block->dng.dng_warp_data->radial_coefficients[1][1], 900.0 / c.scale, 1e-9);
    EXPECT_EQ(block->dng.dng_warp_data->plane_count, 1);
  }
}

// The linear term is the largest (to within half a pixel of the shorter side) that keeps the
// corner inside the frame: for a pincushion curve f(1) = c0 + c1 + c2 + c3 binds.
TEST(SonyLensFits, FrameFillingKeepsTheCornerInside) {
  // Samples of 2 i^2 are 450 r^2, so the cubic term is 450 / 15360 = 0.0293 and the linear term
  // has to drop to about 1 - 0.0293 = 0.9707 for the corner to land on 1.
  const auto samples = table(17, 16, [](int i) { return int64_t(2 * i * i); });
  PrivateBlock block(
      memory_ifd({{0x7982, TiffType::s16, samples}}, PrivateBlock::kAt, ByteOrder::little),
      ByteOrder::little, [](_QVImageInfo* info) {
        std::snprintf(info->metadata.model, sizeof info->metadata.model, "ILCE-7M3");
        info->geometry.width = 6000;
        info->geometry.height = 4000;
      });
  ASSERT_NE(block->dng.dng_warp_data, nullptr);
  const double* c = block->dng.dng_warp_data->radial_coefficients[0];
  const double corner = c[0] + c[1] + c[2] + c[3];
  EXPECT_NEAR(c[1], 450.0 / 15360, 1e-9);
  EXPECT_NEAR(corner, 1.0, 1.0 / 16000);
  // No camera crop is set here, so the centre stays in the middle of the frame.
  EXPECT_EQ(block->dng.dng_warp_data->optical_center[0], 0.5);
}

TEST(SonyLensFits, CentreFollowsTheCameraCrop) {
  const auto samples = table(17, 16, [](int i) { return int64_t(-i * i * 20); });
  PrivateBlock block(
      memory_ifd({{0x7982, TiffType::s16, samples}}, PrivateBlock::kAt, ByteOrder::little),
      ByteOrder::little, [](_QVImageInfo* info) {
        info->geometry.raw_width = info->geometry.width = 6048;
        info->geometry.raw_height = info->geometry.height = 4024;
        // The trims act here as the edges of the crop, and the centre is their midpoint over the
        // frame size: (12 + 6012) / 2 = 3012 of 6048 across and (8 + 4008) / 2 = 2008 of 4024
        // down. The sizes must be in the record before the read, since the fit works out the
        // centre.
        info->geometry.camera_crop_left_trim = 12;
        info->geometry.camera_crop_right_trim = 6012;
        info->geometry.camera_crop_top_trim = 8;
        info->geometry.camera_crop_bottom_trim = 4008;
      });
  ASSERT_NE(block->dng.dng_warp_data, nullptr);
  EXPECT_DOUBLE_EQ(block->dng.dng_warp_data->optical_center[0], 3012.0 / 6048.0);
  EXPECT_DOUBLE_EQ(block->dng.dng_warp_data->optical_center[1], 2008.0 / 4024.0);
}

// The aberration fit needs a distortion fit of as many knots in the same block.
TEST(SonyLensFits, AberrationFitsRedAndBlueOnlyWithMatchingKnots) {
  // The table holds 32 samples, 16 for red followed by 16 for blue, and both halves run through
  // the same values 5, 35 and so on up to 455. It is listed ahead of the distortion table it
  // depends on, so the result must not hinge on the distortion entry coming first.
  const auto aberration = table(33, 32, [](int i) { return int64_t(i % 16 * 30 + 5); });
  for (int64_t knots : {16, 15}) {
    const auto distortion = table(17, knots, [](int i) { return int64_t(-i * i * 20); });
    PrivateBlock block({{0x7980, TiffType::s16, aberration}, {0x7982, TiffType::s16, distortion}});
    ASSERT_NE(block->dng.dng_warp_data, nullptr);
    const _DNG_WarpData& warp = *block->dng.dng_warp_data;
    EXPECT_EQ(warp.plane_count, knots == 16 ? 3 : 1);
    for (int plane : {0, 2}) {
      // Plane 1 keeps the plain distortion curve. With 16 knots on both sides red and blue get a
      // linear term of their own; with 15 against 16 the aberration is dropped, while the
      // distortion fit still stands and all three planes agree.
      EXPECT_EQ(warp.radial_coefficients[plane][0] != warp.radial_coefficients[1][0], knots == 16);
    }
  }
}

// Tables that give no fit leave the records as they were: all samples 0, knot counts the entry
// cannot hold or that leave nothing to fit, and fits that are singular.
TEST(SonyLensFits, RefusedTablesLeaveEarlierCorrections) {
  const auto curve = [](int i) { return int64_t(i * i * 10 + 3); };
  // The first table has a valid knot count but nothing to correct. The next three fail on the
  // count alone: 40 is more than the 16 samples the entry has room for, -3 is negative, and a
  // single knot leaves nothing to fit.
  const std::vector<std::vector<int64_t>> refused = {
      table(17, 16, [](int) { return int64_t(0); }),
      table(17, 40, curve),
      table(17, -3, curve),
      table(17, 1, curve),
      table(17, 3, curve),  // three knots for four or five terms: singular
  };
  for (const std::vector<int64_t>& t : refused) {
    // The same table goes in as vignetting (0x797D) and as distortion (0x7982), so one read checks
    // that both fits refuse it.
    PrivateBlock block(memory_ifd({{0x797D, TiffType::s16, t}, {0x7982, TiffType::s16, t}},
                                  PrivateBlock::kAt, ByteOrder::little),
                       ByteOrder::little, [](_QVImageInfo* info) {
                         // Puts earlier corrections in place before the block is read, handing
                         // their ownership to the record. The marks 7 and 0.25 are values the fits
                         // in these tests do not produce, so finding them afterwards proves that
                         // the objects were neither replaced nor rewritten.
                         info->dng.dng_warp_data = heap_object_zeroed<_DNG_WarpData>().release();
                         info->dng.dng_warp_data->plane_count = 7;
                         info->dng.dng_vignette_data =
                             heap_object_zeroed<_DNG_VignetteData>().release();
                         info->dng.dng_vignette_data->optical_center[0] = 0.25;
                       });
    ASSERT_NE(block->dng.dng_warp_data, nullptr);
    EXPECT_EQ(block->dng.dng_warp_data->plane_count, 7);
    ASSERT_NE(block->dng.dng_vignette_data, nullptr);
    EXPECT_EQ(block->dng.dng_vignette_data->optical_center[0], 0.25);
  }
}

TEST(SonyLensFits, VignettingFitsTheGainCurve) {
  // Samples 16384 r^2 / 0.7 make the target r^2: k0 1, the others 0.
  const auto samples =
      table(17, 16, [](int i) { return int64_t(std::lround(i * i * 16384.0 / 225 / 0.7)); });
  // Each sample is scaled by 0.7 / 16384 to get the target: the last knot, i = 15, stores 23406,
  // which comes back as 1.00001. Samples are rounded to whole numbers, so the coefficients match
  // only within a tolerance, and the higher term is given a wider one.
  PrivateBlock block({{0x797D, TiffType::s16, samples}});
  ASSERT_NE(block->dng.dng_vignette_data, nullptr);
  EXPECT_NEAR(block->dng.dng_vignette_data->vignette_coefficients[0], 1.0, 1e-3);
  EXPECT_NEAR(block->dng.dng_vignette_data->vignette_coefficients[1], 0.0, 1e-2);
}

}  // namespace
