// Kit-made Pentax DNG multi-shot sets (lossless-JPEG frames) through the open entry and the
// merging loaders identification chooses for them; their first frame against LibRaw's unpacker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/pentax_dng_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;
using pentax_fixtures::ByteOrder;
using pentax_fixtures::MultiShot;
using pentax_fixtures::PefSpec;
using pentax_fixtures::PentaxDngOptions;

PefSpec set_spec(MultiShot kind, ByteOrder order = ByteOrder::big) {
  PefSpec spec = pentax_fixtures::k3_set(kind, 72, 38);
  spec.order = order;
  return spec;
}

// LibRaw unpacks the first frame of the set, which must be the frame the kit wrote.
void expect_libraw_reads_the_first_frame(const std::filesystem::path& path, const PefSpec& spec) {
  const LibRawFrame libraw = unpack_with_libraw(path);
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.width, spec.width);
  ASSERT_EQ(libraw.height, spec.height);
  EXPECT_TRUE(libraw.samples == pentax_fixtures::pef_values(spec, 0));
}

// The merged plane of a PEF set with the same frames, times and levels.
std::vector<uint16_t> merged_pef(const PefSpec& spec, int32_t* black, int32_t* maximum) {
  const test_support::TempFile file(pentax_fixtures::write_pef(spec), ".PEF");
  IdentifiedDng pef(file.path());
  EXPECT_TRUE(pef.opened());
  *black = pef->levels.black;
  *maximum = pef->levels.maximum;
  EXPECT_TRUE(pef.load(pef->load_raw));
  EXPECT_EQ(pef->error_code, 0);
  return pef.cfa();
}

// An HDR set in DNG merges as the same set in a PEF file does: the middle frame in the scale of
// the shortest, levels four times higher and two stops added, in either byte order.
TEST(KitPentaxDngHdr, MergesLikeThePefSet) {
  for (ByteOrder order : {ByteOrder::big, ByteOrder::little}) {
    const PefSpec spec = set_spec(MultiShot::kHdr, order);
    int32_t black = 0, maximum = 0;
    const std::vector<uint16_t> expected = merged_pef(spec, &black, &maximum);
    const PentaxDngOptions levels{uint32_t(black), uint32_t(maximum)};
    const test_support::TempFile file(pentax_fixtures::write_pentax_dng(spec, levels), ".DNG");
    IdentifiedDng dng(file.path());
    ASSERT_TRUE(dng.opened());
    ASSERT_EQ(dng->pentax.pentax_raw_type, 6);
    ASSERT_EQ(dng->load_raw, load_pentax_hdr_ljpeg_raw);
    EXPECT_EQ(dng->levels.black, black);
    EXPECT_EQ(dng->levels.maximum, maximum);
    ASSERT_TRUE(dng.load(dng->load_raw));
    ASSERT_EQ(dng->error_code, 0);
    EXPECT_EQ(dng->levels.maximum, 4 * maximum);
    EXPECT_EQ(dng->levels.black, 4 * black);
    EXPECT_FLOAT_EQ(dng->levels.camera_edr_exp, 2.0f);
    EXPECT_EQ(dng.cfa(), expected);
    expect_libraw_reads_the_first_frame(file.path(), spec);
  }
}

// The merge runs in bands of rows: one processor or eight give the same plane.
TEST(KitPentaxDngHdr, MergeIsTheSameOnOneAndEightProcessors) {
  const PefSpec spec = set_spec(MultiShot::kHdr);
  const test_support::TempFile file(pentax_fixtures::write_pentax_dng(spec), ".DNG");
  std::vector<uint16_t> merged[2];
  int i = 0;
  for (int64_t cpus : {1, 8}) {
    const dispatch::ScopedCpuCount count(cpus);
    IdentifiedDng dng(file.path());
    ASSERT_TRUE(dng.opened());
    ASSERT_TRUE(dng.load(dng->load_raw));
    ASSERT_EQ(dng->error_code, 0);
    merged[i++] = dng.cfa();
  }
  EXPECT_EQ(merged[0], merged[1]);
}

