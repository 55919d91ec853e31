#include "ui/app/ack_window.h"

#include <optional>
#include <string>

#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/foundation/folders.h"
#include "platform/foundation/whole_file.h"

namespace {

constexpr const char* kAckTextResource = "ackText.html";
// Far above the text we ship; a larger file is not our text.
constexpr uint64_t kMaxAckTextBytes = 1 << 20;
constexpr int kWidth = 560;
constexpr int kHeight = 640;

std::optional<std::string> readAckText() {
  const auto bytes = foundation::read_whole_file(foundation::resources_folder() / kAckTextResource,
                                                 kMaxAckTextBytes);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

QVAckWindowController::QVAckWindowController(QWidget* parent)
    : QWidget(parent), textView_(new QTextBrowser(this)) {
  setWindowFlag(Qt::Window);
  setObjectName("acknowledgementsWindow");
  setWindowTitle("Acknowledgements");
  resize(kWidth, kHeight);
  textView_->setObjectName("textView");
  textView_->setOpenLinks(false);  // nothing is fetched
  textView_->setPlainText("Ostravel Rezaruvav is built on free software.");
  if (const auto text = readAckText()) textView_->setHtml(QString::fromStdString(*text));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(textView_);
}

QVAckWindowController& QVAckWindowController::sharedAckWindowController(QWidget* parent) {
  static QPointer<QVAckWindowController> window;
  if (!window) window = new QVAckWindowController(parent);
  return *window;
}

void QVAckWindowController::showWindow() {
  show();
  raise();
  activateWindow();
}
