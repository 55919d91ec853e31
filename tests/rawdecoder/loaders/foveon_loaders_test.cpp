// Kit-made X3F files through the open entry and the loader identification chose: the older
// coding, TRUE-engine planes at full and at medium resolution, against the planes they were
// made of; streams that end early; the same bytes on one and on eight processors.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/loaders/foveon_loaders.h"
#include "rawdecoder/loaders/foveon_plane_stages.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/x3f_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using x3f_fixtures::X3fCoding;
using x3f_fixtures::X3fSpec;

// The three planes a load left in cfa_pix at the trimmed size.
std::vector<uint16_t> loaded_planes(IdentifiedDng& x3f) {
  const uint64_t w =
      uint64_t(x3f->geometry.width - x3f->geometry.left_trim - x3f->geometry.right_trim);
  const uint64_t h =
      uint64_t(x3f->geometry.height - x3f->geometry.top_trim - x3f->geometry.bottom_trim);
  return {x3f->cfa_pix, x3f->cfa_pix + 3 * w * h};
}

struct Loaded {
  int32_t error;
  std::vector<uint16_t> planes;
  float base_gain[3];
};

Loaded load_kit_file(const X3fSpec& spec, LoadRawFn expected_loader) {
  const test_support::TempFile file(x3f_fixtures::write_x3f(spec), ".X3F");
  IdentifiedDng x3f(file.path());
  EXPECT_TRUE(x3f.opened());
  EXPECT_EQ(x3f->load_raw, expected_loader);
  if (!x3f.opened() || !x3f.load(x3f->load_raw)) return {-12345, {}, {}};
  return {x3f->error_code,
          x3f->error_code == 0 ? loaded_planes(x3f) : std::vector<uint16_t>{},
          {x3f->sigma.sigma_base_gainR, x3f->sigma.sigma_base_gainG, x3f->sigma.sigma_base_gainB}};
}

// The older cameras' kit data needs no stage to change it: the SD9 gives its planes back
// exactly, cropped to the active area (trims 6, 2, 2, 2).
TEST(KitX3fFiles, Sd9DecodesToItsPlanes) {
  for (auto [w, h] : {std::pair{26, 18}, std::pair{25, 17}}) {
    X3fSpec spec;
    spec.coding = X3fCoding::kSd9;
    spec.model = "SIGMA SD9";
    spec.width = w;
    spec.height = h;
    const Loaded loaded = load_kit_file(spec, load_foveon_sd9_raw);
    ASSERT_EQ(loaded.error, 0);
    EXPECT_EQ(loaded.planes, x3f_fixtures::kept_planes(spec, {6, 2, 2, 2})) << w << "x" << h;
  }
}

// The SD9 measures black in the dark shield (the two rows above the active area).
TEST(KitX3fFiles, Sd9BlackComesFromTheDarkShield) {
  X3fSpec spec;
  spec.coding = X3fCoding::kSd9;
  spec.model = "SIGMA SD10";
  const test_support::TempFile file(x3f_fixtures::write_x3f(spec), ".X3F");
  IdentifiedDng x3f(file.path());
  ASSERT_TRUE(x3f.opened());
  ASSERT_TRUE(x3f.load(x3f->load_raw));
  ASSERT_EQ(x3f->error_code, 0);
  const std::vector<uint16_t> all = x3f_fixtures::x3f_planes(spec);
  const size_t n = size_t(spec.width) * size_t(spec.height);
  double sum[2] = {};
  for (int k = 0; k < 2; ++k) {
    for (size_t i = 0; i < 2 * size_t(spec.width); ++i) sum[k] += all[size_t(k) * n + i];
  }
  const double count = 2.0 * spec.width;
  EXPECT_EQ(x3f->sigma.foveon_black[0], uint16_t(std::floor(sum[0] / count + 0.5)));
  EXPECT_EQ(x3f->sigma.foveon_black[2], uint16_t(std::floor(sum[1] / count + 0.5)));
  EXPECT_EQ(x3f->levels.maximum, 32760);
}

