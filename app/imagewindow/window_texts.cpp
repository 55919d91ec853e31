/*
 * Builds the image window's display strings from values the caller has already read. Each function
 * depends on its arguments alone, so they can be called in any order. Missing optional values
 * become dashes in the status fields, but are left out of the tooltip and the lens text.
 */
#include "app/imagewindow/window_texts.h"

#include <strings.h>

#include <cstdio>

namespace window_texts {
namespace {

constexpr const char* kMissing = "----";

// Both names this long or longer, and equal in their first four letters: the model repeats
// the make ("Canon" / "Canon EOS R5").
constexpr size_t kRepeatedMakeMinLength = 5;
constexpr size_t kRepeatedMakePrefix = 4;

// Case is ignored, so "NIKON" matches "Nikon D850"; a four-letter make is under the minimum length
// and is always kept.
bool modelRepeatsMake(const std::string& make, const std::string& model) {
  return make.size() >= kRepeatedMakeMinLength && model.size() >= kRepeatedMakeMinLength &&
         strncasecmp(make.c_str(), model.c_str(), kRepeatedMakePrefix) == 0;
}

}  // namespace

std::string windowTitle(const std::string& displayName, float scale) {
  if (scale == -1.0f) return displayName;
  char suffix[64];
  // The width of 2 pads single digits with a space, so 0.05 gives " @  5%".
  std::snprintf(suffix, sizeof suffix, " @ %2.f%%", static_cast<double>(scale) * 100.0);
  return displayName + suffix;
}

std::string makeModelLens(const std::string& make, const std::string& model,
                          const std::optional<std::string>& lens) {
  const bool withMake = !modelRepeatsMake(make, model);
  std::string text = withMake ? make + " " + model : model;
  if (lens) text += ": " + *lens;
  return text;
}

std::string shutterSpeedText(const std::optional<std::string>& shutterSpeed) {
  return shutterSpeed ? *shutterSpeed + " s" : kMissing;
}

std::string orDashes(const std::optional<std::string>& value) { return value ? *value : kMissing; }

std::string isoText(const std::optional<std::string>& iso) {
  return iso ? "ISO " + *iso : kMissing;
}

std::string imagePathText(const std::string& path) {
  if (path.empty()) return {};
  // The search starts at 1 to pass over a leading slash: "/Volumes/a.jpg" gives "/a.jpg", and
  // "/a.jpg", with no further slash, stays whole.
  const size_t slash = path.find('/', 1);
  return slash == std::string::npos ? path : path.substr(slash);
}

std::string imageCountText(uint64_t selected, uint64_t cells) {
  // The selected count is ignored here, so even 0 selected reads as 1 of 1.
  if (cells < 2) return "1 of 1 selected";
  return std::to_string(selected) + " of " + std::to_string(cells) + " selected";
}

std::string thumbnailTooltip(const TooltipFacts& facts) {
  std::string exposure;
  if (facts.iso) exposure += "ISO" + *facts.iso + ", ";
  if (facts.focalLength) exposure += *facts.focalLength + ", ";
  if (facts.aperture) exposure += *facts.aperture + ", ";
  if (facts.shutterSpeed) exposure += *facts.shutterSpeed + "s, ";
  // Each part above ends in a comma and a space; this drops the last pair.
  if (!exposure.empty()) exposure.resize(exposure.size() - 2);

  std::string text;
  const auto line = [&text](const std::string& part) {
    // An empty part adds no line, so a thumbnail without exposure facts leaves no blank row.
    if (!part.empty()) text += part + "\n";
  };
  line(facts.fileName);
  if (facts.date) line(*facts.date);
  line(std::to_string(facts.width) + " x " + std::to_string(facts.height));
  line(exposure);
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace window_texts
