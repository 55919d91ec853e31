#include "ui/app/qt_prompt.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {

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
  box.setText(QString::fromStdString(alert.title));
  // Messages come from files and processors: shown as text, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(QString::fromStdString(alert.message));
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
