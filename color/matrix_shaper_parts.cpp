#include "color/matrix_shaper_parts.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include <lcms2_plugin.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dispatch/vector_isa.h"
#include "platform/icc/lcms_handles.h"

namespace {

using shaper::kCodes;
using shaper::kMaxCode;

// The logarithmic grid of a parametric output curve: 2^7 nodes an octave, read straight off
// a float's bits (exponent and top mantissa bits give the node, the rest the fraction), from
// 2^-40 up. Below 2^-40 even a 1/2.2 power stays under a quarter of a code.
constexpr int kGridMantissaBits = 7;
constexpr int kGridShift = 23 - kGridMantissaBits;
constexpr int kGridLowestExponent = -40;
constexpr uint32_t kGridBase = uint32_t{127 + kGridLowestExponent} << kGridMantissaBits;
constexpr float kGridLowest = 0x1p-40f;
constexpr float kGridFraction = 1.0f / float(1u << kGridShift);
// Matrix results beyond 2^16 mean a broken profile, not a colour.
constexpr int kGridHighestExponent = 16;

constexpr cmsTagSignature kTableTags[] = {
    cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag, cmsSigBToA1Tag,
    cmsSigBToA2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag,
    cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag};

// More blocks than this would cost more in hand-overs than they save.
constexpr int64_t kMaxBlocks = 8;

constexpr cmsTagSignature kCurveTags[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

// Sets (*table)[i] = value(i) for i in [first, table->size()), the indices shared out among the
// processors (evaluating a curve only reads it); false when a value is not finite.
template <typename Value>
bool fillFinite(std::vector<float>* table, uint32_t first, Value value) {
  const auto count = static_cast<int64_t>(table->size()) - first;
  if (count <= 0) return true;
  const int64_t blocks = std::clamp<int64_t>(dispatch::active_cpu_count(), 1, kMaxBlocks);
  std::atomic<bool> finite{true};
  dispatch::parallel_bands(blocks, [&](int64_t block) {
    const auto begin = static_cast<uint32_t>(first + count * block / blocks);
    const auto end = static_cast<uint32_t>(first + count * (block + 1) / blocks);
    for (uint32_t i = begin; i < end; ++i) {
      const float v = value(i);
      if (!std::isfinite(v)) {
        finite = false;
        return;
      }
      (*table)[i] = v;
    }
  });
  return finite;
}

// Linear values of every 16-bit code, as Little CMS reads them into its float pipeline. A
// power for each code makes this the slowest step of building a transform.
bool inputTable(const cmsToneCurve* curve, std::vector<float>* table, float* low, float* high) {
  table->resize(kCodes);
  if (!fillFinite(table, 0, [curve](uint32_t code) {
        return cmsEvalToneCurveFloat(curve, static_cast<float>(code) / kMaxCode);
      }))
    return false;
  const auto [lo, hi] = std::minmax_element(table->begin(), table->end());
  *low = *lo;
  *high = *hi;
  return true;
}

// Profiles mostly give their three channels one curve.
bool sameCurve(const cmsToneCurve* a, const cmsToneCurve* b) {
  if (a == b) return true;
  const cmsInt32Number type = cmsGetToneCurveParametricType(a);
  if (type != 0) {
    constexpr int kParameters = 10;  // what Little CMS keeps for every parametric type
    return type == cmsGetToneCurveParametricType(b) &&
           std::equal(cmsGetToneCurveParams(a), cmsGetToneCurveParams(a) + kParameters,
                      cmsGetToneCurveParams(b));
  }
  const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(a);
  return cmsGetToneCurveParametricType(b) == 0 && !cmsIsToneCurveMultisegment(a) &&
         !cmsIsToneCurveMultisegment(b) && entries == cmsGetToneCurveEstimatedTableEntries(b) &&
         std::equal(cmsGetToneCurveEstimatedTable(a), cmsGetToneCurveEstimatedTable(a) + entries,
                    cmsGetToneCurveEstimatedTable(b));
}

// Unclamped: a curve lifted off black crosses zero between two nodes, and interpolating
// clamped nodes would cut that corner by tens of codes.
float outputValue(const cmsToneCurve* curve, float v) {
  return cmsEvalToneCurveFloat(curve, v) * kMaxCode;
}

float outputCode(const cmsToneCurve* curve, float v) {
  return std::clamp(outputValue(curve, v), 0.0f, kMaxCode);
}

float gridNode(uint32_t index) { return std::bit_cast<float>((index + kGridBase) << kGridShift); }

// The inverse of a parametric curve over [low, high], the range the matrix can reach, in output
// codes. Values below the grid must give what its first node gives (up to rounding), as they
// do for curves through black. `evaluated` holds the nodes of `inverse` evaluated so far, for
// channels sharing the curve.
bool inverseTable(const cmsToneCurve* inverse, double low, double high,
                   std::vector<float>* evaluated, std::vector<float>* out) {
  // Little CMS reads a tabulated curve at 16-bit codes only: where the inverse is steep, the
  // last bit of rounding in the linear value moves the result by several codes, so only
  // Little CMS itself gives Little CMS's answer there.
  if (cmsGetToneCurveParametricType(inverse) == 0) return false;
  int exponent = 0;
  std::frexp(std::max(high, 1.0) * 1.001, &exponent);  // high * 1.001 < 2^exponent
  if (exponent > kGridHighestExponent) return false;
  const auto nodes = static_cast<uint32_t>(exponent - kGridLowestExponent) << kGridMantissaBits;
  const auto known = static_cast<uint32_t>(evaluated->size());
  if (known <= nodes) {
    evaluated->resize(nodes + 1);
    if (!fillFinite(evaluated, known,
                     [inverse](uint32_t i) { return outputValue(inverse, gridNode(i)); }))
      return false;
  }
  out->assign(evaluated->begin(), evaluated->begin() + nodes + 1);
  const float floor_code = std::clamp((*out)[0], 0.0f, kMaxCode);
  for (double v = std::min(low, 0.0); v<0; v = v * 0.5> - 1e-12 ? 0 : v * 0.5) {
    if (std::abs(outputCode(inverse, static_cast<float>(v)) - floor_code) > 0.5f) return false;
  }
  return std::abs(outputCode(inverse, 0.0f) - floor_code) <= 0.5f;
}

// The grid node and the fraction past it of a linear value, clamped as floats below the grid
// and above its last interval (which the matrix never reaches) so that no integer minimum is
// needed; the grid's lowest value comes first so that not-a-number clamps too.
struct GridPosition {
  int32_t index;
  float fraction;
};

[[gnu::always_inline]] inline float highestOnGrid(size_t size) {
  const auto last = static_cast<uint32_t>(size - 2);
  return std::bit_cast<float>(((last + 1 + kGridBase) << kGridShift) - 1);
}

[[gnu::always_inline]] inline GridPosition gridPosition(float linear, float highest) {
  const auto bits = std::bit_cast<int32_t>(std::min(std::max(kGridLowest, linear), highest));
  return {(bits >> kGridShift) - static_cast<int32_t>(kGridBase),
          static_cast<float>(bits & ((1 << kGridShift) - 1)) * kGridFraction};
}

[[gnu::always_inline]] inline uint16_t codeBetween(float lo, float hi, float fraction) {
  return static_cast<uint16_t>(std::clamp(lo + fraction * (hi - lo), 0.0f, kMaxCode) + 0.5f);
}

// Codes of `n` linear values through an output table of `size` values, every third sample of
// `out`. The positions come first, in a loop that vectorises.
[[gnu::always_inline]] inline void encodeLanes(const float* values, size_t size,
                                                const float* linear, uint32_t n, uint16_t* out) {
  const float highest = highestOnGrid(size);
  int32_t index[shaper::kChunk];
  float fraction[shaper::kChunk];
  for (uint32_t i = 0; i < n; ++i) {
    const GridPosition at = gridPosition(linear[i], highest);
    index[i] = at.index;
    fraction[i] = at.fraction;
  }
  for (uint32_t i = 0; i < n; ++i) {
    out[3 * i] = codeBetween(values[index[i]], values[index[i] + 1], fraction[i]);
  }
}

#if defined(__x86_64__)
// encodeLanes eight values at a time with gathered table reads, which compilers do not make
// of the loop above. Each lane does the baseline's operations in its order (no fused
// multiply-add), so the codes are the same.
[[gnu::target("avx2")]] void encodeLanesGathered(const float* values, size_t size,
                                                   const float* linear, uint32_t n,
                                                   uint16_t* out) {
  const float highest = highestOnGrid(size);
  const __m256 lowest_lanes = _mm256_set1_ps(kGridLowest);
  const __m256 highest_lanes = _mm256_set1_ps(highest);
  const __m256i base = _mm256_set1_epi32(static_cast<int32_t>(kGridBase));
  const __m256i fraction_mask = _mm256_set1_epi32((1 << kGridShift) - 1);
  const __m256 fraction_scale = _mm256_set1_ps(kGridFraction);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 max_code = _mm256_set1_ps(kMaxCode);
  const __m256 half = _mm256_set1_ps(0.5f);
  constexpr uint32_t kLanes = 8;
  alignas(32) int32_t codes[kLanes];
  uint32_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    // max(v, lowest) answers `lowest` for not-a-number, as std::max(lowest, v) does.
    const __m256 clamped = _mm256_min_ps(
        _mm256_max_ps(_mm256_loadu_ps(linear + i), lowest_lanes), highest_lanes);
    const __m256i bits = _mm256_castps_si256(clamped);
    const __m256i index = _mm256_sub_epi32(_mm256_srai_epi32(bits, kGridShift), base);
    const __m256 fraction =
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bits, fraction_mask)), fraction_scale);
    const __m256 lo = _mm256_i32gather_ps(values, index, sizeof(float));
    const __m256 hi = _mm256_i32gather_ps(values + 1, index, sizeof(float));
    const __m256 value = _mm256_add_ps(lo, _mm256_mul_ps(fraction, _mm256_sub_ps(hi, lo)));
    // Both zeros give 0 here, and 0.5 rounds either of them down to code 0.
    const __m256 code = _mm256_add_ps(_mm256_min_ps(_mm256_max_ps(value, zero), max_code), half);
    _mm256_store_si256(reinterpret_cast<__m256i*>(codes), _mm256_cvttps_epi32(code));
    for (uint32_t lane = 0; lane < kLanes; ++lane)
      out[3 * (i + lane)] = static_cast<uint16_t>(codes[lane]);
  }
  for (; i < n; ++i) {
    const GridPosition at = gridPosition(linear[i], highest);
    out[3 * i] = codeBetween(values[at.index], values[at.index + 1], at.fraction);
  }
}
#endif

}  // namespace

