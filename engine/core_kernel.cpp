#include "engine/core_kernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "engine/processing_codes.h"

namespace {

constexpr float kAtanhLimit = 0.999999999999999f;

// Where a value falls in a table of `count` intervals over min..max, the input clamped: the
// interval's first entry and the fraction of the way to the next.
struct TablePlace {
  int32_t index;
  float fraction;
};

inline TablePlace placeInTable(int32_t count, float value, float min, float max) {
  const float x = std::clamp(value, min, max);
  float position = (x - min) / (max - min) * static_cast<float>(count);
  position = position > 0.0f ? position : 0.0f;
  const auto index = static_cast<int32_t>(position);
  return {index, position - static_cast<float>(index)};
}

// Linear interpolation in `table` over min..max, the input clamped. The table holds count + 2
// entries, the last a copy of the one before, so that the top end needs no branch; count > 0.
inline float lookup(const float* table, int32_t count, float value, float min, float max) {
  const TablePlace at = placeInTable(count, value, min, max);
  return table[at.index] + at.fraction * (table[at.index + 1] - table[at.index]);
}

// lookup() of `n` values into `out` (which may be `values`), in two loops: the places, which
// vectorise, then the reads and interpolations.
template <uint64_t kMaxValues>
void lookupAll(const float* table, int32_t count, const float* values, float* out, uint32_t n,
                float min, float max) {
  alignas(64) int32_t index[kMaxValues];
  alignas(64) float fraction[kMaxValues];
  for (uint32_t i = 0; i < n; ++i) {
    const TablePlace at = placeInTable(count, values[i], min, max);
    index[i] = at.index;
    fraction[i] = at.fraction;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const float low = table[index[i]];
    out[i] = low + fraction[i] * (table[index[i] + 1] - low);
  }
}

// Entries a curve may have: its index must fit the 32 bits the lookups vectorise with.
constexpr uint64_t kMaxCurveEntries = (uint64_t{1} << 31) - 2;

// A copy of the table's last entry at its end, for lookup(); empty when there is no room.
std::vector<float> padded(std::vector<float> table) {
  if (table.empty()) return table;
  try {
    table.push_back(table.back());
  } catch (const std::bad_alloc&) {
    table.clear();
  }
  return table;
}

// The count lookup() takes for a table that padded() extended.
int32_t paddedCount(const std::vector<float>& table) {
  return static_cast<int32_t>(table.size() - 2);
}

// Tables end with a copy of the entry before their last used one.
std::vector<float> tryTable(uint64_t entries) {
  std::vector<float> table;
  try {
    table.assign(entries, 0.0f);
  } catch (const std::bad_alloc&) {
    table.clear();
  }
  return table;
}

struct HighlightPair {
  float low = 0.0f;   // o: lower threshold as a fraction of white
  float high = 0.0f;  // m: full reconstruction
  int level = -1;     // desaturation level; -1 when the correction is off
};

HighlightPair highlightPair(int32_t hc, bool foveon, float ec) {
  static constexpr int kLevels[] = {10, 25, 50, 75, 100};
  static constexpr float kOther[][2] = {
      {0.62f, 0.97f}, {0.55f, 0.95f}, {0.45f, 0.90f}, {0.35f, 0.85f}, {0.28f, 0.78f}};
  static constexpr float kFoveon[][2] = {
      {0.75f, 1.0f}, {0.63f, 0.98f}, {0.55f, 0.95f}, {0.45f, 0.90f}, {0.35f, 0.85f}};
  int index = -1;
  for (int i = 0; i < 5; ++i)
    if (kLevels[i] == hc) index = i;
  if (index < 0) return {};
  if (foveon) return {kFoveon[index][0], kFoveon[index][1], hc};
  index -= ec >= 4.0f ? 2 : (ec >= 2.0f ? 1 : 0);
  if (index < 0) return {};
  return {kOther[index][0], kOther[index][1], kLevels[index]};
}

double contrastStep(double x, double cz, double a, double d) {
  if (cz > 0) return (std::tanh((x - 0.5) * cz / 2) - a) / d;
  if (cz < 0) {
    double y =
        std::clamp(x * d + a, -static_cast<double>(kAtanhLimit), static_cast<double>(kAtanhLimit));
    return std::atanh(y) * 2 / cz + 0.5;
  }
  return x;
}

double shapeAmount(double amount, double divisor) {
  if (amount > 0) return amount / divisor + 0.25;
  if (amount < 0) return amount / divisor - 0.25;
  return 0.0;
}

}  // namespace

