#include "ui/app/document_window_link.h"

#include <QEvent>

#include "ui/imagewindow/image_window.h"

void QtDocumentWindow::addImageDocument(const std::shared_ptr<QVImageDocument>& document) {
  if (window_) window_->core().addImageDocument(document);
}

void QtDocumentWindow::selectImageDocument(const std::shared_ptr<QVImageDocument>& document) {
  if (window_) window_->core().selectImageDocument(document);
}

void QtDocumentWindow::setDocumentEdited(bool) {
  if (window_) window_->setWindowModified(controller_ && controller_->hasEditedDocuments());
}

void QtDocumentWindow::updateThumbListView() {
  if (window_) window_->stripChanged();
}

bool CancelLoadingOnClose::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) opener_.cancelFileLoading();
  return QObject::eventFilter(watched, event);
}
