/*
 * Turns the rows of the panel's control table that carry a settings field into working pairs. One
 * pass over the table gives each pair its range and its action, and a single refresh callback,
 * added afterwards, shows the bound values from the settings it is handed.
 */
#include "app/settingspanel/bound_pairs.h"

#include <utility>
#include <vector>

#include "app/settingspanel/control_actions.h"
#include "app/settingspanel/panel_control_table.h"
#include "app/settingspanel/settings_controller.h"
#include "settings/qv_settings.h"

namespace {

IntegerPairSetting bound_setting(const PanelControl& row) {
  const PairBinding& binding = row.binding;
  // Copied out of the row so that both lambdas capture the member pointer by value.
  int32_t SettingsScalars::*const field = binding.field;
  return {row.id, binding.undoName ? binding.undoName : row.title,
          [field](const QVSettings& settings) { return settings.scalars().*field; },
          [field](QVSettings& settings, int32_t value) { settings.scalars().*field = value; },
          binding.group};
}

}  // namespace

void addBoundPairs(QVSettingsController& controller) {
  PanelControls& controls = controller.controls();
  std::vector<IntegerPairSetting> pairs;
  for (const PanelControl& row : kPanelControls) {
    if (!row.binding.field) continue;
    pairs.push_back(bound_setting(row));
    controls.definePair(row.name, row.typed.minimum, row.typed.maximum);
    addIntegerPairAction(controller, pairs.back());
  }
  // Moved only here, after the loop has finished using pairs.back(); controls is held by reference
  // and must outlive the callback.
  controller.addSettingsRefresh([&controls, pairs = std::move(pairs)](const QVSettings& settings) {
    for (const IntegerPairSetting& pair : pairs)
      showInteger(controls, pair.field(), pair.get(settings));
  });
}
