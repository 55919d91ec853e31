#pragma once

#include <QObject>

class QAction;
class QWidget;
class QuitController;

// Puts the quit decision behind the Quit command and behind closing the image window (the
// application has no window without it), and ends the event loop once the decision is to end.
// A quit that is cancelled after the image window closed shows the window again.
class QuitRequest : public QObject {
 public:
  QuitRequest(QuitController& quit, QWidget* window);
  // "Quit", Ctrl+Q.
  QAction* quitAction() const { return action_; }
  void requestQuit();
  // The answer to a quit that waited for the save-preset sheet.
  void replyToApplicationShouldTerminate(bool terminate);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QuitController& quit_;
  QWidget* window_;
  QAction* action_;
  bool deciding_ = false;
  bool terminating_ = false;
  bool closeAsked_ = false;  // a close event came; its hide, if accepted, is still to come
};
