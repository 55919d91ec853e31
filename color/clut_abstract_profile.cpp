/*
 * Builds an abstract Lab profile whose lookup table holds a complete tone, toning and colour
 * adjustment. For each grid node the tone curve first maps L*, then toning shifts a and b with
 * weights taken from the new L*, and last come tints, saturation and hue, through HSV or CIECAM02.
 * The nodes do not depend on each other, so bands of L* indices are filled in parallel before the
 * table is written into the profile.
 */
#include "color/stage_profiles.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "color/icc_tags.h"
#include "color/lut_tags.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
// atanh is infinite at -1 and 1, so its argument is held just inside them.
constexpr double kAtanhLimit = 0.999999999999999;

const cmsCIEXYZ kLabWhite = {kD50X, kD50Y, kD50Z};

// Contrast and brightness as a map of L*: a sigmoid (contrastType 1) or a linear stretch,
// followed by a power that puts the midtone brightness at L* 50.
struct ToneCurve {
  bool on = false;
  double k = 0, t0 = 0, t1 = 0;
  double v = 0, w = 100, power = 1;
  bool raise = false;  // contrast above 0

  // With everything at 0 the curve stays off and L* passes through exactly, without rounding from
  // the power.
  explicit ToneCurve(const LabClutParameters& p) {
    on = !(p.contrast == 0 && p.brightnessShadows == 0 && p.brightnessMidtones == 0 &&
           p.brightnessHighlights == 0);
    if (!on) return;
    raise = p.contrast > 0;
    double slope = 1;
    if (p.contrastType == 1) {
      // The 0.25 offset keeps k well away from 0 for small contrasts, where t1 - t0 would vanish
      // and the division by it fail.
      k = p.contrast > 0 ? p.contrast / 15.0 + 0.25
                         : (p.contrast < 0 ? p.contrast / 15.0 - 0.25 : 0);
      t0 = std::tanh(-k / 4);
      t1 = std::tanh(k / 4);
    } else {
      // Linear stretch about L* 50. Contrast 100 gives c = 150 and slope 100/51, so inputs from
      // 24.5 to 75.5 fill the whole range; contrast -100 gives slope 0.5 and limits of -50 and
      // 150, so black rises to 25.
      const double c = p.contrast * 0.5 + 100;
      slope = p.contrast == 0 ? 1 : (c <= 100 ? c * 0.01 : 100 / (201 - c));
    }
    // A slope of 0 or less cannot be divided by; the limits -1000 and 1000 stand in and make the
    // curve nearly flat.
    v = (slope > 0 ? 50 - 50 / slope : -1000) - p.brightnessShadows;
    w = (slope > 0 ? 50 / slope + 50 : 1000) - p.brightnessHighlights;
    // Chosen so that, on the linear path, L* 50 - brightnessMidtones comes out at 50. With
    // midtones 10 and limits 0 and 100 the power is log 2 / log 2.5, about 0.756, and 0.4 raised
    // to it is 0.5.
    power = std::log(2.0) / std::log(1 / ((50 - p.brightnessMidtones - v) / (w - v)));
  }

  double operator()(double l) const {
    if (!on) return l;
    double x;
    if (k != 0 && raise) {
      // t0 and t1 are the tanh values at L* 0 and 100, so the sigmoid runs from exactly 0 to 1.
      x = (std::tanh((l / 100 - 0.5) * k / 2) - t0) / (t1 - t0);
    } else if (k != 0) {
      // Lowering contrast uses the inverse of the sigmoid. Here k is negative, and L* 0 gives
      // atanh(t0) = -k/4, hence x = 0.
      const double arg = std::clamp(t0 + l / 100 * (t1 - t0), -kAtanhLimit, kAtanhLimit);
      x = 0.5 + (2 / k) * std::atanh(arg);
    } else {
      x = (l - v) / (w - v);
    }
    // Written as a negation so that NaN also ends as 0 and never reaches pow.
    if (!(x > 0)) return 0;
    if (x >= 1) return 100;
    return 100 * std::pow(x, power);
  }
};

