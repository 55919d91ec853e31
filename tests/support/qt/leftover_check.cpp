#include "tests/support/qt/leftover_check.h"

#include <QApplication>
#include <QEventLoop>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace test_support {
namespace {

// The class, and what a user reads on the window to tell it from the others of its class.
std::string describe(const QWidget& window) {
  std::string text = window.metaObject()->className();
  const auto quoted = [](const QString& s) { return " \"" + s.toStdString() + "\""; };
  if (!window.windowTitle().isEmpty()) text += quoted(window.windowTitle());
  if (const auto* box = qobject_cast<const QMessageBox*>(&window)) {
    // The prompt puts the alert's title in the text and its message in the informative text.
    if (!box->text().isEmpty()) text += quoted(box->text());
    if (!box->informativeText().isEmpty()) text += " saying" + quoted(box->informativeText());
  }
  if (!window.objectName().isEmpty()) text += " (" + window.objectName().toStdString() + ")";
  return text;
}

// What was closed or deleted late is gone, and what was posted to show has arrived.
void deliverPostedEvents() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

constexpr int kProbeRan = 1;  // what the probe loop returns when it ran

}  // namespace

std::vector<std::string> closeOpenWindows() {
  deliverPostedEvents();
  // Closing one window can delete others.
  QList<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) windows.push_back(window);
  std::vector<std::string> open;
  for (const QPointer<QWidget>& window : windows) {
    if (!window || !window->isVisible()) continue;
    open.push_back(describe(*window));
    // A window that asks before it closes is hidden all the same.
    if (!window->close() && window) window->hide();
  }
  deliverPostedEvents();
  return open;
}

bool takeBackApplicationQuit() {
  QEventLoop probe;
  QTimer::singleShot(0, &probe, [&probe] { probe.exit(kProbeRan); });
  if (probe.exec() == kProbeRan) return false;
  // Only the application's own loop takes a quit back: it is entered, and left at once.
  QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
  QApplication::exec();
  return true;
}

void LeftoverCheck::OnTestEnd(const testing::TestInfo&) {
  for (const std::string& window : closeOpenWindows())
    ADD_FAILURE() << "The test left open " << window;
  if (takeBackApplicationQuit()) {
    ADD_FAILURE() << "The test left the application quitting: every later dialog's exec() "
                     "returns at once";
  }
}

}  // namespace test_support
