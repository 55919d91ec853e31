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
  // `closed` is called when the user closes the panel.
  QVInfoPanelController(QWidget* parent, std::function<void()> closed);
  // Empty fields clear the panel ("--" everywhere).
  void showFields(const std::vector<std::pair<std::string, std::string>>& fields);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QFormLayout* form_;
  std::function<void()> closed_;
};
