/*
 * Keeps a panel's visibility, its menu title and its stored open flag in step. Every change goes
 * through setOpen, which writes the flag and the title; show and toggle then set the panel's
 * visibility.
 */
#include "app/base/panel_menu_item.h"

PanelMenuItem::PanelMenuItem(foundation::UserDefaults& defaults, Names names, Links links)
    : defaults_(defaults),
      names_(std::move(names)),
      links_(std::move(links)),
      title_(names_.showTitle) {
  // The stored flag is left alone here, so openAtLastQuit can still read the last session's value
  // until the first setOpen.
  links_.setTitle(title_);
}

void PanelMenuItem::setOpen(bool open) {
  defaults_.set(names_.openKey, open);
  title_ = open ? names_.hideTitle : names_.showTitle;
  links_.setTitle(title_);
}

void PanelMenuItem::show() {
  setOpen(true);
  links_.setPanelVisible(true);
}

void PanelMenuItem::toggle() {
  // The title doubles as the state: the show title means the panel is closed.
  const bool open = title_ == names_.showTitle;
  setOpen(open);
  links_.setPanelVisible(open);
}

void PanelMenuItem::panelClosed() { setOpen(false); }

bool PanelMenuItem::openAtLastQuit() const { return defaults_.bool_for_key(names_.openKey); }
