/*
 * Adds the Open… command and the two items that choose where opened files go. Open… runs the panel
 * and passes a non-empty choice to `open`; the other two store the destination through
 * sendOpenFileEventsTo(). The window, defaults and prompt are captured by reference and must
 * outlive the actions.
 */
#include "ui/app/open_commands.h"

#include <QApplication>
#include <QMenu>

#include "app/base/menu_validation.h"
#include "app/document/open_options.h"
#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/open_panel.h"

void addOpenCommands(QMenu* fileMenu, QVImageWindowController& window,
                     foundation::UserDefaults& defaults, PromptPort& prompt,
                     std::function<void(const std::vector<std::string>&)> open) {
  QAction* openItem = fileMenu->addAction("&Open…");
  openItem->setShortcut(QKeySequence::Open);
  QObject::connect(openItem, &QAction::triggered, &window, [&window, &defaults, open] {
    OpenPanel panel(&window, defaults);
    const std::vector<std::string> chosen = panel.run();
    window.activateWindow();
    if (!chosen.empty()) open(chosen);
  });
  // In a menu that was empty before, this separator is action 1, and buildFileMenu() inserts Open
  // Recent in front of it.
  fileMenu->addSeparator();
  const std::pair<const char*, int32_t> destinations[] = {
      {"Open Files for Editing", menu_tags::kOpenForEditing},
      {"Send Opened Files to Batch Window", menu_tags::kSendOpenedToBatch}};
  for (const auto& [title, tag] : destinations) {
    QAction* item = fileMenu->addAction(title);
    QObject::connect(item, &QAction::triggered, &window,
                     [&defaults, &prompt, toBatch = tag == menu_tags::kSendOpenedToBatch] {
                       sendOpenFileEventsTo(toBatch, defaults, prompt, [] { QApplication::beep(); });
                     });
    // The tag ties the item's state to the window's menu validation.
    window.bindAppValidation(item, tag);
  }
}
