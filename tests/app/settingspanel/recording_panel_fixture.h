#pragma once

#include <memory>
#include <string>

#include "tests/app/settingspanel/panel_fixture.h"

namespace panel_test {

// A controller with every pane, editing custom settings already, with no undo step yet and a
// processor that records what the panel sends.
class RecordingPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    controller_->setPreviewProcessor(processor_);
    controller_->switchToCustom();
    controller_->undoManager().removeAllActions();
    processor_->sent.clear();
  }
  // The field's action with `text` in the field, then its editing ends.
  void type(const std::string& field, const std::string& action, const std::string& text) {
    controls().setText(field, text);
    controller_->sendAction(action, ControlSender::field());
    controller_->commitTypedValue();
  }
  // The user clicks `box` into state `on`.
  void click(const char* box, const char* action, bool on) {
    controls().setBoxState(box, on);
    controller_->sendAction(action, ControlSender::control());
  }
  UndoManager& undo() { return controller_->undoManager(); }

  std::shared_ptr<RecordingProcessor> processor_ = std::make_shared<RecordingProcessor>();
};

}  // namespace panel_test
