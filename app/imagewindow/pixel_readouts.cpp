/*
 * Turns the pointer position and the colour under it into the texts of the toolbar's readout
 * fields. Colours go through two transforms, which exist only after setProfile() has been given a
 * profile they can be built from; until then the L*a*b* and XYZ conversions yield nothing and
 * their fields are left unset. The order of the ReadoutField values carries the label table, the
 * grouping by item and the filling of three fields at a time.
 */
#include "app/imagewindow/pixel_readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/base/cie_transforms.h"

namespace {

constexpr double kXYZReadoutScale = 100.0;

// Equal pointers, two nulls included, settle it without reading bytes. The four-iterator
// std::equal also compares lengths, so a profile that is a prefix of another does not match.
bool sameBytes(const IccProfile* a, const IccProfile* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  const auto x = icc_profile_bytes(a), y = icc_profile_bytes(b);
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

std::optional<std::array<double, 3>> convert(const LcmsTransformHandle& transform,
                                             const PixelColor& colour, double scale) {
  if (!transform) return std::nullopt;
  const float in[3] = {float(colour.red), float(colour.green), float(colour.blue)};
  float out[3] = {0, 0, 0};
  // The last argument counts pixels, not channels; both arrays hold one pixel of three floats, as
  // the formats given in setProfile() require.
  cmsDoTransform(transform.get(), in, out, 1);
  return std::array<double, 3>{out[0] * scale, out[1] * scale, out[2] * scale};
}

}  // namespace

void ColourReadoutTransforms::setProfile(std::shared_ptr<const IccProfile> profile) {
  if (sameBytes(profile.get(), profile_.get())) return;
  // Stored first, because both transforms below are built from the member and `profile` is empty
  // after the move.
  profile_ = std::move(profile);
  toLab_ = cie_transform(profile_.get(), nullptr, CieSpace::Lab, TYPE_RGB_FLT, TYPE_Lab_FLT);
  toXYZ_ = cie_transform(profile_.get(), nullptr, CieSpace::XYZ, TYPE_RGB_FLT, TYPE_XYZ_FLT);
}

std::optional<std::array<double, 3>> ColourReadoutTransforms::lab(const PixelColor& colour) const {
  return convert(toLab_, colour, 1.0);
}

std::optional<std::array<double, 3>> ColourReadoutTransforms::xyz(const PixelColor& colour) const {
  return convert(toXYZ_, colour, kXYZReadoutScale);
}

namespace {

struct FieldLabel {
  const char* name;
  const char* caption;
};
// Indexed by ReadoutField, so the rows must stay in the order of the enum.
constexpr FieldLabel kFieldLabels[kReadoutFieldCount] = {
    {"xposTextField", "x"},   {"yposTextField", "y"},   {"rTextField", "R"},
    {"gTextField", "G"},      {"bTextField", "B"},      {"LstarTextField", "L*"},
    {"astarTextField", "a*"}, {"bstarTextField", "b*"}, {"XTextField", "X"},
    {"YTextField", "Y"},      {"ZTextField", "Z"},
};

}  // namespace

const char* readoutFieldName(ReadoutField field) { return kFieldLabels[field].name; }
const char* readoutFieldCaption(ReadoutField field) { return kFieldLabels[field].caption; }

// Each test relies on the ones before it and on the enum order: kReadoutGreen (3) is past
// kReadoutY (1) but not past kReadoutBlue (4), so it belongs to the RGB item.
bool readoutFieldCarried(ReadoutField field, const ReadoutItems& items) {
  if (field <= kReadoutY) return items.position;
  if (field <= kReadoutBlue) return items.rgb;
  if (field <= kReadoutBStar) return items.lab;
  return items.xyz;
}

std::string colourValueReadout(double value) {
  // Rounds halves away from zero before printing: 0.25 becomes 3 tenths and shows "0.3", and -0.04
  // becomes -0.
  const double tenths = std::round(value * 10);
  char text[32];
  // Adding 0 turns a rounded -0 into +0.
  std::snprintf(text, sizeof text, "%.1f", tenths / 10 + 0.0);
  return text;
}

ReadoutTexts emptyReadouts() {
  ReadoutTexts texts;
  texts.fill(kEmptyReadout);
  return texts;
}

ReadoutTexts pointerReadouts(double x, double y, const std::optional<PixelColor>& colour,
                             const ReadoutItems& items, bool use16bitLabels,
                             const ColourReadoutTransforms& transforms) {
  ReadoutTexts texts;
  // The cast cuts towards zero, so 12.9 shows "12" and -0.5 shows "0".
  texts[kReadoutX] = std::to_string(int64_t(x));
  texts[kReadoutY] = std::to_string(int64_t(y));
  if (!colour) {
    for (size_t field : {kReadoutRed, kReadoutGreen, kReadoutBlue}) texts[field] = kEmptyReadout;
    return texts;
  }
  if (items.rgb) {
    texts[kReadoutRed] = channelReadout(colour->red, use16bitLabels);
    texts[kReadoutGreen] = channelReadout(colour->green, use16bitLabels);
    texts[kReadoutBlue] = channelReadout(colour->blue, use16bitLabels);
  }
  // `first` is the first of three neighbouring fields; without values they stay unset.
  const auto show = [&texts](const std::optional<std::array<double, 3>>& values, size_t first) {
    if (!values) return;
    for (size_t i = 0; i < 3; ++i) texts[first + i] = colourValueReadout((*values)[i]);
  };
  if (items.lab) show(transforms.lab(*colour), kReadoutLStar);
  if (items.xyz) show(transforms.xyz(*colour), kReadoutCIEX);
  return texts;
}
