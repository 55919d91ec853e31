/*
 * Converts 16-bit RGB to 16-bit Lab and back with tables, one matrix and the Lab function, in
 * place of a Little CMS transform. build accepts a chain only if its profiles and formats fit,
 * folds the colorants, the connection and the D50 white into a single matrix and offset, and then
 * compares the result with Little CMS on a grid of colours. attach ties the finished evaluator to
 * a transform's lifetime, and convert runs it row by row. Rows are worked in chunks through planes
 * on the stack, so a const evaluator has no state that changes during a conversion.
 */
#include "color/lab_shaper_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <lcms2_plugin.h>

#include "color/matrix_output_stage.h"
#include "platform/icc/lcms_handles.h"

namespace {

using shaper::kChunk;
using shaper::kMaxCode;

// The Lab function: a cube root above (6/29)^3, a line below; 16-bit Lab codes hold L x 655.35
// and (a + 128) x 257.
constexpr double kLinearLimit = 216.0 / 24389.0;
// The same joint as kLinearLimit seen from the other side: kLinearLimit bounds t, and this bounds
// its cube root u.
constexpr double kCubeLimit = 6.0 / 29.0;
constexpr double kSlope = 841.0 / 108.0;
constexpr double kIntercept = 16.0 / 116.0;
constexpr double kLightnessPerCode = 100.0 / 65535.0;
constexpr double kColourCodesPerUnit = 257.0;
constexpr double kColourZero = 128.0;

// How far the evaluator may stand from Little CMS on the probe grid, in codes.
constexpr double kProbeTolerance = 2.0;
// Sixteen steps give 17 codes a channel, so 17 x 17 x 17 = 4913 colours.
constexpr int kProbeSteps = 16;

// Takes u = f(t) back to t. The function is increasing and its two branches meet at 6/29, and u
// below 16/116 gives a negative t through the line.
double labInverse(double u) { return u > kCubeLimit ? u * u * u : (u - kIntercept) / kSlope; }

// The cube root of t >= kLinearLimit: a first guess from the float's bits (a third of the
// exponent), then three Newton steps, which take its 4% error to the float's own.
float cubeRoot(float t) {
  constexpr uint32_t kThirdOfOneBias = 709921077;  // (127 - 127 / 3) x 2^23, tuned
  float y = std::bit_cast<float>(std::bit_cast<uint32_t>(t) / 3 + kThirdOfOneBias);
  // Each step averages y, y and t / y^2, so t must be positive. For t = 1 the guess is about 0.981
  // and the first step already gives about 1.0004.
  for (int step = 0; step < 3; ++step) y = (2.0f * y + t / (y * y)) * (1.0f / 3.0f);
  return y;
}

// Clamps before the cast, since converting a float outside the target's range is undefined; adding
// a half makes the truncation round to the nearest code.
uint16_t code(float value) {
  return static_cast<uint16_t>(std::clamp(value, 0.0f, kMaxCode) + 0.5f);
}

bool labColourSpace(cmsHPROFILE profile) {
  return cmsGetDeviceClass(profile) == cmsSigColorSpaceClass &&
         cmsGetColorSpace(profile) == cmsSigLabData && cmsGetPCS(profile) == cmsSigLabData;
}

cmsMAT3 diagonal(double x, double y, double z) {
  cmsMAT3 m;
  _cmsVEC3init(&m.v[0], x, 0, 0);
  _cmsVEC3init(&m.v[1], 0, y, 0);
  _cmsVEC3init(&m.v[2], 0, 0, z);
  return m;
}

// A table over every 16-bit code.
shaper::InputTable codeTable(double (*value)(uint32_t)) {
  auto table = std::make_shared<std::vector<float>>(shaper::kCodes);
  for (uint32_t c = 0; c < shaper::kCodes; ++c) (*table)[c] = static_cast<float>(value(c));
  return table;
}

// The middle term fy = (L + 16) / 116 of a lightness code: code 0 gives 16/116 and code 65535
// gives 1.
double lightnessTerm(uint32_t c) { return (c * kLightnessPerCode + 16.0) / 116.0; }
// What a* adds to fy to make fx. Code 32896 is 128 x 257, so it stands for a* = 0 and gives 0; the
// ends give -0.256 and 0.254.
double aTerm(uint32_t c) { return (c / kColourCodesPerUnit - kColourZero) / 500.0; }
// What b* takes away from fy to make fz. Its range, -0.64 to 0.635, is wider than that of a*
// because the divisor is 200.
double bTerm(uint32_t c) { return (c / kColourCodesPerUnit - kColourZero) / 200.0; }

// Folds the path from linear RGB to XYZ over the white into one matrix, applied right to left:
// colorants, then connection scale, then division by D50. The connection's offset is an XYZ added
// after the scale, so only the division by white applies to it.
std::unique_ptr<const LabShaperTransform> rgbToLab(cmsHPROFILE rgb, cmsHPROFILE lab,
                                                     cmsUInt32Number intent, bool compensate) {
  cmsMAT3 to_xyz, scale, step, whole;
  cmsVEC3 offset, whole_offset;
  if (!shaper::readColorants(rgb, &to_xyz)) return nullptr;
  shaper::connection(rgb, lab, intent, compensate, &scale, &offset);
  const cmsCIEXYZ* white = cmsD50_XYZ();
  const cmsMAT3 over_white = diagonal(1 / white->X, 1 / white->Y, 1 / white->Z);
  _cmsMAT3per(&step, &scale, &to_xyz);
  _cmsMAT3per(&whole, &over_white, &step);
  _cmsMAT3eval(&whole_offset, &over_white, &offset);
  std::array<shaper::InputTable, 3> input;
  std::array<float, 3> low{}, high{};
  if (!shaper::inputTables(rgb, &input, &low, &high)) return nullptr;
  std::array<float, 9> matrix{};
  std::array<float, 3> matrix_offset{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) matrix[3 * r + c] = static_cast<float>(whole.v[r].n[c]);
    matrix_offset[r] = static_cast<float>(whole_offset.n[r]);
  }
  // The output tables stay empty, because the Lab function takes their place in this direction.
  return std::make_unique<const LabShaperTransform>(true, std::move(input), matrix, matrix_offset,
                                                    std::array<std::vector<float>, 3>{});
}

