/*
 * Builds the rename dialog, fills its controls from the stored RenameOptions and reads them back
 * into a new RenameOptions when one is needed. The controls hold the only copy of the current
 * choices: an edit in one of them leads to doRenameChange, which rebuilds the example through
 * options(). setupPanelForDefaults brings in the subject, extension and title, so it has to run
 * before the dialog is shown. doRename stores the choices and ends the dialog, while Cancel goes
 * straight to reject.
 */
#include "ui/fileops/rename_panel.h"

#include <limits>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/fileops/long_word_breaks.h"
#include "ui/fileops/rename_pattern_items.h"

namespace {

// A word of the example wider than this (a long name part) is broken where the line ends, so
// that the example wraps inside the panel instead of widening it past the screen.
constexpr int kLongestUnbrokenWord = 360;

// The rename panel's parts also offer the separators between them.
QStringList namePartItems() {
  // The sum is a new list of twelve items; the shared static list behind nameParts() keeps its
  // nine.
  return rename_items::nameParts() + QStringList{"_", "-", " "};
}

int64_t tagOf(const QComboBox* popup) { return popup->currentData().toLongLong(); }

void selectTag(QComboBox* popup, int64_t tag) {
  // A stored tag that no item carries, such as 50 for the date separator, selects the first item,
  // and options() then reports that item's tag, here 0.
  const int index = popup->findData(static_cast<qlonglong>(tag));
  popup->setCurrentIndex(index < 0 ? 0 : index);
}

QSpinBox* integerField(QWidget* parent, const char* name) {
  auto* field = new QSpinBox(parent);
  field->setObjectName(name);
  // QSpinBox allows 0 to 99 unless told otherwise, which would turn a stored start number of 1000
  // into 99 and rule out a negative increment.
  field->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return field;
}

}  // namespace

