#pragma once

#include <QObject>

class QAction;
class QWidget;
class QuitController;

// Puts the quit decision behind the Quit command and behind closing the image window (the
// application has no window without it), and ends the event loop once the decision is to end.
// The window closes only then: a close asked for before is turned into the quit, so that a quit
// called off leaves the window, and all that follows its close, as it was.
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
  bool terminating_ = false;  // the window's close is the quit's own
};
