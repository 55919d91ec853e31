#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRgb>

namespace test_support {

// The relative luminance of an sRGB colour, as the contrast ratios of WCAG 2.1 take it.
inline double relativeLuminance(QRgb pixel) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) +
         0.0722 * linear(qBlue(pixel));
}

inline double contrastRatio(double luminance, double other) {
  return (std::max(luminance, other) + 0.05) / (std::min(luminance, other) + 0.05);
}

// The contrast of what is drawn in `mark` against the ground around it in `shot`. The ground is
// the median of `around`; the ink is the mean luminance of the pixels of `mark` at least half
// covered, judged on the encoded grey that antialiasing blends, between the ground and the
// pixel that stands out most. 1 where nothing stands out.
inline double inkContrast(const QImage& shot, const QRect& around, const QRect& mark) {
  // Finer than any ink the eye takes for a mark, coarser than a style's shading of a panel.
  constexpr double kStandsOut = 1.05;
  constexpr double kHalfCovered = 0.5;
  std::vector<QRgb> ground;
  const QRect band = around.intersected(shot.rect());
  for (int y = band.top(); y <= band.bottom(); ++y)
    for (int x = band.left(); x <= band.right(); ++x) ground.push_back(shot.pixel(x, y));
  if (ground.empty()) return 1;
  const auto median = ground.begin() + std::ptrdiff_t(ground.size() / 2);
  std::nth_element(ground.begin(), median, ground.end(),
                   [](QRgb a, QRgb b) { return relativeLuminance(a) < relativeLuminance(b); });
  const double paper = relativeLuminance(*median);
  const int paperGrey = qGray(*median);
  const QRect inside = mark.intersected(shot.rect());
  double strongest = 1;
  int strongestGrey = paperGrey;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const double contrast = contrastRatio(relativeLuminance(shot.pixel(x, y)), paper);
      if (contrast > strongest) {
        strongest = contrast;
        strongestGrey = qGray(shot.pixel(x, y));
      }
    }
  if (strongest < kStandsOut || strongestGrey == paperGrey) return 1;
  double sum = 0;
  int count = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb pixel = shot.pixel(x, y);
      const double coverage = double(qGray(pixel) - paperGrey) / (strongestGrey - paperGrey);
      if (coverage < kHalfCovered) continue;
      sum += relativeLuminance(pixel);
      ++count;
    }
  return contrastRatio(sum / count, paper);
}

}  // namespace test_support