namespace shaper {

bool plainChain(std::span<const cmsHPROFILE> profiles, std::span<const cmsUInt32Number> intents,
                 std::span<const cmsBool> compensation, uint32_t flags) {
  if (profiles.size() != 2 || intents.size() != 2 || compensation.size() != 2) return false;
  if ((flags & (cmsFLAGS_GAMUTCHECK | cmsFLAGS_SOFTPROOFING | cmsFLAGS_NULLTRANSFORM)) != 0)
    return false;
  return std::all_of(intents.begin(), intents.end(), [](cmsUInt32Number intent) {
    return intent == INTENT_PERCEPTUAL || intent == INTENT_RELATIVE_COLORIMETRIC ||
           intent == INTENT_SATURATION;
  });
}

// Little CMS takes the colorants and curves of such a profile for every intent.
bool plainMatrixShaper(cmsHPROFILE profile) {
  const cmsProfileClassSignature device_class = cmsGetDeviceClass(profile);
  if (device_class == cmsSigLinkClass || device_class == cmsSigAbstractClass ||
      device_class == cmsSigNamedColorClass)
    return false;
  if (cmsGetColorSpace(profile) != cmsSigRgbData || cmsGetPCS(profile) != cmsSigXYZData)
    return false;
  if (!cmsIsMatrixShaper(profile)) return false;
  return std::none_of(std::begin(kTableTags), std::end(kTableTags),
                      [&](cmsTagSignature tag) { return cmsIsTag(profile, tag); });
}

bool readColorants(cmsHPROFILE profile, cmsMAT3* m) {
  const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
  const auto* green = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigGreenColorantTag));
  const auto* blue = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigBlueColorantTag));
  if (red == nullptr || green == nullptr || blue == nullptr) return false;
  _cmsVEC3init(&m->v[0], red->X, green->X, blue->X);
  _cmsVEC3init(&m->v[1], red->Y, green->Y, blue->Y);
  _cmsVEC3init(&m->v[2], red->Z, green->Z, blue->Z);
  return true;
}

