#include "engine/curve_records.h"

#include <algorithm>
#include <cmath>

#include "platform/imaging/curve_math.h"

namespace {

constexpr double kKnotXScale = 16.058823529411764;  // 4095 / 255
constexpr double kKnotYScale = 257.0;               // 65535 / 255
constexpr size_t kLastEntry = kTRCEntryCount - 1;

// Knots index the record by their abscissas, so only lists that stay on the grid are used.
bool knotsUsable(const std::vector<double>& knots) {
  const size_t count = knots.size() / 2;
  if (count < 2) return false;
  for (size_t i = 0; i < 2 * count; ++i) {
    if (!(knots[i] >= 0.0 && knots[i] <= 255.0)) return false;
  }
  for (size_t i = 1; i < count; ++i) {
    if (!(knots[2 * i] > knots[2 * i - 2])) return false;
  }
  return true;
}

uint16_t limitAndRound(double value) {
  if (!(value >= 0.0)) return 0;
  if (value > 65535.0) return 65535;
  return static_cast<uint16_t>(value + 0.5);
}

// Replaces a sag of the first rise out of black, where the curve stays below the straight
// ramp from its base to its first value above 128, by the mean of curve and ramp.
void smoothShadows(std::vector<uint16_t>& entries, size_t j0, double last_x, double first_y) {
  const double base = std::max({16.0, first_y, static_cast<double>(entries[j0])});
  size_t a = 0;
  while (entries[j0 + a] <= 128) {
    ++a;
    if (!(static_cast<double>(j0 + a) < last_x)) return;
  }
  if (a < 3) return;
  const double top = entries[j0 + a];
  for (size_t c = 1; c < a; ++c) {
    const double line = base + (top - base) * static_cast<double>(c) / static_cast<double>(a);
    uint16_t& entry = entries[j0 + c];
    if (line > entry) entry = static_cast<uint16_t>((line + entry) / 2.0 + 0.5);
  }
}

std::optional<CurveRecord> makeRecord(const std::vector<double>& knots, bool smooth,
                                       std::optional<double> gamma) {
  if (!knotsUsable(knots)) return std::nullopt;
  const size_t k = knots.size() / 2;
  std::vector<double> x(k), y(k);
  for (size_t i = 0; i < k; ++i) {
    // The gamma form reads its knots as floats.
    const double kx = gamma ? static_cast<float>(knots[2 * i]) : knots[2 * i];
    const double ky = gamma ? static_cast<float>(knots[2 * i + 1]) : knots[2 * i + 1];
    x[i] = kx * kKnotXScale;
    y[i] = ky * kKnotYScale;
  }
  const double first = y.front(), last = y.back();
  const double span = last - first;
  // A flat curve has no shape for the gamma to bend; the sign-keeping power bends an
  // overshoot below the first level as its mirror image.
  const auto bend = [&](double v) {
    if (!gamma || span == 0.0) return v;
    const double r = (v - first) / span;
    const double bent = r >= 0.0 ? std::pow(r, 1.0 / *gamma) : -std::pow(-r, 1.0 / *gamma);
    return first + span * bent;
  };

  CurveRecord record;
  record.entries.assign(kTRCEntryCount, 0);
  std::vector<uint16_t>& entries = record.entries;
  const auto lead = static_cast<uint16_t>(first + 0.5);
  size_t j = 0;
  for (; j <= kLastEntry && static_cast<double>(j) <= x.front(); ++j) entries[j] = lead;
  const size_t j0 = j;
  if (k < 3) {
    double v = lead;
    const double step = (y[1] - y[0]) / (x[1] - x[0]);
    for (; static_cast<double>(j) < x.back(); ++j) {
      v += step;
      entries[j] = limitAndRound(bend(v));
    }
  } else {
    for (; static_cast<double>(j) < x.back(); ++j) {
      entries[j] = limitAndRound(bend(curve_value_at(x, y, static_cast<double>(j))));
    }
    if (smooth && x.back() > static_cast<double>(j0)) smoothShadows(entries, j0, x.back(), first);
  }
  const auto trail = static_cast<uint16_t>(last + 0.5);
  for (; j <= kLastEntry; ++j) entries[j] = trail;
  return record;
}

}  // namespace