// The later loaders run the noise reduction on what they decoded (the TRUE engine's at the
// stored size, before the crop) and the base gains: their result is the written planes through
// the same stages.
std::vector<uint16_t> crop(const std::vector<uint16_t>& planes, uint64_t w, uint64_t h,
                           std::array<uint64_t, 4> trims) {
  std::vector<uint16_t> kept;
  for (uint64_t k = 0; k < 3; ++k)
    for (uint64_t r = trims[1]; r < h - trims[3]; ++r)
      for (uint64_t c = trims[0]; c < w - trims[2]; ++c) kept.push_back(planes[(k * h + r) * w + c]);
  return kept;
}

void apply_base_gains(std::vector<uint16_t>& planes, uint64_t w, uint64_t h,
                      const float (&gain)[3]) {
  _QVImageInfo gains;
  clear_image_info(&gains);
  gains.sigma.sigma_base_gainR = gain[0];
  gains.sigma.sigma_base_gainG = gain[1];
  gains.sigma.sigma_base_gainB = gain[2];
  const uint16_t no_black[3] = {};
  foveon_apply_spatial_gains(&gains, {planes.data(), w, h}, no_black);
}

struct CodingCase {
  std::string name;
  X3fCoding coding;
  std::string model;
  int32_t width, height;
  LoadRawFn loader;
  uint32_t camf_coding;
};

class KitX3fCodings : public ::testing::TestWithParam<CodingCase> {};

X3fSpec spec_of(const CodingCase& c) {
  X3fSpec spec;
  spec.coding = c.coding;
  spec.model = c.model;
  spec.width = c.width;
  spec.height = c.height;
  spec.camf_coding = c.camf_coding;
  return spec;
}

TEST_P(KitX3fCodings, DecodeToTheirPlanesThroughTheStages) {
  const CodingCase& c = GetParam();
  const X3fSpec spec = spec_of(c);
  const Loaded loaded = load_kit_file(spec, c.loader);
  ASSERT_EQ(loaded.error, 0);
  // This model's trims: left 2, top 2, right 6, bottom 2.
  const uint64_t sw = uint64_t(spec.width), sh = uint64_t(spec.height);
  const uint64_t w = sw - 8, h = sh - 4;
  std::vector<uint16_t> expected;
  if (c.coding == X3fCoding::kTrue) {
    expected = x3f_fixtures::x3f_planes(spec);
    foveon_noise_reduction({expected.data(), sw, sh}, spec.iso);
    expected = crop(expected, sw, sh, {2, 2, 6, 2});
  } else {
    expected = x3f_fixtures::kept_planes(spec, {2, 2, 6, 2});
    foveon_noise_reduction({expected.data(), w, h}, spec.iso);
  }
  apply_base_gains(expected, w, h, loaded.base_gain);
  if (c.coding == X3fCoding::kQuattro) {
    _QVImageInfo target;
    clear_image_info(&target);
    target.geometry.width = 2 * spec.width;
    target.geometry.height = 2 * spec.height;
    std::vector<uint16_t> scaled(3 * size_t(target.geometry.width) *
                                 size_t(target.geometry.height));
    target.cfa_pix = scaled.data();
    target.cfa_pix_size = scaled.size() * 2;
    ASSERT_TRUE(foveon_scale_up(&target, {expected.data(), w, h}));
    expected = scaled;
  }
  EXPECT_EQ(loaded.planes, expected);
}

TEST_P(KitX3fCodings, SameBytesOnOneAndEightProcessors) {
  const X3fSpec spec = spec_of(GetParam());
  Loaded one, eight;
  {
    const dispatch::ScopedCpuCount cpus(1);
    one = load_kit_file(spec, GetParam().loader);
  }
  {
    const dispatch::ScopedCpuCount cpus(8);
    eight = load_kit_file(spec, GetParam().loader);
  }
  ASSERT_EQ(one.error, 0);
  EXPECT_EQ(one.planes, eight.planes);
}