// Three overlapping ramps that add up to 1 between L* 0 and 100: L* 25 counts half as shadow and
// half as midtone, L* 50 wholly as midtone.
struct ToneWeights {
  float l, shadows, midtones, highlights, cube_root;
  explicit ToneWeights(double lightness) {
    l = static_cast<float>(lightness / 100);
    shadows = std::max(0.0f, 1 - 2 * l);
    midtones = std::max(0.0f, l < 0.5f ? 2 * l : 2 - 2 * l);
    highlights = std::max(0.0f, 2 * l - 1);
    cube_root = std::pow(std::max(l, 0.0f), 0.3333f);
  }
};

// A positive tint moves towards yellow with some red: 9 adds 9 to b and 3 to a.
void addTints(const ToneWeights& t, float shadows, float midtones, float highlights, float& a,
               float& b) {
  if (shadows == 0 && midtones == 0 && highlights == 0) return;
  const float tint = t.shadows * shadows + t.midtones * midtones + t.highlights * highlights;
  b += tint;
  a += tint / 3;
}

// Blends a and b towards one hue. The target's radius grows with the colour's own chroma, but a
// neutral colour still gets a base of 75, and the cube root shrinks it towards black. At
// toningSaturation1 = 1 a tenth of the original colour remains.
void monotone(const LabClutParameters& p, const ToneWeights& t, float& a, float& b) {
  const float c1 = 0.9f * p.toningSaturation1;
  const float r = (a == 0 && b == 0) ? 0.0f : std::clamp(std::sqrt(a * a + b * b), 16.0f, 128.0f);
  const float e = (0.25f * r + 75) * (0.99f * t.cube_root + 0.01f);
  const float hue = p.toningHue1 * kRadiansPerDegree;
  a = (1 - c1) * a + c1 * e * std::cos(hue);
  b = (1 - c1) * b + c1 * e * std::sin(hue);
}

// Mixes a shadow-tinted and a highlight-tinted version of the colour. The balances set how far
// each tint reaches over L*, while splitBalanceFactor sets the share of each version.
void splitTone(const LabClutParameters& p, const ToneWeights& t, float lightness, float& a,
                float& b) {
  const float shadow_balance = p.splitBalance1, highlight_balance = p.splitBalance2;
  const float factor = p.splitBalanceFactor;
  const bool high = highlight_balance > 100;
  // A highlight balance of 100 puts the threshold at 8, so that tint grows from nothing at L* 8 to
  // full at 100. A balance above 100 also adds a part, j, that does not depend on L*.
  const float threshold = std::clamp(108 - highlight_balance, 0.0f, 100.0f);
  const float j = (highlight_balance - 100) / 100;
  const float r = high ? 0.09f * j + 0.01f : 0.01f;
  const float f = (1 - r) * t.cube_root + r;

  const float hue1 = p.toningHue1 * kRadiansPerDegree, hue2 = p.toningHue2 * kRadiansPerDegree;
  const float radius_h =
      128 - lightness * (high ? 0.75f - 0.5f * (highlight_balance - 100) / 100 : 0.75f);
  const float hp = radius_h > 0 ? radius_h * f * std::cos(hue2) : 0.0f;
  const float hq = radius_h > 0 ? radius_h * f * std::sin(hue2) : 0.0f;
  const float radius_s = shadow_balance > 100 ? 128 * (1 + (shadow_balance - 100) / 200) : 128.0f;
  const float so = radius_s * f * std::cos(hue1), sn = radius_s * f * std::sin(hue1);

  float u, s;
  // The shares s and u add up to 1, and the 0.9 and 0.05 leave each version at least a twentieth
  // for L* from 0 to 100. Both branches agree at factor 1, where L* 50 gives 0.5 each.
  if (factor >= 1) {
    u = std::min(1.0f, factor * t.l) * 0.9f + 0.05f;
    s = 1 - u;
  } else {
    s = std::min(1.0f, (100 - lightness) / 100 * (2 - factor)) * 0.9f + 0.05f;
    u = 1 - s;
  }
  // The comparison also avoids a division by zero at threshold 100, as long as L* is at most 100.
  const float v = lightness > threshold ? (lightness - threshold) / (100 - threshold) : 0.0f;
  const float fh = std::min(1.0f, p.toningSaturation2 * (high ? (1 - j) * v + j : v));
  // The shadow tint fades out linearly and is gone at L* 92 at the latest, even for a larger
  // balance.
  const float k = std::min(92.0f, shadow_balance);
  const float hs =
      std::min(1.0f, p.toningSaturation1 * (lightness < k ? (k - lightness) / k : 0.0f));

  const float a0 = a, b0 = b;
  a = s * (a0 * (1 - hs) + hs * so) + u * (a0 * (1 - fh) + fh * hp);
  b = s * (b0 * (1 - hs) + hs * sn) + u * (b0 * (1 - fh) + fh * hq);
}

