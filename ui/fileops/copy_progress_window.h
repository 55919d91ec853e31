#pragma once

#include <QDialog>

#include "app/fileops/copy_progress.h"
#include "app/fileops/selected_image_files.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QStackedWidget;

// The copy progress window: a progress page the file commands run in, polled between files,
// and the replace question, run modally.
class CopyProgressWindow : public QDialog, public FileProgressPort {
 public:
  explicit CopyProgressWindow(QWidget* parent);

  // FileProgressPort
  void setupProgress(const std::string& message, const std::string& windowTitle) override;
  void updateProgressPercentDone(double percent) override;
  int askToReplace(const std::string& message, const std::string& windowTitle) override;
  bool keepGoing() override;
  void close() override;

  const CopyProgressModel& model() const { return model_; }

 private:
  void show();

  CopyProgressModel model_;
  QStackedWidget* pages_;
  QLabel* progressText_;
  QProgressBar* progressBar_;
  QLabel* askToReplaceText_;
  QCheckBox* applyToAllCheckbox_;
  bool stopped_ = false;
  int answer_ = CopyProgressModel::kStop;
};