// The reverse path: XYZ over the white is multiplied by D50, scaled by the connection and taken to
// linear RGB by the inverted colorants. The offset is already an XYZ, so only the inverse matrix
// applies to it. Colorants without an inverse give null.
std::unique_ptr<const LabShaperTransform> labToRgb(cmsHPROFILE lab, cmsHPROFILE rgb,
                                                     cmsUInt32Number intent, bool compensate) {
  cmsMAT3 to_xyz, from_xyz, scale, step, whole;
  cmsVEC3 offset, whole_offset;
  if (!shaper::readColorants(rgb, &to_xyz) || !_cmsMAT3inverse(&to_xyz, &from_xyz))
    return nullptr;
  shaper::connection(lab, rgb, intent, compensate, &scale, &offset);
  const cmsCIEXYZ* white = cmsD50_XYZ();
  const cmsMAT3 times_white = diagonal(white->X, white->Y, white->Z);
  _cmsMAT3per(&step, &scale, &times_white);
  _cmsMAT3per(&whole, &from_xyz, &step);
  _cmsMAT3eval(&whole_offset, &from_xyz, &offset);
  // The range of each XYZ over the white that 16-bit Lab codes reach.
  const double lowest_y = lightnessTerm(0), highest_y = lightnessTerm(shaper::kCodes - 1);
  const double a_low = aTerm(0), a_high = aTerm(shaper::kCodes - 1);
  const double b_low = bTerm(0), b_high = bTerm(shaper::kCodes - 1);
  // labInverse is increasing, so the extreme terms give the extreme values. Z subtracts its b
  // term, so its lowest value pairs the lowest lightness with the highest b, and the reverse for
  // its highest. X runs from about -0.033 to 1.254^3 = 1.97, and Z from about -0.082 to 1.64^3 =
  // 4.41, well past the white.
  const std::array<double, 3> low = {labInverse(lowest_y + a_low), labInverse(lowest_y),
                                     labInverse(lowest_y - b_high)};
  const std::array<double, 3> high = {labInverse(highest_y + a_high), labInverse(highest_y),
                                      labInverse(highest_y - b_low)};
  std::array<float, 9> matrix{};
  std::array<float, 3> matrix_offset{};
  std::array<std::vector<float>, 3> output;
  if (!matrixOutputStage(rgb, whole, whole_offset, low, high, &matrix, &matrix_offset, &output))
    return nullptr;
  return std::make_unique<const LabShaperTransform>(
      false, std::array{codeTable(lightnessTerm), codeTable(aTerm), codeTable(bTerm)},
      matrix, matrix_offset, std::move(output));
}

