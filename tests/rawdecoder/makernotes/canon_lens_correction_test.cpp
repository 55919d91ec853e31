/*
 * Builds synthetic Canon lens-correction blocks, reads them back as maker-note tag 0x4015 and
 * checks the warp, the vignette record, the correction switches and the crop factor they leave in
 * the image record. The fixture headers write the bytes, read_block() wraps them in a note
 * together with a model id, and the tests look at the record that comes back. One table of cases
 * checks that good blocks give the right curves, in both byte orders. A second table damages a
 * good block with small patches and checks what survives of records stored beforehand. The
 * remaining tests call the layout choice and the numeric helpers directly, or check how the block
 * works together with other entries of the note.
 */
#include "rawdecoder/makernotes/canon_lens_correction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rawdecoder/makernotes/canon_lens_block.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "tests/rawdecoder/makernotes/canon_lens_fixture.h"
#include "tests/rawdecoder/makernotes/maker_note_fixture.h"

namespace {

using namespace makernote_test;
using namespace canon_lens_fixtures;

// The raw frame the kit's column blocks sit in, with the image's trims.
constexpr int32_t kRawWidth = 6080, kRawHeight = 4056, kLeftTrim = 40, kTopTrim = 28;

// The raw frame and trims have to be in the record before the block is read, because the vignette
// centre and the crop factor are derived from them. That is why this is the default `prepare` of
// read_block().
void frame(_QVImageInfo* info) {
  info->geometry.raw_width = kRawWidth;
  info->geometry.raw_height = kRawHeight;
  info->geometry.left_trim = kLeftTrim;
  info->geometry.top_trim = kTopTrim;
}

// A Canon note of the model, holding the block as tag 0x4015, read into a record that `prepare`
// set up first.
std::unique_ptr<RecordOnBytes> read_block(const std::vector<uint8_t>& block, uint32_t model,
                                          ByteOrder order, const Prepare& prepare = frame) {
  // The camera name is the same for each block, so the model id in tag 0x0010 is what varies
  // between cases.
  CanonNoteFile file(order);
  file.note().set(0x0010, TiffType::u32, {model});
  file.note().set_bytes(0x4015, TiffType::undefined, block);
  return file.read("Canon EOS 5D", prepare);
}

// Evaluates an odd polynomial, the warped radius for a normalised radius t. A curve of {1, 0, 0,
// 0} returns t itself, which is the identity.
double odd_curve(const double* x, double t) {
  return x[0] * t + x[1] * std::pow(t, 3) + x[2] * std::pow(t, 5) + x[3] * std::pow(t, 7);
}

// The powers run from t^2 for k[0] to t^10 for k[4]. There is no constant term, so the curve is 0
// at the centre, and at t = 1 it is the plain sum of the coefficients.
double even_curve(const double* k, double t) {
  double sum = 0.0;
  for (int j = 0; j < 5; ++j) sum += k[j] * std::pow(t, 2 * (j + 1));
  return sum;
}

// Copies the four radial terms out by value, so that planes can be compared with == and handed to
// canon_linear_term().
RadialCoefficients plane(const _DNG_WarpData& warp, int p) {
  const double* x = warp.radial_coefficients[p];
  return {x[0], x[1], x[2], x[3]};
}

// How the first distortion coefficient is checked: near the expected value, equal to what
// canon_linear_term() finds for the stored curve, or exactly 1.
enum class LinearTerm { kFitted, kSearched, kFixedOne };
// How the red and blue planes follow from the distortion curve: kScaled multiplies it by 1 +
// weight * curve * t^2, kShifted adds curve * t^3 to it.
enum class AberrationForm { kNone, kScaled, kShifted };

// One block and what reading it must leave behind. The cases are filled by position, so a field
// added or moved here needs the same change in column_case() and in each braced case of
// layout_cases().
struct LayoutCase {
  const char* name;
  uint32_t model;
  // A factory rather than finished bytes, because the byte order is a second test parameter and is
  // known only when the test runs.
  std::function<LensBlockWriter(ByteOrder)> block;
  uint8_t plane_count;
  bool only_plane_0;      // planes 1 and 2 left zero
  TableShape distortion;  // its samples' radii and expected normaliser
  double cubic;           // the distortion curve's expected t^3 term
  LinearTerm linear;
  double fitted_linear;  // the expected linear term when it is fitted
  TableShape aberration;
  AberrationForm aberration_form;
  double aberration_weight;  // of the ratio (scaled) form
  TableShape vignette;
  double vignette_amount;  // 0: no vignette record
  bool centre_from_trims;
  std::array<bool, 3> flags;  // vignetting, distortion, chromatic aberration
};

// What the three flags hold after a layout that writes no switches. The kit's switches differ from
// this only in chromatic aberration, so that flag is the one that shows whether a block's switches
// were taken.
constexpr std::array<bool, 3> kFlagsUntouched = {true, true, true};
constexpr std::array<bool, 3> kKitSwitches = {true, true, false};

// Three tables of `count` samples whose radii run to `last`, divided by the normalisers given.
ColumnShapes shapes(size_t count, uint16_t last, double vignette, double aberration,
                    double distortion) {
  // The order is vignetting, aberration, distortion. counted() below keeps the same order, while
  // LayoutCase lists distortion first.
  return {{count, last, vignette}, {count, last, aberration}, {count, last, distortion}};
}

// Counted tables of different lengths, each count read from its own field.
ColumnShapes counted(uint16_t vignette_last, double vignette, uint16_t last, double scale) {
  // The lengths 9, 7 and 8 differ on purpose of the check: a count taken from another table's
  // field would give a curve with too many or too few samples.
  return {{9, vignette_last, vignette}, {7, last, scale}, {8, last, scale}};
}

constexpr double kFullScale16 = 2559.375;  // 4095 for a sensor 1.6 times smaller

// Fills in what the column layouts share: three planes, the ratio form of aberration and a
// vignette centre derived from the trims. The fitted linear term of 1.0 also holds for curves
// mixed 0.8 with the identity, since 0.8 * 1 + 0.2 * 1 = 1, whereas their cubic term shrinks to
// 0.8 of its value.
LayoutCase column_case(const char* name, uint32_t model,
                       std::function<LensBlockWriter(ByteOrder)> block, const ColumnShapes& s,
                       double cubic, LinearTerm linear, double weight, double amount,
                       std::array<bool, 3> flags) {
  return {
      name, model,        std::move(block),        3,      false,      s.distortion, cubic, linear,
      1.0,  s.aberration, AberrationForm::kScaled, weight, s.vignette, amount,       true,  flags};
}

std::vector<LayoutCase> layout_cases() {
  std::vector<LayoutCase> cases;
  const TableShape none = {0, 0, 1.0};
  cases.push_back({"Size66",
                   0x80000001,
                   [](ByteOrder o) {
                     std::array<uint16_t, 7> v;
                     const std::vector<uint16_t> d =
                         curve_values(radii(7, 600), 600, kDistortionCubic, 20000);
                     // The array has room for exactly seven values, so the count passed to radii()
                     // must not exceed 7, or the copy would run past its end.
                     std::copy(d.begin(), d.end(), v.begin());
                     return distortion_only_block(o, 20000, v);
                   },
                   1,
                   true,
                   {7, 600, 600.0},
                   kDistortionCubic,
                   LinearTerm::kFitted,
                   1.0,
                   none,
                   AberrationForm::kNone,
                   0.0,
                   none,
                   0.0,
                   false,
                   kFlagsUntouched});
  cases.push_back({"Size472",
                   0x80000001,
                   interleaved_block,
                   3,
                   false,
                   {7, 600, 600.0},
                   kDistortionCubic,
                   LinearTerm::kFitted,
                   1.0,
                   {6, 500, 500.0},
                   AberrationForm::kScaled,
                   0.1,
                   {12, 1100, 1100.0},
                   0.7,
                   false,
                   kFlagsUntouched});
  // The third element is a reduction written into the block, the fourth the linear term expected
  // from it. With 20 the 1012-byte layout must give 0.98, while the 1004-byte layout must still
  // give 1.0, so only the former applies it.
  for (const auto& [name, headers, reduction, linear] :
       {std::tuple{"Size1012", kDelta1012, 20u, 0.98}, std::tuple{"Size968", kDelta968, 0u, 1.0},
        std::tuple{"Size1004", kDelta1004, 20u, 1.0}}) {
    // Plain copies, because a lambda cannot capture structured bindings before C++20. They are
    // captured by value since the case outlives this loop.
    const DeltaHeaders h = headers;
    const uint32_t e = reduction;
    cases.push_back({name,
                     0x80000001,
                     [h, e](ByteOrder o) { return delta_block(h, o, e); },
                     3,
                     false,
                     {8, 1000, 1000.0},
                     kDistortionCubic,
                     LinearTerm::kFitted,
                     linear,
                     {7, 1000, 1000.0},
                     AberrationForm::kShifted,
                     0.0,
                     {7, 1000, 1000.0},
                     0.7,
                     false,
                     kFlagsUntouched});
  }
  // Short columns: the model factor turns a last radius of 4095 into 4095, 2047.5, 2559.375
  // and 3150.
  const ColumnShapes f10 = shapes(6, 4095, 4095, 4095, 4095);
  // The shapes go in twice: captured in the factory, which writes the samples, and as the
  // expectation the curves are checked against. Both must be the same object's values, or the test
  // would evaluate the curves at radii the block does not hold.
  cases.push_back(column_case(
      "Size452Short", 0x80000401,
      [f10](ByteOrder o) { return short_column_block(452, o, 452, false, f10); }, f10,
      kDistortionCubic, LinearTerm::kSearched, 0.01, 0.7, kFlagsUntouched));
  const ColumnShapes f20 = shapes(15, 4095, 2047.5, 2047.5, 2047.5);
  cases.push_back(column_case(
      "Size456Long", 0x80000497,
      [f20](ByteOrder o) { return short_column_block(456, o, 452, true, f20); }, f20,
      kDistortionCubic, LinearTerm::kSearched, 0.02, 1.0, kFlagsUntouched));
  const ColumnShapes f16 = shapes(6, 4095, kFullScale16, kFullScale16, kFullScale16);
  cases.push_back(column_case(
      "Size612OfModel412", 0x412,
      [f16](ByteOrder o) { return short_column_block(612, o, 612, false, f16); }, f16,
      kDistortionCubic, LinearTerm::kSearched, 0.01, 0.7, kFlagsUntouched));
  const double f13 = (1.0 / 1.3) * 4095;
  const ColumnShapes f13s = shapes(6, 4095, f13, f13, f13);
  cases.push_back(column_case(
      "Size632", 0x80000001,
      [f13s](ByteOrder o) { return short_column_block(632, o, 632, false, f13s); }, f13s,
      kDistortionCubic, LinearTerm::kSearched, 0.01, 0.7, kFlagsUntouched));
  // Counted and six-sample columns. The models 0x804, 0x805 and 0x808 leave the switches, mix
  // the distortion curve 0.8 with the identity and do not search; set A divides distortion and
  // chromatic-aberration radii by 4095, set B every radius by 2560 (1828 for 0x80000497, whose
  // linear term is 1). The 1500-byte blocks mark where their header lies.
  struct CountedRow {
    const char* name;
    uint32_t model;
    // The block's length, then the byte shifts of its header and of its tables. The two shifts are
    // separate because they can differ: one row below moves the header by 356 and the tables by
    // 358.
    size_t size, header, tables;
    bool compact;
    size_t mark_at;  // 0: none
    ColumnShapes shapes;
    double cubic;
    LinearTerm linear;
    double weight;
    std::array<bool, 3> flags;
  };
  const double a = kDistortionCubic;
  const LinearTerm searched = LinearTerm::kSearched;
  const ColumnShapes set_a = counted(3000, 3000.0, 4095, 4095.0);
  const CountedRow rows[] = {
      {"Size1334OfModel805", 0x805, 1334, 0, 0, false, 0, counted(3000, 3000.0, 736, 736.0),
       0.8 * a, LinearTerm::kFitted, 0.02, kFlagsUntouched},
      {"Size1334OfModel808", 0x808, 1334, 0, 0, false, 0, counted(3000, 3000.0, 1506, 1506.0),
       0.8 * a, LinearTerm::kFitted, 0.02, kFlagsUntouched},
      {"Size1334SixSamples", 0x80000300, 1334, 0, 0, true, 0, f16, a, searched, 0.0125,
       kKitSwitches},
      {"Size632OfModel412", 0x412, 632, 0, 0, true, 0, f16, a, searched, 0.0125, kKitSwitches},
      {"Size1100SetA", 0x80000421, 1100, 0, 0, false, 0, set_a, a, searched, 0.005, kKitSwitches},
      {"Size1500SetAShiftedBy4", 0x40000227, 1500, 4, 4, false, 22, set_a, a, searched, 0.005,
       kKitSwitches},
      {"Size1500SetAShiftedBy356", 0x80000543, 1500, 356, 358, false, 374, set_a, a, searched,
       0.005, kKitSwitches},
      {"Size1334SetACompact",
       0x80000421,
       1334,
       0,
       0,
       true,
       0,
       {{6, 3000, 3000.0}, {6, 4095, 4095.0}, {6, 4095, 4095.0}},
       a,
       searched,
       0.005,
       kKitSwitches},
      {"Size1334SetB", 0x80000435, 1334, 0, 0, false, 0, counted(2560, 2560.0, 2560, 2560.0), a,
       searched, 0.0125, kKitSwitches},
      {"Size1100SetBModel497", 0x80000497, 1100, 0, 0, false, 0,
       counted(1828, 1828.0, 1828, 1828.0), a, LinearTerm::kFixedOne, 0.0125, kKitSwitches},
  };
  for (const CountedRow& row : rows) {
    // Captures the row by value, because `rows` is gone by the time a test calls the factory.
    const auto block = [row](ByteOrder o) {
      LensBlockWriter b =
          counted_block(row.size, o, row.header, row.tables, row.compact, row.shapes);
      // The mark sits 18 bytes behind the header's shift: 4 + 18 = 22 and 356 + 18 = 374. A row
      // with another shift needs its mark moved along.
      if (row.mark_at != 0) b.u16(row.mark_at, 128);
      return b;
    };
    cases.push_back(column_case(row.name, row.model, block, row.shapes, row.cubic, row.linear,
                                row.weight, 0.8, row.flags));
  }
  return cases;
}

class CanonLensLayouts : public ::testing::TestWithParam<std::tuple<LayoutCase, ByteOrder>> {};

// Compares the curves at the samples' radii rather than coefficient by coefficient, since a fit
// may spread a curve over its terms in slightly different ways and still pass through the same
// points.
TEST_P(CanonLensLayouts, FitTheCurvesTheirTablesSample) {
  const auto& [c, order] = GetParam();
  auto record = read_block(c.block(order).bytes(), c.model, order);
  const _QVImageInfo& info = *record->info();

  ASSERT_NE(info.dng.dng_warp_data, nullptr);
  const _DNG_WarpData& warp = *info.dng.dng_warp_data;
  EXPECT_EQ(warp.plane_count, c.plane_count);
  EXPECT_EQ(warp.warp_model, kWarpModelRectilinear);
  EXPECT_TRUE(info.dng.dng_warp_data_post_trim);
  EXPECT_EQ(warp.optical_center[0], 0.5);
  EXPECT_EQ(warp.optical_center[1], 0.5);

  // With three planes the distortion curve is read from plane 1, and planes 0 and 2 carry the
  // aberration on top of it. The single-plane layout has it in plane 0.
  const int distortion_plane = c.only_plane_0 ? 0 : 1;
  const RadialCoefficients d = plane(warp, distortion_plane);
  switch (c.linear) {
    case LinearTerm::kFitted:
      EXPECT_NEAR(d[0], c.fitted_linear, 2e-3);
      break;
    case LinearTerm::kSearched:
      // The stored curve goes in with its searched linear term already in place, so the search has
      // to arrive at the same value again. The check against 1.0 catches a term that was merely
      // fixed.
      EXPECT_EQ(d[0], canon_linear_term(d, kImageWidth, kImageHeight));
      EXPECT_NE(d[0], 1.0);
      break;
    case LinearTerm::kFixedOne:
      EXPECT_EQ(d[0], 1.0);
      break;
  }
  // Taking the linear part off first lets one check serve the fitted, searched and fixed terms
  // alike. What is left must match the cubic alone, so the fifth and seventh power terms have to
  // stay negligible at these radii.
  for (double t : c.distortion.t())
    EXPECT_NEAR(odd_curve(d.data(), t) - d[0] * t, c.cubic * t * t * t, 1e-3) << "t " << t;

  if (c.only_plane_0) {
    for (int p = 1; p < 3; ++p) {
      for (double x : warp.radial_coefficients[p]) EXPECT_EQ(x, 0.0);
    }
  }
  const std::pair<int, double> aberrations[] = {
      {0, c.aberration_form == AberrationForm::kShifted ? kRedShift : kRedCurve},
      {2, c.aberration_form == AberrationForm::kShifted ? kBlueShift : kBlueCurve}};
  // Aberration is measured against the distortion curve as it was stored, not against the ideal
  // one, so an error of the distortion fit does not count here. That allows a tolerance of 5e-5,
  // against 1e-3 for the distortion itself.
  for (const auto& [p, curve] : aberrations) {
    if (c.aberration_form == AberrationForm::kNone) break;
    const RadialCoefficients x = plane(warp, p);
    for (double t : c.aberration.t()) {
      const double base = odd_curve(d.data(), t);
      const double expected = c.aberration_form == AberrationForm::kShifted
                                  ? base + curve * t * t * t
                                  : base * (1.0 + c.aberration_weight * curve * t * t);
      EXPECT_NEAR(odd_curve(x.data(), t), expected, 5e-5) << "plane " << p << " t " << t;
    }
  }

  if (c.vignette_amount == 0.0) {
    EXPECT_EQ(info.dng.dng_vignette_data, nullptr);
  } else {
    ASSERT_NE(info.dng.dng_vignette_data, nullptr);
    const _DNG_VignetteData& v = *info.dng.dng_vignette_data;
    for (double t : c.vignette.t())
      EXPECT_NEAR(even_curve(v.vignette_coefficients, t), c.vignette_amount * kVignetteFall * t * t,
                  2e-4)
          << "t " << t;
    // The image's middle in raw pixels, as a share of the raw frame. Layouts that do not use the
    // trims put the centre at 0.5, as the warp's centre is for each layout.
    const double cx = c.centre_from_trims ? (kImageWidth * 0.5 + kLeftTrim) / kRawWidth : 0.5;
    const double cy = c.centre_from_trims ? (kImageHeight * 0.5 + kTopTrim) / kRawHeight : 0.5;
    EXPECT_DOUBLE_EQ(v.optical_center[0], cx);
    EXPECT_DOUBLE_EQ(v.optical_center[1], cy);
  }
  EXPECT_EQ(info.cameraLensCorrectionVignettingEnabled, c.flags[0]);
  EXPECT_EQ(info.cameraLensCorrectionDistortionEnabled, c.flags[1]);
  EXPECT_EQ(info.cameraLensCorrectionTCAEnabled, c.flags[2]);
}

// Each case runs once per byte order. The suffix, as in Size66_II and Size66_MM, keeps the names
// unique, which GoogleTest requires; a case name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, CanonLensLayouts,
                         ::testing::Combine(::testing::ValuesIn(layout_cases()),
                                            ::testing::Values(ByteOrder::little, ByteOrder::big)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param).name) +
                                  (std::get<1>(param_info.param) == ByteOrder::little ? "_II"
                                                                                      : "_MM");
                         });