// A cancelled load fails as cancelled, but still leaves the levels in the merge's scale.
TEST(KitPentaxHdr, CancelledMergeStillRescalesTheLevels) {
  const PefSpec spec = set_spec(MultiShot::kHdr);
  for (const bool dng_file : {false, true}) {
    const test_support::TempFile file(
        dng_file ? pentax_fixtures::write_pentax_dng(spec) : pentax_fixtures::write_pef(spec),
        dng_file ? ".DNG" : ".PEF");
    IdentifiedDng raw(file.path());
    ASSERT_TRUE(raw.opened());
    const int32_t maximum = raw->levels.maximum, black = raw->levels.black;
    raw->cancel_loading = 1;
    ASSERT_TRUE(raw.load(raw->load_raw));
    EXPECT_EQ(raw->error_code, kLoaderCancelled) << dng_file;
    EXPECT_EQ(raw->levels.maximum, 4 * maximum) << dng_file;
    EXPECT_EQ(raw->levels.black, 4 * black) << dng_file;
    EXPECT_FLOAT_EQ(raw->levels.camera_edr_exp, 2.0f) << dng_file;
  }
}

// A pixel-shift set in DNG gives every pixel that all four frames see its own red, green and
// blue; the frames' border rows and columns are not placed.
TEST(KitPentaxDngPixelShift, FourFramesGiveFullColour) {
  for (ByteOrder order : {ByteOrder::big, ByteOrder::little}) {
    const PefSpec spec = set_spec(MultiShot::kPixelShift, order);
    const test_support::TempFile file(pentax_fixtures::write_pentax_dng(spec), ".DNG");
    IdentifiedDng dng(file.path());
    ASSERT_TRUE(dng.opened());
    ASSERT_EQ(dng->pentax.pentax_raw_type, 7);
    ASSERT_EQ(dng->load_raw, load_pentax_pixel_shift_ljpeg_raw);
    EXPECT_TRUE(dng->dng.is_dng_full_image);
    EXPECT_TRUE(dng->is_pixel_shift_merge);
    ASSERT_TRUE(dng.load(dng->load_raw));
    ASSERT_EQ(dng->error_code, 0);
    EXPECT_EQ(dng->pixel_shift_recentring, PixelShiftRecentring::kPentax);
    const std::vector<uint16_t> rgb = dng.rgb();
    const size_t w = size_t(spec.width);
    ASSERT_EQ(rgb.size(), w * size_t(spec.height) * 3);
    for (int32_t y = 1; y + 2 < spec.height; ++y) {
      for (int32_t x = 1; x + 2 < spec.width; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
          ASSERT_EQ(rgb[(size_t(y) * w + size_t(x)) * 3 + size_t(channel)],
                    pentax_fixtures::scene_sample(y, x, channel))
              << y << "," << x << "," << channel;
        }
      }
    }
    expect_libraw_reads_the_first_frame(file.path(), spec);
  }
}

// A set with a frame missing has no loader, so the file does not open.
TEST(KitPentaxDngSets, FrameMissingIsNotIdentified) {
  for (MultiShot kind : {MultiShot::kHdr, MultiShot::kPixelShift}) {
    const PefSpec spec = set_spec(kind);
    PentaxDngOptions options;
    options.frames = pentax_fixtures::frame_count(spec) - 1;
    const test_support::TempFile file(pentax_fixtures::write_pentax_dng(spec, options), ".DNG");
    IdentifiedDng dng(file.path());
    EXPECT_FALSE(dng.opened());
    EXPECT_EQ(dng->load_raw, nullptr);
  }
}

// Cut in the middle of its frames' data, a set still opens but fails to load.
TEST(KitPentaxDngSets, CutAtHalfItsDataFailsToLoad) {
  for (MultiShot kind : {MultiShot::kHdr, MultiShot::kPixelShift}) {
    std::vector<uint8_t> bytes = pentax_fixtures::write_pentax_dng(set_spec(kind));
    int64_t cut = 0;
    {
      const test_support::TempFile whole(bytes, ".DNG");
      IdentifiedDng dng(whole.path());
      ASSERT_TRUE(dng.opened());
      const int64_t first = dng->pentax.pentax_multi_shot_data_offsets[0];
      cut = first + (int64_t(bytes.size()) - first) / 2;
    }
    bytes.resize(size_t(cut));
    const test_support::TempFile part(bytes, ".DNG");
    IdentifiedDng dng(part.path(), true);
    ASSERT_TRUE(dng.opened());
    ASSERT_TRUE(dng.load(dng->load_raw));
    EXPECT_NE(dng->error_code, 0);
  }
}

}  // namespace