// vImage's gamma keeps the sign of negative values.
float signedPower(float x, float exponent) {
  // pow of a negative base with a fractional exponent would be NaN, and colours outside the RGB
  // gamut do have negative channels.
  return x < 0 ? -std::pow(-x, exponent) : std::pow(x, exponent);
}

// Saturation is changed in the HSV form of a gamma 2.2 RGB, then hue is turned as an angle in the
// a, b plane. At saturation 0 or at -100 and below the RGB round trip is skipped; -100 scales the
// chroma to 0 instead.
void hsvColourStep(float saturation, float hue, float lightness, float& a, float& b) {
  if (hue == 0 && saturation == 0) return;
  if (saturation != 0 && saturation > -100) {
    cmsCIEXYZ xyz;
    const cmsCIELab lab = {lightness, a, b};
    cmsLab2XYZ(&kLabWhite, &xyz, &lab);
    const auto x = static_cast<float>(xyz.X), y = static_cast<float>(xyz.Y),
               z = static_cast<float>(xyz.Z);
    float rgb[3] = {1.3459433f * x - 0.2556075f * y - 0.0511118f * z,
                    -0.5445989f * x + 1.5081673f * y + 0.0205351f * z, 1.2118129f * z};
    for (float& c : rgb) c = signedPower(c, 0.45454544f);

    const float value = std::max({rgb[0], rgb[1], rgb[2]});
    const float d = value - std::min({rgb[0], rgb[1], rgb[2]});
    float h = 0, s = 0;
    // Greys have no spread to divide by and keep hue and saturation 0.
    if (d > 0) {
      s = d / value;
      const float dr = ((value - rgb[0]) / 6 + d / 2) / d;
      const float dg = ((value - rgb[1]) / 6 + d / 2) / d;
      const float db = ((value - rgb[2]) / 6 + d / 2) / d;
      h = rgb[0] == value ? db - dg : (rgb[1] == value ? 1.0f / 3 + dr - db : 2.0f / 3 + dg - dr);
      // Into [0, 1] as "add 1 while below 0, subtract 1 while above 1", without the loops.
      if (h < 0) h += std::ceil(-h);
      if (h > 1) h -= std::ceil(h - 1);
      if (!(h >= 0 && h <= 1)) h = 0;
    }
    // Raising bends s towards 1 without passing it: at 50 the exponent is 2, so 0.5 becomes 0.75.
    // Lowering scales: -50 halves s.
    s = saturation > 0 ? 1 - std::pow(1 - s, saturation / 50 + 1) : (saturation / 100 + 1) * s;

    if (s == 0) {
      rgb[0] = rgb[1] = rgb[2] = value;
    } else {
      const float h6 = h == 1 ? 0.0f : 6 * h;
      // h6 picks one of six hue sectors and f the position within it. Hue 0.5 gives sector 3 with
      // f = 0, so q equals value and the colour is cyan.
      const int i = std::clamp(static_cast<int>(h6), 0, 5);
      const float f = h6 - i;
      const float p = value * (1 - s), q = value * (1 - s * f), t = value * (1 - s * (1 - f));
      const float table[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                                 {p, q, value}, {t, p, value}, {value, p, q}};
      for (int c = 0; c < 3; ++c) rgb[c] = table[i][c];
    }
    for (float& c : rgb) c = signedPower(c, 2.2f);
    const cmsCIEXYZ back = {0.7976749f * rgb[0] + 0.1351917f * rgb[1] + 0.0313534f * rgb[2],
                            0.2880402f * rgb[0] + 0.7118741f * rgb[1] + 0.0000857f * rgb[2],
                            0.82521f * rgb[2]};
    cmsCIELab out;
    cmsXYZ2Lab(&kLabWhite, &out, &back);
    a = static_cast<float>(out.a);
    b = static_cast<float>(out.b);
  }
  float c = std::sqrt(a * a + b * b);
  const float angle = static_cast<float>(std::atan2(b, a) * 57.2957763671875) + hue;
  if (c > 0 && saturation <= -100) c *= saturation / 100 + 1;
  a = c * std::cos(angle * kRadiansPerDegree);
  b = c * std::sin(angle * kRadiansPerDegree);
}