TEST(CanonLensDispatch, SizeAndModelChooseTheLayout) {
  using L = CanonLensLayout;
  struct Case {
    uint32_t size, model;
    CanonLensLayout layout;
  };
  // Some sizes settle the layout whatever the model, such as 472 with 0x804. Others need both: 632
  // bytes are six-sample columns for 0x412 but short columns for 0x80000001, and 0x80000300 has a
  // layout at 1334 bytes but none at 1100. Near misses such as 454, between the accepted 452 and
  // 456, must give kNone.
  const Case cases[] = {
      {472, 0x804, L::kInterleaved},
      {66, 0x80000421, L::kDistortionOnly},
      {1334, 0x804, L::kModelColumns},
      {1334, 0x805, L::kModelColumns},
      {1334, 0x808, L::kModelColumns},
      {1334, 0x80000421, L::kModelSetAColumns},
      {1100, 0x40000227, L::kModelSetAColumns},
      {1500, 0x811, L::kModelSetBColumns},
      {1334, 0x80000497, L::kModelSetBColumns},
      {1334, 0x80000300, L::kSixSampleColumns},
      {1100, 0x80000300, L::kNone},
      {1500, 0x804, L::kNone},
      {968, 0, L::kDeltas},
      {1004, 0x80000421, L::kDeltas},
      {1012, 0x805, L::kDeltas},
      {1300, 0x80000421, L::kNone},
      {700, 0, L::kNone},
      {500, 0, L::kNone},
      {612, 0x412, L::kShortColumns},
      {632, 0x412, L::kSixSampleColumns},
      {632, 0x80000001, L::kShortColumns},
      {116, 0, L::kShortColumns},
      {452, 0, L::kShortColumns},
      {456, 0, L::kShortColumns},
      {458, 0, L::kShortColumns},
      {460, 0, L::kShortColumns},
      {454, 0, L::kNone},
      {4, 0, L::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(canon_lens_layout(c.size, c.model), c.layout) << c.size << " " << c.model;
}

TEST(CanonLensFits, LinearTermIsTheLargestThatKeepsTheFrameFilled) {
  // The corner binds for a positive cubic term, the middle of the long edges for a negative one.
  EXPECT_NEAR(canon_linear_term({1.0, 0.05, 0.0, 0.0}, 6000, 4000), 0.95005, 5e-6);
  // The middle of a long edge is 2000 pixels from the centre, or 0.5547 of the half diagonal of
  // 3605.6. There the scale is 1.01532 - 0.05 * 0.5547^2, about 0.99994. At the corner, the case
  // above gives 0.95005 + 0.05 = 1.00005. Both come out at 1 to within 0.0001.
  EXPECT_NEAR(canon_linear_term({1.0, -0.05, 0.0, 0.0}, 6000, 4000), 1.01532, 5e-6);
  // With no higher terms the fitted linear term is returned unchanged instead of being raised to
  // 1.
  EXPECT_EQ(canon_linear_term({0.97, 0.0, 0.0, 0.0}, 6000, 4000), 0.97);
  // Without an image size there is no frame to fill: the fit's own term stays.
  EXPECT_EQ(canon_linear_term({0.97, 0.05, 0.0, 0.0}, 0, 0), 0.97);
}

TEST(CanonLensFits, FullScaleRadiusAndVignetteCentre) {
  EXPECT_EQ(canon_radius_normaliser(4095, 1.6), 2559.375);
  // One below full scale, the last radius is used as it stands; dividing by the factor is tied to
  // the value 4095.
  EXPECT_EQ(canon_radius_normaliser(4094, 1.6), 4094.0);
  EXPECT_EQ(canon_radius_normaliser(4095, 1.0), 4095.0);
  EXPECT_EQ(canon_radius_normaliser(4095, 2.0), 2047.5);

  _QVImageInfo info;
  clear_image_info(&info);
  info.geometry.raw_width = 6000;
  info.geometry.raw_height = 4000;
  info.geometry.left_trim = 100;
  info.geometry.top_trim = 50;
  const std::array<double, 2> centre = canon_vignette_centre(&info, 6000, 4000);
  EXPECT_DOUBLE_EQ(centre[0], 3100.0 / 6000);
  EXPECT_DOUBLE_EQ(centre[1], 2050.0 / 4000);
  info.geometry.top_trim = 0;
  // The left trim is still 100 here, yet both coordinates fall back to 0.5: one zero trim is
  // enough to drop the trims on both axes.
  EXPECT_EQ(canon_vignette_centre(&info, 6000, 4000), (std::array<double, 2>{0.5, 0.5}));
}

TEST(CanonLensBlock, Size66FitsItsSevenSamples) {
  auto record = read_block(
      distortion_only_block(ByteOrder::little, 1000, {1000, 1001, 1003, 1006, 1010, 1015, 1021})
          .bytes(),
      0x80000001, ByteOrder::little);
  ASSERT_NE(record->info()->dng.dng_warp_data, nullptr);
  const double* x = record->info()->dng.dng_warp_data->radial_coefficients[0];
  // At the last sample, t = 1, the four terms add up to 1.00046 + 0.02306 - 0.00433 + 0.00181 =
  // 1.021, which is the last value 1021 over the base 1000.
  EXPECT_NEAR(x[0], 1.00046, 5e-6);
  EXPECT_NEAR(x[1], 0.02306, 5e-6);
  EXPECT_NEAR(x[2], -0.00433, 5e-6);
  EXPECT_NEAR(x[3], 0.00181, 5e-6);
}

// Records that hold a warp and a vignette record from before, so that a test sees whether a
// block replaced, changed or kept them.
constexpr double kEarlierTerm = 0.75;

// The term 0.75, the centre of 0.25 and the unset post-trim flag all differ from what the blocks
// in these tests produce, so leftovers can be told from new records.
void frame_with_earlier_records(_QVImageInfo* info) {
  frame(info);
  store_warp(info, std::array<RadialCoefficients, 1>{RadialCoefficients{kEarlierTerm, 0, 0, 0}},
             0.25, 0.25, false);
  store_vignette(info, {kEarlierTerm, 0, 0, 0, 0}, 0.25, 0.25);
}

// Exact comparison is fine here, as 0.75 has an exact binary form and is only stored, never
// computed with. The plane count and flag are checked too, so a record changed only in part does
// not pass as kept.
bool earlier_warp(const _QVImageInfo& info) {
  return info.dng.dng_warp_data != nullptr && info.dng.dng_warp_data->plane_count == 1 &&
         info.dng.dng_warp_data->radial_coefficients[0][0] == kEarlierTerm &&
         !info.dng.dng_warp_data_post_trim;
}

bool earlier_vignette(const _QVImageInfo& info) {
  return info.dng.dng_vignette_data != nullptr &&
         info.dng.dng_vignette_data->vignette_coefficients[0] == kEarlierTerm;
}

bool identity_plane(const _DNG_WarpData& warp, int p) {
  return plane(warp, p) == RadialCoefficients{1.0, 0.0, 0.0, 0.0};
}

const ColumnShapes kSetA = counted(3000, 3000.0, 4095, 4095.0);
const ColumnShapes kSixSamples = shapes(6, 4095, kFullScale16, kFullScale16, kFullScale16);

// One 16-bit (or, `wide`, 32-bit) field of a kit block changed.
struct Patch {
  // A byte offset from the start of the block, not an index of fields. Patches overwrite what the
  // kit wrote there.
  size_t at;
  uint32_t value;
  bool wide = false;
};

// A kit block that patches make partly or wholly unusable, whether the records from before
// are kept, and what else the record holds after.
struct UnusableCase {
  const char* name;
  uint32_t model;
  std::function<LensBlockWriter()> block;
  std::vector<Patch> patches;
  bool keeps_warp, keeps_vignette;
  std::function<void(const _QVImageInfo&)> check = [](const _QVImageInfo&) {};
  // When this is false there is nothing to keep, so both keep flags must be false as well:
  // earlier_warp() and earlier_vignette() look for the marks of the stored records.
  bool earlier_records = true;
};

LensBlockWriter seven_samples() {
  return distortion_only_block(ByteOrder::little, 1000, {1, 2, 3, 4, 5, 6, 7});
}
LensBlockWriter interleaved() { return interleaved_block(ByteOrder::little); }
LensBlockWriter deltas() { return delta_block(kDelta1012, ByteOrder::little, 0); }
LensBlockWriter short_columns() {
  return short_column_block(452, ByteOrder::little, 452, false, kSixSamples);
}
LensBlockWriter model_805() {
  return counted_block(1334, ByteOrder::little, 0, 0, false, counted(3000, 3000, 736, 736.0));
}
LensBlockWriter six_samples() {
  return counted_block(1334, ByteOrder::little, 0, 0, true, kSixSamples);
}
LensBlockWriter set_a() { return counted_block(1100, ByteOrder::little, 0, 0, false, kSetA); }
LensBlockWriter set_a_compact() {
  return counted_block(1100, ByteOrder::little, 0, 0, true, kSetA);
}

// Distortion was unusable but aberration was not: the middle plane is the identity while plane 0
// still bends. ASSERT_NE needs a void function and, on failure, leaves this helper before the
// pointer is read.
void identity_in_plane_1(const _QVImageInfo& i) {
  ASSERT_NE(i.dng.dng_warp_data, nullptr);
  EXPECT_EQ(i.dng.dng_warp_data->plane_count, 3);
  EXPECT_TRUE(identity_plane(*i.dng.dng_warp_data, 1));
  EXPECT_FALSE(identity_plane(*i.dng.dng_warp_data, 0));
}

// The offsets follow each layout's own fields. In the 66-byte block, pairs of radius and value
// start at byte 38, so the value of sample 3 is at 38 + 3 * 4 + 2 = 52 and seven pairs end at 66.
// Layouts react differently to the same damage: with oversized counts the 472-byte one stores
// identity planes over the earlier warp, whereas the 1012-byte one leaves the earlier records
// alone.
const UnusableCase kUnusableCases[] = {
    {"Size66OfEightSamples", 0x80000001, seven_samples, {{34, 8}}, true, true},
    {"Size66FirstRadiusNotZero", 0x80000001, seven_samples, {{38, 5}}, true, true},
    {"Size66ValueZeroInSample3", 0x80000001, seven_samples, {{52, 0}}, true, true},
    {"Size472DistortionValueZeroGivesTheIdentity",
     0x80000001,
     interleaved,
     {{44, 0}},
     false,
     false,
     identity_in_plane_1},
    {"Size472CountsBeyondTheirRoom",
     0x80000001,
     interleaved,
     {{34, 16}, {98, 9}},
     false,
     false,
     [](const _QVImageInfo& i) {
       for (int p = 0; p < 3; ++p) EXPECT_TRUE(identity_plane(*i.dng.dng_warp_data, p)) << p;
     }},
    {"Size472VignettingCount14", 0x80000001, interleaved, {{200, 14}}, false, true},
    {"Size1012CountsBeyondTheirRoom",
     0x80000001,
     deltas,
     {{76, 37, true}, {672, 42, true}},
     true,
     true},
    {"Size1012VignettingCount3", 0x80000001, deltas, {{672, 3, true}}, false, true},
    {"Size1012LevelZeroInSample0", 0x80000001, deltas, {{684, 0, true}}, false, true},
    {"Size452ZeroBlueValueSkipsBothPlanes",
     0x80000001,
     short_columns,
     {{64, 0}},
     false,
     false,
     [](const _QVImageInfo& i) {
       ASSERT_NE(i.dng.dng_warp_data, nullptr);
       EXPECT_EQ(i.dng.dng_warp_data->plane_count, 1);
       EXPECT_EQ(plane(*i.dng.dng_warp_data, 0), plane(*i.dng.dng_warp_data, 1));
       EXPECT_EQ(plane(*i.dng.dng_warp_data, 2), plane(*i.dng.dng_warp_data, 1));
     }},
    {"Size1334OfModel805AberrationWithoutWarp",
     0x805,
     model_805,
     {{724, 0}},
     false,
     false,
     [](const _QVImageInfo& i) { EXPECT_EQ(i.dng.dng_warp_data, nullptr); },
     false},
    {"Size1334SixSamplesOnlyAberrationGivesTheIdentity",
     0x80000300,
     six_samples,
     {{90, 0}},
     false,
     false,
     identity_in_plane_1,
     false},
    {"Size1100SetADistortionCountBeyondItsRoom",
     0x80000421,
     set_a,
     {{124, 24}},
     false,
     false,
     [](const _QVImageInfo& i) {
       EXPECT_EQ(i.dng.dng_warp_data, nullptr);
       EXPECT_NE(i.dng.dng_vignette_data, nullptr);
     },
     false},
    {"Size1100SetAVignettingCountBeyondItsRoom", 0x80000421, set_a, {{120, 116}}, false, true},
    {"Size1100SetANoCountsNoMarker",
     0x80000421,
     set_a_compact,
     {{30, 0}},
     true,
     true,
     [](const _QVImageInfo& i) {
       EXPECT_TRUE(i.cameraLensCorrectionDistortionEnabled);
       EXPECT_FALSE(i.cameraLensCorrectionTCAEnabled);
     }},
};

class CanonLensUnusableTables : public ::testing::TestWithParam<UnusableCase> {};

// The patches go in after the kit has written the block and before its bytes are taken. The case's
// own check runs last, on the same record the keep flags were tested on.
TEST_P(CanonLensUnusableTables, LeaveWhatTheLayoutCannotUse) {
  const UnusableCase& c = GetParam();
  LensBlockWriter block = c.block();
  for (const Patch& patch : c.patches) {
    if (patch.wide) {
      block.u32(patch.at, patch.value);
    } else {
      block.u16(patch.at, patch.value);
    }
  }
  // Chromatic-aberration correction on, so that the switch the block writes shows.
  auto record = read_block(block.bytes(), c.model, ByteOrder::little, [&](_QVImageInfo* i) {
    if (c.earlier_records) {
      frame_with_earlier_records(i);
    } else {
      frame(i);
    }
    i->cameraLensCorrectionTCAEnabled = true;
  });
  const _QVImageInfo& info = *record->info();
  EXPECT_EQ(earlier_warp(info), c.keeps_warp);
  EXPECT_EQ(earlier_vignette(info), c.keeps_vignette);
  c.check(info);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanonLensUnusableTables, ::testing::ValuesIn(kUnusableCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CanonLensBlock, ValueOneRepeatsTheVignettingValueBefore) {
  const auto vignette_with = [](uint32_t model, std::vector<uint16_t> values, bool compact) {
    LensBlockWriter b =
        counted_block(1334, ByteOrder::little, 0, 0, compact, compact ? kSixSamples : kSetA);
    // Overwrites the first four vignetting values, which start at byte 30 in the compact form and
    // at byte 126 otherwise.
    b.u16_run(compact ? 30 : 126, values);
    auto record = read_block(b.bytes(), model, ByteOrder::little);
    const double* k = record->info()->dng.dng_vignette_data->vignette_coefficients;
    // Copied out because the record is released when the lambda returns.
    return std::vector<double>(k, k + 5);
  };
  // Two ones in a row must both become 500, so the second takes the value already filled in for
  // the first. Exact equality is right, since equal samples go through the same arithmetic.
  EXPECT_EQ(vignette_with(0x80000421, {500, 1, 1, 480}, false),
            vignette_with(0x80000421, {500, 500, 500, 480}, false));
  // The six-sample layout takes a 1 as it is.
  EXPECT_NE(vignette_with(0x80000300, {500, 1, 1, 480}, true),
            vignette_with(0x80000300, {500, 500, 500, 480}, true));
}

TEST(CanonLensBlock, OtherTypesCountsAndSizesAreSkippedAndTheNextEntryIsRead) {
  const std::vector<uint8_t> block = interleaved_block(ByteOrder::little).bytes();
  // Type 4 with 118 values is 472 bytes long, a size that has a layout, so only the type can rule
  // it out. Type 7 with 4 bytes is small enough to sit in the entry itself, and 1300 bytes is a
  // size without a layout.
  for (const auto& [type, count] : {std::pair<uint16_t, uint32_t>{4, 118}, {7, 4}, {7, 1300}}) {
    CanonNoteFile file;
    file.note().set_bytes(0x4015, TiffType::undefined, block).claim_type(type).claim_count(count);
    // The lens-correction switches follow the block.
    file.note().set(0x4016, TiffType::u32, {0, 0, 0, 0, 0, 0, 0});
    auto record = file.read("Canon EOS 5D", frame_with_earlier_records);
    EXPECT_TRUE(earlier_warp(*record->info())) << type << " " << count;
    EXPECT_TRUE(earlier_vignette(*record->info()));
    // The zeros of tag 0x4016 reached the record, so skipping the block did not end the walk
    // through the note.
    EXPECT_FALSE(record->info()->cameraLensCorrectionVignettingEnabled);
  }
}

TEST(CanonLensBlock, ABlockTheFileHoldsOnlyInPartIsRefused) {
  CanonNoteFile file;
  file.note().set(0x0010, TiffType::u32, {0x80000421});
  file.note().set_bytes(0x4015, TiffType::undefined,
                        counted_block(1100, ByteOrder::little, 0, 0, false, kSetA).bytes());
  std::vector<uint8_t> bytes = file.bytes();
  // One byte less is enough to leave the block incomplete. The model id is still read, and neither
  // the tables nor the switches may be taken from the part that is there; the kit's switches would
  // have turned chromatic-aberration correction off.
  bytes.pop_back();
  RecordOnBytes record(bytes, ByteOrder::little);
  _QVImageInfo* info = record.info();
  frame_with_earlier_records(info);
  info->cameraLensCorrectionTCAEnabled = true;
  read_canon_maker_note(0, record.u32_at(4), kByteOrderIntel, info);
  EXPECT_EQ(info->canon.canon_model_id, 0x80000421u);
  EXPECT_TRUE(earlier_warp(*info));
  EXPECT_TRUE(earlier_vignette(*info));
  EXPECT_TRUE(info->cameraLensCorrectionTCAEnabled);
}

TEST(CanonLensBlock, ShortColumnsKeepTheCropFactorACropFactor) {
  const ColumnShapes s = shapes(6, 4095, 4095, 4095, 4095);
  const std::vector<uint8_t> block =
      short_column_block(452, ByteOrder::little, 452, false, s).bytes();
  struct Case {
    float before;
    int32_t raw_width, raw_height;
    float after;
  };
  // The image of 6000 x 4000 inside a raw frame of 6080 x 4056 is 1 / 0.98664 times smaller.
  const float grown = static_cast<float>(1.6 * std::sqrt(6080.0 * 6080 + 4056.0 * 4056) /
                                         std::sqrt(6000.0 * 6000 + 4000.0 * 4000));
  // The diagonals are 7308.7 and 7211.1 pixels, so 1.6 grows to about 1.6217. A factor of 0 stays
  // 0, a raw frame equal to the image changes nothing, and a raw frame of 0 x 0 leaves the factor
  // as it was.
  for (const Case& c : {Case{1.6f, 6080, 4056, grown}, Case{0.0f, 6080, 4056, 0.0f},
                        Case{1.6f, 6000, 4000, 1.6f}, Case{1.6f, 0, 0, 1.6f}}) {
    auto record = read_block(block, 0x80000401, ByteOrder::little, [&](_QVImageInfo* i) {
      i->metadata.sensorFormatFactor = c.before;
      i->geometry.raw_width = c.raw_width;
      i->geometry.raw_height = c.raw_height;
    });
    EXPECT_FLOAT_EQ(record->info()->metadata.sensorFormatFactor, c.after) << c.raw_width;
  }
  EXPECT_NEAR(grown / 1.6f, 1.0 / 0.98664, 1e-5);
}

TEST(CanonLensBlock, NoteWritersOfTheCropFactorAgree) {
  // The sensor size (tag 0x0002) gives the sensor's crop factor, the sensor information (0x00E0)
  // the raw frame, and the block the image inside it: the image's crop factor is larger still.
  CanonNoteFile file;
  file.note().set(0x0002, TiffType::u16, {1, 1, 878, 587});
  file.note().set(0x0010, TiffType::u32, {0x80000401});
  // The borders 40, 28, 6039 and 4027 are inclusive: 6039 - 40 + 1 = 6000 and 4027 - 28 + 1 =
  // 4000. No `prepare` sets a raw frame in this test, so the growth of the factor depends on this
  // entry being read before the block.
  file.note().set(0x00E0, TiffType::u16, {0, 6080, 4056, 0, 0, 40, 28, 6039, 4027, 0, 0, 0, 0});
  file.note().set_bytes(
      0x4015, TiffType::undefined,
      short_column_block(452, ByteOrder::little, 452, false, shapes(6, 4095, 4095, 4095, 4095))
          .bytes());
  auto record = file.read();
  // The sizes are in thousandths of an inch: 22.30 x 14.91 mm, a diagonal of 26.83 mm. The 36 x 24
  // mm diagonal of 43.27 mm over that gives 1.6129, and dividing by 0.98664 gives the expected
  // 1.6347.
  const double w = 878 / 1000.0 * 25.4, h = 587 / 1000.0 * 25.4;
  const double sensor = 43.26661530556787 / std::sqrt(w * w + h * h);
  EXPECT_NEAR(record->info()->metadata.sensorFormatFactor, sensor / 0.98664, 1e-4);
  EXPECT_GT(record->info()->metadata.sensorFormatFactor, 1.6f);
}

}  // namespace