struct CoreKernelPlan::Derived {
  bool inverted = false;
  float white = 0, blackUsed = 0;
  float et = 1, ec = 1;
  double eu = 1;
  float gain[3] = {1, 1, 1};
  float rmax = 1;
  bool identity = true;
  float headroom = 1;
  double recoveryStops = 0;
  bool brightness = false;
  double bScale = 1, bOffset = 0, bPower = 1;
  float highlightFactor = 1;
};

namespace {

CoreKernelPlan::Derived derive(const core_strip_job& job) {
  CoreKernelPlan::Derived d;
  d.inverted = job.signedWhite < 0;
  d.white = d.inverted ? std::fabs(job.signedWhite) - job.black : job.signedWhite;
  d.blackUsed = d.inverted ? 0.0f : job.black;
  d.et = std::exp2(job.cameraCompensation + job.userCompensation);
  d.eu = std::exp2(static_cast<double>(job.userCompensation));
  d.ec = std::exp2(job.cameraCompensation);
  d.rmax = 0;
  for (int c = 0; c < 3; ++c) {
    d.gain[c] = job.multipliers[c] * (1.0f / (d.white - d.blackUsed)) * d.et;
    d.rmax = std::max(d.rmax, d.gain[c] * d.white - d.gain[c] * d.blackUsed);
  }
  static constexpr Matrix3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  d.identity = job.matrix == kIdentity;
  float whiteOut = 0;
  for (int j = 0; j < 3; ++j) {
    float w = d.identity
                  ? job.multipliers[j]
                  : job.multipliers[0] * job.matrix[j] + job.multipliers[1] * job.matrix[3 + j] +
                        job.multipliers[2] * job.matrix[6 + j];
    whiteOut = std::max(whiteOut, w);
  }
  d.headroom = std::clamp(std::log2(d.ec * whiteOut) + 1.5f, 1.0f, 4.0f);
  // The stops that recovery brings back under white: the setting's share of the headroom, and
  // never less than the camera's own exposure pushes up, so that a file's positive baseline
  // keeps the highlights its raw data hold.
  d.recoveryStops = std::max(job.highlightRecovery * d.headroom / 100.0,
                             std::max(0.0, static_cast<double>(job.cameraCompensation)));
  d.brightness =
      job.brightnessShadows != 0 || job.brightnessMidtones != 0 || job.brightnessHighlights != 0;
  if (d.brightness) {
    double s = job.brightnessShadows / 100.0f;
    double mid = (50 - 0.75f * job.brightnessMidtones) / 100.0f;
    double h = (job.brightnessHighlights + 100.0) / 100.0;
    double midLifted = (mid + s) / (1 + s);
    d.bPower = std::log(2.0) / std::log(1 / midLifted);
    d.bScale = h < 1 ? 1 - s : (1 - s) * h;
    d.bOffset = s * h / std::min(h, 1.0);
    d.highlightFactor = static_cast<float>(std::min(h, 1.0));
  }
  return d;
}

std::vector<float> shadowTable(int32_t sc, double eu, float* threshold) {
  float t = 0, f = 0;
  switch (sc) {
    case 1:
      t = static_cast<float>(eu * 0.0029296875);
      break;
    case 25:
      t = static_cast<float>(eu * 0.00390625);
      break;
    case 50:
      t = static_cast<float>(eu * 0.00546875);
      break;
    case 75:
      t = static_cast<float>(eu * 0.0078125);
      break;
    case 100:
      t = static_cast<float>(eu * 0.0109375);
      break;
    default:
      f = static_cast<float>(eu / 16383);
      break;
  }
  if (sc != 1 && t != 0) f = t * 0.125f;
  *threshold = t;
  std::vector<float> table = tryTable(513);
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    float q = t == 0 ? 0.0f : std::max(0.0f, (0.25f * t + i * (t / 512) * 0.5f) / (0.75f * t));
    float power = q > 0 ? t * std::pow(q, 2.2f) : 0.0f;
    table[i] = std::max(f, power);
  }
  return table;
}