// The connection-space step between the two profiles: identity, or black-point compensation
// as Little CMS applies it (v4 profiles compensate for the perceptual and saturation intents
// whatever was asked), scaling each XYZ channel so that black meets black and white stays.
void connection(cmsHPROFILE from, cmsHPROFILE to, cmsUInt32Number intent, bool compensate,
                cmsMAT3* scale, cmsVEC3* offset) {
  _cmsVEC3init(&scale->v[0], 1, 0, 0);
  _cmsVEC3init(&scale->v[1], 0, 1, 0);
  _cmsVEC3init(&scale->v[2], 0, 0, 1);
  _cmsVEC3init(offset, 0, 0, 0);
  if ((intent == INTENT_PERCEPTUAL || intent == INTENT_SATURATION) &&
      cmsGetProfileVersion(to) >= 4.0)
    compensate = true;
  if (!compensate) return;
  cmsCIEXYZ black_in{}, black_out{};
  cmsDetectBlackPoint(&black_in, from, intent, 0);
  cmsDetectDestinationBlackPoint(&black_out, to, intent, 0);
  if (black_in.X == black_out.X && black_in.Y == black_out.Y && black_in.Z == black_out.Z) return;
  const cmsCIEXYZ* white = cmsD50_XYZ();
  const double in[3] = {black_in.X, black_in.Y, black_in.Z};
  const double out[3] = {black_out.X, black_out.Y, black_out.Z};
  const double d50[3] = {white->X, white->Y, white->Z};
  for (int k = 0; k < 3; ++k) {
    const double span = in[k] - d50[k];
    scale->v[k].n[k] = (out[k] - d50[k]) / span;
    offset->n[k] = -d50[k] * (out[k] - in[k]) / span;
  }
}

