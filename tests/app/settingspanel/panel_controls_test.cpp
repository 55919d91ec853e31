/*
 * Exercises PanelControls alone, with no panel or settings behind it. A control is defined under a
 * name and then set and read by that name, while an observer is told the names of controls that
 * change. The second test covers popups whose items share a tag, where the tag alone cannot say
 * which item is chosen and the index has to be kept with it.
 */
#include "app/settingspanel/panel_controls.h"

#include <gtest/gtest.h>

namespace {

TEST(PanelControls, PopupsSelectOnlyTagsTheyHold) {
  PanelControls controls;
  std::vector<std::string> heard;
  const auto id =
      controls.addObserver([&heard](const std::string& name) { heard.push_back(name); });
  controls.definePopup("modePopup",
                       {{0, "Default (12)"}, PopupItem::separatorItem(), {7, "Seven"}});
  controls.selectPopupTag("modePopup", 7);
  EXPECT_EQ(controls.popup("modePopup").selectedTag, 7);
  // An unknown tag clears the selection; the 7 chosen before does not stay.
  controls.selectPopupTag("modePopup", 3);  // no such item
  EXPECT_FALSE(controls.popup("modePopup").selectedTag);

  controls.selectPopupTag("modePopup", 0);
  controls.setPopupItems("modePopup", {{0, "Default (9)"}, {7, "Seven", false}});
  EXPECT_EQ(controls.popup("modePopup").selectedTag, 0);  // still there: kept
  EXPECT_EQ(controls.popup("modePopup").items[0].title, "Default (9)");
  EXPECT_FALSE(controls.popup("modePopup").items[1].enabled);
  controls.setPopupItems("modePopup", {{7, "Seven"}});
  // Tag 0 is missing from the new list, so nothing is selected and the one remaining item is not
  // taken instead.
  EXPECT_FALSE(controls.popup("modePopup").selectedTag);

  // The slider holds values inside its range, as a real one does.
  controls.definePair("amountText", 1, 500);
  controls.setSlider("amountText", 900);
  EXPECT_EQ(controls.pair("amountText").slider, 500);
  controls.setSlider("amountText", -3);
  EXPECT_EQ(controls.pair("amountText").slider, 1);
  // A name that was never defined throws and does not create a control.
  EXPECT_THROW(controls.setSlider("missingText", 1), std::out_of_range);

  controls.defineBox("onCheckbox");
  EXPECT_FALSE(controls.boxState("onCheckbox"));
  EXPECT_TRUE(controls.boxEnabled("onCheckbox"));
  controls.setBoxEnabled("onCheckbox", false);
  // Disabling does not stop code from setting the state, and hiding the box further down leaves
  // the state as it was.
  controls.setBoxState("onCheckbox", true);
  EXPECT_TRUE(controls.boxState("onCheckbox"));
  EXPECT_FALSE(controls.boxEnabled("onCheckbox"));
  EXPECT_TRUE(controls.visible("onCheckbox"));
  controls.setVisible("onCheckbox", false);
  EXPECT_FALSE(controls.visible("onCheckbox"));
  EXPECT_TRUE(controls.boxState("onCheckbox"));

  controls.defineLabel("nameText");
  EXPECT_EQ(controls.label("nameText"), "");
  controls.setLabel("nameText", "Lens");
  EXPECT_EQ(controls.label("nameText"), "Lens");
  EXPECT_EQ(heard.back(), "nameText");
  EXPECT_THROW(controls.setLabel("missingText", "x"), std::out_of_range);

  controls.removeObserver(id);
  // Counted after the removal, so setText would raise the number if the observer were still
  // attached.
  const size_t count = heard.size();
  controls.setText("amountText", "2");
  EXPECT_EQ(heard.size(), count);
  EXPECT_EQ(heard.front(), "modePopup");
}

TEST(PanelControls, ItemsSharingATagAreChosenByIndex) {
  PanelControls controls;
  controls.definePopup("profilePopup", {{0, "Own"},
                                        PopupItem::separatorItem(),
                                        {0, "Named A"},
                                        {0, "Named B"},
                                        {99, "Custom"}});
  controls.selectPopupIndex("profilePopup", 3);
  EXPECT_EQ(controls.popup("profilePopup").selectedIndex, 3u);
  EXPECT_EQ(controls.popup("profilePopup").selectedTag, 0);
  // New titles keep the chosen item, not the first with its tag.
  controls.setPopupItems("profilePopup",
                         {{0, "Own"}, PopupItem::separatorItem(), {0, "A"}, {0, "B"}, {99, "C"}});
  // Index 3 still carries tag 0 in the new list. A search by tag would have landed on index 0.
  EXPECT_EQ(controls.popup("profilePopup").selectedIndex, 3u);
  // A shorter list falls back to the first item with the tag.
  controls.setPopupItems("profilePopup", {{99, "Custom"}, {0, "Own"}});
  // With two items left, index 3 no longer exists, and tag 0 is now found at index 1.
  EXPECT_EQ(controls.popup("profilePopup").selectedIndex, 1u);
  controls.selectPopupTag("profilePopup", 99);
  EXPECT_EQ(controls.popup("profilePopup").selectedIndex, 0u);
  // Separators and indexes past the end select nothing.
  controls.definePopup("linePopup", {{1, "One"}, PopupItem::separatorItem()});
  // Index 1 is the separator, and index 2 is one past the end of the two items.
  for (const size_t index : {size_t{1}, size_t{2}}) {
    controls.selectPopupIndex("linePopup", index);
    EXPECT_FALSE(controls.popup("linePopup").selectedIndex) << index;
    EXPECT_FALSE(controls.popup("linePopup").selectedTag) << index;
  }
}

}  // namespace
