/*
 * Checks the figures shown for the colour under the pointer: the conversion of a profile's RGB to
 * L*a*b* and XYZ, the text fields made from it, and the rounding of a single value. Expected
 * figures come from the sRGB curve, the CIE lightness formula and the D50 white and colorants,
 * worked out apart from the converter. A ColourReadoutTransforms needs a profile before it can
 * convert; without one the L*a*b* and XYZ texts stay unset.
 */
#include "app/imagewindow/pixel_readouts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/processor_services.h"
#include "tests/app/screen_profile_table.h"

namespace {

// X and Z of the D50 white on the scale where its Y is 100. XYZ readouts are relative to this
// white, not to the D65 white of sRGB.
constexpr double kD50X = 96.42, kD50Z = 82.49;

// release() gives up the handle's ownership, so the profile is freed once, by IccProfileDeleter,
// when the last shared owner goes.
std::shared_ptr<const IccProfile> shared(IccProfileHandle profile) {
  return {profile.release(), IccProfileDeleter()};
}

std::shared_ptr<const IccProfile> srgb() { return shared(icc_profile_create_srgb()); }

// The sRGB primaries and white with a straight tone curve.
std::shared_ptr<const IccProfile> linearRGB() { return shared(app_test::linear_display_profile()); }

// Undoes the sRGB curve for a component from 0 to 1, with a straight line near black and a power
// above it. For example, 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
double srgbToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// CIE L* of a relative luminance 0..1.
double lightness(double y) {
  // The straight line replaces the cube root below about 0.0089 and makes black come out as
  // exactly 0, since f is then 16 / 116. A luminance of 0.214 gives an L* of about 53.4.
  const double f = y > 216.0 / 24389 ? std::cbrt(y) : (24389.0 / 27 * y + 16) / 116;
  return 116 * f - 16;
}

TEST(ColourReadoutTransforms, GreysAreNeutralWithTheLightnessOfTheirLuminance) {
  struct Case {
    const char* profileName;
    std::shared_ptr<const IccProfile> profile;
    double grey, luminance;
  };
  // Each luminance is what the profile's own curve makes of the grey: 0.5 is about 0.214 in sRGB
  // but stays 0.5 in the linear profile. Transforms left over from sRGB would therefore fail the
  // linear rows.
  const Case cases[] = {
      {"sRGB", srgb(), 1.0, 1.0},
      {"sRGB", srgb(), 0.5, srgbToLinear(0.5)},
      {"sRGB", srgb(), 0.2, srgbToLinear(0.2)},
      {"sRGB", srgb(), 0.0, 0.0},
      {"linear", linearRGB(), 0.5, 0.5},
      {"linear", linearRGB(), 0.1, 0.1},
  };
  ColourReadoutTransforms transforms;
  for (const Case& c : cases) {
    // Switching between the profiles rebuilds the transforms.
    transforms.setProfile(c.profile);
    const PixelColor grey{c.grey, c.grey, c.grey};
    const auto lab = transforms.lab(grey);
    const auto xyz = transforms.xyz(grey);
    ASSERT_TRUE(lab && xyz) << c.profileName;
    EXPECT_NEAR((*lab)[0], lightness(c.luminance), 0.05) << c.profileName << " " << c.grey;
    EXPECT_NEAR((*lab)[1], 0, 0.05) << c.profileName << " " << c.grey;
    EXPECT_NEAR((*lab)[2], 0, 0.05) << c.profileName << " " << c.grey;
    // XYZ in the connection white, Y = 100 for white.
    EXPECT_NEAR((*xyz)[0], kD50X * c.luminance, 0.05) << c.profileName << " " << c.grey;
    EXPECT_NEAR((*xyz)[1], 100 * c.luminance, 0.05) << c.profileName << " " << c.grey;
    EXPECT_NEAR((*xyz)[2], kD50Z * c.luminance, 0.05) << c.profileName << " " << c.grey;
  }
}

TEST(ColourReadoutTransforms, SRGBPrimariesGiveTheirAdaptedColorants) {
  ColourReadoutTransforms transforms;
  transforms.setProfile(srgb());
  // The sRGB colorants adapted to D50, as every ICC sRGB profile carries them.
  const std::pair<PixelColor, std::array<double, 3>> cases[] = {
      {{1, 0, 0}, {43.61, 22.25, 1.39}},
      {{0, 1, 0}, {38.51, 71.69, 9.71}},
      {{0, 0, 1}, {14.31, 6.06, 71.39}},
  };
  // The three Y figures add up to 100 (22.25 + 71.69 + 6.06), because the primaries at full
  // strength together make white.
  for (const auto& [colour, expected] : cases) {
    const auto xyz = transforms.xyz(colour);
    const auto lab = transforms.lab(colour);
    ASSERT_TRUE(xyz && lab);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR((*xyz)[i], expected[i], 0.1) << i;
    // The same colour through the L*a*b* transform.
    const auto f = [](double t) {
      return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    // L*a*b* is derived again from the measured XYZ, each part divided by the white, so the two
    // transforms have to agree. The factors 500 and 200 magnify small errors, and the tolerance
    // for a* and b* is wider.
    const double fx = f((*xyz)[0] / kD50X), fy = f((*xyz)[1] / 100), fz = f((*xyz)[2] / kD50Z);
    EXPECT_NEAR((*lab)[0], 116 * fy - 16, 0.1);
    EXPECT_NEAR((*lab)[1], 500 * (fx - fy), 0.2);
    EXPECT_NEAR((*lab)[2], 200 * (fy - fz), 0.2);
  }
}

TEST(PointerReadouts, OnlyTheItemsInTheToolbarAreReadOut) {
  struct Case {
    const char* what;
    std::optional<PixelColor> colour;
    ReadoutItems items;
    bool sixteen;
    bool withProfile;
    // The fields run x, y, then R G B, L* a* b* and X Y Z. An unset field ({}) differs from
    // kEmptyReadout, which is a text of its own.
    ReadoutTexts expected;
  };
  const std::string e = kEmptyReadout;
  const PixelColor white{1, 1, 1};
  const Case cases[] = {
      {"every item",
       white,
       {true, true, true},
       false,
       true,
       {"12", "34", "255", "255", "255", "100.0", "0.0", "0.0", "96.4", "100.0", "82.5"}},
      {"RGB only, 16-bit labels",
       white,
       {true, false, false},
       true,
       true,
       {"12", "34", "65535", "65535", "65535", {}, {}, {}, {}, {}, {}}},
      {"L*a*b* only", white, {false, true, false}, false, true,
       {"12", "34", {}, {}, {}, "100.0", "0.0", "0.0", {}, {}, {}}},
      // Off the image the RGB fields empty, the others keep what they show.
      {"no colour", std::nullopt, {true, true, true}, false, true,
       {"12", "34", e, e, e, {}, {}, {}, {}, {}, {}}},
      {"no profile", white, {true, true, true}, false, false,
       {"12", "34", "255", "255", "255", {}, {}, {}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    // Made anew for each row; a shared object would carry the sRGB profile into the row that must
    // have none.
    ColourReadoutTransforms transforms;
    if (c.withProfile) transforms.setProfile(srgb());
    // Positions are cut, not rounded: 12.9 reads as 12. They are filled in for each row, with or
    // without a colour.
    const ReadoutTexts texts = pointerReadouts(12.9, 34.2, c.colour, c.items, c.sixteen, transforms);
    for (size_t i = 0; i < kReadoutFieldCount; ++i)
      EXPECT_EQ(texts[i], c.expected[i]) << c.what << ", field " << i;
  }
  for (const auto& text : emptyReadouts()) EXPECT_EQ(text, e);
}

TEST(PointerReadouts, AFlatPreviewReadsOutItsColour) {
  // A 4 x 4 preview of one colour, read at its middle over a 3-pixel sample.
  PreviewImage preview;
  preview.width = preview.height = 4;
  const uint16_t colour[3] = {65535, 32768, 0};
  // Three interleaved components for each of the 16 pixels, to match the 4 x 4 size set above.
  for (int i = 0; i < 16; ++i) preview.pixels.insert(preview.pixels.end(), colour, colour + 3);
  const ViewMapping mapping{false, false, 0, 4, 4, 4, 4, 1.0f};
  const auto read = imagePixelColor(preview, false, 2, 2, mapping, 1.0, 3);
  ASSERT_TRUE(read);
  ColourReadoutTransforms transforms;
  transforms.setProfile(srgb());
  const ReadoutTexts texts = pointerReadouts(2, 2, read, {true, true, true}, false, transforms);
  EXPECT_EQ(texts[kReadoutRed], "255");
  // 32768 / 65535 * 255 is about 127.5, which rounds up to 128.
  EXPECT_EQ(texts[kReadoutGreen], "128");
  EXPECT_EQ(texts[kReadoutBlue], "0");
  // Orange: the red and green colorants, green at the sRGB curve's 0.5.
  const double g = srgbToLinear(32768.0 / 65535);
  // Blue is zero and adds nothing. With g about 0.214 this makes roughly 22.25 + 15.35 = 37.6; the
  // tolerance below also has to absorb the rounding of the text to one decimal.
  const double y = 22.25 + 71.69 * g;
  EXPECT_NEAR(std::stod(*texts[kReadoutCIEY]), y, 0.15);
  EXPECT_NEAR(std::stod(*texts[kReadoutLStar]), lightness(y / 100), 0.15);
  EXPECT_GT(std::stod(*texts[kReadoutAStar]), 30);  // red over green
  EXPECT_GT(std::stod(*texts[kReadoutBStar]), 50);  // yellow over blue
}

TEST(PointerReadouts, ValuesShowOneDecimalAndNoNegativeZero) {
  // -0.04 rounds to zero and must lose its sign as well, while -3.96 keeps it and becomes -4.0.
  const std::pair<double, const char*> cases[] = {
      {100.0, "100.0"}, {-0.04, "0.0"}, {-0.0, "0.0"}, {12.345, "12.3"},
      {-3.96, "-4.0"},  {0.05, "0.1"},  {-127.99, "-128.0"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(colourValueReadout(value), text) << value;
}

}  // namespace
