#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

class QFormLayout;

// The floating info panel: the current image's file, capture and exposure facts.
class QVInfoPanelController : public QWidget {
 public:
  explicit QVInfoPanelController(QWidget* parent);
  // Empty fields clear the panel ("--" everywhere).
  void showFields(const std::vector<std::pair<std::string, std::string>>& fields);
  // Called when the user closes the panel.
  void setClosedHandler(std::function<void()> closed) { closed_ = std::move(closed); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QFormLayout* form_;
  std::function<void()> closed_;
};
