#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/base/prompt_port.h"
#include "app/settingspanel/bound_pairs.h"
#include "app/settingspanel/curve_controls.h"
#include "app/settingspanel/preview_processor.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"

namespace curve_test {

class RecordingPrompt : public PromptPort {
 public:
  // Answers at once with 0, so an action that asks a question runs on without a user.
  int ask(const PromptAlert& alert) override {
    alerts.push_back(alert);
    return 0;
  }
  std::vector<PromptAlert> alerts;
};

class RecordingTools : public CursorToolSwitch {
 public:
  void selectCursorToolInImageWindows(int32_t toolTag) override { selected.push_back(toolTag); }
  void selectLastCursorToolInImageWindows() override { ++returnedToLast; }
  std::vector<int32_t> selected;
  int returnedToLast = 0;
};

class RecordingProcessor : public PreviewProcessor {
 public:
  void groupChanged(SettingsGroup group, const QVSettings&) override { groups.push_back(group); }
  void colorManagementGlobalOptionsChanged() override {}
  std::vector<SettingsGroup> groups;
};

// The panel's controller with the curve panes and the table's bound pairs, no image open, and a processor that records
// what it is told.
class CurvePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered first, so both channel defaults are in place before the controller and its curve
    // controls are built on them.
    defaults.register_defaults({{"lastCurveChannel", 0}, {"lastToneCurveChannel", 7}});
    controller = QVSettingsController::create(defaults, prompt);
    addCurveControls(*controller);
    addBoundPairs(*controller);
    curves = CurveControls::of(*controller);
    ASSERT_TRUE(curves);
    controller->setCursorTools(&tools);
    controller->updateSettingsWindow();
    controller->setPreviewProcessor(processor);
    // Drops whatever was recorded while the processor was being attached, so a test counts only
    // its own changes.
    processor->groups.clear();
  }

  QVSettings& settings() { return *controller->currentSettings(); }
  PanelControls& controls() { return controller->controls(); }
  UndoManager& undo() { return controller->undoManager(); }
  void send(const char* action, const ControlSender& sender = ControlSender::control()) {
    // A failed ASSERT leaves only this helper, not the calling test, so the action's name is
    // printed to show which one was refused.
    ASSERT_TRUE(controller->sendAction(action, sender)) << action;
  }
  void choose(const char* popup, const char* action, int32_t tag) {
    controls().selectPopupTag(popup, tag);
    send(action);
  }

  test_support::ScratchDir dir;
  // Built after dir, whose path it needs. The controller is declared later still, so it is
  // released before the defaults, prompt and tools it was given.
  foundation::UserDefaults defaults{dir / "defaults.plist"};
  RecordingPrompt prompt;
  RecordingTools tools;
  std::shared_ptr<RecordingProcessor> processor = std::make_shared<RecordingProcessor>();
  std::shared_ptr<QVSettingsController> controller;
  std::shared_ptr<CurveControls> curves;
};

}  // namespace curve_test
