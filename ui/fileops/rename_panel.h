#pragma once

#include <array>
#include <optional>
#include <string>

#include <QDialog>

#include "app/base/rename_pattern.h"

class QComboBox;
class QLabel;
class QSpinBox;
namespace foundation {
class UserDefaults;
}

// The rename sheet: four name parts, letter case, date layout and sequence number, with a live
// example built from the first selected image. Rename stores the choices in the preferences
// and ends the sheet with kRenameCode; Cancel stores nothing.
class RenamePanel : public QDialog {
 public:
  static constexpr int kRenameCode = 1;

  RenamePanel(foundation::UserDefaults& defaults, QWidget* parent);

  // Fills the sheet from the preferences for `count` images; the example is built from
  // `subject` (with its file's extension) or, without one, from stand-ins.
  void setupPanelForDefaults(const std::optional<RenameSubject>& subject,
                             const std::string& extension, size_t count);
  RenameOptions options() const;
  // The name the choices give the first image; the panel shows it wrapped to its width.
  QString exampleText() const;

 private:
  void doRenameChange();
  void doRename();

  foundation::UserDefaults& defaults_;
  std::optional<RenameSubject> subject_;
  std::string extension_;
  QLabel* titleText_;
  std::array<QComboBox*, 4> nameParts_{};
  QComboBox* caseFormatPopup_;
  QComboBox* dateFormatPopup_;
  QComboBox* dateSeparatorPopup_;
  QSpinBox* startNumberText_;
  QSpinBox* incrementText_;
  QComboBox* digitsPopup_;
  QLabel* exampleText_;
};
