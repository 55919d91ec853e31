/*
 * Applies a camera profile's colour steps to runs of float pixels: a matrix with white clipping, a
 * hue/saturation map and a tone curve. Each routine takes in a pixel's three channels before
 * storing its results, which is what lets source and destination be the same memory. The map step
 * goes to HSV, blends neighbouring map entries and comes back through the local helpers. Its
 * optional encode and decode tables are built as a pair by BuildHueSatMapEncodingTable.
 */
#include "platform/dng/dng_reference.h"

#include <algorithm>
#include <cmath>

#include "platform/dng/dng_1d_function.h"
#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_hue_sat_map.h"

namespace {

float pin(float x) { return std::clamp(x, 0.0f, 1.0f); }

// Hue in 0..6 (red 0, green 2, blue 4).
void rgb_to_hsv(float r, float g, float b, float& h, float& s, float& v) {
  v = std::max({r, g, b});
  const float gap = v - std::min({r, g, b});
  // Greys have no hue, and for black the division by v below would be 0 / 0. The negated test also
  // sends a NaN gap here.
  if (!(gap > 0.0f)) {
    h = s = 0.0f;
    return;
  }
  if (r == v) {
    h = (g - b) / gap;
    // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5, which wraps to 5.5.
    if (h < 0.0f) h += 6.0f;
  } else if (g == v) {
    h = 2.0f + (b - r) / gap;
  } else {
    h = 4.0f + (r - g) / gap;
  }
  s = gap / v;
}

void hsv_to_rgb(float h, float s, float v, float& r, float& g, float& b) {
  if (!(s > 0.0f)) {
    r = g = b = v;
    return;
  }
  // The map's shift can push hue out of 0..6 on either side. fmod keeps the sign, so negatives get
  // one turn added; a tiny negative can then round to exactly 6, and that case and NaN become 0 so
  // that the sector index stays in 0..5.
  h = std::fmod(h, 6.0f);
  if (h < 0.0f) h += 6.0f;
  if (!(h >= 0.0f && h < 6.0f)) h = 0.0f;
  const int i = static_cast<int>(h);
  const float f = h - static_cast<float>(i);
  // Within a sector p is the lowest channel, q falls and t rises as f grows. Hue 2.5 with s = v =
  // 1 has i = 2, f = 0.5, p = 0 and t = 0.5, giving (0, 1, 0.5).
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
}

using HSB = dng_hue_sat_map::HSBModify;

HSB blend(const HSB& a, const HSB& b, float fractB) {
  const float fractA = 1.0f - fractB;
  return {fractA * a.fHueShift + fractB * b.fHueShift, fractA * a.fSatScale + fractB * b.fSatScale,
          fractA * a.fValScale + fractB * b.fValScale};
}

// The map's entry at a hue and saturation (and value index) by bilinear interpolation.
HSB lookup_plane(const dng_hue_sat_map& map, float h, float s, uint32_t val) {
  const uint32_t hueDivisions = map.HueDivisions();
  const uint32_t satDivisions = map.SatDivisions();
  // Hue is cyclic, so its divisions span the whole circle, while saturation has an entry at both
  // ends and so one interval fewer. With 90 hue divisions, h = 5.97 scales to 89.55 and blends
  // entry 89 with entry 0 at 0.55.
  const float hScaled = h * static_cast<float>(hueDivisions) / 6.0f;
  const float sScaled = s * static_cast<float>(satDivisions - 1);
  uint32_t h0 = std::min(static_cast<uint32_t>(std::max(hScaled, 0.0f)), hueDivisions - 1);
  const uint32_t h1 = h0 + 1 < hueDivisions ? h0 + 1 : 0;
  // Stops one short of the last entry so that s0 + 1 exists. With 30 divisions s = 1 gives s0 = 28
  // and a fraction of 1, which is exactly entry 29.
  const uint32_t s0 = std::min(static_cast<uint32_t>(std::max(sScaled, 0.0f)), satDivisions - 2);
  const float hFract = std::clamp(hScaled - static_cast<float>(h0), 0.0f, 1.0f);
  const float sFract = std::clamp(sScaled - static_cast<float>(s0), 0.0f, 1.0f);
  const HSB low = blend(map.GetDelta(h0, s0, val), map.GetDelta(h1, s0, val), hFract);
  const HSB high = blend(map.GetDelta(h0, s0 + 1, val), map.GetDelta(h1, s0 + 1, val), hFract);
  return blend(low, high, sFract);
}

class srgb_encode : public dng_1d_function {
 public:
  double Evaluate(double x) const override {
    return x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
  }
};

// The inverse of srgb_encode: its break at 0.04045 is the encoder's 0.0031308 times 12.92,
// rounded.
class srgb_decode : public dng_1d_function {
 public:
  double Evaluate(double y) const override {
    return y <= 0.04045 ? y / 12.92 : std::pow((y + 0.055) / 1.055, 2.4);
  }
};

}  // namespace

