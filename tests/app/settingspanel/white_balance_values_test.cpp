// The white-balance controls' arithmetic: limits, preserve luminosity and the page choice.
#include "app/settingspanel/white_balance_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/processing_codes.h"

namespace {

TEST(WhiteBalanceValues, MultipliersStayWithinTheirLimits) {
  EXPECT_EQ(clampWBMultiplier(7.0f), 5.0f);
  EXPECT_EQ(clampWBMultiplier(0.0f), 0.01f);
  EXPECT_EQ(clampWBMultiplier(-3.0f), 0.01f);
  // NaN fails every ordered comparison, so a clamp could hand it back unchanged; it has to end at
  // the lower limit like zero and negative values.
  EXPECT_EQ(clampWBMultiplier(std::nanf("")), 0.01f);
  EXPECT_EQ(clampWBMultiplier(1.234f), 1.234f);
}

TEST(WhiteBalanceValues, PreservingLuminosityScalesTheOtherChannels) {
  const WBMultipliers old{2.0f, 1.0f, 1.5f};
  // With preserving off, the chosen channel takes its value and the other two stay as they were.
  EXPECT_EQ(multipliersWithChannel(old, WBChannel::Red, 2.5f, false),
            (WBMultipliers{2.5f, 1.0f, 1.5f}));
  struct Case {
    WBChannel channel;
    float value;
  };
  // The Rec. 601 luma weights, which sum to 1; the luma compared below is the weighted sum of the
  // three multipliers.
  const float weights[] = {0.299f, 0.587f, 0.114f};
  for (const Case c :
       {Case{WBChannel::Red, 2.5f}, Case{WBChannel::Green, 0.8f}, Case{WBChannel::Blue, 1.7f}}) {
    const auto i = static_cast<size_t>(c.channel);
    const WBMultipliers next = multipliersWithChannel(old, c.channel, c.value, true);
    // The channel being set keeps its exact value, so the balancing falls wholly on the other two.
    EXPECT_EQ(next[i], c.value);
    double lumaBefore = 0, lumaAfter = 0;
    for (size_t k = 0; k < 3; ++k) {
      lumaBefore += weights[k] * old[k];
      lumaAfter += weights[k] * next[k];
    }
    EXPECT_NEAR(lumaAfter, lumaBefore, 1e-5) << i;
    // One factor for both other channels.
    const size_t o1 = (i + 1) % 3, o2 = (i + 2) % 3;
    EXPECT_NEAR(next[o1] / old[o1], next[o2] / old[o2], 1e-6) << i;
  }
  // Red to 2.5 from 2, 1, 1.5: the factor of the worked example.
  const float k = (0.299f * 2 + 0.587f + 0.114f * 1.5f - 0.299f * 2.5f) / (0.587f + 0.114f * 1.5f);
  // Old luma is 0.598 + 0.587 + 0.171 = 1.356. Red at 2.5 takes 0.7475 of it, leaving 0.6085 for
  // green and blue, which held 0.758, so k is about 0.803. Old green is 1, so the new green is k
  // itself.
  EXPECT_NEAR(multipliersWithChannel(old, WBChannel::Red, 2.5f, true)[1], k, 1e-6);
  // A raise no factor can balance stops the others at the lower limit instead of below 0.
  const WBMultipliers pushed =
      multipliersWithChannel({0.01f, 0.01f, 0.01f}, WBChannel::Red, 5.0f, true);
  // The old luma is 0.01 but red at 5 alone weighs 1.495, so the balancing factor would be
  // negative.
  EXPECT_EQ(pushed[1], kWBMultiplierMin);
  EXPECT_EQ(pushed[2], kWBMultiplierMin);
}

TEST(WhiteBalanceValues, PageFollowsWhatTheImageOffersThenTheStoredMode) {
  struct Case {
    bool presets, spec;
    WBPage shown;
    int32_t mode;
    WBPage expected;
  };
  using enum WBPage;
  // Columns are presets, spec, page shown, stored mode and expected page. As Shot or a named light
  // keeps a temperature page that is still on offer. Custom goes to Multipliers even when both
  // others are offered, and a mode whose own page is missing falls back to one the image has.
  const Case cases[] = {
      {true, true, Temperature, kWhiteBalanceAsShot, Temperature},
      {true, true, DngTemperature, kWhiteBalanceTungsten, DngTemperature},
      {false, true, Multipliers, kWhiteBalanceAsShot, DngTemperature},
      {true, false, Multipliers, kWhiteBalanceAsShot, Temperature},
      {false, false, DngTemperature, kWhiteBalanceAsShot, Multipliers},
      {true, true, DngTemperature, kWhiteBalanceCustom, Multipliers},
      {false, true, Multipliers, kWhiteBalanceCustomClick, DngTemperature},
      {false, false, Temperature, kWhiteBalanceCustomClick, Multipliers},
      {true, false, Multipliers, kWhiteBalanceTemperatureTint, Temperature},
      {true, true, Multipliers, kWhiteBalanceTemperatureTint, DngTemperature},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseWBPage(c.presets, c.spec, c.shown, c.mode), c.expected)
        << c.presets << c.spec << static_cast<int>(c.shown) << " mode " << c.mode;
  }
  EXPECT_EQ(customModeForPage(Multipliers), kWhiteBalanceCustom);
  EXPECT_EQ(customModeForPage(Temperature), kWhiteBalanceCustomClick);
  EXPECT_EQ(customModeForPage(DngTemperature), kWhiteBalanceTemperatureTint);
}

}  // namespace
