/*
 * Extends the window's existing Settings menu with commands that run the presets pane's routines.
 * The window must already own a menu named "settingsMenu", and the pane must outlive the actions,
 * which hold it by reference.
 */
#include "ui/app/settings_menu_commands.h"

#include <QMenu>

#include "app/base/menu_validation.h"
#include "app/imagewindow/thumb_strip_model.h"
#include "ui/imagewindow/image_window.h"
#include "ui/settingspanel/presets_pane.h"

void addPanelSettingsCommands(QVImageWindowController& window, PresetsPane& pane) {
  QMenu* menu = window.findChild<QMenu*>("settingsMenu");
  menu->addSeparator();
  menu->addAction("&Copy Settings", QKeySequence("Ctrl+Shift+C"), [&pane] { pane.copySettings(); });
  menu->addAction("Copy Settings S&ubset…", [&pane] { pane.runCopySubsetDialog(); });
  QAction* paste =
      menu->addAction("&Paste Settings to Selected Images", QKeySequence("Ctrl+Shift+V"), [&window, &pane] {
        window.core().strip().pasteSettingsToSelectedImages(pane.pasteboard().settings());
        // The strip's model was changed directly, so the window is told afterwards.
        window.stripChanged();
      });
  window.bindAppValidation(paste, menu_tags::kNeedsImage);
  menu->addAction("Save Settings &As…", [&pane] { pane.runSaveSheet(); });
  menu->addSeparator();
  // Both camera default commands and Paste carry the tag for commands that need an image; copying
  // and saving are not bound to it.
  window.bindAppValidation(
      menu->addAction("&Make Camera Default…", [&pane] { pane.runCameraDefaultDialog(); }),
      menu_tags::kNeedsImage);
  window.bindAppValidation(
      menu->addAction("R&eset Camera Default",
                      [&pane] { pane.cameraDefaults().resetDefaultForCamera(); }),
      menu_tags::kNeedsImage);
}
