#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/settingspanel/panel_control_table.h"

class QVSettingsController;

// The fields the panel serves: the pairs of the control table, each with the action typing and
// the arrow keys send, how it reads typed text and how the arrow keys step it.
std::span<const PanelControl> typedFields();
// The served field named `field`; null when there is none.
const PanelControl* typedField(std::string_view field);

enum class ArrowKey { Up, Down, Left, Right };

// Live typing in `field`: the field's text becomes `text`, whole-number fields are clamped and
// rewritten, and the field's action runs with the field as sender. Answers the range when the
// typed number lay outside it and was clamped, so that the field can say so.
std::optional<TypedRule> controlTextDidChange(QVSettingsController& controller,
                                              std::string_view field, std::string text);

// An arrow key while a field is being edited: steps its slider and runs the field's action
// with the slider as sender. False when no served field is being edited.
bool arrowKeyPressed(QVSettingsController& controller, ArrowKey key, bool shift);