void RefBaselineABCtoRGB(const float* sA, const float* sB, const float* sC, float* dR, float* dG,
                         float* dB, uint32_t count, const dng_vector_3& cameraWhite,
                         const dng_matrix_3by3& m) {
  const auto wA = static_cast<float>(cameraWhite[0]);
  const auto wB = static_cast<float>(cameraWhite[1]);
  const auto wC = static_cast<float>(cameraWhite[2]);
  for (uint32_t i = 0; i < count; ++i) {
    // Clipping before the matrix keeps blown highlights from taking a tint: with white (0.5, 1,
    // 0.7), a saturated (1, 1, 1) enters the matrix as the white itself.
    const float a = std::min(sA[i], wA);
    const float b = std::min(sB[i], wB);
    const float c = std::min(sC[i], wC);
    dR[i] = pin(static_cast<float>(m[0][0] * a + m[0][1] * b + m[0][2] * c));
    dG[i] = pin(static_cast<float>(m[1][0] * a + m[1][1] * b + m[1][2] * c));
    dB[i] = pin(static_cast<float>(m[2][0] * a + m[2][1] * b + m[2][2] * c));
  }
}

void RefBaselineHueSatMap(const float* sR, const float* sG, const float* sB, float* dR,
                          float* dG, float* dB, uint32_t count, const dng_hue_sat_map& map,
                          const dng_1d_table* encodeTable, const dng_1d_table* decodeTable) {
  // Nothing is written for an invalid map: in-place runs keep their pixels, and separate
  // destinations keep what they held.
  if (!map.IsValid()) return;
  const uint32_t valDivisions = map.ValDivisions();
  for (uint32_t i = 0; i < count; ++i) {
    float h, s, v;
    rgb_to_hsv(sR[i], sG[i], sB[i], h, s, v);
    float vEncoded = encodeTable ? encodeTable->Interpolate(pin(v)) : v;
    HSB delta;
    // A single value plane has no neighbour at v0 + 1 to blend with.
    if (valDivisions < 2) {
      delta = lookup_plane(map, h, s, 0);
    } else {
      // With 16 value divisions, an encoded value of 0.5 scales to 7.5, so planes 7 and 8 are
      // mixed half and half.
      const float vScaled = pin(vEncoded) * static_cast<float>(valDivisions - 1);
      const uint32_t v0 = std::min(static_cast<uint32_t>(vScaled), valDivisions - 2);
      const float vFract = std::clamp(vScaled - static_cast<float>(v0), 0.0f, 1.0f);
      delta = blend(lookup_plane(map, h, s, v0), lookup_plane(map, h, s, v0 + 1), vFract);
    }
    // Shifts are in degrees and h counts sixths of a turn, so 60 degrees adds 1. The result may
    // leave 0..6; hsv_to_rgb wraps it.
    h += delta.fHueShift * (6.0f / 360.0f);
    s = pin(s * delta.fSatScale);
    // The scale applies to the encoded value, so it has to come before decoding.
    vEncoded = pin(vEncoded * delta.fValScale);
    v = decodeTable ? decodeTable->Interpolate(vEncoded) : vEncoded;
    hsv_to_rgb(h, s, v, dR[i], dG[i], dB[i]);
  }
}

void RefBaselineRGBTone(const float* sR, const float* sG, const float* sB, float* dR, float* dG,
                        float* dB, uint32_t count, const dng_1d_table& table) {
  for (uint32_t i = 0; i < count; ++i) {
    float c[3] = {pin(sR[i]), pin(sG[i]), pin(sB[i])};
    int order[3] = {0, 1, 2};
    // Sorts channel indices, not values, so that the results can go back to their own channels.
    std::sort(order, order + 3, [&](int a, int b) { return c[a] > c[b]; });
    const float high = c[order[0]], mid = c[order[1]], low = c[order[2]];
    const float toneHigh = table.Interpolate(high);
    const float toneLow = table.Interpolate(low);
    float out[3];
    out[order[0]] = toneHigh;
    out[order[2]] = toneLow;
    // If the table maps 0.8 to 0.9 and 0.2 to 0.3, then (0.8, 0.4, 0.2) has its middle a third of
    // the way up and gets 0.5. Equal channels skip the division by zero.
    out[order[1]] =
        high > low ? toneLow + (toneHigh - toneLow) * (mid - low) / (high - low) : toneHigh;
    dR[i] = out[0];
    dG[i] = out[1];
    dB[i] = out[2];
  }
}

void BuildHueSatMapEncodingTable(uint32_t encoding, std::unique_ptr<dng_1d_table>& encodeTable,
                                 std::unique_ptr<dng_1d_table>& decodeTable) {
  // Cleared first so that tables from an earlier call cannot outlive a change of encoding.
  encodeTable.reset();
  decodeTable.reset();
  if (encoding != encoding_sRGB) return;
  encodeTable = std::make_unique<dng_1d_table>();
  encodeTable->Initialize(srgb_encode());
  decodeTable = std::make_unique<dng_1d_table>();
  decodeTable->Initialize(srgb_decode());
}