std::optional<CurveRecord> createTRCFromKnots(const std::vector<double>& knots,
                                              bool smoothExtremeShadows) {
  return makeRecord(knots, smoothExtremeShadows, std::nullopt);
}

std::optional<CurveRecord> createTRCFromKnots(const std::vector<double>& knots,
                                              bool smoothExtremeShadows, float gamma) {
  // A gamma of 0, below 0 or not finite has no curve; the knots are used as they are.
  if (!(gamma > 0.0f) || !std::isfinite(gamma))
    return createTRCFromKnots(knots, smoothExtremeShadows);
  return makeRecord(knots, smoothExtremeShadows, static_cast<double>(gamma));
}

CurveRecord composeCurveRecords(const CurveRecord& channel, const CurveRecord& master) {
  if (master.entries.empty()) return channel;
  const size_t top = master.entries.size() - 1;
  const float factor = static_cast<float>(top) / 65535.0f;
  CurveRecord composed;
  composed.entries.reserve(channel.entries.size());
  for (const uint16_t value : channel.entries) {
    const auto index = static_cast<size_t>(factor * static_cast<float>(value) + 0.5f);
    composed.entries.push_back(master.entries[std::min(index, top)]);
  }
  return composed;
}

std::vector<float> toneTableFromRecord(const CurveRecord& record) {
  std::vector<float> table;
  if (record.entries.empty()) return table;
  table.reserve(record.entries.size() + 1);
  for (const uint16_t value : record.entries) table.push_back(value / 65535.0f);
  table.push_back(table.back());
  return table;
}

std::optional<std::vector<double>> knotsFromCameraToneCurve(int32_t count,
                                                                const uint16_t* inputs,
                                                                const uint16_t* outputs) {
  if (count < 1 || inputs == nullptr || outputs == nullptr) return std::nullopt;
  const auto n = static_cast<size_t>(count);
  std::vector<double> x(n + 1, 0.0), y(n + 1, 0.0);
  for (size_t i = 1; i <= n; ++i) {
    x[i] = std::cbrt(inputs[i - 1] / 16383.0);
    y[i] = outputs[i - 1] / 65535.0;
  }
  const auto m = spline_second_derivatives(x, y, kSplineSlope, kSplineSlope, 0.0, 0.0);
  if (!m) return std::nullopt;
  const std::vector<double>& M = *m;

  std::vector<double> knots;
  for (int j = 0; j <= 64; ++j) {
    const double t = j / 64.0;
    const double f = std::cbrt(t);
    size_t s = n - 1;
    for (size_t i = 0; i < n; ++i) {
      if (x[i + 1] > f) {
        s = i;
        break;
      }
    }
    const double h = x[s + 1] - x[s];
    const double d = f - x[s];
    const double v = y[s] + d * ((y[s + 1] - y[s]) / h - h * (M[s] / 3.0 + M[s + 1] / 6.0) +
                                 d * (M[s] / 2.0 + d * (M[s + 1] - M[s]) / (6.0 * h)));
    const double scaled = std::trunc(v * 255.0 + 0.5);
    const double yo = std::isfinite(scaled) ? std::clamp(scaled, 0.0, 255.0) : 0.0;
    const double xo = std::trunc(t * 255.0 + 0.5);
    const bool first = knots.empty();
    if (first || yo - knots.back() > 23.0 || xo - knots[knots.size() - 2] >= 32.0) {
      knots.push_back(xo);
      knots.push_back(yo);
    }
  }
  if (knots[knots.size() - 2] != 255.0) {
    knots.push_back(255.0);
    knots.push_back(255.0);
  }
  return knots;
}
