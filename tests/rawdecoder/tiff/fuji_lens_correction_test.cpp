// Fuji's lens-correction tables fitted into the warp and vignetting records: tables made from
// known polynomials come back as those polynomials, and the frame-filling term is the largest
// that keeps the frame's corner and edge centres inside.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/codec/byte_order.h"
#include "platform/codec/byte_reader.h"
#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/tiff/fuji_lens_correction.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

constexpr int32_t kDenominator = 1000000;

using Rationals = std::vector<std::pair<int32_t, int32_t>>;

class Values {
 public:
  explicit Values(const Rationals& r) {
    for (const auto& [n, d] : r) {
      for (int32_t v : {n, d}) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(uint32_t(v) >> (8 * i)));
      }
    }
  }
  ByteReader reader() const { return {bytes_.data(), bytes_.size(), kByteOrderIntel}; }

 private:
  std::vector<uint8_t> bytes_;
};

std::pair<int32_t, int32_t> fixed(double v) {
  return {int32_t(std::lround(v * kDenominator)), kDenominator};
}

// A 6000 x 4000 final image: half diagonal 3605, so a header numerator of 3605 makes the knots
// the radii themselves.
struct LensRecord : DefaultedRecord {
  LensRecord() {
    info.fuji.fuji_final_img_width = 6000;
    info.fuji.fuji_final_img_height = 4000;
  }
};

// The 19-value distortion layout: 9 knots, then distortion in percent of the radius, here
// 100 (a r^2 + b r^4) so the target r (1 + v / 100) is r + a r^3 + b r^5.
Rationals distortion_table(double a, double b) {
  Rationals r = {{3605, 9}};
  for (int i = 1; i <= 9; ++i) r.push_back(fixed(i / 9.0));
  for (int i = 1; i <= 9; ++i) {
    const double x = i / 9.0;
    r.push_back(fixed(100 * (a * x * x + b * x * x * x * x)));
  }
  return r;
}

double warp_at(const double* k, double a, double r) {
  return a * r + k[1] * std::pow(r, 3) + k[2] * std::pow(r, 5) + k[3] * std::pow(r, 7);
}

TEST(FujiLensFits, DistortionComesBackAndFillsTheFrame) {
  LensRecord rec;
  FujiLensFits fits(&rec.info);
  const Values v(distortion_table(-0.04, 0.01));
  fits.distortion(v.reader(), kTiffSignedRational, 19);
  fits.finish();
  const _DNG_WarpData* warp = rec.info.dng.dng_warp_data;
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(warp->plane_count, 1);
  EXPECT_TRUE(rec.info.dng.dng_warp_data_post_trim);
  const double* k = warp->radial_coefficients[0];
  EXPECT_NEAR(k[1], -0.04, 1e-5);
  EXPECT_NEAR(k[2], 0.01, 1e-5);
  EXPECT_NEAR(k[3], 0.0, 1e-5);
  // Inside the frame at the corner and edge centres, and no longer so a step further.
  const double d = std::hypot(3000.0, 2000.0), rw = 3000.0 / d, rh = 2000.0 / d;
  const auto inside = [&](double a) {
    return warp_at(k, a, 1.0) <= 1.0 && warp_at(k, a, rw) <= rw && warp_at(k, a, rh) <= rh;
  };
  EXPECT_TRUE(inside(k[0]));
  EXPECT_FALSE(inside(k[0] + 2.0 / 4000.0));
}

TEST(FujiLensFits, DistortionEntriesThatDoNotFitStoreNothing) {
  struct Case {
    const char* name;
    Rationals values;
    uint16_t type;
    uint32_t count;
  };
  Rationals zero_values = distortion_table(0, 0);
  for (size_t i = 10; i < zero_values.size(); ++i) zero_values[i] = {0, 1};
  Rationals wrong_header(17, {1, 1});
  wrong_header[0] = {644, 1};
  const Case cases[] = {{"no valid value", zero_values, kTiffSignedRational, 19},
                        {"wrong type", distortion_table(-0.04, 0.01), 5, 19},
                        {"wrong count", distortion_table(-0.04, 0.01), kTiffSignedRational, 18},
                        {"old header not 645", wrong_header, kTiffSignedRational, 17}};
  for (const Case& c : cases) {
    LensRecord rec;
    FujiLensFits fits(&rec.info);
    const Values v(c.values);
    fits.distortion(v.reader(), c.type, c.count);
    fits.finish();
    EXPECT_EQ(rec.info.dng.dng_warp_data, nullptr) << c.name;
  }
}

