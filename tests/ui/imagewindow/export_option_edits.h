#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include "app/exportpanel/export_panel.h"
#include "ui/imagewindow/export_option_controls.h"

// Drives the export options' controls as a user does, for the windows' tests.
namespace export_option_edits {

inline std::vector<ExportOption> everyOption() {
  std::vector<ExportOption> options;
  for (size_t i = 0; i < kExportOptionCount; ++i) options.push_back(ExportOption(i));
  return options;
}

// Every option away from its default.
inline ExportOptionValues everyOptionSet() {
  ExportOptionValues v;
  v.format = 1;
  v.depth = kBitDepth8;
  v.jpegQuality = 75;
  v.tiffCompression = export_panel::kTiffLzw;
  v.tiffLittleEndian = true;
  v.pngFilter = 3;
  v.pngInterlace = 1;
  v.colorSpaceTag = 0;
  v.colorSpaceTitle = "Display One";
  v.embedProfile = v.embedEXIF = v.embedIPTC = v.embedThumbnail = true;
  v.useCreator = true;
  v.creatorCode = "ABCD";
  v.tagNames = {"beta", "gamma"};
  v.tagNamesInXMP = true;
  v.scale = {300.0f, 1, kScaleToWidthAndHeight, 25.0f, 640.0f, kScaleUnitCentimetres,
             10.0f, 8.0f, kScaleUnitInches};
  v.scaleQuality = kScaleMitchell;
  return v;
}

// `to` takes `from`'s value of one option.
inline void copyOption(ExportOptionValues& to, const ExportOptionValues& from, ExportOption option) {
  using O = ExportOption;
  switch (option) {
    case O::Format: to.format = from.format; return;
    case O::Depth: to.depth = from.depth; return;
    case O::JpegQuality: to.jpegQuality = from.jpegQuality; return;
    case O::TiffCompression: to.tiffCompression = from.tiffCompression; return;
    case O::TiffLittleEndian: to.tiffLittleEndian = from.tiffLittleEndian; return;
    case O::PngFilter: to.pngFilter = from.pngFilter; return;
    case O::PngInterlace: to.pngInterlace = from.pngInterlace; return;
    case O::ColorSpace:
      to.colorSpaceTag = from.colorSpaceTag;
      to.colorSpaceTitle = from.colorSpaceTitle;
      return;
    case O::EmbedProfile: to.embedProfile = from.embedProfile; return;
    case O::EmbedEXIF: to.embedEXIF = from.embedEXIF; return;
    case O::EmbedIPTC: to.embedIPTC = from.embedIPTC; return;
    case O::EmbedThumbnail: to.embedThumbnail = from.embedThumbnail; return;
    case O::UseCreator: to.useCreator = from.useCreator; return;
    case O::CreatorCode: to.creatorCode = from.creatorCode; return;
    case O::TagNames: to.tagNames = from.tagNames; return;
    case O::TagNamesInXMP: to.tagNamesInXMP = from.tagNamesInXMP; return;
    case O::ResolutionUnits: to.scale.resolutionUnits = from.scale.resolutionUnits; return;
    case O::Resolution: to.scale.resolution = from.scale.resolution; return;
    case O::ScaleTo: to.scale.scaleToOption = from.scale.scaleToOption; return;
    case O::ScalePercent: to.scale.scaleToPercent = from.scale.scaleToPercent; return;
    case O::ScaleToMaxUnits: to.scale.scaleToMaxUnits = from.scale.scaleToMaxUnits; return;
    case O::ScaleToMax: to.scale.scaleToMax = from.scale.scaleToMax; return;
    case O::ScaleToUnits: to.scale.scaleToUnits = from.scale.scaleToUnits; return;
    case O::ScaleToWidth: to.scale.scaleToWidth = from.scale.scaleToWidth; return;
    case O::ScaleToHeight: to.scale.scaleToHeight = from.scale.scaleToHeight; return;
    case O::ScaleQuality: to.scaleQuality = from.scaleQuality; return;
  }
}

// Sends what a user's edit of the control sends.
inline void sendEdit(QWidget* control) {
  if (auto* popup = qobject_cast<QComboBox*>(control)) {
    emit popup->activated(popup->currentIndex());
  } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
    emit box->clicked(box->isChecked());
  } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
    emit field->textEdited(field->text());
    emit field->editingFinished();
  } else if (auto* slider = qobject_cast<QSlider*>(control)) {
    emit slider->valueChanged(slider->value());
  }
}

// The control of `option` comes to show `target`'s value and the user's edit is sent; options
// the window does not offer are left alone.
inline void edit(ExportOptionControls& controls, ExportOption option,
                 const ExportOptionValues& target) {
  QWidget* control = controls.control(option);
  if (!control) return;
  ExportOptionValues shown = controls.store();
  copyOption(shown, target, option);
  controls.load(shown);
  sendEdit(control);
}

// Every option edited in order, each as the window shows it after the edits before.
inline void editAll(ExportOptionControls& controls, const ExportOptionValues& target) {
  for (ExportOption option : everyOption()) edit(controls, option, target);
}

// The controls lose their names, so a window that looked one up by name would find nothing.
inline void forgetNames(const ExportOptionControls& controls) {
  for (ExportOption option : everyOption())
    if (QWidget* control = controls.control(option)) control->setObjectName(QString());
}

}  // namespace export_option_edits
