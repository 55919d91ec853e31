/*
 * Serves the text fields paired with a slider: finds a field's row in the control table, tidies
 * text as it is typed, steps the slider for arrow keys, and then runs the row's action. Typing
 * sends the action as the field and arrow keys as the control, which tells the action where the
 * new value is.
 */
#include "app/settingspanel/typed_fields.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/settingspanel/control_text.h"
#include "app/settingspanel/settings_controller.h"

namespace {

// A field outside the table is still held to the panel's usual range.
constexpr TypedRule kUnlistedFieldRule{TypedRule::Clamped, -100, 100};

// Counts the leading slider rows, which typedFields hands out as one span. A slider row placed
// after another kind would be left out, so the assertion below stops the build.
constexpr size_t served_field_count() {
  size_t count = 0;
  while (count < kPanelControls.size() &&
         kPanelControls[count].kind == PanelControlKind::SliderField)
    ++count;
  return count;
}
constexpr size_t kServedFieldCount = served_field_count();
static_assert(std::none_of(kPanelControls.begin() + kServedFieldCount, kPanelControls.end(),
                           [](const PanelControl& row) {
                             return row.kind == PanelControlKind::SliderField;
                           }),
              "the pairs lead the control table");

}  // namespace

std::span<const PanelControl> typedFields() { return kPanelControls.first(kServedFieldCount); }

const PanelControl* typedField(std::string_view field) {
  const PanelControl* row = findPanelControl(field);
  return row && row->kind == PanelControlKind::SliderField ? row : nullptr;
}

std::optional<TypedRule> controlTextDidChange(QVSettingsController& controller,
                                              std::string_view field, std::string text) {
  // A sign on its own is a number still being typed.
  if (text == "-" || text == "+") return std::nullopt;
  PanelControls& controls = controller.controls();
  const PanelControl* entry = typedField(field);
  const TypedRule rule = entry ? entry->typed : kUnlistedFieldRule;
  std::optional<TypedRule> clamped;
  if (rule.kind == TypedRule::Decimal) {
    // Decimal text stays as typed, since "1." on the way to "1.5" must survive; no range is
    // applied here.
    controls.setText(field, std::move(text));
  } else {
    const int32_t typed = textIntValue(text);
    const bool outside = typed < rule.minimum || typed > rule.maximum;
    // The number may be unfinished: with a minimum of 100, the 5 typed on the way to 500 stays
    // visible but does not reach the action.
    if (rule.kind == TypedRule::RangeElseIgnored && outside) {
      controls.setText(field, std::move(text));
      return std::nullopt;
    }
    // An emptied field reads as 0 without a number having been typed.
    if (outside && text.find_first_of("0123456789") != std::string::npos) clamped = rule;
    // With a range of -100 to 100, a typed 250 is rewritten as 100 and the range is answered.
    controls.setText(field, std::to_string(std::clamp(typed, rule.minimum, rule.maximum)));
  }
  if (entry) controller.sendAction(entry->action, ControlSender::field());
  return clamped;
}

bool arrowKeyPressed(QVSettingsController& controller, ArrowKey key, bool shift) {
  PanelControls& controls = controller.controls();
  const PanelControl* entry = typedField(controls.focusedField());
  if (!entry || !controls.hasPair(entry->name)) return false;
  const ArrowStep& arrow = entry->arrow;
  const double step = shift ? arrow.shiftStep : arrow.step;
  const double sign = key == ArrowKey::Up || key == ArrowKey::Right ? 1.0 : -1.0;
  const double slider = controls.pair(entry->name).slider;
  // Integer fields step from a whole number: with a step of 1, a slider at 12.7 goes up to 13 or
  // down to 11.
  const double start = arrow.kind == ArrowStep::Integer ? std::trunc(slider) : slider;
  controls.setSlider(entry->name, start + sign * step);
  controller.sendAction(entry->action, ControlSender::control());
  return true;
}
