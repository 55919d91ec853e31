/*
 * Edits its own copy of a toolbar configuration, so the arrangement it started from stays as it
 * was; the caller reads the result back through configuration().
 */
#include "app/imagewindow/toolbar_customization.h"

#include <algorithm>
#include <string>

namespace toolbar = image_window_toolbar;

bool ToolbarCustomization::canAdd(std::string_view identifier) const {
  return toolbar::canAppend(configuration_.items, identifier);
}

bool ToolbarCustomization::add(std::string_view identifier, size_t index) {
  if (!canAdd(identifier)) return false;
  auto& items = configuration_.items;
  // An index past the end is cut to the size, which makes the insertion an append.
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(index, items.size())),
               std::string(identifier));
  return true;
}

void ToolbarCustomization::remove(size_t index) {
  auto& items = configuration_.items;
  if (index < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
}

void ToolbarCustomization::move(size_t from, size_t to) {
  auto& items = configuration_.items;
  if (from >= items.size()) return;
  // Taken out before the erase, so `to` counts positions in the shortened list: moving 0 to 2 in A
  // B C D gives B C A D.
  std::string item = std::move(items[from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(to, items.size())),
               std::move(item));
}

void ToolbarCustomization::restoreDefaultItems() {
  configuration_.items = toolbar::defaultConfiguration().items;
}
