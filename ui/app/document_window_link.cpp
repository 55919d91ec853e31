#include "ui/app/document_window_link.h"

#include <utility>

#include <QEvent>
#include <QWidget>

#include "ui/imagewindow/image_window.h"
#include "ui/imagewindow/thumb_list_view.h"

// The window's class is complete here, where its pointer converts to the guarded QObject.
QtDocumentWindow::QtDocumentWindow(QVImageWindowController* window,
                                   std::function<bool()> anyDocumentEdited)
    : window_(window), anyDocumentEdited_(std::move(anyDocumentEdited)) {}

void QtDocumentWindow::addImageDocument(const std::shared_ptr<QVImageDocument>& document) {
  if (window_) window_->core().addImageDocument(document);
}

void QtDocumentWindow::selectImageDocument(const std::shared_ptr<QVImageDocument>& document) {
  if (window_) window_->core().selectImageDocument(document);
}

void QtDocumentWindow::setDocumentEdited(bool) {
  if (window_) window_->setWindowModified(anyDocumentEdited_());
}

// A repaint only: the cells keep their places, and the strip does not scroll to the current
// image under a user who marks other ones.
void QtDocumentWindow::updateThumbListView() {
  if (window_) window_->thumbListView()->update();
}

void QtDocumentWindow::documentFileMoved(const std::shared_ptr<QVImageDocument>& document) {
  if (window_) window_->core().documentFileMoved(document);
}

CancelLoadingOnClose::CancelLoadingOnClose(QVFileOpener& opener, QWidget& window)
    : opener_(opener), window_(window) {
  window.installEventFilter(this);
}

// The window hides once its close is accepted; a minimised window stays visible.
bool CancelLoadingOnClose::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Hide && !window_.isVisible())
    opener_.cancelFileLoading();
  return QObject::eventFilter(watched, event);
}
