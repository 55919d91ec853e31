#include "denoise/noise_reduction_gamma.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dispatch/vector_isa.h"

namespace {

constexpr int64_t kMinBandRows = 4;
constexpr float kFiveElevenths = 5.0f / 11.0f;
constexpr float kElevenFifths = 11.0f / 5.0f;
constexpr float kEncode = 1.0f / 2.2f;
constexpr float kDecode = 2.2f;

// log2(x) for a positive normal x: x = m 2^e with m in [sqrt(1/2), sqrt(2)), and
// ln(m) = 2 atanh(t) with t = (m - 1) / (m + 1), |t| < 0.172, by its series to t^7.
float fast_log2(float x) {
  const auto bits = std::bit_cast<uint32_t>(x);
  int32_t e = static_cast<int32_t>(bits >> 23) - 127;
  float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
  const bool high = m > 1.41421356f;
  m *= high ? 0.5f : 1.0f;  // a select of constants, which vectorises
  e += high ? 1 : 0;
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float ln = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7))));
  return static_cast<float>(e) + ln * 1.44269504f;
}

// Adding and taking away 1.5 x 2^23 rounds a float below 2^22 in size to the nearest integer,
// ties to even, as std::nearbyint does; the library call would keep the loops from vectorising.
constexpr float kRoundingShift = 12582912.0f;

// 2^y for y above -126: 2^n by the exponent bits times 2^f, |f| <= 0.5, by its series to f^6.
float fast_exp2(float y) {
  const float n = (y + kRoundingShift) - kRoundingShift;
  const float f = (y - n) * 0.693147181f;
  const float p =
      1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 +
                                          f * (1.0f / 24 + f * (1.0f / 120 + f * (1.0f / 720))))));
  const auto exponent = static_cast<uint32_t>(static_cast<int32_t>(n) + 127) << 23;
  return p * std::bit_cast<float>(exponent);
}

// Branch-free, so that the loops over planes vectorise: every lane computes, then selects.
float fast_power(float x, float exponent) {
  constexpr float kSmallestNormal = 1.17549435e-38f;
  const bool normal = x >= kSmallestNormal;  // not zero, negative, NaN or subnormal
  const float y = exponent * fast_log2(std::max(kSmallestNormal, x));  // NaN too gives a normal
  const float power = fast_exp2(std::min(std::max(y, -126.0f), 127.0f));
  return (normal & (y >= -126.0f)) ? power : 0.0f;
}

}  // namespace

void apply_gamma_row(const float* source, float* destination, int64_t count,
                     const GammaFunction& gamma) {
  if (gamma.full_precision) {
    for (int64_t i = 0; i < count; ++i)
      destination[i] = source[i] > 0.0f ? std::pow(source[i], gamma.exponent) : 0.0f;
  } else {
    dispatch::run_widest(
        [](const float* in, float* out, int64_t n, float exponent) __attribute__((always_inline)) {
          for (int64_t i = 0; i < n; ++i) out[i] = fast_power(in[i], exponent);
        },
        source, destination, count, gamma.exponent);
  }
}

std::optional<GammaPair> gamma_for_mode(int32_t mode) {
  switch (mode) {
    case 2:
      return GammaPair{{kEncode, true}, {kDecode, true}};
    case 3:
      return GammaPair{{kFiveElevenths, false}, {kElevenFifths, false}};
    case 4:
    case 5:
      return GammaPair{{kEncode, false}, {kDecode, false}};
    default:
      return std::nullopt;
  }
}

int apply_gamma_planar_f(const ImageBuffer& source, const ImageBuffer& destination,
                         const GammaFunction& gamma) {
  if (source.data == nullptr || destination.data == nullptr)
    return status_code(kImagingNullPointer);
  const int64_t w = source.width, h = source.height;
  constexpr auto kFloatBytes = static_cast<int64_t>(sizeof(float));
  if (w < 0 || h < 0 || destination.width != w || destination.height != h ||
      source.row_bytes != w * kFloatBytes || destination.row_bytes != w * kFloatBytes)
    return status_code(kImagingSizeMismatch);
  const auto* in = static_cast<const float*>(source.data);
  auto* out = static_cast<float*>(destination.data);
  int64_t n = dispatch::active_cpu_count();
  int64_t rows = h / n;
  while (rows < kMinBandRows && n >= 3) {
    n /= 2;
    rows = h / n;
  }
  if (rows < kMinBandRows || n < 2) {
    apply_gamma_row(in, out, w * h, gamma);
    return status_code(kImagingNoError);
  }
  dispatch::parallel_bands(n, [&](int64_t band) {
    apply_gamma_row(in + band * rows * w, out + band * rows * w, rows * w, gamma);
  });
  apply_gamma_row(in + n * rows * w, out + n * rows * w, (h - n * rows) * w, gamma);
  return status_code(kImagingNoError);
}
