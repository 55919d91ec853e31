#pragma once

#include <array>
#include <string>
#include <vector>

#include <QFileDialog>

#include "app/document/open_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace foundation {
class UserDefaults;
}

// How raw files are read, under the open panel's file list; the batch window's file chooser
// can show it too.
class OpenOptionsView : public QWidget {
 public:
  explicit OpenOptionsView(QWidget* parent);
  void load(const OpenOptions& options);
  // The controls' state; `disclosed` is the panel's and stays as loaded.
  OpenOptions options() const;

 private:
  void showRawSizeControls(int64_t tag);

  OpenOptions loaded_;
  QCheckBox* recursive_ = nullptr;
  QCheckBox* rawOnly_ = nullptr;
  QCheckBox* dontCombinePixelShift_ = nullptr;
  QCheckBox* teleconverterCrop_ = nullptr;
  QComboBox* appleRaw_ = nullptr;
  QComboBox* rawSize_ = nullptr;
  std::array<QLabel*, 4> trimLabels_{};
  std::array<QLineEdit*, 4> trimFields_{};
  QLabel* warning_ = nullptr;
};

// File ▸ Open: files of the openable types and folders, with the options view, which can be
// folded away. A double click enters a folder; Open with a folder chosen opens it. The options
// go back to the preferences whatever the answer. The batch window's Choose Files (the batch
// kind) keeps its options only on OK.
class OpenPanel : public QFileDialog {
 public:
  OpenPanel(QWidget* parent, foundation::UserDefaults& defaults,
            OpenPanelKind kind = OpenPanelKind::Documents);
  OpenOptionsView* optionsView() const { return view_; }
  // Stores the options and gives the chosen paths (none unless `result` accepted them); on a
  // choice the next panel starts in its folder.
  std::vector<std::string> finish(int result);
  // Runs the panel modally and finishes it.
  std::vector<std::string> run();

 protected:
  // Folders selected in the list, or typed, are taken as they are instead of being entered.
  void accept() override;

 private:
  // The files and folders selected in the panel's list.
  QStringList selectedInList() const;

  foundation::UserDefaults& defaults_;
  OpenPanelKind kind_;
  QStringList chosenInList_;
  OpenOptionsView* view_ = nullptr;
  QToolButton* disclosure_ = nullptr;
};
