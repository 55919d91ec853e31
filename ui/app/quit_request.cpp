#include "ui/app/quit_request.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/launch/quit_controller.h"

namespace {

// How often a closed window's question about its images is looked at until it is answered.
constexpr int kAnswerPollMilliseconds = 50;

}  // namespace

QuitRequest::QuitRequest(QuitController& quit, QWidget* window)
    : QObject(window), quit_(quit), window_(window), action_(new QAction("Quit", this)) {
  action_->setShortcut(QKeySequence::Quit);
  action_->setMenuRole(QAction::QuitRole);
  connect(action_, &QAction::triggered, this, [this] { requestQuit(); });
  QApplication::setQuitOnLastWindowClosed(false);
  window_->installEventFilter(this);
}

bool QuitRequest::eventFilter(QObject* watched, QEvent* event) {
  // Closing the image window asks about its images itself; once it is gone, what is left to
  // ask is the quit's. The window's own answer is known only after the event.
  if (watched == window_ && event->type() == QEvent::Close)
    QTimer::singleShot(0, this, [this] { quitOnceClosed(); });
  return QObject::eventFilter(watched, event);
}

// The window's question about its images runs an event loop of its own, in which this may come
// first; without waiting for the answer a window closed after "Save" would leave the application
// running with its panels.
void QuitRequest::quitOnceClosed() {
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(kAnswerPollMilliseconds, this, [this] { quitOnceClosed(); });
    return;
  }
  if (!window_->isVisible()) requestQuit();
}

void QuitRequest::requestQuit() {
  // The decision itself closes the window, and a pending sheet answers the quit already asked.
  if (deciding_ || terminating_ || quit_.isWaitingForSheet()) return;
  deciding_ = true;
  const QuitController::Reply reply = quit_.applicationShouldTerminate();
  deciding_ = false;
  switch (reply) {
    case QuitController::Reply::TerminateNow:
      replyToApplicationShouldTerminate(true);
      break;
    case QuitController::Reply::TerminateCancel:
      replyToApplicationShouldTerminate(false);
      break;
    case QuitController::Reply::TerminateLater:
      break;
  }
}

void QuitRequest::replyToApplicationShouldTerminate(bool terminate) {
  terminating_ = terminate;
  if (terminate) {
    // The decision is made: quit() would close the panels one by one on the way out, and
    // each would record itself as closed for the next launch.
    QApplication::exit(0);
  } else if (!window_->isVisible()) {
    window_->show();
  }
}