// Codes on a grid of every channel, corners included.
std::vector<uint16_t> probeCodes() {
  // Three codes for each colour, in channel order, so the list can be read as one row of pixels.
  // Step 16 gives exactly 65535, and step 8 gives 32767 because the division drops the fraction.
  std::vector<uint16_t> codes;
  for (int r = 0; r <= kProbeSteps; ++r)
    for (int g = 0; g <= kProbeSteps; ++g)
      for (int b = 0; b <= kProbeSteps; ++b)
        for (const int step : {r, g, b})
          codes.push_back(static_cast<uint16_t>(step * 65535 / kProbeSteps));
  return codes;
}

// Whether `fast` meets Little CMS's floating-point evaluation of the chain on the probe grid.
bool agreesWithLittleCms(const LabShaperTransform& fast, cmsContext context,
                            std::span<const cmsHPROFILE> profiles,
                            std::span<const cmsUInt32Number> intents,
                            std::span<const cmsBool> compensation, bool to_lab) {
  std::vector<cmsHPROFILE> chain(profiles.begin(), profiles.end());
  std::vector<cmsBool> bpc(compensation.begin(), compensation.end());
  std::vector<cmsUInt32Number> chain_intents(intents.begin(), intents.end());
  // A negative argument only reads the current adaptation state, so the reference follows the
  // setting in force.
  std::vector<cmsFloat64Number> adaptation(chain.size(), cmsSetAdaptationState(-1));
  // Optimisation and the one-pixel cache are off, so the reference evaluates the profiles
  // themselves and not a resampled table of them.
  LcmsTransformHandle reference(cmsCreateExtendedTransform(
      context, static_cast<cmsUInt32Number>(chain.size()), chain.data(), bpc.data(),
      chain_intents.data(), adaptation.data(), nullptr, 0, to_lab ? TYPE_RGB_DBL : TYPE_Lab_DBL,
      to_lab ? TYPE_Lab_DBL : TYPE_RGB_DBL, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  if (reference == nullptr) return false;
  const std::vector<uint16_t> codes = probeCodes();
  const size_t count = codes.size() / 3;
  std::vector<double> in(codes.size()), out(codes.size());
  // Turns the codes into Little CMS's floating-point units: RGB from 0 to 1, L* from 0 to 100, and
  // a* and b* from -128 to 127. The loop after the conversion applies the reverse scales.
  for (size_t i = 0; i < codes.size(); ++i) {
    const bool lightness = i % 3 == 0;
    in[i] = to_lab ? codes[i] / 65535.0
            : lightness ? codes[i] * kLightnessPerCode
                        : codes[i] / kColourCodesPerUnit - kColourZero;
  }
  cmsDoTransform(reference.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(count));
  std::vector<uint16_t> converted(codes.size());
  fast.convert(codes.data(), codes.size() * 2, converted.data(), codes.size() * 2,
               static_cast<uint32_t>(count), 1);
  for (size_t i = 0; i < codes.size(); ++i) {
    const bool lightness = i % 3 == 0;
    // The reference may go outside the code range, where the evaluator clips, so the expected
    // value is clipped as well before the two are compared.
    const double expected = !to_lab    ? out[i] * 65535.0
                            : lightness ? out[i] / kLightnessPerCode
                                        : (out[i] + kColourZero) * kColourCodesPerUnit;
    // Written as a negated <= so that a NaN from the reference counts as a miss; a plain > would
    // let it pass.
    if (!(std::abs(converted[i] - std::clamp(expected, 0.0, 65535.0)) <= kProbeTolerance))
      return false;
  }
  return true;
}

}  // namespace

// The cheap checks come first and the probe last, since the probe creates a Little CMS transform
// and converts thousands of colours. A null result is an ordinary answer meaning that this
// evaluator does not serve the chain.
std::unique_ptr<const LabShaperTransform> LabShaperTransform::build(
    cmsContext context, std::span<const cmsHPROFILE> profiles,
    std::span<const cmsUInt32Number> intents, std::span<const cmsBool> compensation,
    uint32_t input_format, uint32_t output_format, uint32_t flags) {
  if (!shaper::plainChain(profiles, intents, compensation, flags)) return nullptr;
  const bool to_lab = input_format == TYPE_RGB_16 && output_format == TYPE_Lab_16;
  const bool from_lab = input_format == TYPE_Lab_16 && output_format == TYPE_RGB_16;
  // Read only after plainChain has accepted the chain. If neither format pair fits, the choice
  // made here is arbitrary, but the next test rejects the chain before either profile is
  // inspected.
  cmsHPROFILE rgb = to_lab ? profiles[0] : profiles[1];
  cmsHPROFILE lab = to_lab ? profiles[1] : profiles[0];
  if (!(to_lab || from_lab) || !shaper::plainMatrixShaper(rgb) || !labColourSpace(lab))
    return nullptr;
  // Entry 1 of the intents and the compensation flags belongs to the second profile, and so to the
  // one connection between the two.
  std::unique_ptr<const LabShaperTransform> fast =
      to_lab ? rgbToLab(rgb, lab, intents[1], compensation[1] != 0)
             : labToRgb(lab, rgb, intents[1], compensation[1] != 0);
  if (!fast ||
      !agreesWithLittleCms(*fast, context, profiles, intents, compensation, to_lab))
    return nullptr;
  return fast;
}

void LabShaperTransform::attach(cmsHTRANSFORM transform,
                                std::unique_ptr<const LabShaperTransform> lab) {
  // With no transform to own it, `lab` is freed on return by its unique_ptr.
  if (transform == nullptr || lab == nullptr) return;
  // release() passes ownership to the transform, whose deletion calls the lambda. User data is a
  // plain void pointer, hence the const_cast here and the cast back to the exact type before the
  // delete.
  _cmsSetTransformUserData(static_cast<_cmstransform_struct*>(transform),
                           const_cast<LabShaperTransform*>(lab.release()),
                           [](cmsContext, void* data) {
                             delete static_cast<const LabShaperTransform*>(data);
                           });
}

const LabShaperTransform* LabShaperTransform::of(cmsHTRANSFORM transform) {
  if (transform == nullptr) return nullptr;
  // The cast is unchecked, so the transform's user data must have come from attach or be unset.
  return static_cast<const LabShaperTransform*>(
      _cmsGetTransformUserData(static_cast<_cmstransform_struct*>(transform)));
}

// Converts a chunk at a time: curves by table, matrix to XYZ over the white, Lab function, then
// encoding. A chunk is read into the planes before its output is written at the same offset, which
// is what lets source and target be the same memory.
void LabShaperTransform::rgbToLabRow(const uint16_t* source, uint16_t* target,
                                        uint32_t width) const {
  shaper::ChunkPlanes planes;
  float* x = planes.first;
  float* y = planes.second;
  float* z = planes.third;
  const std::array<float, 9>& m = matrix_;
  const auto linear_limit = static_cast<float>(kLinearLimit);
  const auto slope = static_cast<float>(kSlope), intercept = static_cast<float>(kIntercept);
  const auto lightness_codes = static_cast<float>(1.0 / kLightnessPerCode);
  const auto colour_codes = static_cast<float>(kColourCodesPerUnit);
  const auto colour_zero = static_cast<float>(kColourZero * kColourCodesPerUnit);
  for (uint32_t start = 0; start < width; start += kChunk) {
    const uint32_t n = std::min(kChunk, width - start);
    shaper::lookUp(input_, source + size_t{3} * start, n, planes);
    // One statement a plane, so that the loop vectorises.
    auto lab_function = [&](float t) {
      // The root is computed for every t, with t raised to the limit so that cubeRoot stays in its
      // range, and the next line picks the branch. Dark or negative values then take the line.
      const float root = cubeRoot(std::max(t, linear_limit));
      return t > linear_limit ? root : slope * t + intercept;
    };
    for (uint32_t i = 0; i < n; ++i) {
      // Copied first because the three results overwrite the same planes.
      const float r = x[i], g = y[i], b = z[i];
      x[i] = lab_function(m[0] * r + m[1] * g + m[2] * b + offset_[0]);
      y[i] = lab_function(m[3] * r + m[4] * g + m[5] * b + offset_[1]);
      z[i] = lab_function(m[6] * r + m[7] * g + m[8] * b + offset_[2]);
    }
    uint16_t* out = target + size_t{3} * start;
    for (uint32_t i = 0; i < n; ++i) {
      // White has fy = 1, so L* = 116 - 16 = 100 and the code is 65535. A neutral has equal terms,
      // so its a* and b* differences vanish and both codes are 32896.
      out[3 * i] = code((116.0f * y[i] - 16.0f) * lightness_codes);
      out[3 * i + 1] = code(500.0f * (x[i] - y[i]) * colour_codes + colour_zero);
      out[3 * i + 2] = code(200.0f * (y[i] - z[i]) * colour_codes + colour_zero);
    }
  }
}

// The tables already hold fy and the a* and b* terms for every code, so each pixel needs only
// sums, cubes and the matrix. The planes are filled before the chunk's target is written, so
// converting in place works here too.
void LabShaperTransform::labToRgbRow(const uint16_t* source, uint16_t* target,
                                        uint32_t width) const {
  shaper::ChunkPlanes planes;
  const float* lightness = input_[0]->data();
  const float* a_terms = input_[1]->data();
  const float* b_terms = input_[2]->data();
  const auto cube_limit = static_cast<float>(kCubeLimit);
  const auto slope = static_cast<float>(kSlope), intercept = static_cast<float>(kIntercept);
  auto inverse = [&](float u) { return u > cube_limit ? u * u * u : (u - intercept) / slope; };
  for (uint32_t start = 0; start < width; start += kChunk) {
    const uint32_t n = std::min(kChunk, width - start);
    const uint16_t* in = source + size_t{3} * start;
    for (uint32_t i = 0; i < n; ++i) {
      const float fy = lightness[in[3 * i]];
      // White, codes 65535, 32896 and 32896, has fy = 1 and zero colour terms, so X, Y and Z over
      // the white are all 1.
      planes.first[i] = inverse(fy + a_terms[in[3 * i + 1]]);
      planes.second[i] = inverse(fy);
      planes.third[i] = inverse(fy - b_terms[in[3 * i + 2]]);
    }
    shaper::matrixAndEncode(matrix_, offset_, output_, planes.all(), n,
                              target + size_t{3} * start);
  }
}

void LabShaperTransform::convert(const void* source, size_t source_row_bytes, void* target,
                                 size_t target_row_bytes, uint32_t width, uint32_t height) const {
  shaper::forEachRow(source, source_row_bytes, target, target_row_bytes, height,
                       [&](const uint16_t* in, uint16_t* out) {
                         if (to_lab_)
                           rgbToLabRow(in, out, width);
                         else
                           labToRgbRow(in, out, width);
                       });
}
