/*
 * Checks the table that describes the panel's checkboxes, popups and slider fields. One test walks
 * the rows, ties id, index and both lookups together, and then applies the rules for the row's
 * kind. The other follows bound rows into the list of settings fields and compares copy groups.
 * Fixed totals make a lost or added row show up, so they have to change along with the table.
 */
#include "app/settingspanel/panel_control_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "app/settingspanel/help_book.h"

namespace {

TEST(PanelControlTable, EveryRowIsNamedOnceAndHoldsRulesThatFitItsKind) {
  ASSERT_EQ(kPanelControls.size(), 97u);
  const std::string book = helpBookHtml({});
  std::set<std::string_view> names;
  std::set<std::string_view> actions;
  size_t anchored = 0;
  for (size_t index = 0; index < kPanelControls.size(); ++index) {
    const PanelControl& row = kPanelControls[index];
    SCOPED_TRACE(row.name);
    // The id doubles as the index, so a new row must sit at the position of its id.
    EXPECT_EQ(static_cast<size_t>(row.id), index);
    EXPECT_EQ(&panelControl(row.id), &row);
    EXPECT_EQ(findPanelControl(row.name), &row);
    EXPECT_TRUE(names.insert(row.name).second);
    EXPECT_TRUE(actions.insert(row.action).second);
    EXPECT_TRUE(std::string_view(row.action).starts_with("do"));
    ASSERT_NE(row.title, nullptr);
    // Checkboxes and popups stop here; the typing, tick and arrow rules below are for slider
    // fields.
    if (row.kind != PanelControlKind::SliderField) {
      const bool popup = row.kind == PanelControlKind::Popup;
      EXPECT_TRUE(std::string_view(row.name).ends_with(popup ? "Popup" : "Checkbox"));
      EXPECT_EQ(row.helpAnchor, nullptr);
      continue;
    }
    EXPECT_NE(std::string_view(row.name).find("Text"), std::string_view::npos);
    // A field that takes decimals moves its slider in fractions of a unit; the others in whole
    // steps within a real range.
    if (row.typed.kind == TypedRule::Decimal) {
      EXPECT_TRUE(row.ticksPerUnit == kHundredthsOfAUnit ||
                  row.ticksPerUnit == kThousandthsOfAUnit);
    } else {
      EXPECT_EQ(row.ticksPerUnit, kWholeSteps);
      EXPECT_LT(row.typed.minimum, row.typed.maximum);
    }
    EXPECT_GT(row.arrow.step, 0);
    EXPECT_GT(row.arrow.shiftStep, 0);
    if (row.helpAnchor) {
      ++anchored;
      EXPECT_NE(book.find("name=\"" + std::string(row.helpAnchor) + "\""), std::string::npos);
    }
  }
  EXPECT_EQ(anchored, 52u);
  EXPECT_EQ(findPanelControl("ccm00Text"), nullptr);
  EXPECT_EQ(findPanelControl(""), nullptr);
}

// A bound pair edits a whole-number field of the record, and the copy-subset box titled like the
// pair copies the groups that field is copied with.
TEST(PanelControlTable, BoundPairsEditARecordFieldTheirBoxCopies) {
  size_t bound = 0;
  for (const PanelControl& row : kPanelControls) {
    if (!row.binding.field) continue;
    SCOPED_TRACE(row.name);
    ++bound;
    EXPECT_EQ(row.kind, PanelControlKind::SliderField);
    const auto& fields = settingsScalarFields();
    // Matches by member pointer and not by name. For a member of another type get_if gives null,
    // so that field is passed over.
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const ScalarField& f) {
      const auto* member = std::get_if<int32_t SettingsScalars::*>(&f.member);
      return member && *member == row.binding.field;
    });
    ASSERT_NE(field, fields.end());
    EXPECT_EQ(field->copy.kind, CopyKind::Plain) << field->name;
    EXPECT_TRUE(field->copy.mask1 || field->copy.mask2) << field->name;
    if (row.subsetBox.outlet.empty()) continue;
    const SubsetBits box = row.subsetBox.groups;
    // The field may have no group bit that the box lacks: field 0110 with box 0111 leaves 0, while
    // field 1000 would leave 1000 and fail.
    EXPECT_EQ(field->copy.mask1 & ~box.mask1, 0u) << field->name;
    EXPECT_EQ(field->copy.mask2 & ~box.mask2, 0u) << field->name;
  }
  EXPECT_EQ(bound, 15u);
}

}  // namespace
