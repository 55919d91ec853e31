/*
 * Builds a row of captioned toolbar labels and later refills them by index. Entry i of kFieldNames
 * describes fields_[i], and show() reads texts[i] for that same field, so all three must keep one
 * order.
 */
#include "ui/imagewindow/readout_fields.h"

#include <QLabel>
#include <QToolBar>

namespace {

constexpr int kFieldWidth = 48;

struct FieldName {
  const char* outlet;
  const char* caption;
};
constexpr FieldName kFieldNames[kReadoutFieldCount] = {
    {"xposTextField", "x"},    {"yposTextField", "y"},    {"rTextField", "R"},
    {"gTextField", "G"},       {"bTextField", "B"},       {"LstarTextField", "L*"},
    {"astarTextField", "a*"},  {"bstarTextField", "b*"},  {"XTextField", "X"},
    {"YTextField", "Y"},       {"ZTextField", "Z"},
};

}  // namespace

ReadoutFields::ReadoutFields(QToolBar* toolbar) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    toolbar->addWidget(new QLabel(QString(kFieldNames[i].caption) + ":", toolbar));
    // The toolbar is the parent and owns the labels; fields_ only points at them.
    fields_[i] = new QLabel(kEmptyReadout, toolbar);
    fields_[i]->setObjectName(kFieldNames[i].outlet);
    fields_[i]->setMinimumWidth(kFieldWidth);
    toolbar->addWidget(fields_[i]);
  }
  items_ = {true, true, true};
}

// An entry without a value leaves its field's previous text standing.
void ReadoutFields::show(const ReadoutTexts& texts) {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (texts[i]) fields_[i]->setText(QString::fromStdString(*texts[i]));
}
