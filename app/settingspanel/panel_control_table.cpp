/*
 * Finds a control's row by its name, comparing text from the first row on, or returns null.
 */
#include "app/settingspanel/panel_control_table.h"

#include <algorithm>

const PanelControl* findPanelControl(std::string_view name) {
  const auto found = std::find_if(kPanelControls.begin(), kPanelControls.end(),
                                  [name](const PanelControl& row) { return row.name == name; });
  return found == kPanelControls.end() ? nullptr : &*found;
}