// Maps 0..1 about a fixed centre of 0.5, which is a neutral a or b. At saturation -50 an a of 64
// is 0.75 here, becomes 0.625 and returns as 32.
float ciecamStretch(float x, float saturation) {
  if (saturation > 0) {
    const float lambda = 0.5f * (saturation / 12 + 0.25f);
    const float low = std::tanh(-lambda / 2), high = std::tanh(lambda / 2);
    return (std::tanh(lambda * (x - 0.5f)) - low) / (high - low);
  }
  if (saturation > -99.5f) return (x - 0.5f) * (saturation / 100 + 1) + 0.5f;
  return 0.5f;
}

float nanToZero(double v) { return std::isnan(v) ? 0.0f : static_cast<float>(v); }

// Stretches a and b separately, then turns hue in CIECAM02, where L* can shift too; only a and b
// are taken back, so the node keeps its toned lightness.
void ciecamColourStep(cmsHANDLE model, float saturation, float hue, float lightness, float& a,
                        float& b) {
  if (saturation != 0) {
    a = 256 * ciecamStretch((a + 128) / 256, saturation) - 128;
    b = 256 * ciecamStretch((b + 128) / 256, saturation) - 128;
  }
  if (hue == 0) return;
  cmsCIEXYZ xyz;
  const cmsCIELab lab = {lightness, a, b};
  cmsLab2XYZ(&kLabWhite, &xyz, &lab);
  // The model was set up with a white point scaled to 100, so XYZ is clipped to 0..1 and scaled to
  // match.
  for (double* c : {&xyz.X, &xyz.Y, &xyz.Z}) *c = *c < 0 ? 0 : (*c > 1 ? 100 : *c * 100);
  cmsJCh jch;
  cmsCIECAM02Forward(model, &xyz, &jch);
  // NaN from the forward model would otherwise spread through the reverse step to all channels.
  if (std::isnan(jch.J)) jch.J = 0;
  if (std::isnan(jch.C)) jch.C = 0;
  jch.h = static_cast<float>(jch.h) + hue;
  cmsCIECAM02Reverse(model, &jch, &xyz);
  for (double* c : {&xyz.X, &xyz.Y, &xyz.Z}) *c = *c <= 0 ? 0 : (*c >= 100 ? 1 : *c / 100);
  cmsCIELab out;
  cmsXYZ2Lab(&kLabWhite, &out, &xyz);
  a = nanToZero(out.a);
  b = nanToZero(out.b);
}

