#include "ui/app/about_panel.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "platform/foundation/program_version.h"

namespace {

QDialog* makeAboutPanel(QWidget* parent) {
  auto* panel = new QDialog(parent);
  panel->setObjectName("aboutPanel");
  panel->setWindowTitle("About Ostravel Rezaruvav");
  auto* layout = new QVBoxLayout(panel);
  const auto line = [&](const QString& text, const char* name) {
    auto* label = new QLabel(text, panel);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
  };
  line("<h2>Ostravel Rezaruvav</h2>", "aboutName");
  line(QString("Version %1").arg(kProgramVersion), "aboutVersion");
  line("Develops camera raw files into finished images.", "aboutPurpose");
  line("Help \u25b8 Acknowledgements lists the free software it is built on.", "aboutCredits");
  return panel;
}

}  // namespace

QWidget& sharedAboutPanel(QWidget* parent) {
  static QPointer<QDialog> panel;
  if (!panel) panel = makeAboutPanel(parent);
  return *panel;
}

void showAboutPanel(QWidget* parent) {
  QWidget& panel = sharedAboutPanel(parent);
  panel.show();
  panel.raise();
  panel.activateWindow();
}
