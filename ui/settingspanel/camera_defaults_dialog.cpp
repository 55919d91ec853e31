/*
 * Lets the user tick ISO speeds and gives the caller the resulting set through boxes(). The check
 * boxes themselves hold the choice: select() reads them, has the core change the set for a
 * button's tag, and writes it back. OK and Cancel just end the dialog with a result; storing the
 * default is left to the caller.
 */
#include "ui/settingspanel/camera_defaults_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/settings_file_names.h"

namespace {

struct SelectButton {
  const char* title;
  const char* name;
  int32_t tag;
};
constexpr SelectButton kSelectButtons[] = {
    {"All", "selectAllIso", 1}, {"None", "selectNoIso", 2}, {"Image ISO", "selectImageIso", 3}};
constexpr int kBoxColumns = 5;

}  // namespace

CameraDefaultsDialog::CameraDefaultsDialog(std::optional<int32_t> imageIsoBucket, QWidget* parent)
    : QDialog(parent), bucket_(imageIsoBucket) {
  setWindowTitle("Make Camera Default");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      "Save the current settings as the default of this camera, for the chosen ISO speeds "
      "(none: for every speed).",
      this));
  auto* grid = new QGridLayout;
  const auto series = cameraDefaultIsoSeries();
  // The series is read in step with isoBoxes_, so it needs an entry for each box. Boxes fill the
  // grid row by row: index 7 goes to row 1, column 2 (7 / 5 and 7 % 5).
  for (size_t i = 0; i < isoBoxes_.size(); ++i) {
    const QString iso = QString::number(series[i]);
    auto* box = new QCheckBox("ISO " + iso, this);
    box->setObjectName("iso" + iso + "_Checkbox");
    grid->addWidget(box, static_cast<int>(i) / kBoxColumns, static_cast<int>(i) % kBoxColumns);
    isoBoxes_[i] = box;
  }
  layout->addLayout(grid);
  auto* row = new QHBoxLayout;
  for (const SelectButton& button : kSelectButtons) {
    auto* push = new QPushButton(button.title, this);
    push->setObjectName(button.name);
    connect(push, &QPushButton::clicked, this, [this, tag = button.tag] { select(tag); });
    row->addWidget(push);
  }
  row->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  row->addWidget(buttons);
  layout->addLayout(row);
  // Tag 3 is that of the "Image ISO" button, so the dialog opens as if it had been pressed. This
  // must follow the loop above, since select() uses all the boxes.
  select(3);
}

void CameraDefaultsDialog::select(int32_t tag) {
  CameraDefaultIsoBoxes chosen = boxes();
  selectCameraDefaultIsoBoxes(chosen, tag, bucket_);
  for (size_t i = 0; i < isoBoxes_.size(); ++i) isoBoxes_[i]->setChecked(chosen[i]);
}

CameraDefaultIsoBoxes CameraDefaultsDialog::boxes() const {
  CameraDefaultIsoBoxes chosen{};
  for (size_t i = 0; i < isoBoxes_.size(); ++i) chosen[i] = isoBoxes_[i]->isChecked();
  return chosen;
}
