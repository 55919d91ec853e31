/*
 * Gathers the shortcuts of a window's menu bar and shows the help book built from them. The menus
 * are walked when menuShortcutsOf() is called and the page is built once in the constructor, so
 * later menu changes do not reach an existing viewer.
 */
#include "ui/settingspanel/help_viewer.h"

#include <QMenu>
#include <QMenuBar>

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 600;

std::string plainTitle(QString title) { return title.remove('&').toStdString(); }

void collectShortcuts(const QMenu& menu, const std::string& path,
                      std::vector<MenuShortcut>& shortcuts) {
  for (const QAction* action : menu.actions()) {
    // A submenu extends the path: titles "&File" and "&Recent" give "File ▸ Recent". The entry
    // that opens the submenu is not listed itself.
    if (const QMenu* submenu = action->menu()) {
      collectShortcuts(*submenu, path + " \u25b8 " + plainTitle(submenu->title()), shortcuts);
    } else if (!action->shortcut().isEmpty()) {
      shortcuts.push_back({path, plainTitle(action->text()),
                           action->shortcut().toString(QKeySequence::NativeText).toStdString()});
    }
  }
}

}  // namespace

std::vector<MenuShortcut> menuShortcutsOf(const QWidget* window) {
  std::vector<MenuShortcut> shortcuts;
  const QMenuBar* bar = window ? window->findChild<QMenuBar*>() : nullptr;
  if (!bar) return shortcuts;
  for (const QAction* action : bar->actions())
    if (const QMenu* menu = action->menu()) collectShortcuts(*menu, plainTitle(menu->title()), shortcuts);
  return shortcuts;
}

HelpViewer::HelpViewer(const std::vector<MenuShortcut>& menuShortcuts, QWidget* parent)
    : QTextBrowser(parent) {
  setWindowFlag(Qt::Window);
  setWindowTitle("Ostravel Rezaruvav Help");
  setObjectName("helpViewer");
  resize(kWidth, kHeight);
  setOpenLinks(false);  // the book has no links to follow; nothing is fetched
  setHtml(QString::fromStdString(helpBookHtml(menuShortcuts)));
}

void HelpViewer::showAnchor(const std::string& anchor) {
  shownAnchor_ = anchor;
  show();
  raise();
  activateWindow();
  // An anchor missing from the book leaves the position as it was.
  scrollToAnchor(QString::fromStdString(anchor));
}
