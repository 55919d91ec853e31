#include "ui/settingspanel/help_viewer.h"

#include "app/settingspanel/help_book.h"

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 600;

}  // namespace

HelpViewer::HelpViewer(QWidget* parent) : QTextBrowser(parent) {
  setWindowFlag(Qt::Window);
  setWindowTitle("Ostravel Rezaruvav Help");
  setObjectName("helpViewer");
  resize(kWidth, kHeight);
  setOpenLinks(false);  // the book has no links to follow; nothing is fetched
  setHtml(QString::fromStdString(helpBookHtml()));
}

void HelpViewer::showAnchor(const std::string& anchor) {
  shownAnchor_ = anchor;
  show();
  raise();
  activateWindow();
  scrollToAnchor(QString::fromStdString(anchor));
}
