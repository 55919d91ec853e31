#include "ui/imagewindow/export_option_items.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>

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

int tagOf(const QComboBox* popup) { return popup->currentData().toInt(); }

void selectTag(QComboBox* popup, int tag) {
  const int index = popup->findData(tag);
  if (index >= 0) popup->setCurrentIndex(index);
}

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
  field->setValidator(new QDoubleValidator(0, 1e9, 3, field));
  field->setMaximumWidth(90);
  return field;
}

FormatOptionPages makeFormatOptionPages(QWidget* owner) {
  FormatOptionPages made{};
  made.pages = new QStackedWidget(owner);
  made.pages->setObjectName("formatOptionsTabPanel");
  // As high as its tallest page, not as the form around it.
  made.pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  made.pages->addWidget(new QWidget(owner));
  auto* qualityPage = new QWidget(owner);
  made.qualityRow = new QHBoxLayout(qualityPage);
  made.quality = new QSlider(Qt::Horizontal, qualityPage);
  made.quality->setObjectName("jpegQualitySlider");
  made.quality->setRange(0, 100);
  made.qualityText = new QLabel(qualityPage);
  made.qualityRow->addWidget(new QLabel("Quality:", qualityPage));
  made.qualityRow->addWidget(made.quality, 1);
  made.qualityRow->addWidget(made.qualityText);
  made.pages->addWidget(qualityPage);
  auto* tiffPage = new QWidget(owner);
  made.tiffRow = new QHBoxLayout(tiffPage);
  made.tiffRow->addWidget(new QLabel("Compression:", tiffPage));
  made.tiffRow->addWidget(makePopup(owner, "tiffCompressionPopup", tiffCompressions()));
  made.tiffRow->addStretch();
  made.pages->addWidget(tiffPage);
  auto* pngPage = new QWidget(owner);
  auto* pngRow = new QHBoxLayout(pngPage);
  pngRow->addWidget(new QLabel("Filter:", pngPage));
  pngRow->addWidget(makePopup(owner, "pngFilterPopup", pngFilters()));
  pngRow->addWidget(makePopup(owner, "pngInterlacedPopup", pngInterlaces()));
  pngRow->addStretch();
  made.pages->addWidget(pngPage);
  return made;
}

QStackedWidget* makeScalePages(QWidget* owner) {
  auto* pages = new QStackedWidget(owner);
  pages->setObjectName("scaleToTabView");
  pages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* percentPage = new QWidget(owner);
  auto* percentRow = new QHBoxLayout(percentPage);
  percentRow->addWidget(makeNumberField(owner, "scalePercentText"));
  percentRow->addWidget(new QLabel("%", percentPage));
  percentRow->addStretch();
  auto* sidePage = new QWidget(owner);
  auto* sideRow = new QHBoxLayout(sidePage);
  sideRow->addWidget(makeNumberField(owner, "scaleToMaxText"));
  sideRow->addWidget(makePopup(owner, "scaleToMaxUnitsPopup", sizeUnits()));
  sideRow->addStretch();
  auto* boxPage = new QWidget(owner);
  auto* boxRow = new QHBoxLayout(boxPage);
  boxRow->addWidget(makeNumberField(owner, "scaleToWidthText"));
  boxRow->addWidget(new QLabel("x", boxPage));
  boxRow->addWidget(makeNumberField(owner, "scaleToHeightText"));
  boxRow->addWidget(makePopup(owner, "scaleToUnitsPopup", sizeUnits()));
  boxRow->addStretch();
  for (QWidget* page : {percentPage, sidePage, boxPage}) pages->addWidget(page);
  return pages;
}

}  // namespace export_items
