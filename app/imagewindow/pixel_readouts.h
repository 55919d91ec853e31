#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/imagewindow/readout_items.h"
#include "app/imagewindow/view_point_mapping.h"
#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"

// The readout fields under the pointer, in the order the toolbar shows them.
enum ReadoutField : size_t {
  kReadoutX,
  kReadoutY,
  kReadoutRed,
  kReadoutGreen,
  kReadoutBlue,
  kReadoutLStar,
  kReadoutAStar,
  kReadoutBStar,
  kReadoutCIEX,
  kReadoutCIEY,
  kReadoutCIEZ,
  kReadoutFieldCount,
};

// The field's name in the toolbar ("xposTextField", "LstarTextField", ...) and its caption.
const char* readoutFieldName(ReadoutField field);
const char* readoutFieldCaption(ReadoutField field);
// Whether the toolbar carries the item that shows `field`.
bool readoutFieldCarried(ReadoutField field, const ReadoutItems& items);

// New texts for the fields; a field without one keeps what it shows.
using ReadoutTexts = std::array<std::optional<std::string>, kReadoutFieldCount>;


// A preview's colours as CIE L*a*b* and XYZ, relative to the ICC connection white (D50), through
// Little CMS transforms from the preview's profile. Built again only when the profile's bytes
// change; one thread at a time.
class ColourReadoutTransforms {
 public:
  // No profile: no transforms, and no values.
  void setProfile(std::shared_ptr<const IccProfile> profile);
  // L*, a*, b*.
  std::optional<std::array<double, 3>> lab(const PixelColor& colour) const;
  // X, Y, Z with Y = 100 for the white of the profile.
  std::optional<std::array<double, 3>> xyz(const PixelColor& colour) const;

 private:
  std::shared_ptr<const IccProfile> profile_;
  LcmsTransformHandle toLab_, toXYZ_;
};

// The fields for the pointer at (x, y) in the view's units at scale 1, over `colour` (none
// outside the image): the position always; for each item the toolbar carries, its values. Without
// a colour the RGB fields show kEmptyReadout and the L*a*b* and XYZ fields keep theirs.
ReadoutTexts pointerReadouts(double x, double y, const std::optional<PixelColor>& colour,
                             const ReadoutItems& items, bool use16bitLabels,
                             const ColourReadoutTransforms& transforms);
// Every field empty, as when the pointer leaves the view.
ReadoutTexts emptyReadouts();
// An L*a*b* or XYZ value with one decimal; a value that rounds to zero shows "0.0".
std::string colourValueReadout(double value);
