#pragma once

#include <string>

#include <QTextBrowser>

// The help book in a window of its own, opened at an anchor.
class HelpViewer : public QTextBrowser {
 public:
  explicit HelpViewer(QWidget* parent);
  // Shows the window scrolled to `anchor` and brings it forward.
  void showAnchor(const std::string& anchor);
  const std::string& shownAnchor() const { return shownAnchor_; }

 private:
  std::string shownAnchor_;
};
