#include "color/matrix_shaper_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <lcms2_plugin.h>

#include "platform/icc/lcms_handles.h"

namespace {

constexpr uint32_t kCodes = 65536;
constexpr float kMaxCode = 65535.0f;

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

// Pixels a pass holds in its planar buffers.
constexpr uint32_t kChunk = 256;

constexpr cmsTagSignature kTableTags[] = {
    cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag, cmsSigBToA1Tag,
    cmsSigBToA2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag,
    cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag};

constexpr cmsTagSignature kCurveTags[] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

// Little CMS takes the colorants and curves of such a profile for every intent.
bool plain_matrix_shaper(cmsHPROFILE profile) {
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

bool read_colorants(cmsHPROFILE profile, cmsMAT3* m) {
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

// Linear values of every 16-bit code, as Little CMS reads them into its float pipeline.
bool input_table(const cmsToneCurve* curve, std::vector<float>* table, float* low, float* high) {
  table->resize(kCodes);
  for (uint32_t code = 0; code < kCodes; ++code) {
    const float v = cmsEvalToneCurveFloat(curve, static_cast<float>(code) / kMaxCode);
    if (!std::isfinite(v)) return false;
    (*table)[code] = v;
  }
  const auto [lo, hi] = std::minmax_element(table->begin(), table->end());
  *low = *lo;
  *high = *hi;
  return true;
}

// Profiles mostly give their three channels one curve.
bool same_curve(const cmsToneCurve* a, const cmsToneCurve* b) {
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
float output_value(const cmsToneCurve* curve, float v) {
  return cmsEvalToneCurveFloat(curve, v) * kMaxCode;
}

float output_code(const cmsToneCurve* curve, float v) {
  return std::clamp(output_value(curve, v), 0.0f, kMaxCode);
}

float grid_node(uint32_t index) {
  return std::bit_cast<float>((index + kGridBase) << kGridShift);
}

// The inverse of a parametric curve over [low, high], the range the matrix can reach, in output
// codes. Values below the grid must give what its first node gives (up to rounding), as they
// do for curves through black.
bool output_curve(const cmsToneCurve* inverse, double low, double high, std::vector<float>* out) {
  // Little CMS reads a tabulated curve at 16-bit codes only: where the inverse is steep, the
  // last bit of rounding in the linear value moves the result by several codes, so only
  // Little CMS itself gives Little CMS's answer there.
  if (cmsGetToneCurveParametricType(inverse) == 0) return false;
  int exponent = 0;
  std::frexp(std::max(high, 1.0) * 1.001, &exponent);  // high * 1.001 < 2^exponent
  if (exponent > kGridHighestExponent) return false;
  const auto nodes = static_cast<uint32_t>(exponent - kGridLowestExponent) << kGridMantissaBits;
  out->resize(nodes + 1);
  for (uint32_t i = 0; i <= nodes; ++i) {
    (*out)[i] = output_value(inverse, grid_node(i));
    if (!std::isfinite((*out)[i])) return false;
  }
  const float floor_code = std::clamp((*out)[0], 0.0f, kMaxCode);
  for (double v = std::min(low, 0.0); v < 0; v = v * 0.5 > -1e-12 ? 0 : v * 0.5) {
    if (std::abs(output_code(inverse, static_cast<float>(v)) - floor_code) > 0.5f) return false;
  }
  return std::abs(output_code(inverse, 0.0f) - floor_code) <= 0.5f;
}

void encode(const std::vector<float>& table, const float* linear, uint32_t n, uint16_t* out) {
  // Clamped as floats, below the grid and above its last interval (which the matrix never
  // reaches), so that the loop needs no integer minimum and vectorises; the grid's lowest
  // value comes first so that not-a-number clamps too.
  const auto last = static_cast<uint32_t>(table.size() - 2);
  const float highest = std::bit_cast<float>(((last + 1 + kGridBase) << kGridShift) - 1);
  int32_t index[kChunk];
  float fraction[kChunk];
  for (uint32_t i = 0; i < n; ++i) {
    const auto bits = std::bit_cast<int32_t>(std::min(std::max(kGridLowest, linear[i]), highest));
    index[i] = (bits >> kGridShift) - static_cast<int32_t>(kGridBase);
    fraction[i] = static_cast<float>(bits & ((1 << kGridShift) - 1)) * kGridFraction;
  }
  const float* values = table.data();
  for (uint32_t i = 0; i < n; ++i) {
    const float lo = values[index[i]];
    const float hi = values[index[i] + 1];
    out[3 * i] = static_cast<uint16_t>(std::clamp(lo + fraction[i] * (hi - lo), 0.0f, kMaxCode) +
                                       0.5f);
  }
}

}  // namespace

std::unique_ptr<const MatrixShaperTransform> MatrixShaperTransform::build(
    std::span<const cmsHPROFILE> profiles, std::span<const cmsUInt32Number> intents,
    std::span<const cmsBool> compensation, uint32_t input_format, uint32_t output_format,
    uint32_t flags) {
  if (profiles.size() != 2 || intents.size() != 2 || compensation.size() != 2) return nullptr;
  if (input_format != TYPE_RGB_16 || output_format != TYPE_RGB_16) return nullptr;
  if ((flags & (cmsFLAGS_GAMUTCHECK | cmsFLAGS_SOFTPROOFING | cmsFLAGS_NULLTRANSFORM)) != 0)
    return nullptr;
  for (cmsUInt32Number intent : intents)
    if (intent != INTENT_PERCEPTUAL && intent != INTENT_RELATIVE_COLORIMETRIC &&
        intent != INTENT_SATURATION)
      return nullptr;
  cmsHPROFILE from = profiles[0];
  cmsHPROFILE to = profiles[1];
  if (!plain_matrix_shaper(from) || !plain_matrix_shaper(to)) return nullptr;

  cmsMAT3 input_to_xyz, output_to_xyz, xyz_to_output, scale, step, whole;
  cmsVEC3 offset, whole_offset;
  if (!read_colorants(from, &input_to_xyz) || !read_colorants(to, &output_to_xyz) ||
      !_cmsMAT3inverse(&output_to_xyz, &xyz_to_output))
    return nullptr;
  connection(from, to, intents[1], compensation[1] != 0, &scale, &offset);
  _cmsMAT3per(&step, &scale, &input_to_xyz);
  _cmsMAT3per(&whole, &xyz_to_output, &step);
  _cmsMAT3eval(&whole_offset, &xyz_to_output, &offset);

  std::array<InputTable, 3> input;
  std::array<float, 3> low{}, high{};
  const cmsToneCurve* curves[3] = {};
  for (int c = 0; c < 3; ++c) {
    curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(from, kCurveTags[c]));
    if (curves[c] == nullptr) return nullptr;
    for (int earlier = 0; earlier < c && !input[c]; ++earlier) {
      if (same_curve(curves[earlier], curves[c])) {
        input[c] = input[earlier];
        low[c] = low[earlier];
        high[c] = high[earlier];
      }
    }
    if (input[c]) continue;
    auto table = std::make_shared<std::vector<float>>();
    if (!input_table(curves[c], table.get(), &low[c], &high[c])) return nullptr;
    input[c] = std::move(table);
  }

  std::array<float, 9> matrix{};
  std::array<float, 3> matrix_offset{};
  std::array<std::vector<float>, 3> output;
  for (int r = 0; r < 3; ++r) {
    double reach_low = whole_offset.n[r], reach_high = whole_offset.n[r];
    for (int c = 0; c < 3; ++c) {
      const double m = whole.v[r].n[c];
      if (!std::isfinite(m)) return nullptr;
      matrix[3 * r + c] = static_cast<float>(m);
      reach_low += std::min(m * low[c], m * high[c]);
      reach_high += std::max(m * low[c], m * high[c]);
    }
    matrix_offset[r] = static_cast<float>(whole_offset.n[r]);
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(to, kCurveTags[r]));
    if (curve == nullptr || !std::isfinite(reach_low) || !std::isfinite(reach_high)) return nullptr;
    LcmsToneCurveHandle inverse(cmsReverseToneCurve(curve));
    if (inverse == nullptr || !output_curve(inverse.get(), reach_low, reach_high, &output[r]))
      return nullptr;
  }
  return std::make_unique<const MatrixShaperTransform>(std::move(input), matrix, matrix_offset,
                                                       std::move(output));
}

void MatrixShaperTransform::convert_row(const uint16_t* source, uint16_t* target,
                                        uint32_t width) const {
  alignas(64) float red[kChunk];
  alignas(64) float green[kChunk];
  alignas(64) float blue[kChunk];
  float* const planes[3] = {red, green, blue};
  const float* in_red = input_[0]->data();
  const float* in_green = input_[1]->data();
  const float* in_blue = input_[2]->data();
  const std::array<float, 9>& m = matrix_;
  for (uint32_t start = 0; start < width; start += kChunk) {
    const uint32_t n = std::min(kChunk, width - start);
    const uint16_t* in = source + size_t{3} * start;
    for (uint32_t i = 0; i < n; ++i) {
      red[i] = in_red[in[3 * i]];
      green[i] = in_green[in[3 * i + 1]];
      blue[i] = in_blue[in[3 * i + 2]];
    }
    for (uint32_t i = 0; i < n; ++i) {
      const float r = red[i], g = green[i], b = blue[i];
      red[i] = m[0] * r + m[1] * g + m[2] * b + offset_[0];
      green[i] = m[3] * r + m[4] * g + m[5] * b + offset_[1];
      blue[i] = m[6] * r + m[7] * g + m[8] * b + offset_[2];
    }
    uint16_t* out = target + size_t{3} * start;
    for (int c = 0; c < 3; ++c) encode(output_[c], planes[c], n, out + c);
  }
}

void MatrixShaperTransform::convert(const void* source, size_t source_row_bytes, void* target,
                                    size_t target_row_bytes, uint32_t width,
                                    uint32_t height) const {
  for (uint32_t y = 0; y < height; ++y) {
    convert_row(reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(source) +
                                                  y * source_row_bytes),
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(target) + y * target_row_bytes),
                width);
  }
}
