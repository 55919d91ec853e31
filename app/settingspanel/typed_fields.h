#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class QVSettingsController;

// How a field takes typed text: as a decimal left as typed, or as a whole number clamped to
// its range, or one acted on only inside its range.
struct TypedRule {
  enum Kind { Decimal, Clamped, RangeElseIgnored };
  Kind kind;
  int32_t minimum;
  int32_t maximum;
};

// How far an arrow key moves the field's slider, without and with Shift.
struct ArrowStep {
  enum Kind { Integer, Float };
  Kind kind;
  double step;
  double shiftStep;
};

// A field the panel serves: the action typing and the arrow keys send (by its name), how it
// reads typed text and how the arrow keys step it.
struct TypedField {
  const char* field;
  const char* action;
  TypedRule typed;
  ArrowStep arrow;
};

std::span<const TypedField> typedFields();
const TypedField* typedField(std::string_view field);

enum class ArrowKey { Up, Down, Left, Right };

// Live typing in `field`: the field's text becomes `text`, whole-number fields are clamped and
// rewritten, and the field's action runs with the field as sender.
void controlTextDidChange(QVSettingsController& controller, std::string_view field,
                          std::string text);

// An arrow key while a field is being edited: steps its slider and runs the field's action
// with the slider as sender. False when no served field is being edited.
bool arrowKeyPressed(QVSettingsController& controller, ArrowKey key, bool shift);
