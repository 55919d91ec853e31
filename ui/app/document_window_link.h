#pragma once

#include <memory>

#include <QObject>
#include <QPointer>

#include "app/document/document_controller.h"
#include "app/document/file_opener.h"
#include "app/document/image_document.h"

class QVImageWindowController;

// The image window as the documents see it: new documents join its strip, a displayed one
// becomes the current image, and the window is marked edited while any open document is.
class QtDocumentWindow : public DocumentWindow {
 public:
  explicit QtDocumentWindow(QVImageWindowController* window) : window_(window) {}
  void setDocumentController(const QVDocumentController* controller) { controller_ = controller; }

  void addImageDocument(const std::shared_ptr<QVImageDocument>& document) override;
  void selectImageDocument(const std::shared_ptr<QVImageDocument>& document) override;
  void setDocumentEdited(bool edited) override;
  void updateThumbListView() override;

 private:
  QPointer<QVImageWindowController> window_;  // the window may go first at shutdown
  const QVDocumentController* controller_ = nullptr;
};

// Closing the image window stops the file openers before the strip asks about unsaved images,
// so documents still loading do not bring the window back.
class CancelLoadingOnClose : public QObject {
 public:
  explicit CancelLoadingOnClose(QVFileOpener& opener) : opener_(opener) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QVFileOpener& opener_;
};
