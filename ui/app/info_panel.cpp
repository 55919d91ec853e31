/*
 * Shows name and value pairs as rows of a form in a tool window, and reports when that window is
 * closed.
 */
#include "ui/app/info_panel.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>

QVInfoPanelController::QVInfoPanelController(QWidget* parent, std::function<void()> closed)
    : QWidget(parent, Qt::Tool), form_(new QFormLayout(this)), closed_(std::move(closed)) {
  setWindowTitle("Info");
}

void QVInfoPanelController::showFields(
    const std::vector<std::pair<std::string, std::string>>& fields) {
  // With no fields the rows and their names stay and only the values become "--", so the panel
  // keeps its shape between images.
  if (fields.empty()) {
    for (int row = 0; row < form_->rowCount(); ++row) {
      if (auto* label = dynamic_cast<QLabel*>(form_->itemAt(row, QFormLayout::FieldRole)->widget()))
        label->setText("--");
    }
    return;
  }
  while (form_->rowCount() > 0) form_->removeRow(0);
  for (const auto& [name, value] : fields) {
    auto* text = new QLabel(QString::fromStdString(value), this);
    // Values such as a file name "<b>.jpg" must appear as written, not as markup.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form_->addRow(QString::fromStdString(name), text);
  }
}

void QVInfoPanelController::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  closed_();
}
