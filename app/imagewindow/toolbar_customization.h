#pragma once

#include <cstddef>
#include <string_view>

#include "app/imagewindow/image_window_toolbar.h"

// The toolbar arrangement the customisation dialog edits; the window takes it when the dialog
// is confirmed. Positions out of range are taken as the end (for insertion and moves) or ignored.
class ToolbarCustomization {
 public:
  using Configuration = image_window_toolbar::Configuration;

  explicit ToolbarCustomization(Configuration start) : configuration_(std::move(start)) {}

  const Configuration& configuration() const { return configuration_; }

  // An item the window offers that is repeatable or not yet in the toolbar.
  bool canAdd(std::string_view identifier) const;
  // Inserts before `index`; false (and nothing changes) when the item cannot be added.
  bool add(std::string_view identifier, size_t index);
  void remove(size_t index);
  // Moves the item at `from` to position `to` of the result.
  void move(size_t from, size_t to);
  // The default items; the display and size modes stay.
  void restoreDefaultItems();
  void setDisplayMode(image_window_toolbar::DisplayMode mode) { configuration_.displayMode = mode; }
  void setSizeMode(image_window_toolbar::SizeMode mode) { configuration_.sizeMode = mode; }

 private:
  Configuration configuration_;
};
