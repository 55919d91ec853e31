#pragma once

#include <string>
#include <vector>

// The help book's page of keys.
inline constexpr const char* kKeyboardShortcutsAnchor = "keyboardShortcuts";

// A menu command's keys, as its window's menus carry them.
struct MenuShortcut {
  std::string menu;
  std::string command;
  std::string keys;
};

// The application's help book: one HTML page with a section per help anchor (an <a name> for
// each anchor the panel and the application open). The keys page lists `menuShortcuts`, then
// the keys of the preview and of the settings panel.
std::string helpBookHtml(const std::vector<MenuShortcut>& menuShortcuts);
