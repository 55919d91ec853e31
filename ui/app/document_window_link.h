#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

#include "app/document/file_opener.h"
#include "app/document/image_document.h"

class QVImageWindowController;
class QWidget;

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

// The image window closed stops the file openers, so documents still loading do not bring it
// back. Only a close that went through counts: one refused, or turned into a quit called off,
// leaves the window open and opening files.
class CancelLoadingOnClose : public QObject {
 public:
  // Watches `window`.
  CancelLoadingOnClose(QVFileOpener& opener, QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QVFileOpener& opener_;
  QWidget& window_;
};
