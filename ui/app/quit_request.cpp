#include "ui/app/quit_request.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/launch/quit_controller.h"

QuitRequest::QuitRequest(QuitController& quit, QWidget* window)
    : QObject(window), quit_(quit), window_(window), action_(new QAction("Quit", this)) {
  action_->setShortcut(QKeySequence::Quit);
  action_->setMenuRole(QAction::QuitRole);
  connect(action_, &QAction::triggered, this, [this] { requestQuit(); });
  QApplication::setQuitOnLastWindowClosed(false);
  window_->installEventFilter(this);
}

bool QuitRequest::eventFilter(QObject* watched, QEvent* event) {
  // Closing the image window asks about its images itself, in an event loop of its own; the
  // window hides only once that question is answered and the close accepted. Then what is left
  // to ask is the quit's: acting on the close event alone would find the window still showing.
  if (watched == window_) {
    if (event->type() == QEvent::Close) {
      closeAsked_ = true;
    } else if (event->type() == QEvent::Hide && closeAsked_) {
      closeAsked_ = false;
      QTimer::singleShot(0, this, [this] {
        if (!window_->isVisible()) requestQuit();
      });
    } else if (event->type() == QEvent::Show) {
      closeAsked_ = false;
    }
  }
  return QObject::eventFilter(watched, event);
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
