// Copying settings subsets: the boxes' dependencies, the masks they make, and a paste that
// carries exactly the chosen groups.
#include "app/settingspanel/settings_subset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "settings/qv_settings.h"

namespace {

// A value other than the record's initial one.
template <typename T>
T changed(T value) {
  if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else {
    return static_cast<T>(value + 7);
  }
}

// Settings whose every copied number, flag and curve differs from a new record's.
std::shared_ptr<QVSettings> everythingChanged() {
  auto settings = std::make_shared<QVSettings>();
  for (const ScalarField& field : settingsScalarFields()) {
    if (field.copy.kind != CopyKind::Plain && field.copy.kind != CopyKind::Always) continue;
    std::visit(
        [&](auto member) { settings->scalars().*member = changed(settings->scalars().*member); },
        field.member);
  }
  for (const CurveField& field : settingsCurveFields()) {
    settings->curve(field.id) = {0, 10, 128, 140, 255, 250};
  }
  settings->setCropRect({10, 20, 300, 200});
  return settings;
}

bool scalarEqual(const ScalarField& field, const QVSettings& a, const QVSettings& b) {
  return std::visit([&](auto member) { return a.scalars().*member == b.scalars().*member; },
                    field.member);
}

TEST(SettingsSubsetBoxes, PaneBoxesFollowTheirItemsAndItemsFollowTheirPane) {
  SettingsSubsetBoxes boxes;
  EXPECT_TRUE(boxes.masks().whole());
  const auto items = settingsSubsetItems();
  // The exposure item off: its pane is mixed, the others stay on.
  boxes.itemClicked(2, false);
  EXPECT_EQ(boxes.pane(SubsetPane::Exp), BoxState::Mixed);
  EXPECT_EQ(boxes.pane(SubsetPane::Color), BoxState::On);
  // Clicking the mixed pane box turns the whole pane on again.
  boxes.paneClicked(SubsetPane::Exp, BoxState::Mixed);
  EXPECT_EQ(boxes.pane(SubsetPane::Exp), BoxState::On);
  EXPECT_TRUE(boxes.item(2));
  boxes.paneClicked(SubsetPane::Lens, BoxState::Off);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(boxes.item(i), items[i].pane != SubsetPane::Lens) << items[i].outlet;
  }
  boxes.setAll(false);
  EXPECT_TRUE(boxes.masks().empty());
  EXPECT_EQ(boxes.pane(SubsetPane::Out), BoxState::Off);
}

TEST(SettingsSubsetBoxes, MasksComeFromPanesAndItems) {
  SettingsSubsetBoxes boxes;
  // Exp, Color, Detail and Lens: a pane box that is on stands for all of its groups.
  boxes.paneClicked(SubsetPane::Mono, BoxState::Off);
  boxes.paneClicked(SubsetPane::Curves, BoxState::Off);
  boxes.paneClicked(SubsetPane::Out, BoxState::Off);
  EXPECT_EQ(boxes.masks(), (SubsetMasks{0x7 | 0x808 | 0x180, 0x7F | 0xF80 | 0x18000 | 0x1E0000}));
  // Only the RGB curves: the working profile goes along.
  boxes.setAll(false);
  boxes.itemClicked(19, true);
  EXPECT_EQ(boxes.masks(), (SubsetMasks{0x1000, 0x2000}));
  // The colour style box sets a bit that carries no group.
  boxes.setAll(false);
  boxes.itemClicked(11, true);
  EXPECT_EQ(boxes.masks(), (SubsetMasks{0, 0x80}));
}

// Boxes come from the panel's table and the dialog's own list: each outlet once, each group in
// one box only.
TEST(SettingsSubsetBoxes, EachBoxAndEachGroupAppearsOnce) {
  std::set<std::string_view> outlets;
  uint32_t seen1 = 0, seen2 = 0;
  for (const SubsetItem& item : settingsSubsetItems()) {
    SCOPED_TRACE(item.outlet);
    EXPECT_TRUE(outlets.insert(item.outlet).second);
    EXPECT_TRUE(item.bits1 || item.bits2);
    EXPECT_EQ(seen1 & item.bits1, 0u);
    EXPECT_EQ(seen2 & item.bits2, 0u);
    seen1 |= item.bits1;
    seen2 |= item.bits2;
  }
}

TEST(SettingsSubset, EachItemPastesExactlyItsGroups) {
  const std::shared_ptr<QVSettings> source = everythingChanged();
  const auto items = settingsSubsetItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const SubsetItem& item = items[i];
    SettingsSubsetBoxes boxes;
    boxes.setAll(false);
    boxes.itemClicked(i, true);
    SettingsPasteboard pasteboard;
    pasteboard.copySubset(source.get(), boxes.masks());
    ASSERT_TRUE(pasteboard.settings()) << item.outlet;

    QVSettings target;
    const QVSettings untouched;
    pasteboard.settings()->applySettingsTo(target);
    for (const ScalarField& field : settingsScalarFields()) {
      if (field.copy.kind != CopyKind::Plain) continue;
      const bool chosen = (field.copy.mask1 & item.bits1) || (field.copy.mask2 & item.bits2);
      EXPECT_TRUE(scalarEqual(field, target, chosen ? *source : untouched))
          << item.outlet << " " << field.name;
    }
    for (const CurveField& field : settingsCurveFields()) {
      const bool chosen = (field.mask1 & item.bits1) || (field.mask2 & item.bits2);
      EXPECT_EQ(target.curve(field.id), (chosen ? *source : untouched).curve(field.id))
          << item.outlet << " " << field.name;
    }
    EXPECT_EQ(target.cropRect(), ((item.bits1 & 0x400) ? *source : untouched).cropRect())
        << item.outlet;
    // The processing switch goes with every partial paste.
    EXPECT_EQ(target.processingDisabled(), source->processingDisabled()) << item.outlet;
  }
}

TEST(SettingsPasteboard, KeepsItsCopyWhenNothingIsChosenAndEmptiesWithoutSettings) {
  const std::shared_ptr<QVSettings> source = everythingChanged();
  SettingsPasteboard pasteboard;
  pasteboard.copyWhole(source.get());
  const std::shared_ptr<QVSettings> held = pasteboard.settings();
  ASSERT_TRUE(held);
  EXPECT_NE(held, source);
  EXPECT_TRUE((SubsetMasks{held->subsetType(), held->subsetType2()}).whole());
  // A later change of the source does not reach the copy.
  source->setContrast(source->contrast() + 1);
  EXPECT_NE(held->contrast(), source->contrast());

  pasteboard.copySubset(source.get(), {0, 0});
  EXPECT_EQ(pasteboard.settings(), held);
  pasteboard.copySubset(source.get(), {0x4, 0});
  ASSERT_TRUE(pasteboard.settings());
  EXPECT_EQ(pasteboard.settings()->subsetType(), 0x4);
  pasteboard.copyWhole(nullptr);
  EXPECT_FALSE(pasteboard.settings());
}

}  // namespace