std::vector<float> recoveryTable(const core_strip_job& job, const CoreKernelPlan::Derived& d) {
  int32_t sft = job.shadowFineTune;
  float a = sft > 0 ? 1 - sft / 400.0f : (sft < 0 ? 1 - sft / 200.0f : 1.0f);
  double nr = std::exp2(d.recoveryStops + 4);
  double kk = nr - 1;
  double lo = 0, hi = 1;
  while (std::log(1 + hi * kk) / hi > 15) {
    lo = hi;
    hi *= 2;
  }
  for (int i = 0; i < 30; ++i) {
    double mid = (lo + hi) / 2;
    if (std::log(1 + mid * kk) / mid < 15)
      hi = mid;
    else
      lo = mid;
  }
  double k = (lo + hi) / 2;
  std::vector<float> table = tryTable(16385);
  if (table.empty()) return table;
  table[0] = 1;
  double x = 0;
  double step = d.rmax / std::min(1.0f, d.et) / 16383;
  for (int j = 1; j <= 16383; ++j) {
    x += step;
    double y = 16 * x;
    if (y > 1)
      y = std::log((y - 1) * k + 1) / k + 1;
    else if (a != 1)
      y = std::pow(y, static_cast<double>(a));
    table[j] = static_cast<float>(y * 0.0625 / x * d.highlightFactor);
  }
  table[16384] = table[16383];
  return table;
}

std::vector<float> toneTable(const CoreCurve* curve, const core_strip_job& job,
                              const CoreKernelPlan::Derived& d) {
  uint64_t count = curve != nullptr ? curve->count : 4096;
  std::vector<float> table = tryTable(count + 1);
  if (table.empty()) return table;
  double cz = shapeAmount(job.contrast, 15);
  double ca = std::tanh(-cz / 4), cd = std::tanh(cz / 4) - ca;
  double fz = shapeAmount(job.fillLight, 20);
  for (uint64_t j = 0; j < count; ++j) {
    double x = curve != nullptr ? curve->table[j] : static_cast<double>(j) / 4095;
    if (fz < 0)
      x = std::atanh(std::clamp(x * std::tanh(fz / 2), -static_cast<double>(kAtanhLimit),
                                static_cast<double>(kAtanhLimit))) *
          2 / fz;
    x = std::pow(x, 0.425531914893617);
    if (fz > 0) x = std::tanh(x * fz / 2) / std::tanh(fz / 2);
    if (d.brightness) {
      double y = x * d.bScale + d.bOffset;
      x = y > 1 ? 1 : (y < 0 ? 0 : std::pow(y, d.bPower));
    }
    x = contrastStep(x, cz, ca, cd);
    table[j] = static_cast<float>(std::pow(x, 2.35));
  }
  table[count] = count > 0 ? table[count - 1] : 0.0f;
  return table;
}

std::vector<float> luminanceContrastTable(float contrast) {
  std::vector<float> table = tryTable(4096);
  if (table.empty()) return table;
  double cz = shapeAmount(contrast, 15);
  double ca = std::tanh(-cz / 4), cd = std::tanh(cz / 4) - ca;
  table[0] = 1;
  double x = 0;
  for (int j = 1; j <= 4094; ++j) {
    x += 1.0 / 4094;
    double y = contrastStep(std::pow(x, 0.4166666666666667), cz, ca, cd);
    table[j] = static_cast<float>(std::pow(y, 2.4) / x);
  }
  table[4095] = table[4094];
  return table;
}