TEST(FujiLensFits, VignettingComesBack) {
  // Brightness 100 / (1 + 0.3 r^2 + 0.1 r^4) percent at 9 knots.
  Rationals r = {{3605, 9}};
  for (int i = 1; i <= 9; ++i) r.push_back(fixed(i / 9.0));
  for (int i = 1; i <= 9; ++i) {
    const double x = i / 9.0;
    r.push_back(fixed(100.0 / (1 + 0.3 * x * x + 0.1 * std::pow(x, 4))));
  }
  LensRecord rec;
  FujiLensFits fits(&rec.info);
  const Values v(r);
  fits.vignette(v.reader(), kTiffSignedRational, 19);
  const _DNG_VignetteData* vignette = rec.info.dng.dng_vignette_data;
  ASSERT_NE(vignette, nullptr);
  EXPECT_NEAR(vignette->vignette_coefficients[0], 0.3, 1e-4);
  EXPECT_NEAR(vignette->vignette_coefficients[1], 0.1, 1e-3);
  EXPECT_EQ(vignette->optical_center[0], 0.5);

  // All at 100 %: nothing to correct.
  for (size_t i = 10; i < r.size(); ++i) r[i] = {100, 1};
  LensRecord flat;
  FujiLensFits flat_fits(&flat.info);
  const Values f(r);
  flat_fits.vignette(f.reader(), kTiffSignedRational, 19);
  EXPECT_EQ(flat.info.dng.dng_vignette_data, nullptr);
}

// Red and blue lists of constant shifts scale their planes against green by the mean and the
// shift: ((1 + mean) + (1 + g shift)) / 2 with g = 2/3 for this header.
TEST(FujiLensFits, AberrationPlanesKeepTheirRatioToGreen) {
  LensRecord rec;
  FujiLensFits fits(&rec.info);
  const Values distortion(distortion_table(-0.04, 0.01));
  fits.distortion(distortion.reader(), kTiffSignedRational, 19);
  Rationals lists = {{1000, 9}};
  for (int i = 1; i <= 9; ++i) lists.push_back(fixed(i / 9.0));
  for (int i = 1; i <= 9; ++i) lists.push_back(fixed(0.003));
  for (int i = 1; i <= 9; ++i) lists.push_back(fixed(-0.006));
  lists.push_back({0, 0});
  const Values aberration(lists);
  fits.aberration_lists(aberration.reader(), kTiffSignedRational, 29);
  const double green_term = rec.info.dng.dng_warp_data->radial_coefficients[0][0];
  fits.finish();
  const _DNG_WarpData* warp = rec.info.dng.dng_warp_data;
  ASSERT_NE(warp, nullptr);
  ASSERT_EQ(warp->plane_count, 3);
  EXPECT_DOUBLE_EQ(warp->radial_coefficients[1][0], green_term);
  const double g = 2.0 / 3.0;
  const double red = ((1 + 0.003) + (1 + g * 0.003)) / 2,
               blue = ((1 - 0.006) + (1 - g * 0.006)) / 2;
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(warp->radial_coefficients[0][k], red * warp->radial_coefficients[1][k], 1e-9);
    EXPECT_NEAR(warp->radial_coefficients[2][k], blue * warp->radial_coefficients[1][k], 1e-9);
  }
}

TEST(FujiLensFits, AberrationNeedsAsManyPointsAsTheDistortion) {
  LensRecord rec;
  FujiLensFits fits(&rec.info);
  const Values distortion(distortion_table(-0.04, 0.01));
  fits.distortion(distortion.reader(), kTiffSignedRational, 19);  // 10 points
  Rationals lists(31, fixed(0.002));
  lists[0] = {1000, 1};
  const Values aberration(lists);
  fits.aberration_lists(aberration.reader(), kTiffSignedRational, 31);  // 11 points
  fits.finish();
  EXPECT_EQ(rec.info.dng.dng_warp_data->plane_count, 1);
}

}  // namespace
