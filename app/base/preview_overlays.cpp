/*
 * Reads the preview's overlay preferences and works out where grid lines fall. Colours are stored
 * as a property list of four numbers, and both readers replace one that cannot be decoded with its
 * default. gridLines depends only on its arguments and has two modes: a set number of evenly
 * spread lines, or lines at a fixed spacing with optional subdivisions.
 */
#include "app/base/preview_overlays.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/foundation/property_list.h"
#include "platform/foundation/user_defaults.h"
#include "settings/preference_names.h"

namespace {

// Subdivision lines that would stand closer than this, in view points, are left out altogether.
constexpr float kLeastSubdivisionStep = 2.0f;

// Lines at first, first + step, ... while below `limit`.
void stepUpTo(std::vector<double>& out, double first, double step, double limit) {
  // A zero or negative step would never reach `limit` and the loop would not end; the negated test
  // also stops NaN.
  if (!(step > 0)) return;
  for (double at = first; at < limit; at += step) out.push_back(at);
}

}  // namespace

foundation::PlistData archivedColor(double red, double green, double blue, double alpha) {
  const std::string xml =
      foundation::to_xml_property_list(foundation::PlistArray{red, green, blue, alpha});
  return foundation::PlistData(xml.begin(), xml.end());
}

std::optional<OverlayColor> unarchivedColor(const foundation::UserDefaults& defaults,
                                            std::string_view key) {
  const auto data = defaults.data_for_key(key);
  if (!data) return std::nullopt;
  const auto value = foundation::parse_property_list(*data);
  const foundation::PlistArray* parts = value ? value->as_array() : nullptr;
  if (parts == nullptr || parts->size() != 4) return std::nullopt;
  double c[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    // One part that is not a number rejects the whole colour, while a number out of range is only
    // clamped to 0-1.
    const auto real = (*parts)[i].to_real();
    if (!real) return std::nullopt;
    c[i] = std::clamp(*real, 0.0, 1.0);
  }
  return OverlayColor{c[0], c[1], c[2], c[3]};
}

GridOptions readGridOptions(const foundation::UserDefaults& defaults) {
  GridOptions grid;
  grid.type = int32_t(defaults.integer_for_key(kGridTypeKey));
  grid.color = unarchivedColor(defaults, kGridColorKey).value_or(OverlayColor{});
  grid.lineSpacing = int32_t(defaults.integer_for_key(kGridLineSpacingKey));
  grid.subdivisions = int32_t(defaults.integer_for_key(kGridSubdivisionsKey));
  grid.horizontalLines = int32_t(defaults.integer_for_key(kGridHorizontalLinesKey));
  grid.verticalLines = int32_t(defaults.integer_for_key(kGridVerticalLinesKey));
  return grid;
}

ClippingWarningColors readClippingWarnings(const foundation::UserDefaults& defaults,
                                           ClippingWarningOptions& options) {
  options.shadowLevel = defaults.float_for_key(kShadowWarningLevelKey);
  options.highlightLevel = defaults.float_for_key(kHighlightWarningLevelKey);
  options.saturationLevel = defaults.float_for_key(kSaturationWarningLevelKey);
  // Starts from the struct's own default colours, which each value_or below falls back to.
  ClippingWarningColors colors;
  colors.shadow = unarchivedColor(defaults, kShadowWarningColorKey).value_or(colors.shadow);
  colors.highlight =
      unarchivedColor(defaults, kHighlightWarningColorKey).value_or(colors.highlight);
  colors.saturation =
      unarchivedColor(defaults, kSaturationWarningColorKey).value_or(colors.saturation);
  return colors;
}

GridLines gridLines(const GridOptions& grid, double width, double height, float scale) {
  GridLines lines;
  if (grid.type != 0) {
    // Portrait views swap the counts so the grid turns with the image.
    double columns = grid.verticalLines + 1.0, rows = grid.horizontalLines + 1.0;
    if (height > width) std::swap(columns, rows);
    // A line count of -1 or less gives fewer than one cell, which would mean dividing by zero or a
    // negative step.
    if (columns < 1 || rows < 1) return lines;
    // N lines make N + 1 cells: 5 vertical lines in a 600-point width stand at 100 to 500. The
    // limit of width - 1 keeps a line off the far edge, here at 600.
    stepUpTo(lines.mainX, width / columns, width / columns, width - 1);
    stepUpTo(lines.mainY, height / rows, height / rows, height - 1);
    return lines;
  }
  const float spacing = float(grid.lineSpacing) * scale;
  if (!(spacing > 0)) return lines;
  // Half the remainder goes before the first line, which centres the grid. For a width of 1000 and
  // a spacing of 256 the remainder is 232, so lines stand at 116, 372, 628 and 884, with 116 left
  // on either side.
  const double x0 = std::fmod(width, double(spacing)) * 0.5;
  const double y0 = std::fmod(height, double(spacing)) * 0.5;
  stepUpTo(lines.mainX, x0, spacing, width - 1);
  stepUpTo(lines.mainY, y0, spacing, height - 1);
  // The max keeps a count of zero or less from dividing by zero; such counts then return without
  // subdivisions.
  const float step = spacing / float(std::max(grid.subdivisions, 1));
  if (grid.subdivisions < 2 || step < kLeastSubdivisionStep) return lines;
  // Fills the margin before the first main line by walking backwards, then adds subdivisions - 1
  // lines after each main line. With a spacing of 256, 4 subdivisions and a first line at 116, the
  // step is 64: the margin gets 52, and 116 is followed by 180, 244 and 308.
  const auto subdivide = [&](std::vector<double>& out, const std::vector<double>& main, double first) {
    for (double at = first - step; at >= 0; at -= step) out.push_back(at);
    for (double at : main)
      for (int i = 1; i < grid.subdivisions; ++i) out.push_back(at + i * double(step));
  };
  subdivide(lines.subX, lines.mainX, x0);
  subdivide(lines.subY, lines.mainY, y0);
  return lines;
}
