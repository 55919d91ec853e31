/*
 * Settles a check box's state from a click or a replayed number, then records an undo step that
 * replays the action with the opposite number.
 */
#include "app/settingspanel/box_click.h"

bool recordBoxClick(QVSettingsController& controller, const char* box, const char* action,
                    const char* undoName, const ControlSender& sender) {
  PanelControls& controls = controller.controls();
  bool on = controls.boxState(box);
  if (sender.kind == ControlSender::Kind::Number) {
    on = sender.number != 0;
    controls.setBoxState(box, on);
  }
  // A click that leaves the box on records 0, so undo switches it off.
  controller.recordUndo(UndoForm::AlwaysRegister, undoName,
                        controller.replayAction(action, on ? 0 : 1));
  return on;
}
