#include "ui/app/qt_prompt.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "ui/fileops/long_word_breaks.h"

namespace {

// A word wider than this (a long file name) is broken where the alert's line ends: unbroken,
// it would widen the alert past its limit and run off its edge. Narrower than the text of an
// alert on any screen.
constexpr int kLongestUnbrokenWord = 360;

// The button Escape and the window's close choose: the one the prompt titles Cancel, else a
// lone button; none when the prompt offers neither.
std::optional<size_t> cancelButton(const std::vector<std::string>& buttons) {
  const auto cancel = std::find(buttons.begin(), buttons.end(), "Cancel");
  if (cancel != buttons.end()) return size_t(std::distance(buttons.begin(), cancel));
  if (buttons.size() == 1) return 0;
  return std::nullopt;
}

}  // namespace

int QtPromptPort::ask(const PromptAlert& alert) {
  QMessageBox box(parent_);
  switch (alert.style) {
    case PromptAlert::Style::Informational:
      box.setIcon(QMessageBox::Information);
      break;
    case PromptAlert::Style::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case PromptAlert::Style::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  const auto shown = [&box](const std::string& text) {
    return breakLongWords(QString::fromStdString(text), box.fontMetrics(), kLongestUnbrokenWord);
  };
  box.setText(shown(alert.title));
  // Messages come from files and processors: shown as text, never as markup. The box's format
  // reaches only the title; the message's label would take "<b>.jpg" for markup.
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(shown(alert.message));
  if (auto* message = box.findChild<QLabel*>("qt_msgbox_informativelabel"))
    message->setTextFormat(Qt::PlainText);
  std::vector<QPushButton*> buttons;
  for (const std::string& title : alert.buttons)
    buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
  if (alert.returnButton < buttons.size()) box.setDefaultButton(buttons[alert.returnButton]);
  // Every button keeps its place and role: Qt would move a button of the rejecting role.
  if (const std::optional<size_t> cancel = cancelButton(alert.buttons))
    box.setEscapeButton(buttons[*cancel]);
  if (!alert.suppressionTitle.empty())
    box.setCheckBox(new QCheckBox(QString::fromStdString(alert.suppressionTitle), &box));
  box.exec();
  if (alert.suppressed && box.checkBox()) *alert.suppressed = box.checkBox()->isChecked();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return kAlertFailed;
}
