#pragma once

#include <functional>
#include <string>

#include "platform/foundation/user_defaults.h"

// A Window-menu item that shows and hides one floating panel, titled for what it does next,
// and the preference that remembers whether the panel is open.
class PanelMenuItem {
 public:
  struct Names {
    std::string openKey;    // e.g. "infoPanelIsOpen"
    std::string showTitle;  // e.g. "Show Info"
    std::string hideTitle;  // e.g. "Hide Info"
  };
  struct Links {
    std::function<void(bool visible)> setPanelVisible;
    std::function<void(const std::string& title)> setTitle;
  };
  PanelMenuItem(foundation::UserDefaults& defaults, Names names, Links links);

  // Shows the panel: from the menu's show command and at the window's start when the panel
  // was open at the last quit.
  void show();
  // The item chosen: its title says whether it shows or hides.
  void toggle();
  // The panel's own window was closed.
  void panelClosed();
  bool openAtLastQuit() const;
  const std::string& title() const { return title_; }

 private:
  void setOpen(bool open);

  foundation::UserDefaults& defaults_;
  Names names_;
  Links links_;
  std::string title_;
};