bool inputTables(cmsHPROFILE profile, std::array<InputTable, 3>* tables, std::array<float, 3>* low,
                  std::array<float, 3>* high) {
  const cmsToneCurve* curves[3] = {};
  for (int c = 0; c < 3; ++c) {
    curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(profile, kCurveTags[c]));
    if (curves[c] == nullptr) return false;
    for (int earlier = 0; earlier < c && !(*tables)[c]; ++earlier) {
      if (sameCurve(curves[earlier], curves[c])) {
        (*tables)[c] = (*tables)[earlier];
        (*low)[c] = (*low)[earlier];
        (*high)[c] = (*high)[earlier];
      }
    }
    if ((*tables)[c]) continue;
    auto table = std::make_shared<std::vector<float>>();
    if (!inputTable(curves[c], table.get(), &(*low)[c], &(*high)[c])) return false;
    (*tables)[c] = std::move(table);
  }
  return true;
}

bool outputCurves(cmsHPROFILE profile, const std::array<double, 3>& low,
                   const std::array<double, 3>& high, std::array<std::vector<float>, 3>* tables) {
  const cmsToneCurve* curves[3] = {};
  for (int c = 0; c < 3; ++c) {
    curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(profile, kCurveTags[c]));
    if (curves[c] == nullptr || !std::isfinite(low[c]) || !std::isfinite(high[c])) return false;
  }
  // Reversing a curve samples it thousands of times; a curve shared by channels is reversed once.
  // So are its grid nodes evaluated once, up to the highest any of those channels reaches.
  LcmsToneCurveHandle inverses[3];
  std::array<std::vector<float>, 3> evaluated;
  for (int c = 0; c < 3; ++c) {
    const cmsToneCurve* inverse = nullptr;
    int owner = c;
    for (int earlier = 0; earlier < c && inverse == nullptr; ++earlier) {
      if (inverses[earlier] && sameCurve(curves[earlier], curves[c])) {
        owner = earlier;
        inverse = inverses[earlier].get();
      }
    }
    if (inverse == nullptr) {
      inverses[c].reset(cmsReverseToneCurve(curves[c]));
      inverse = inverses[c].get();
    }
    if (inverse == nullptr ||
        !inverseTable(inverse, low[c], high[c], &evaluated[owner], &(*tables)[c])) {
      return false;
    }
  }
  return true;
}

