#include "ui/app/qt_prompt.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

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
  if (!alert.suppressionTitle.empty())
    box.setCheckBox(new QCheckBox(QString::fromStdString(alert.suppressionTitle), &box));
  box.exec();
  if (alert.suppressed && box.checkBox()) *alert.suppressed = box.checkBox()->isChecked();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return kAlertFailed;
}
