/*
 * Shows a settings subset as groups of check boxes, with the caller's SettingsSubsetBoxes as the
 * one place where the choice is kept. A click is passed to that model, which may change other
 * boxes too, and showBoxes then sets the whole widget from it. Check All and Check None take the
 * same path. Edits reach the model at once, so OK and Cancel differ only in the result the dialog
 * returns. The model must outlive the widgets, which hold it by reference.
 */
#include "ui/settingspanel/settings_subset_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A title stands at its pane's number, the same number the constructor casts to SubsetPane, so the
// order here must follow that type.
constexpr const char* kPaneTitles[kSubsetPaneCount] = {
    "Exposure", "Color", "Black & White", "Curves", "Detail", "Lens", "Output"};

Qt::CheckState checkState(BoxState state) {
  switch (state) {
    case BoxState::On:
      return Qt::Checked;
    case BoxState::Mixed:
      return Qt::PartiallyChecked;
    case BoxState::Off:
      break;
  }
  return Qt::Unchecked;
}

// A box named after its outlet at the end of the column.
QCheckBox* addBox(QVBoxLayout* column, std::string_view title, std::string_view outlet) {
  // A lone "&" would make the next letter a mnemonic and hide the ampersand.
  auto* box = new QCheckBox(
      QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).replace('&', "&&"),
      column->parentWidget());
  box->setObjectName(QString::fromUtf8(outlet.data(), static_cast<qsizetype>(outlet.size())));
  column->addWidget(box);
  return box;
}

BoxState boxState(Qt::CheckState state) {
  switch (state) {
    case Qt::Checked:
      return BoxState::On;
    case Qt::PartiallyChecked:
      return BoxState::Mixed;
    case Qt::Unchecked:
      break;
  }
  return BoxState::Off;
}

}  // namespace

SettingsSubsetBoxesWidget::SettingsSubsetBoxesWidget(SettingsSubsetBoxes& boxes, QWidget* parent)
    : QWidget(parent), boxes_(boxes) {
  auto* grid = new QGridLayout(this);
  const auto items = settingsSubsetItems();
  for (size_t p = 0; p < kSubsetPaneCount; ++p) {
    const auto pane = static_cast<SubsetPane>(p);
    auto* group = new QGroupBox(this);
    auto* column = new QVBoxLayout(group);
    auto* paneBox = addBox(column, kPaneTitles[p], subsetPaneOutlet(pane));
    // Lets the box show Mixed, for a pane with some of its items on.
    paneBox->setTristate(true);
    panes_[p] = paneBox;
    connect(paneBox, &QCheckBox::clicked, this, [this, pane, paneBox] {
      // Qt has already moved the box on by one step when clicked arrives: an unchecked box now
      // reads Mixed, a mixed one On and a checked one Off. The model settles what that means for
      // the items, and showBoxes replaces the step Qt took with the model's answer.
      boxes_.paneClicked(pane, boxState(paneBox->checkState()));
      showBoxes();
    });
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].pane != pane) continue;
      auto* itemBox = addBox(column, items[i].title, items[i].outlet);
      // The slot is the item's place in the whole list, not within its pane, because the model is
      // asked by that number. showBoxes uses every slot of items_, so the list must fill them all.
      items_[i] = itemBox;
      // clicked is sent for the user's clicks and not for setChecked, so showBoxes does not come
      // back here.
      connect(itemBox, &QCheckBox::clicked, this, [this, i](bool on) {
        boxes_.itemClicked(i, on);
        showBoxes();
      });
    }
    column->addStretch();
    // Four groups to a row: pane 3 lands in row 0, column 3, and pane 4 in row 1, column 0.
    grid->addWidget(group, static_cast<int>(p / 4), static_cast<int>(p % 4));
  }
  showBoxes();
}

void SettingsSubsetBoxesWidget::showBoxes() {
  for (size_t p = 0; p < kSubsetPaneCount; ++p) {
    panes_[p]->setCheckState(checkState(boxes_.pane(static_cast<SubsetPane>(p))));
  }
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->setChecked(boxes_.item(i));
}

SettingsSubsetDialog::SettingsSubsetDialog(SettingsSubsetBoxes& boxes, QWidget* parent)
    : QDialog(parent), widget_(new SettingsSubsetBoxesWidget(boxes, this)) {
  setWindowTitle("Copy Settings Subset");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(widget_);
  auto* row = new QHBoxLayout;
  auto* all = new QPushButton("Check All", this);
  auto* none = new QPushButton("Check None", this);
  all->setObjectName("checkAll");
  none->setObjectName("checkNone");
  row->addWidget(all);
  row->addWidget(none);
  row->addStretch();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  row->addWidget(buttons);
  layout->addLayout(row);
  connect(all, &QPushButton::clicked, this, [this, &boxes] {
    boxes.setAll(true);
    widget_->showBoxes();
  });
  connect(none, &QPushButton::clicked, this, [this, &boxes] {
    boxes.setAll(false);
    widget_->showBoxes();
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
