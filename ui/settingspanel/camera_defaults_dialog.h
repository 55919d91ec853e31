#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>

#include "app/settingspanel/camera_defaults.h"

class QCheckBox;

// The camera-default dialog: one box per speed of the ISO series, preset to the image's ISO
// bucket, with buttons that choose all, none or the image's speed.
class CameraDefaultsDialog : public QDialog {
 public:
  explicit CameraDefaultsDialog(std::optional<int32_t> imageIsoBucket, QWidget* parent = nullptr);

  CameraDefaultIsoBoxes boxes() const;
  QCheckBox* isoBox(size_t index) const { return isoBoxes_.at(index); }

 private:
  void select(int32_t tag);

  std::optional<int32_t> bucket_;
  std::array<QCheckBox*, 15> isoBoxes_{};
};
