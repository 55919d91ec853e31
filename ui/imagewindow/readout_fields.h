#pragma once

#include <array>

#include "app/pixel_readouts.h"

class QLabel;
class QToolBar;

// The toolbar items that read out the pointer's position and the colour under it as RGB,
// L*a*b* and XYZ; each field carries the name of the window's outlet.
class ReadoutFields {
 public:
  // Adds the four items at the end of `toolbar`, every field empty.
  explicit ReadoutFields(QToolBar* toolbar);
  void show(const ReadoutTexts& texts);
  // The colour items in the toolbar.
  const ReadoutItems& items() const { return items_; }

 private:
  std::array<QLabel*, kReadoutFieldCount> fields_{};
  ReadoutItems items_;
};
