#pragma once

#include <functional>
#include <memory>

#include <QWidget>

class QEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QVJobQueueItem;
struct JobStatusRow;

// One job's row in the queue window: its name, status text, progress bar and stop button. The
// row follows the job's status while it is shown.
class QVJobRowView : public QWidget {
 public:
  static constexpr int kRowHeight = 56;

  // `statusShown` runs after each status the row shows.
  QVJobRowView(std::shared_ptr<QVJobQueueItem> job, std::function<void()> stop,
               std::function<void()> statusShown, QWidget* parent);
  ~QVJobRowView() override;

  // The stop button's action: the bar stops and the button goes before the row is removed.
  void doStop();
  QPushButton* stopButton() const { return stopButton_; }
  QLabel* statusText() const { return statusText_; }
  QProgressBar* progressBar() const { return progressBar_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void showStatus(const JobStatusRow& row);
  // The status text in the colour of its kind, as the row's palette shows it.
  void showStatusColour();

  std::shared_ptr<QVJobQueueItem> job_;
  std::function<void()> stop_;
  std::function<void()> statusShown_;
  QLabel* statusText_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  bool statusIsError_ = false;
};
