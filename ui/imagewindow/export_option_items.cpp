/*
 * Supplies the titles and tags that fill the export popups, and the helpers that build and read
 * them. makePopup() stores each tag as its item's data, and tagOf() and selectTag() work on that
 * data, so callers deal in tags and not positions. The lists are built on first use and returned
 * by reference.
 */
#include "ui/imagewindow/export_option_items.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QLineEdit>

#include "app/exportpanel/export_panel.h"

namespace export_items {

namespace ep = export_panel;

const Items& depths() {
  static const Items items = {{"8 bits/channel", kBitDepth8}, {"16 bits/channel", kBitDepth16}};
  return items;
}

const Items& tiffCompressions() {
  static const Items items = {
      {"None", ep::kTiffNone}, {"LZW", ep::kTiffLzw}, {"PackBits", ep::kTiffPackBits}, {"ZIP", 8}};
  return items;
}

const Items& pngFilters() {
  // Tag -1 stands for adaptive choice; 0 to 4 are the PNG format's own filter type numbers.
  static const Items items = {{"Adaptive", -1}, {"None", 0},    {"Sub", 1},
                              {"Up", 2},        {"Average", 3}, {"Paeth", 4}};
  return items;
}

const Items& pngInterlaces() {
  static const Items items = {{"Not Interlaced", 0}, {"Interlaced", 1}};
  return items;
}

const Items& resolutionUnits() {
  static const Items items = {{"pixels/inch", 0}, {"pixels/cm", 1}, {"pixels/mm", 2}};
  return items;
}

const Items& scaleTo() {
  static const Items items = {{"Percentage", kScaleToPercentage},
                              {"Long Side", kScaleToLongSide},
                              {"Short Side", kScaleToShortSide},
                              {"Width and Height", kScaleToWidthAndHeight},
                              {"Fit (only when larger)", kScaleToFitWhenLarger},
                              {"Fit", kScaleToFit}};
  return items;
}

const Items& sizeUnits() {
  static const Items items = {{"pixels", kScaleUnitPixels},
                              {"inches", kScaleUnitInches},
                              {"cm", kScaleUnitCentimetres},
                              {"mm", kScaleUnitMillimetres}};
  return items;
}

const Items& scaleQualities() {
  static const Items items = {{"Standard", kScalePlain},     {"High Quality", kScalePlainHighQuality},
                              {"Lanczos 3", kScaleLanczos3}, {"Mitchell", kScaleMitchell},
                              {"Blackman 4", kScaleBlackman4}};
  return items;
}

// A popup with no current item has no data, which reads as 0.
int tagOf(const QComboBox* popup) { return popup->currentData().toInt(); }

// A tag that no item carries leaves the current selection as it was.
void selectTag(QComboBox* popup, int tag) {
  const int index = popup->findData(tag);
  if (index >= 0) popup->setCurrentIndex(index);
}

// The range test relies on the constants from kScaleToWidthAndHeight to kScaleToFit being
// consecutive. Percentage and any unknown option give page 0.
int scalePage(int option) {
  if (option == kScaleToLongSide || option == kScaleToShortSide) return 1;
  if (option >= kScaleToWidthAndHeight && option <= kScaleToFit) return 2;
  return 0;
}

QComboBox* makePopup(QWidget* owner, const char* name, const Items& items) {
  auto* popup = new QComboBox(owner);
  popup->setObjectName(name);
  for (const auto& [title, tag] : items) popup->addItem(title, tag);
  return popup;
}

QLineEdit* makeNumberField(QWidget* owner, const char* name) {
  auto* field = new QLineEdit(owner);
  field->setObjectName(name);
  // Accepts up to three decimals. As a child of the field, the validator is deleted with it. It
  // limits typing only: text set from code is not checked.
  field->setValidator(new QDoubleValidator(0, 1e9, 3, field));
  field->setMaximumWidth(90);
  return field;
}

}  // namespace export_items
