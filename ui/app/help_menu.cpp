/*
 * Builds the Help menu, whose items call into the settings panel, the browser callback, the
 * plug-in installer and the two information windows. The link pointers are copied into the actions
 * and used only when an item is chosen, so the panel and the prompt must be set and must outlive
 * the menu.
 */
#include "ui/app/help_menu.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QUrl>

#include "app/base/prompt_port.h"
#include "app/launch/lightroom_plugin.h"
#include "app/launch/web_pages.h"
#include "app/settingspanel/help_book.h"
#include "platform/foundation/folders.h"
#include "ui/app/about_panel.h"
#include "ui/app/ack_window.h"
#include "ui/settingspanel/settings_window.h"

void addHelpMenu(QMainWindow& window, HelpMenuLinks links) {
  QMenu* menu = window.menuBar()->addMenu("&Help");
  menu->setObjectName("helpMenu");
  QVSettingsWindow* panel = links.settingsPanel;
  menu->addAction("Ostravel Rezaruvav &Help", QKeySequence::HelpContents,
                  [panel] { panel->showHelpForSelectedItem(); });
  menu->addAction("&Keyboard Shortcuts", [panel] { panel->showHelpAnchor(kKeyboardShortcutsAnchor); });
  menu->addSeparator();
  for (const WebPage& page : webPages()) {
    QAction* item = menu->addAction(page.title);
    item->setObjectName(page.command);
    // Both the callback and the address are captured by value, because `links` is gone once this
    // function returns.
    QObject::connect(item, &QAction::triggered, menu,
                     [openUrl = links.openUrl, address = page.address] { openUrl(QUrl(address)); });
  }
  menu->addSeparator();
  menu->addAction("&Install Lightroom Plug-in…", [prompt = links.prompt] {
    const auto outcome = lightroom_plugin::install(
        foundation::resources_folder() / lightroom_plugin::kBundleName,
        foundation::user_data_folder());
    // The user is told the outcome whichever way the installation ended, so install() reports
    // through its result.
    prompt->ask(lightroom_plugin::outcomeAlert(outcome));
  });
  menu->addSeparator();
  menu->addAction("A&cknowledgements", [&window] {
    QVAckWindowController::sharedAckWindowController(&window).showWindow();
  });
  menu->addAction("&About Ostravel Rezaruvav", [&window] { showAboutPanel(&window); });
}
