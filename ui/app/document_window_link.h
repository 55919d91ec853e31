#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

#include "app/document/file_opener.h"
#include "app/document/image_document.h"

class QVImageWindowController;

// The image window as the documents see it: new documents join its strip, a displayed one
// becomes the current image, and the window is marked edited while any open document is.
class QtDocumentWindow : public DocumentWindow {
 public:
  // `anyDocumentEdited` asks the documents open now.
  QtDocumentWindow(QVImageWindowController* window, std::function<bool()> anyDocumentEdited);

  void addImageDocument(const std::shared_ptr<QVImageDocument>& document) override;
  void selectImageDocument(const std::shared_ptr<QVImageDocument>& document) override;
  void setDocumentEdited(bool edited) override;
  void updateThumbListView() override;
  void documentFileMoved(const std::shared_ptr<QVImageDocument>& document) override;

 private:
  QPointer<QVImageWindowController> window_;  // the window may go first at shutdown
  std::function<bool()> anyDocumentEdited_;
};

// Closing the image window stops the file openers before the strip asks about unsaved images,
// so documents still loading do not bring the window back.
class CancelLoadingOnClose : public QObject {
 public:
  // Watches `window`.
  CancelLoadingOnClose(QVFileOpener& opener, QObject& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QVFileOpener& opener_;
};
