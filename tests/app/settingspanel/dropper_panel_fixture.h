#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "app/settingspanel/curve_controls.h"
#include "app/settingspanel/white_balance_controls.h"
#include "tests/app/settingspanel/program_profiles_fixture.h"

namespace settingspanel_test {

// Largest over smallest channel: 1 for a neutral pixel.
inline double channel_spread(const std::array<uint16_t, 3>& pixel) {
  const auto [low, high] = std::minmax_element(pixel.begin(), pixel.end());
  return static_cast<double>(*high) / std::max<double>(*low, 1.0);
}

// The curve and white-balance panes over a kit image of one grey, which the as-shot balance
// tints.
class DropperPanelTest : public ProgramProfilesPanelTest {
 protected:
  void SetUp() override {
    ProgramProfilesPanelTest::SetUp();
    addCurveControls(*controller_);
    addWhiteBalanceControls(*controller_);
    controller_->updateSettingsWindow();
    document_ = openImage("Body A");
    ASSERT_TRUE(document_);
  }

  std::shared_ptr<QVImageDocument> document_;
};

}  // namespace settingspanel_test
