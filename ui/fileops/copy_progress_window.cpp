#include "ui/fileops/copy_progress_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/fileops/long_word_breaks.h"

namespace {

constexpr int kTextWidth = 360;

QLabel* wrappedLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setMinimumWidth(kTextWidth);
  return label;
}

}  // namespace

CopyProgressWindow::CopyProgressWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("copyProgressWindow");
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);

  auto* progress = new QWidget(pages_);
  auto* progressLayout = new QVBoxLayout(progress);
  progressText_ = wrappedLabel(progress, "progressText");
  progressBar_ = new QProgressBar(progress);
  progressBar_->setObjectName("progressBar");
  progressBar_->setRange(0, 100);
  auto* stop = new QPushButton("Stop", progress);
  stop->setObjectName("cancelOperationButton");
  connect(stop, &QPushButton::clicked, this, [this] { stopped_ = true; });
  progressLayout->addWidget(progressText_);
  progressLayout->addWidget(progressBar_);
  progressLayout->addWidget(stop, 0, Qt::AlignRight);
  pages_->addWidget(progress);

  auto* question = new QWidget(pages_);
  auto* questionLayout = new QVBoxLayout(question);
  askToReplaceText_ = wrappedLabel(question, "askToReplaceText");
  applyToAllCheckbox_ = new QCheckBox("Apply to all", question);
  applyToAllCheckbox_->setObjectName("applyToAllCheckbox");
  connect(applyToAllCheckbox_, &QCheckBox::toggled, this,
          [this](bool on) { model_.setApplyToAll(on); });
  auto* buttons = new QDialogButtonBox(question);
  auto* replace = buttons->addButton("Replace", QDialogButtonBox::AcceptRole);
  replace->setObjectName("replaceButton");
  replace->setDefault(true);
  auto* dontReplace = buttons->addButton("Don't Replace", QDialogButtonBox::RejectRole);
  dontReplace->setObjectName("dontReplaceButton");
  auto* stopAll = buttons->addButton("Stop", QDialogButtonBox::DestructiveRole);
  stopAll->setObjectName("stopButton");
  const auto answerWith = [this](auto response) {
    return [this, response] {
      answer_ = response();
      accept();
    };
  };
  connect(replace, &QPushButton::clicked, this, answerWith([this] { return model_.doReplace(); }));
  connect(dontReplace, &QPushButton::clicked, this,
          answerWith([this] { return model_.doDontReplace(); }));
  connect(stopAll, &QPushButton::clicked, this,
          answerWith([] { return CopyProgressModel::kStop; }));
  questionLayout->addWidget(askToReplaceText_);
  questionLayout->addWidget(applyToAllCheckbox_);
  questionLayout->addWidget(buttons);
  pages_->addWidget(question);
}

void CopyProgressWindow::show() {
  setWindowTitle(QString::fromStdString(model_.title()));
  pages_->setCurrentIndex(static_cast<int>(model_.page()));
  const QString message =
      breakLongWords(QString::fromStdString(model_.message()), fontMetrics(), kTextWidth);
  progressText_->setText(message);
  askToReplaceText_->setText(message);
  progressBar_->setValue(static_cast<int>(model_.percent()));
  applyToAllCheckbox_->setChecked(model_.applyToAll());
  // A label's new size reaches the window's layout only by a posted request, which waits
  // for the window to be shown: the size would be the last text's, cutting a longer one.
  pages_->updateGeometry();
  adjustSize();
}

void CopyProgressWindow::setupProgress(const std::string& message, const std::string& windowTitle) {
  model_.setupProgress(message, windowTitle);
  stopped_ = false;
  show();
  QDialog::show();
}

void CopyProgressWindow::updateProgressPercentDone(double percent) {
  model_.updateProgressPercentDone(percent);
  progressBar_->setValue(static_cast<int>(percent));
}

int CopyProgressWindow::askToReplace(const std::string& message, const std::string& windowTitle) {
  model_.setupAskToReplace(message, windowTitle);
  show();
  // Closing the window any other way than by its buttons stops the command.
  answer_ = CopyProgressModel::kStop;
  exec();
  return answer_;
}

bool CopyProgressWindow::keepGoing() {
  QApplication::processEvents();
  return !stopped_;
}

void CopyProgressWindow::close() {
  hide();
  // A run shorter than the window system's map of this (modal) window leaves Qt's request to
  // activate it pending until the map arrives, after the hide: the keyboard would then go to
  // this hidden window. Without its native window that request has nothing to land on, and
  // the window the run was started from takes the keyboard back.
  destroy();
  if (parentWidget()) parentWidget()->window()->activateWindow();
}