int32_t to16(float value, float scale) {
  const float v = value / scale;
  // Branch-free so that whole rows vectorise: no number and negatives give 0 (max puts 0
  // first), the top clamps, and the rest rounds half away from zero as lround (v - whole is
  // exact below 2^23).
  const float held = std::min(std::max(0.0f, v), 65535.0f);
  const int32_t whole = static_cast<int32_t>(held);
  return whole + (held - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

// Pixels a kernel pass holds as planes at once: their samples stay in the first-level cache.
constexpr uint64_t kChunkPixels = 256;

}  // namespace

struct CoreKernelPlan::Tables {
  Derived d;
  bool foveon = false;
  float clipTop = 1;
  float shadowT = 0;
  std::vector<float> shadow;
  bool perPixel = false;
  uint16_t low16 = 0, high16 = 0;
  float slopeE = 0, desatThreshold = 65535, desatSlope = 0;
  bool whitePixelRule = false, hardClip = false;
  std::vector<float> recovery;
  std::vector<float> red, green, blue;  // the settings' curves, which the plan keeps
  std::vector<float> toneR, toneG, toneB;
  std::vector<float> lumContrast;
  bool anyTable = false, onlyRedCurve = false;
  float maxMultiplier = 1;
  float outScale[3] = {1, 1, 1};
};

namespace {

// Copies the curve, padded for lookup(), into `store` and points it there; false when the
// curve is too long to look up.
bool keepCurve(CoreCurve& curve, std::vector<float>& store) {
  if (curve.table == nullptr) return true;
  if (curve.count > kMaxCurveEntries) return false;
  store.assign(curve.table, curve.table + curve.count + 1);
  store.push_back(store.back());
  curve.table = store.data();
  return true;
}

}  // namespace

CoreKernelPlan::CoreKernelPlan(const core_strip_job& settings) : settings_(settings) {
  settings_.source = nullptr;
  settings_.destination = nullptr;
  auto tables = std::make_shared<Tables>();
  Tables& t = *tables;
  core_strip_job& job = settings_;
  try {
    if (!keepCurve(job.red, t.red) || !keepCurve(job.green, t.green) ||
        !keepCurve(job.blue, t.blue))
      return;
  } catch (const std::bad_alloc&) {
    return;
  }
  t.d = derive(job);
  const Derived& d = t.d;
  t.foveon = job.foveon > 0;
  const int32_t hc = job.highlightCorrection;
  t.clipTop = std::min(1.0f, d.et);

  bool complete = true;
  if (job.shadowCorrection > 0) {
    t.shadow = shadowTable(job.shadowCorrection, d.eu, &t.shadowT);
    complete = complete && !t.shadow.empty();
  }

  HighlightPair pair = highlightPair(hc, t.foveon, d.ec);
  if (pair.level >= 0) {
    t.low16 = static_cast<uint16_t>(static_cast<int64_t>(d.white * pair.low));
    t.high16 = static_cast<uint16_t>(static_cast<int64_t>(d.white * pair.high + 0.5f));
    if (pair.high > pair.low) t.slopeE = 1.0f / (d.white - t.low16);
    t.perPixel = 1.0 / pair.low > std::exp2(-d.recoveryStops) * d.et;
    if (t.perPixel && pair.level != 10) {
      t.desatThreshold = d.ec;
      t.desatSlope = std::max(0.0f, pair.level / 100.0f / (d.rmax - d.ec));
    }
  }
  t.whitePixelRule = hc == 1 && t.foveon;
  t.hardClip = hc == 1 && !t.foveon;

  if (d.recoveryStops > 0 || job.shadowFineTune != 0 || d.highlightFactor != 1) {
    t.recovery = padded(recoveryTable(job, d));
    complete = complete && !t.recovery.empty();
  }

  if (d.brightness || (job.contrast != 0 && job.contrastType == kToneByKernel) ||
      job.fillLight != 0) {
    t.toneR =
        padded(toneTable(job.red.table != nullptr && !d.inverted ? &job.red : nullptr, job, d));
    complete = complete && !t.toneR.empty();
    if (job.green.table != nullptr && !d.inverted) {
      t.toneG = padded(toneTable(&job.green, job, d));
      complete = complete && !t.toneG.empty();
    }
    if (job.blue.table != nullptr && !d.inverted) {
      t.toneB = padded(toneTable(&job.blue, job, d));
      complete = complete && !t.toneB.empty();
    }
  }
  if (job.contrastType == kContrastOnLuminance && job.contrast != 0) {
    t.lumContrast = padded(luminanceContrastTable(job.contrast));
    complete = complete && !t.lumContrast.empty();
  }
  if (!complete) return;

  t.anyTable = !t.toneR.empty() || !t.toneG.empty() || !t.toneB.empty();
  t.onlyRedCurve =
      job.red.table != nullptr && job.green.table == nullptr && job.blue.table == nullptr;
  t.maxMultiplier = std::max({job.multipliers[0], job.multipliers[1], job.multipliers[2]});
  for (int c = 0; c < 3; ++c)
    t.outScale[c] = job.unbalancedOutput ? 1.5259021893143654e-05f * job.multipliers[c]
                                         : 1.5259021893143654e-05f;
  tables_ = std::move(tables);
  ready_ = true;
}

void CoreKernelPlan::run(const uint16_t* source, uint16_t* destination, uint64_t pixels) const {
  if (!ready_) return;
  for (uint64_t first = 0; first < pixels; first += kChunkPixels) {
    runChunk(source + first * 3, destination + first * 3,
             static_cast<uint32_t>(std::min(kChunkPixels, pixels - first)));
  }
}

// The stages that work on every pixel alike run as loops over planes, which vectorise; those
// that branch pixel by pixel run on one pixel's samples at a time.
void CoreKernelPlan::runChunk(const uint16_t* source, uint16_t* destination, uint32_t n) const {
  const core_strip_job* job = &settings_;
  const Tables& t = *tables_;
  const Derived& d = t.d;
  const bool foveon = t.foveon;
  const CoreCurve* curves[3] = {&job->red, &job->green, &job->blue};
  const bool pixelPass = !t.shadow.empty() || t.perPixel || t.whitePixelRule;

  // Read before any write, so that the chunk may be rendered in place.
  alignas(64) uint16_t in[3][kChunkPixels];
  alignas(64) float v[3][kChunkPixels];
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) in[c][i] = source[3 * i + c];
  if (!d.inverted) {
    for (int c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < n; ++i) v[c][i] = d.gain[c] * (in[c][i] - d.blackUsed);
  } else {
    for (int c = 0; c < 3; ++c) {
      const CoreCurve* curve = t.onlyRedCurve ? &job->red : curves[c];
      const bool mapped = curve->table != nullptr && curve->count > 0;
      const auto count = static_cast<int32_t>(curve->count);
      for (uint32_t i = 0; i < n; ++i) {
        float x = (in[c][i] - job->black) / d.white * job->multipliers[c] /
                  (t.maxMultiplier * d.et);
        if (mapped) x = lookup(curve->table, count, x, 0.0f, 1.0f);
        x = std::pow(x, 0.45454544f);
        v[c][i] = std::pow(1 - x, 2.2f);
      }
    }
  }
  if (t.hardClip)
    for (int c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < n; ++i) v[c][i] = std::clamp(v[c][i], 0.0f, t.clipTop);

  // One pixel's highlight and shadow handling on its samples `p` and inputs `raw`.
  auto shadowLift = [&](float* p) {
    if (t.shadow.empty()) return;
    float avg = (p[0] + p[1] + p[2]) * 0.33333334f;
    if (!(t.shadowT > avg)) return;
    if (avg > 0) {
      float w = avg / t.shadowT;
      float a = (1 - w) * t.shadow[static_cast<size_t>(avg * 512 / t.shadowT + 0.5f)];
      for (int c = 0; c < 3; ++c) p[c] = p[c] > 0 ? p[c] * w + a : a;
    } else {
      for (int c = 0; c < 3; ++c) p[c] = t.shadow[0];
    }
  };
  auto reconstruct = [&](float* p, const uint16_t* raw) {
    float m = std::max({p[0], p[1], p[2]});
    for (int c : {0, 2}) {
      if (raw[c] > t.low16 && p[c] != m) {
        float ramp = t.slopeE * static_cast<float>(raw[c] - t.low16);
        p[c] = raw[c] >= t.high16 ? m : p[c] * (1 - ramp) + m * ramp;
      }
    }
    if (raw[1] > t.low16 && p[1] != m) {
      float target = (p[0] + p[2]) / 2;
      if (target > p[1]) {
        float ramp = t.slopeE * static_cast<float>(raw[1] - t.low16);
        p[1] = raw[1] >= t.high16 ? target : p[1] * (1 - ramp) + target * ramp;
      }
    }
    return m;
  };
  // Runs `step` on each pixel's samples and inputs, gathered from and scattered to the planes;
  // only on the pixels `busy` marks, when it is given.
  auto perPixel = [&](const bool* busy, auto step) {
    for (uint32_t i = 0; i < n; ++i) {
      if (busy != nullptr && !busy[i]) continue;
      float p[3] = {v[0][i], v[1][i], v[2][i]};
      const uint16_t raw[3] = {in[0][i], in[1][i], in[2][i]};
      step(p, raw);
      for (int c = 0; c < 3; ++c) v[c][i] = p[c];
    }
  };

  if (pixelPass && !foveon) {
    // Most pixels lie above the shadow threshold and below the highlight ramp, where both steps
    // leave them as they are; a first loop, which vectorises, finds the others.
    alignas(64) bool busy[kChunkPixels];
    // Thresholds that no pixel passes stand for the steps that are off.
    const float shadowT = t.shadow.empty() ? -std::numeric_limits<float>::infinity() : t.shadowT;
    const int32_t low16 = t.perPixel ? t.low16 : 65535;
    const float desatThreshold =
        t.perPixel ? t.desatThreshold : std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < n; ++i) {
      const float avg = (v[0][i] + v[1][i] + v[2][i]) * 0.33333334f;
      const int32_t top = std::max({int32_t{in[0][i]}, int32_t{in[1][i]}, int32_t{in[2][i]}});
      busy[i] = (shadowT > avg) | (top > low16) | (v[1][i] > desatThreshold);
    }
    perPixel(busy, [&](float* p, const uint16_t* raw) {
      shadowLift(p);
      if (!t.perPixel) return;
      float m = reconstruct(p, raw);
      if (p[1] > t.desatThreshold) {
        if (d.rmax > p[1]) {
          float q = t.desatSlope * (p[1] - t.desatThreshold);
          for (int c = 0; c < 3; ++c) p[c] = p[c] * (1 - q) + m * q;
        } else {
          for (int c = 0; c < 3; ++c) p[c] = d.rmax;
        }
      }
    });
  }
  if (!d.identity) {
    for (uint32_t i = 0; i < n; ++i) {
      float r = v[0][i], g = v[1][i], b = v[2][i];
      for (int j = 0; j < 3; ++j)
        v[j][i] = r * job->matrix[j] + g * job->matrix[3 + j] + b * job->matrix[6 + j];
    }
  }
  if (pixelPass && foveon) {
    perPixel(nullptr, [&](float* p, const uint16_t* raw) {
      shadowLift(p);
      if (t.perPixel) reconstruct(p, raw);
      if (t.whitePixelRule && std::min({p[0], p[1], p[2]}) >= t.clipTop)
        for (int c = 0; c < 3; ++c) p[c] = t.clipTop;
    });
  }
  // A gain from a table over the pixel's luminance, on every sample.
  auto luminanceGain = [&](const std::vector<float>& table, float max) {
    alignas(64) float gain[kChunkPixels];
    for (uint32_t i = 0; i < n; ++i)
      gain[i] = 0.2126f * v[0][i] + 0.7152f * v[1][i] + 0.0722f * v[2][i];
    lookupAll<kChunkPixels>(table.data(), paddedCount(table), gain, gain, n, 0.0f, max);
    for (int c = 0; c < 3; ++c)
      for (uint32_t i = 0; i < n; ++i) v[c][i] *= gain[i];
  };
  if (!t.recovery.empty()) luminanceGain(t.recovery, d.rmax);
  // A curve over one plane; one of no entries leaves it as it is.
  auto curve = [&](int c, const float* table, uint64_t count) {
    if (count == 0) return;
    lookupAll<kChunkPixels>(table, static_cast<int32_t>(count), v[c], v[c], n, 0.0f, 1.0f);
  };
  if (t.anyTable) {
    const bool redForAll = !t.toneR.empty() && t.toneG.empty() && t.toneB.empty();
    const std::vector<float>* tables[3] = {&t.toneR, &t.toneG, &t.toneB};
    for (int c = 0; c < 3; ++c) {
      const std::vector<float>& tone = redForAll ? t.toneR : *tables[c];
      if (!tone.empty())
        curve(c, tone.data(), static_cast<uint64_t>(paddedCount(tone)));
      else if (curves[c]->table != nullptr && !d.inverted)
        curve(c, curves[c]->table, curves[c]->count);
    }
  } else if (!d.inverted) {
    for (int c = 0; c < 3; ++c) {
      const CoreCurve* own = t.onlyRedCurve ? &job->red : curves[c];
      if (own->table != nullptr) curve(c, own->table, own->count);
    }
  }
  if (!t.lumContrast.empty()) luminanceGain(t.lumContrast, 1.0f);

  // Held as 32 bits until the stores: narrowing in vectors costs more than it saves.
  alignas(64) int32_t out[3][kChunkPixels];
  for (int c = 0; c < 3; ++c)
    for (uint32_t i = 0; i < n; ++i) out[c][i] = to16(v[c][i], t.outScale[c]);
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) destination[3 * i + c] = static_cast<uint16_t>(out[c][i]);
}

void core_processing_kernel(core_strip_job* job) {
  const CoreKernelPlan plan(*job);
  if (!plan.ready()) {
    job->result = -1;
    return;
  }
  plan.run(job->source, job->destination, job->width * job->rows);
  job->result = 0;
}
