#pragma once

#include <QWidget>

class QTextBrowser;

// The acknowledgements window: the libraries the program is built on, with their licences,
// read from the resource "ackText.html". One window for the process, made on first use.
class QVAckWindowController : public QWidget {
 public:
  // The one window, made as a window of `parent` when there is none.
  static QVAckWindowController& sharedAckWindowController(QWidget* parent);

  QTextBrowser* textView() const { return textView_; }
  void showWindow();

 private:
  explicit QVAckWindowController(QWidget* parent);

  QTextBrowser* textView_;
};