RenamePanel::RenamePanel(foundation::UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), defaults_(defaults) {
  setObjectName("renamePanel");
  setWindowTitle("Rename");
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  titleText_ = new QLabel(this);
  titleText_->setObjectName("titleText");
  layout->addWidget(titleText_);

  auto* parts = new QHBoxLayout;
  for (size_t i = 0; i < nameParts_.size(); ++i) {
    auto* part = new QComboBox(this);
    part->setObjectName(QString("namePart%1").arg(i + 1));
    part->setEditable(true);
    // Without this, pressing Enter in the field would add the typed text to the popup's items.
    part->setInsertPolicy(QComboBox::NoInsert);
    part->addItems(namePartItems());
    // Connected after the items are in, so that filling the popup cannot call doRenameChange,
    // which reads controls not yet made at this point.
    connect(part, &QComboBox::editTextChanged, this, [this] { doRenameChange(); });
    parts->addWidget(part);
    nameParts_[i] = part;
  }
  layout->addLayout(parts);

  auto* form = new QFormLayout;
  caseFormatPopup_ = rename_items::makePopup(this, "caseFormatPopup", rename_items::caseFormats());
  dateFormatPopup_ = rename_items::makePopup(this, "dateFormatPopup", rename_items::dateFormats());
  dateSeparatorPopup_ = rename_items::makePopup(this, "dateSeparatorPopup",
                                                rename_items::dateSeparators());
  startNumberText_ = integerField(this, "startNumberText");
  incrementText_ = integerField(this, "incrementText");
  digitsPopup_ = rename_items::makePopup(this, "digitsPopup", rename_items::digits());
  form->addRow("Case", caseFormatPopup_);
  form->addRow("Date Format", dateFormatPopup_);
  form->addRow("Date Separator", dateSeparatorPopup_);
  form->addRow("Start Number", startNumberText_);
  form->addRow("Increment", incrementText_);
  form->addRow("Digits", digitsPopup_);
  for (QComboBox* popup : {caseFormatPopup_, dateFormatPopup_, dateSeparatorPopup_, digitsPopup_})
    connect(popup, &QComboBox::currentIndexChanged, this, [this] { doRenameChange(); });
  for (QSpinBox* field : {startNumberText_, incrementText_})
    connect(field, &QSpinBox::valueChanged, this, [this] { doRenameChange(); });
  layout->addLayout(form);

  exampleText_ = new QLabel(this);
  exampleText_->setObjectName("exampleText");
  // Wrapping gives the label a height that depends on its width, which the resize in
  // doRenameChange relies on.
  exampleText_->setWordWrap(true);
  form->addRow("Example", exampleText_);

  auto* buttons = new QDialogButtonBox(this);
  auto* rename = buttons->addButton("Rename", QDialogButtonBox::AcceptRole);
  rename->setObjectName("renameButton");
  rename->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("cancelButton");
  // The button runs doRename rather than accept, because the choices must be stored before the
  // dialog ends.
  connect(rename, &QPushButton::clicked, this, [this] { doRename(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void RenamePanel::setupPanelForDefaults(const std::optional<RenameSubject>& subject,
                                        const std::string& extension, size_t count) {
  // Set ahead of the controls, since each control that changes below already rebuilds the example
  // from these two members.
  subject_ = subject;
  extension_ = extension;
  titleText_->setText(count < 2 ? QString("Rename 1 Image:")
                                : QString("Rename %1 Images:").arg(count));
  const RenameOptions stored = RenameOptions::fromDefaults(defaults_);
  for (size_t i = 0; i < nameParts_.size(); ++i) {
    const QString text = QString::fromStdString(stored.parts[i]);
    // The order matters: setCurrentIndex writes the item's own text into the edit field, so the
    // stored text goes in last. A typed part such as "Trip" matches no item, selects the empty
    // first one, and is then put back by setEditText.
    const int item = nameParts_[i]->findText(text);
    nameParts_[i]->setCurrentIndex(item < 0 ? 0 : item);
    nameParts_[i]->setEditText(text);
  }
  selectTag(caseFormatPopup_, stored.caseFormat);
  selectTag(dateFormatPopup_, stored.dateFormat);
  selectTag(dateSeparatorPopup_, stored.dateSeparator);
  startNumberText_->setValue(static_cast<int>(stored.numberStart));
  incrementText_->setValue(static_cast<int>(stored.numberIncrement));
  selectTag(digitsPopup_, stored.numberDigits);
  // The controls signal only when a value changes, so a new subject with unchanged choices would
  // otherwise keep the old example.
  doRenameChange();
  adjustSize();
}

RenameOptions RenamePanel::options() const {
  RenameOptions options;
  for (size_t i = 0; i < nameParts_.size(); ++i)
    options.parts[i] = nameParts_[i]->currentText().toStdString();
  options.caseFormat = tagOf(caseFormatPopup_);
  options.dateFormat = tagOf(dateFormatPopup_);
  options.dateSeparator = tagOf(dateSeparatorPopup_);
  options.numberStart = startNumberText_->value();
  options.numberIncrement = incrementText_->value();
  options.numberDigits = tagOf(digitsPopup_);
  return options;
}

QString RenamePanel::exampleText() const {
  // The pointer leads into subject_ and is used only during this call; it is null when there is no
  // subject.
  const RenameSubject* subject = subject_ ? &*subject_ : nullptr;
  return QString::fromStdString(renameExample(options(), subject, extension_));
}

void RenamePanel::doRenameChange() {
  // The breaks go only into the label's text; exampleText() itself returns the name without them.
  exampleText_->setText(
      breakLongWords(exampleText(), exampleText_->fontMetrics(), kLongestUnbrokenWord));
  // The lines of a wrapped example reach the panel only through its height for its width,
  // which no window asks for by itself; until activated, the layout answers for the last
  // example, also to the size the panel opens at.
  layout()->activate();
  // The width stays and only the height follows the example. Before the panel is shown, adjustSize
  // in setupPanelForDefaults sets the size instead.
  if (isVisible()) resize(width(), heightForWidth(width()));
}

void RenamePanel::doRename() {
  // options() reads only the controls, so dropping the subject first does not alter what is
  // stored.
  subject_.reset();
  options().storeInDefaults(defaults_);
  // kRenameCode equals QDialog::Accepted, so done() also emits accepted().
  done(kRenameCode);
}
