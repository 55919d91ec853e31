#pragma once

#include <functional>
#include <string>

#include "app/settingspanel/panel_controls.h"

// Keeps a widget following the panel's control state while the widget lives: `follow` hears the
// name of every control that changes. Widgets update themselves under a signal blocker, so a
// change that comes from the core never sends an action back.
class ControlBinding {
 public:
  ControlBinding(PanelControls& controls, std::function<void(const std::string&)> follow)
      : controls_(controls), id_(controls.addObserver(std::move(follow))) {}
  ~ControlBinding() { controls_.removeObserver(id_); }
  ControlBinding(const ControlBinding&) = delete;
  ControlBinding& operator=(const ControlBinding&) = delete;

 private:
  PanelControls& controls_;
  PanelControls::ObserverId id_;
};
