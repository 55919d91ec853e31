/*
 * Finds inks that keep a contrast with their ground by stepping a hue toward black or white;
 * faintInk() first blends the hue into the ground, then runs the same search.
 */
#include "ui/imagewindow/legible_inks.h"

#include <algorithm>
#include <cmath>

namespace {

// The share of the hue in a faint line: the rest is the ground.
constexpr double kFaintShare = 0.3;
// Fine enough that the ink ends just past the asked ratio.
constexpr int kMixSteps = 64;

double linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mixed(const QColor& from, const QColor& to, double share) {
  const auto mix = [share](double a, double b) { return a + (b - a) * share; };
  return QColor::fromRgbF(float(mix(from.redF(), to.redF())),
                          float(mix(from.greenF(), to.greenF())),
                          float(mix(from.blueF(), to.blueF())));
}

}  // namespace

QColor legibleInk(const QColor& hue, const QColor& ground, double ratio) {
  const QColor black(Qt::black), white(Qt::white);
  const QColor& away = contrast(black, ground) > contrast(white, ground) ? black : white;
  // Step 0 tries the hue itself and step 32 an even mix; the first to reach the ratio wins.
  for (int step = 0; step < kMixSteps; ++step) {
    const QColor ink = mixed(hue, away, double(step) / kMixSteps);
    if (contrast(ink, ground) >= ratio) return ink;
  }
  // The last resort, which can still fall short: no pair exceeds 21 : 1.
  return away;
}

QColor faintInk(const QColor& hue, const QColor& ground, double ratio) {
  // Black on white starts as a 0.7 grey, about 2.1 : 1, and darkens only if more is asked.
  return legibleInk(mixed(ground, hue, kFaintShare), ground, ratio);
}