// Holds references, so the parameters and the table must outlive it. The methods are const yet
// write through the table reference.
struct ClutFill {
  const LabClutParameters& p;
  ToneCurve tone;
  cmsHANDLE model;
  bool colour;
  ClutTag& table;

  void point(int li, int ai, int bi) const {
    const double lightness = tone(table.lightness(li));
    const ToneWeights weights(lightness);
    const auto l = static_cast<float>(lightness);
    auto a = static_cast<float>(table.ab(ai));
    auto b = static_cast<float>(table.ab(bi));
    bool colour_step = colour;
    switch (p.toningType) {
      case 0:
        break;
      case 1:
        monotone(p, weights, a, b);
        break;
      case 2:
        splitTone(p, weights, l, a, b);
        break;
      case 3:
        addTints(weights, p.tintShadows, p.tintMidtones, p.tintHighlights, a, b);
        break;
      default:
        // An unknown toning type leaves a and b alone; only the tone curve applies.
        colour_step = false;
    }
    if (colour_step) {
      // Tints of toning type 3 were applied above.
      if (p.toningType != 3)
        addTints(weights, p.tintShadows, p.tintMidtones, p.tintHighlights, a, b);
      if (p.saturationType < 3) {
        hsvColourStep(p.saturation, p.hue, l, a, b);
      } else {
        ciecamColourStep(model, p.saturation, p.hue, l, a, b);
      }
    }
    table.set(li, ai, bi, encodeLabLightness(lightness), encodeLabAb(a), encodeLabAb(b));
  }

  // Fills L* indices from first up to but not including last, so neighbouring bands never write
  // the same node.
  void slab(int first, int last) const {
    const int n = table.gridPoints();
    for (int li = first; li < last; ++li) {
      for (int ai = 0; ai < n; ++ai) {
        for (int bi = 0; bi < n; ++bi) point(li, ai, bi);
      }
    }
  }
};

}  // namespace

int create_lab_clut_abstract_profile(IccProfileHandle* out, const LabClutParameters& p) {
  // Interpolation needs at least two nodes per axis.
  if (p.gridPoints < 2 || p.gridPoints > kLabClutMaxGridPoints) return -1;
  try {
    LcmsProfileHandle profile = createAbstractLabProfile("Lab CLUT Abstract Profile");
    if (profile == nullptr) return -1;
    cmsViewingConditions conditions{};
    conditions.whitePoint = {cmsD50_XYZ()->X * 100, cmsD50_XYZ()->Y * 100, cmsD50_XYZ()->Z * 100};
    conditions.Yb = 4;
    conditions.La = 20;
    conditions.surround = AVG_SURROUND;
    conditions.D_value = 1.0;
    LcmsCiecam02Handle model(cmsCIECAM02Init(nullptr, &conditions));
    if (model == nullptr) return -1;

    ClutTag table(p.gridPoints);
    // Type 3 tints are left out because the toning switch adds them regardless of this flag.
    const bool colour =
        p.hue != 0 || p.saturation != 0 ||
        (p.toningType != 3 && (p.tintShadows != 0 || p.tintMidtones != 0 || p.tintHighlights != 0));
    const ClutFill fill{p, ToneCurve(p), model.get(), colour, table};

    // Each band fills its own slab of L* indices; the model and parameters are only read.
    const int n = p.gridPoints;
    const int64_t bands = dispatch::active_cpu_count();
    // Rounded down, with the rest going to the last band: 33 points in 8 bands give 4 each and 5
    // for the last. With more bands than points per_band is 0 and the last band does everything.
    const int per_band = static_cast<int>(n / bands);
    dispatch::parallel_bands(bands, [&](int64_t band) {
      const int first = static_cast<int>(band) * per_band;
      fill.slab(first, band == bands - 1 ? n : first + per_band);
    });

    if (!writeRawA2b0(profile.get(), table.bytes())) return -1;
    return storeBuiltProfile(profile.get(), out);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}
