// The white-balance widgets: typed multipliers keep to their limits, the page follows the tabs
// the user picks and a dropper change takes that page's mode, items the image cannot use are
// disabled, and the user preset buttons follow the stored presets.
#include "ui/settingspanel/white_balance_pane.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>

#include "app/settingspanel/white_balance_controls.h"
#include "app/settingspanel/white_balance_values.h"
#include "engine/processing_codes.h"
#include "settings/white_balance_presets_catalog.h"
#include "tests/app/settingspanel/presets_panel_fixture.h"
#include "ui/settingspanel/control_popup.h"

namespace {

class WhiteBalancePaneTest : public settingspanel_test::PanelPaneTest {
 protected:
  void SetUp() override {
    PanelPaneTest::SetUp();
    addWhiteBalanceControls(*controller_, catalog_);
    controller_->updateSettingsWindow();
    pane_ = std::make_unique<WhiteBalancePane>(*controller_, nullptr);
    pane_->show();
  }
  void TearDown() override { pane_.reset(); }
  bool itemEnabled(int32_t mode) {
    ControlPopup* popup = pane_->modePopup();
    auto* model = qobject_cast<QStandardItemModel*>(popup->model());
    return model->item(popup->findData(mode))->isEnabled();
  }

  QVWBPresetsCatalog catalog_{root() / "White Balance Presets"};
  std::unique_ptr<WhiteBalancePane> pane_;
};

TEST_F(WhiteBalancePaneTest, TypedMultipliersKeepToTheirLimits) {
  auto* red = pane_->findChild<QLineEdit*>(kWBRedField);
  ASSERT_NE(red, nullptr);
  red->clear();
  QTest::keyClicks(red, "7");
  EXPECT_EQ(red->text(), "5");
  EXPECT_EQ(settings().wbRedMultiplier(), 5.0f);
  EXPECT_EQ(pane_->modePopup()->currentData().toInt(), kWhiteBalanceCustom);
}

TEST_F(WhiteBalancePaneTest, ThePickedPageDecidesTheModeOfADropperChange) {
  controller_->setWBValues(1.0f, 1.0f, 1.0f, true);
  controller_->sendAction("doWhiteBalanceChange", ControlSender::value(kWhiteBalanceCloudy));
  pane_->pages()->setCurrentIndex(1);
  EXPECT_EQ(controls().popup(kWBTabView).selectedTag, 1);
  controller_->setWBValues(1.5f, 1.0f, 1.25f, true);
  EXPECT_EQ(settings().whiteBalanceType(), kWhiteBalanceCustomClick);
  EXPECT_EQ(pane_->modePopup()->currentData().toInt(), kWhiteBalanceCustomClick);
}

TEST_F(WhiteBalancePaneTest, ItemsFollowWhatTheImageOffers) {
  EXPECT_FALSE(itemEnabled(kWhiteBalanceTungsten));
  EXPECT_FALSE(itemEnabled(kWhiteBalanceTemperatureTint));
  EXPECT_TRUE(itemEnabled(kWhiteBalanceAsShot));
  controller_->imageLoaded(openImage("Body A"));
  EXPECT_TRUE(itemEnabled(kWhiteBalanceTungsten));
  EXPECT_TRUE(itemEnabled(kWhiteBalanceTemperatureTint));
}

// Each newly loaded DNG opens the group on its DNG page; a refresh of the same image keeps the
// page the user picked.
TEST_F(WhiteBalancePaneTest, ANewlyLoadedDngShowsItsDngPage) {
  const int dngPage = static_cast<int>(WBPage::DngTemperature);
  controller_->imageLoaded(openImage("Body A"));
  EXPECT_EQ(pane_->pages()->currentIndex(), dngPage);
  pane_->pages()->setCurrentIndex(static_cast<int>(WBPage::Multipliers));
  controller_->updateSettingsWindow();
  EXPECT_EQ(pane_->pages()->currentIndex(), static_cast<int>(WBPage::Multipliers));
  controller_->imageLoaded(openImage("Body A"));
  EXPECT_EQ(pane_->pages()->currentIndex(), dngPage);
}

TEST_F(WhiteBalancePaneTest, PresetButtonsFollowTheStoredPresets) {
  EXPECT_FALSE(pane_->userPresetButton(1)->isEnabled());
  controller_->setWBValues(1.3f, 1.0f, 1.1f, true);
  controller_->sendAction("doStoreWhiteBalancePreset", ControlSender::control());
  controls().selectPopupTag(kStoreWBPresetPopup, kStoreUserPreset1);
  controller_->sendAction("doSaveWBPreset", ControlSender::control());
  EXPECT_TRUE(pane_->userPresetButton(1)->isEnabled());
  controller_->setWBValues(2.0f, 1.0f, 2.0f, true);
  pane_->userPresetButton(1)->click();
  EXPECT_EQ(settings().wbRedMultiplier(), 1.3f);
  EXPECT_EQ(settings().wbBlueMultiplier(), 1.1f);
}

}  // namespace
