#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <QWidget>

#include "app/preferences/preferences_controller.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;

// The Preferences window: a control per preference key, named after its outlet. Every change
// goes to the core, and the controls then show what the core holds (clamped values included).
// Closing an edited window asks whether to save.
class QVPreferencesWindow : public QWidget {
 public:
  QVPreferencesWindow(foundation::UserDefaults& defaults, PromptPort& prompt, QWidget* parent);

  // Opens the window (with a fresh snapshot unless it is open) and brings it forward.
  void showWindow();
  QVPreferencesController& core() { return core_; }
  // Save and Cancel, as their buttons.
  void save();
  void cancel();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The swatches' frames follow the palette.
  void changeEvent(QEvent* event) override;

 private:
  QWidget* makeGeneralPage();
  QWidget* makeDisplayPage();
  QWidget* makeGridAndWarningsPage();
  QWidget* makeColorManagementPage();
  QComboBox* popup(const char* name, std::vector<std::pair<int, const char*>> items);
  QCheckBox* box(const char* name, std::string_view key, const char* title, bool live);
  QPushButton* colorWell(const char* name, std::string_view key);
  QSpinBox* gridNumber(const char* name, std::string_view key);
  QDoubleSpinBox* warningLevel(const char* name, std::string_view key);
  void colorManagementChanged();
  // After every action: the controls follow the core, the title the edited mark.
  void refresh();
  void showSwatches();

  QVPreferencesController core_;
  std::vector<std::pair<QCheckBox*, std::string_view>> boxes_;
  std::vector<std::pair<QComboBox*, std::string_view>> popups_;
  std::vector<std::pair<QPushButton*, std::string_view>> colorWells_;
  std::vector<std::pair<QSpinBox*, std::string_view>> gridNumbers_;
  std::vector<std::pair<QDoubleSpinBox*, std::string_view>> warningLevels_;
  QSlider* background_ = nullptr;
  QStackedWidget* gridPages_ = nullptr;
  QButtonGroup* location_ = nullptr;
  QLineEdit* folder_ = nullptr;
};

// The one Preferences window of the process, made under `parent` on first use.
QVPreferencesWindow& sharedPreferencesWindow(foundation::UserDefaults& defaults, PromptPort& prompt,
                                             QWidget* parent);