// Three rows fewer coded than the section names: the stream runs out and the load fails.
TEST_P(KitX3fCodings, StreamShorterThanThePictureFails) {
  X3fSpec spec = spec_of(GetParam());
  spec.coded_rows = spec.height - 3;
  EXPECT_EQ(load_kit_file(spec, GetParam().loader).error, kLoaderDataError);
}

const CodingCase kCodings[] = {
    {"Sd14", X3fCoding::kSd14, "SIGMA SD14", 26, 18, load_foveon_sd14_raw, 2},
    {"TrueOddSizes", X3fCoding::kTrue, "SIGMA dp2 Quattro", 25, 17, load_foveon_true_raw, 2},
    {"TruePredictedMetadata", X3fCoding::kTrue, "SIGMA dp1 Quattro", 30, 20,
     load_foveon_true_raw, 4},
    {"Quattro", X3fCoding::kQuattro, "SIGMA sd Quattro", 24, 16, load_foveon_quattro_raw, 2},
};

INSTANTIATE_TEST_SUITE_P(Codings, KitX3fCodings, ::testing::ValuesIn(kCodings),
                         [](const auto& param_info) { return param_info.param.name; });

// The kit's codes, pinned: a TRUE plane of four samples (steps 0, 0, -5, +3 from the seeds
// and the samples two to the left) and an SD row of one pixel (three opening jumps).
TEST(KitX3fEncoders, WriteTheCamerasBits) {
  const uint16_t plane[4] = {20000, 21000, 19995, 21003};
  EXPECT_EQ(x3f_fixtures::true_plane_code(plane, 4, 1, {20000, 21000, 19500}),
            (std::vector<uint8_t>{0xAC, 0x9E}));
  X3fSpec spec;
  spec.coding = X3fCoding::kSd14;
  spec.width = 1;
  spec.height = 1;
  const std::vector<uint8_t> block = x3f_fixtures::sd_block(spec);
  ASSERT_EQ(block.size(), 6144u + 4);
  EXPECT_EQ(std::vector<uint8_t>(block.end() - 4, block.end()),
            (std::vector<uint8_t>{0x54, 0, 0, 0}));
}

// A stored size far beyond what the image section can code fails as a data error before any
// plane is allocated, in the older coding and in the TRUE engine's.
TEST(KitX3fFiles, MediumSizeBeyondTheSectionFailsBeforeAllocating) {
  const std::pair<X3fCoding, std::string> codings[] = {{X3fCoding::kSd14, "SIGMA SD14"},
                                                       {X3fCoding::kQuattro, "SIGMA sd Quattro"}};
  for (const auto& [coding, model] : codings) {
    SCOPED_TRACE(model);
    X3fSpec spec;
    spec.coding = coding;
    spec.model = model;
    const test_support::TempFile file(x3f_fixtures::write_x3f(spec), ".X3F");
    IdentifiedDng x3f(file.path());
    ASSERT_TRUE(x3f.opened());
    x3f->sigma.foveon_medium_resolution[0] = x3f->sigma.foveon_medium_resolution[1] = 1 << 20;
    ASSERT_TRUE(x3f.load(x3f->load_raw));
    EXPECT_EQ(x3f->error_code, kLoaderDataError);
  }
}

// A cut file loses the directory at its end and is not opened at all.
TEST(KitX3fFiles, CutFileDoesNotOpen) {
  std::vector<uint8_t> bytes = x3f_fixtures::write_x3f(X3fSpec{});
  bytes.resize(bytes.size() / 2);
  const test_support::TempFile file(bytes, ".X3F");
  IdentifiedDng x3f(file.path());
  EXPECT_FALSE(x3f.opened());
}

}  // namespace
