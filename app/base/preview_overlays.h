#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/base/clipping_warnings.h"
#include "platform/foundation/property_list.h"

namespace foundation {
class UserDefaults;
}

// The preview's grid and clipping-warning options as the preferences hold them, and the
// grid's line positions.
struct OverlayColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const OverlayColor&) const = default;
};

// A colour as the preferences keep it: an XML property list of red, green, blue and alpha.
foundation::PlistData archivedColor(double red, double green, double blue, double alpha = 1.0);
// A colour preference (an archived colour); nullopt when absent or unreadable.
std::optional<OverlayColor> unarchivedColor(const foundation::UserDefaults& defaults,
                                            std::string_view key);

struct GridOptions {
  int32_t type = 1;  // 0 spacing grid, else line-count grid
  OverlayColor color;
  int32_t lineSpacing = 256, subdivisions = 1, horizontalLines = 3, verticalLines = 5;
};
GridOptions readGridOptions(const foundation::UserDefaults& defaults);

struct ClippingWarningColors {
  OverlayColor shadow{0, 0, 1, 1}, highlight{1, 0, 0, 1}, saturation{1, 0.5, 0, 1};
};
// Reads the levels into `options` (its switches stay) and returns the colours.
ClippingWarningColors readClippingWarnings(const foundation::UserDefaults& defaults,
                                           ClippingWarningOptions& options);

// Line positions in view points, measured from the left and from the bottom of a W x H view.
struct GridLines {
  std::vector<double> mainX, mainY, subX, subY;
};
GridLines gridLines(const GridOptions& grid, double width, double height, float scale);
