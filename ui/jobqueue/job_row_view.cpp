#include "ui/jobqueue/job_row_view.h"

#include <QColor>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QString>
#include <QStyle>

#include "export/job_queue_item.h"

namespace {

constexpr int kProgressMaximum = 100;

// A one-line label that ends its text with an ellipsis where the row is too narrow for it,
// instead of cutting it off or widening the row.
class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, area.width()),
                          foregroundRole());
  }
};

// An error's red, dark on a light window and light on a dark one, so that it reads as text on
// either.
QString errorStyle(const QPalette& palette) {
  constexpr int kDarkRedLightness = 72;
  constexpr int kLightRedLightness = 212;
  const bool dark = palette.color(QPalette::Window).lightness() < 128;
  return "color: " + QColor::fromHsl(0, 255, dark ? kLightRedLightness : kDarkRedLightness).name() +
         ";";
}

}  // namespace

QVJobRowView::QVJobRowView(std::shared_ptr<QVJobQueueItem> job, std::function<void()> stop,
                           std::function<void()> statusShown, QWidget* parent)
    : QWidget(parent),
      job_(std::move(job)),
      stop_(std::move(stop)),
      statusShown_(std::move(statusShown)) {
  setFixedHeight(kRowHeight);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(12, 4, 12, 4);
  auto* name = new QLabel(QString::fromStdString(job_->nameText()), this);
  name->setObjectName("nameText");
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  statusText_ = new ElidedLabel(this);
  statusText_->setObjectName("statusText");
  progressBar_ = new QProgressBar(this);
  progressBar_->setTextVisible(false);
  stopButton_ = new QPushButton("Stop", this);
  stopButton_->setObjectName("stopButton");
  stopButton_->setToolTip("Stop this job");
  layout->addWidget(name, 0, 0);
  layout->addWidget(stopButton_, 0, 1, 2, 1);
  layout->addWidget(progressBar_, 1, 0);
  layout->addWidget(statusText_, 2, 0);
  layout->setColumnStretch(0, 1);
  connect(stopButton_, &QPushButton::clicked, this, [this] { doStop(); });
  showStatus(job_->statusRow());
  job_->setStatusObserver([this](const JobStatusRow& row) { showStatus(row); });
}

QVJobRowView::~QVJobRowView() { job_->setStatusObserver(nullptr); }

void QVJobRowView::doStop() {
  progressBar_->setRange(0, kProgressMaximum);
  delete stopButton_;
  stopButton_ = nullptr;
  // Last: the row may be gone once the controller has dropped it.
  if (stop_) stop_();
}

void QVJobRowView::showStatus(const JobStatusRow& row) {
  statusText_->setText(QString::fromStdString(row.statusText));
  // The whole text, however much of it the row shows.
  statusText_->setToolTip(statusText_->text());
  statusIsError_ = row.statusIsError;
  showStatusColour();
  progressBar_->setVisible(row.progressBarShown);
  if (row.indeterminate && row.animating) {
    progressBar_->setRange(0, 0);
  } else {
    progressBar_->setRange(0, kProgressMaximum);
    progressBar_->setValue(static_cast<int>(row.progress));
  }
  if (statusShown_) statusShown_();
}

void QVJobRowView::showStatusColour() {
  statusText_->setStyleSheet(statusIsError_ ? errorStyle(palette()) : "");
}

void QVJobRowView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) showStatusColour();
}
