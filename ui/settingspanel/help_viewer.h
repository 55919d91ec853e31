#pragma once

#include <string>
#include <vector>

#include <QTextBrowser>

#include "app/settingspanel/help_book.h"

// The keys of `window`'s menu bar, menu by menu in their order (none without a window).
std::vector<MenuShortcut> menuShortcutsOf(const QWidget* window);

// The help book in a window of its own, opened at an anchor; its keys page lists the menu
// keys given.
class HelpViewer : public QTextBrowser {
 public:
  HelpViewer(const std::vector<MenuShortcut>& menuShortcuts, QWidget* parent);
  // Shows the window scrolled to `anchor` and brings it forward.
  void showAnchor(const std::string& anchor);
  const std::string& shownAnchor() const { return shownAnchor_; }

 private:
  std::string shownAnchor_;
};