void lookUp(const std::array<InputTable, 3>& input, const uint16_t* in, uint32_t n,
             ChunkPlanes& planes) {
  dispatch::run_widest(
      [](const float* red, const float* green, const float* blue, const uint16_t* samples,
         uint32_t count, ChunkPlanes* into) __attribute__((always_inline)) {
        for (uint32_t i = 0; i < count; ++i) {
          into->first[i] = red[samples[3 * i]];
          into->second[i] = green[samples[3 * i + 1]];
          into->third[i] = blue[samples[3 * i + 2]];
        }
      },
      input[0]->data(), input[1]->data(), input[2]->data(), in, n, &planes);
}

void matrixAndEncode(const std::array<float, 9>& m, const std::array<float, 3>& offset,
                       const std::array<std::vector<float>, 3>& output,
                       const std::array<float*, 3>& planes, uint32_t n, uint16_t* out) {
  const bool gathered = dispatch::vector_isa() == dispatch::VectorIsa::kAvx2;
  dispatch::run_widest(
      [](const std::array<float, 9>* matrix, const std::array<float, 3>* shift,
         const std::array<std::vector<float>, 3>* tables, const std::array<float*, 3>* lanes,
         uint32_t count, uint16_t* codes, [[maybe_unused]] bool gather)
          __attribute__((always_inline)) {
        const std::array<float, 9>& k = *matrix;
        const std::array<float, 3>& o = *shift;
        float* red = (*lanes)[0];
        float* green = (*lanes)[1];
        float* blue = (*lanes)[2];
        for (uint32_t i = 0; i < count; ++i) {
          const float r = red[i], g = green[i], b = blue[i];
          red[i] = k[0] * r + k[1] * g + k[2] * b + o[0];
          green[i] = k[3] * r + k[4] * g + k[5] * b + o[1];
          blue[i] = k[6] * r + k[7] * g + k[8] * b + o[2];
        }
        for (int c = 0; c < 3; ++c) {
          const std::vector<float>& table = (*tables)[c];
#if defined(__x86_64__)
          if (gather) {
            encodeLanesGathered(table.data(), table.size(), (*lanes)[c], count, codes + c);
            continue;
          }
#endif
          encodeLanes(table.data(), table.size(), (*lanes)[c], count, codes + c);
        }
      },
      &m, &offset, &output, &planes, n, out, gathered);
}

}  // namespace shaper
