#pragma once

#include <cstdint>

#include "app/settingspanel/settings_controller.h"

// The panel's tool buttons switch the cursor tool of every open image window (each top-level
// QVImageWindowController), and switching a button off gives each window its previous tool.
class ImageWindowCursorTools : public CursorToolSwitch {
 public:
  void selectCursorToolInImageWindows(int32_t toolTag) override;
  void selectLastCursorToolInImageWindows() override;
};
