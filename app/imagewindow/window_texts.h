#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The image window's texts: its title, the status bar fields and the thumbnail tooltip.
namespace window_texts {

// The document's name, with " @ 50%" after it once a scale is chosen (scale > 0).
std::string windowTitle(const std::string& displayName, float scale);

// Camera make, model and lens for the status bar; the make is left out when the model
// repeats it.
std::string makeModelLens(const std::string& make, const std::string& model,
                          const std::optional<std::string>& lens);

// "----" stands for a missing value in the status bar.
std::string shutterSpeedText(const std::optional<std::string>& shutterSpeed);
std::string orDashes(const std::optional<std::string>& value);
std::string isoText(const std::optional<std::string>& iso);

// The path under the pointer with its first component dropped.
std::string imagePathText(const std::string& path);

// "3 of 5 selected"; "1 of 1 selected" with fewer than 2 cells.
std::string imageCountText(uint64_t selected, uint64_t cells);

// A thumbnail's tooltip: name, date, size and exposure lines, each when present.
struct TooltipFacts {
  std::string fileName;
  std::optional<std::string> date;
  int64_t width = 0, height = 0;
  std::optional<std::string> iso, focalLength, aperture, shutterSpeed;
};
std::string thumbnailTooltip(const TooltipFacts& facts);

}  // namespace window_texts
