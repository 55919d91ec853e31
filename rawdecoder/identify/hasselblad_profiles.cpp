/*
 * Computes the XYZ primaries of the Hasselblad input profiles and stores the finished ICC
 * profiles. The two camera profiles start from ColorMatrix1, which leads from XYZ to camera
 * values, so both invert it after applying the analog balance; the low-saturation one uses
 * constants only. Matrices are held row by row and act on column vectors, and columns() turns the
 * result into one primary per row for store_hasselblad_profile.
 */
#include "rawdecoder/identify/hasselblad_profiles.h"

#include "platform/imaging/matrix3.h"
#include "rawdecoder/identify/linear_input_profile.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info.h"

namespace {

using Mat = std::array<float, 9>;

constexpr float kD50[3] = {0.9642f, 1.0f, 0.82491f};
constexpr float kMatrixProfileWhite[3] = {0.956797f, 1.0f, 0.921481f};
constexpr float kReplacedMiddle = 1.22f;
constexpr double kProfileGamma = 1.8;

// The low-saturation profile: its colorants, the white they were made for, and a saturation
// boost of 1.1 that keeps the luminance of the weights (0.299, 0.657, 0.044).
constexpr Mat kLowSaturationColorants = {0.6491f, 0.1886f, 0.1265f, 0.2989f, 0.6575f,
                                         0.0437f, 0.0046f, 0.043f,  0.7772f};
// These are the row sums of the colorants, for example 0.6491 + 0.1886 + 0.1265 = 0.9642, so equal
// channels give this white.
constexpr float kLowSaturationWhite[3] = {0.9642f, 1.0001f, 0.8248f};
// Each row sums to 1, so greys stay unchanged. The first entry is 1.1 - 0.1 x 0.299 = 1.0701.
constexpr Mat kLowSaturationBoost = {1.0701f,  -0.0657f, -0.0044f, -0.0299f, 1.0343f,
                                     -0.0044f, -0.0299f, -0.0657f, 1.0956f};

// The 64-bit numerator takes both signed and unsigned rationals without loss.
float ratio_or_zero(int64_t numerator, uint32_t denominator) {
  return denominator == 0 ? 0.0f
                          : static_cast<float>(numerator) / static_cast<float>(denominator);
}

Mat color_matrix1(const _DNG_ImageData& data) {
  Mat m{};
  if (data.color_matrix1 == nullptr) return m;
  for (size_t i = 0; i < m.size(); ++i) {
    const _TIFFSRational& r = data.color_matrix1[i];
    // The sign is checked before the cast, as a negative denominator would turn into a huge
    // unsigned one.
    m[i] = r.denominator <= 0 ? 0.0f
                              : ratio_or_zero(r.numerator, static_cast<uint32_t>(r.denominator));
  }
  return m;
}

// diag(AnalogBalance), or the identity when it is missing or any denominator is 0.
std::array<float, 3> analog_balance(const _DNG_ImageData& data) {
  const _TIFFRational* b = data.analog_balance;
  if (b == nullptr || b[0].denominator == 0 || b[1].denominator == 0 || b[2].denominator == 0)
    return {1, 1, 1};
  return {ratio_or_zero(b[0].numerator, b[0].denominator),
          ratio_or_zero(b[1].numerator, b[1].denominator),
          ratio_or_zero(b[2].numerator, b[2].denominator)};
}

Mat diagonal(float a, float b, float c) { return {a, 0, 0, 0, b, 0, 0, 0, c}; }

// The ordinary product a b.
Mat product(const Mat& a, const Mat& b) {
  Mat out;
  // The arguments are swapped on purpose: mat3_multiply takes the right-hand factor first.
  mat3_multiply(b.data(), a.data(), out.data());
  return out;
}

Mat inverse(const Mat& m) {
  Mat out;
  mat3_invert(m.data(), out.data());
  return out;
}

std::array<float, 3> apply(const Mat& m, const float* v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Mat adaptation(int32_t method, const float* from, const float* to) {
  Mat out;
  mat3_chromatic_adaptation(method, out.data(), from[0], from[1], from[2], to[0], to[1], to[2]);
  return out;
}

// The primaries are the matrix's columns.
HasselbladPrimaries columns(const Mat& m) {
  HasselbladPrimaries p;
  // Red is made of elements 0, 3 and 6.
  for (size_t c = 0; c < 3; ++c) p[c] = {m[c], m[3 + c], m[6 + c]};
  return p;
}

}  // namespace

HasselbladPrimaries hasselblad_matrix_primaries(const _DNG_ImageData& data) {
  Mat m = color_matrix1(data);
  // Only this profile replaces the middle element; the 3FR one uses the matrix as stored.
  if (m[4] == 1.0f) m[4] = kReplacedMiddle;
  const std::array<float, 3> a = analog_balance(data);
  // `t` leads from D50-based XYZ to camera values, and `w` is the camera's response to D50.
  // Scaling the inverse by `w` makes the three primaries add up to D50, so equal channels come out
  // neutral. Since the balance is in both factors, a nonzero channel gain cancels out.
  const Mat t = product(product(diagonal(a[0], a[1], a[2]), m),
                        adaptation(kAdaptationBradford, kD50, kMatrixProfileWhite));
  const std::array<float, 3> w = apply(t, kD50);
  return columns(product(inverse(t), diagonal(w[0], w[1], w[2])));
}

HasselbladPrimaries hasselblad_3fr_primaries(const _DNG_ImageData& data, float camera_red,
                                             float camera_green, float camera_blue) {
  const std::array<float, 3> a = analog_balance(data);
  const Mat n = inverse(product(
      diagonal(a[0] * camera_red, a[1] * camera_green, a[2] * camera_blue), color_matrix1(data)));
  constexpr float kUnit[3] = {1, 1, 1};
  // `s` is the XYZ that equal channels give before adaptation. Adapting from it to D50 makes the
  // primaries add up to D50.
  const std::array<float, 3> s = apply(n, kUnit);
  return columns(product(adaptation(kAdaptationBradford, s.data(), kD50), n));
}

HasselbladPrimaries hasselblad_low_saturation_primaries() {
  const Mat a = adaptation(kAdaptationXyzScaling, kLowSaturationWhite, kD50);
  // The boost acts on the RGB values first, then the colorants, then the adaptation, so it must
  // stay the rightmost factor.
  return columns(product(product(a, kLowSaturationColorants), kLowSaturationBoost));
}

void store_hasselblad_profile(IccProfile*& slot, const char* name,
                              const HasselbladPrimaries& primaries) {
  const auto xyz = [](const std::array<float, 3>& v) { return cmsCIEXYZ{v[0], v[1], v[2]}; };
  const cmsCIEXYZ white{kD50[0], kD50[1], kD50[2]};
  // The handle is moved into the slot only after a successful build.
  if (IccProfileHandle profile = build_gamma_input_profile(
          name, xyz(primaries[0]), xyz(primaries[1]), xyz(primaries[2]), white, kProfileGamma))
    replace_profile(slot, std::move(profile));
}
