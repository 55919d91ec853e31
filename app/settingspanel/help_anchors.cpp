#include "app/settingspanel/help_anchors.h"

#include <utility>

#include "app/settingspanel/panel_control_table.h"

namespace {

using Anchor = std::pair<std::string_view, std::string_view>;

// The panes by identifier. The window's own panes that split the colour pane ("WB", "Profile")
// and the tone-curve pane ("Tone") go to the page of the pane they come from.
constexpr Anchor kPaneAnchors[] = {
    {"Exp", "helpAnchor_expPanel"},       {"Color", "helpAnchor_colorPanel"},
    {"Mono", "helpAnchor_monoPanel"},     {"Curves", "helpAnchor_curvesPanel"},
    {"Detail", "helpAnchor_detailPanel"}, {"Lens", "helpAnchor_lensPanel"},
    {"Out", "helpAnchor_outPanel"},       {"WB", "helpAnchor_colorPanel"},
    {"Profile", "helpAnchor_colorPanel"}, {"Tone", "helpAnchor_curvesPanel"},
};

}  // namespace

std::optional<std::string> helpAnchorNameForSelectedItem(std::string_view focusedField,
                                                         std::string_view pane) {
  const PanelControl* field = findPanelControl(focusedField);
  if (field && field->helpAnchor) return field->helpAnchor;
  for (const auto& [key, anchor] : kPaneAnchors)
    if (key == pane) return std::string(anchor);
  return std::nullopt;
}
