#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/base/display_transform.h"
#include "app/base/prompt_port.h"
#include "app/document/image_document.h"
#include "app/document/thumbnail_developer.h"
#include "app/imagewindow/crop_window_port.h"
#include "app/imagewindow/frame_store.h"
#include "app/imagewindow/thumb_strip_model.h"
#include "app/imagewindow/zoom_model.h"
#include "engine/processor_services.h"

class QVImageProcessor;
class EngineDocument;
namespace foundation {
class UserDefaults;
}

// The status bar's camera fields of the current image.
struct StatusTexts {
  std::string makeModelLens;
  std::string shutterSpeed;
  std::string aperture;
  std::string iso;
  std::string focalLength;
};

// What the window's widgets do for the core. Called on the main thread only.
class ImageWindowSurface {
 public:
  virtual ~ImageWindowSurface() = default;
  virtual void showWindow() = 0;
  virtual void closeWindow() = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setStatus(const StatusTexts& status) = 0;
  virtual void setCountText(const std::string& text) = 0;
  virtual void setZoomText(const std::string& text) = 0;
  // The info panel's fields of the current image (empty: cleared).
  virtual void setInfoFields(const std::vector<std::pair<std::string, std::string>>& fields) = 0;
  // A new image, `rotatedSize` pixels as shown; its scale follows through setViewScale.
  virtual void setupNewImage(QVSize rotatedSize) = 0;
  // The current image's rotation, straighten angle and flips as its settings now give them.
  virtual void setupImageOrientation(float rotationDegrees, float adjustmentDegrees,
                                     bool flipHorizontal, bool flipVertical) = 0;
  // The crop box to show: crop on or off, the constraint code and the rectangle in pixels of
  // the rotated image, y upward.
  virtual void setupCrop(bool show, int32_t constrainType, const QVRect& rect) = 0;
  virtual void setViewScale(float scale) = 0;
  // Scrolls the view so that the point at fractions (x, y) of the image is at its centre.
  virtual void centreOn(double x, double y) = 0;
  // The preview area in backing pixels, without scroll bars.
  virtual QVSize previewContentSize() const = 0;
  // Where the view looks now, as fractions of the image (0.5, 0.5 when it shows it whole).
  virtual std::pair<double, double> viewCentre() const = 0;
  // The strip's cells, selection or marks changed.
  virtual void stripChanged() = 0;
  // A newer frame is in the frame store.
  virtual void frameChanged() = 0;
  virtual void beep() = 0;
  virtual void setBusy(bool busy) = 0;
  // The line about the current image's develop it keeps while it is current (empty: none).
  virtual void setNotice(const std::string& text) = 0;
};

// The image window without its widgets: the current image, the preview scale, the strip and
// the frames from the interactive processor. The window's widgets translate events into these
// calls and draw what the core keeps. The settings panel's orientation and crop changes reach
// the view through it. Main thread, except where said.
class ImageWindowCore : public CropWindowPort,
                        public std::enable_shared_from_this<ImageWindowCore> {
 public:
  using Document = std::shared_ptr<QVImageDocument>;
  struct Links {
    ImageWindowSurface* surface = nullptr;
    foundation::UserDefaults* defaults = nullptr;
    PromptPort* prompt = nullptr;
    std::shared_ptr<ProcessorServices> services;
    std::shared_ptr<DisplayTransform> display;
    // A document leaves the application (the document controller drops it).
    std::function<void(const Document&)> documentClosed;
    // The settings panel's report of the image now current (null when the window closes).
    std::function<void(const Document&)> imageLoaded;
    // Every finished whole preview with its profile (null: none), on the processor's thread.
    std::function<void(std::shared_ptr<const PreviewImage>, const IccProfile*)> previewFinished;
    // An image whose pixels could not be loaded was reported (`message` names it and says
    // why) and is about to be closed.
    std::function<void(const Document&, const std::string& message)> imageFailed;
  };
  static std::shared_ptr<ImageWindowCore> create(Links links);
  ~ImageWindowCore();
  ImageWindowCore(const ImageWindowCore&) = delete;
  ImageWindowCore& operator=(const ImageWindowCore&) = delete;

  ThumbStripModel& strip() { return *strip_; }
  const ZoomModel& zoom() const { return zoom_; }
  FrameStore& frames() { return frames_; }
  Document currentImageDocument() const;
  const std::shared_ptr<QVImageProcessor>& imageProcessor() const { return processor_; }

  // A finished document joins the strip; the window shows itself. Without a thumbnail of its
  // own, the document gets one developed in the background.
  void addImageDocument(const Document& document);
  void selectImageDocument(const Document& document);
  // A document's file was renamed or moved: the title and the info panel show where it is now.
  void documentFileMoved(const Document& document);

  void scaleImageTo(float scale);
  void zoomIn();
  void zoomOut();
  void actualSize();
  void scaleToFit();
  // The window or its panes changed size: re-fits in scale-to-fit mode.
  void windowDidResize();

  // The view moved or zoomed: the processor renders what it now shows.
  void imageViewRectChanged(const ImageViewState& view);
  // The current image's develop settings changed (the settings panel's road).
  void settingsChanged();
  // The settings panel changed the current image's orientation: the view turns it, and a
  // fitted image is fitted again. Nothing while no image is shown.
  void imageOrientationChanged() override;
  // The settings panel's crop, handed to the view while an image is shown.
  void setupCrop(bool applyCrop, int32_t constraint, const QVRect& rect) override;

  // Asks once about the edited images and saves those the user says to, closing none: false
  // when the user kept the window open.
  bool windowShouldClose();
  // Closes every image without asking again and shows none, so that nothing of them stays on
  // show should the window be shown again.
  void windowWillClose();

  // From the processor's preview thread: converts the frame for the screen on a worker and
  // keeps it unless a later one is kept already.
  void imageChanged(std::shared_ptr<const PreviewImage> full,
                    std::shared_ptr<const PreviewImage> visible, ViewRect target, double offsetX,
                    double offsetY, const IccProfile* profile);
  // The screen's profile is now `profile` (null: sRGB): the shown frame and the strip's
  // thumbnails are converted again for it on a worker, and the surface redraws them.
  void displayProfileChanged(IccProfileHandle profile);
  // Shows the alert unless the same one is up or waiting already.
  void displayCriticalAlertSheet(const std::string& title, const std::string& message);
  // From the processor's thread: the document's pixels could not be loaded. Its one alert
  // shows, then it is closed, so that the window goes on with the images that load.
  void imageLoadFailed(const std::shared_ptr<ProcessorDocument>& document, const std::string& title,
                       const std::string& message);
  // The warnings the frames are marked with; the shown frame is marked again at once.
  void setClippingWarnings(const ClippingWarningOptions& options);
  ClippingWarningOptions clippingWarnings() const;
  void setBusy(bool busy);
  // From the processor's thread: the develop of `document` could not follow a choice of its
  // settings. The document keeps the notice, and the status bar says it with the image's name
  // whenever the image is current, however late either comes.
  void showNotice(const std::shared_ptr<ProcessorDocument>& document, const std::string& text);
  // From the processor's thread: the document's input profile is chosen again; its notice goes.
  void withdrawNotice(const std::shared_ptr<ProcessorDocument>& document);
  // The window's widgets are going away: work queued for them is dropped and the thumbnail
  // develops stop. Main thread.
  void detachSurface();

 private:
  // Runs `show` on the main queue, unless the core or its window is gone by then; the
  // processor's threads outlive the widgets they report to.
  void laterOnSurface(std::function<void(ImageWindowSurface&)> show);
  explicit ImageWindowCore(Links links);
  void startProcessor();
  // Asks through the prompt unless the same alert is up or waiting; main thread.
  void alertOnce(const std::string& title, const std::string& message);
  void closeFailedDocument(const Document& document, const std::string& title,
                           const std::string& message);
  void updateTitle();
  // The window and its panels show no image: no preview, title, camera line, count, info or
  // histogram, and the settings panel has none.
  void showNoImage();
  // Keeps `text` as the document's notice on the main queue, and shows it if it is current.
  void keepNotice(const std::shared_ptr<ProcessorDocument>& document, std::string text);
  // The status bar's notice for `document`, the current image (null: none).
  void updateNotice(const Document& document);
  // Converts the frame shown now again through the display transform; any thread.
  void redisplayShownFrame();
  float fitScale() const;
  void applyScale(bool clamped);

  Links links_;
  std::unique_ptr<ThumbStripModel> strip_;
  ZoomModel zoom_;
  FrameStore frames_;
  mutable std::mutex warningsMutex_;  // frame workers mark with these
  ClippingWarningOptions warnings_;
  ClippingMaskMaker maskMaker_;
  mutable std::mutex currentMutex_;  // the current document is read by frame workers
  Document current_;
  std::shared_ptr<QVImageProcessor> processor_;
  // One engine-side document per open image, so that the processor's preview cache knows it
  // again when the image comes back.
  std::map<const QVImageDocument*, std::shared_ptr<EngineDocument>> engineDocuments_;
  // The alerts up or waiting (title, message), and the open images already reported as
  // failed; main thread.
  std::set<std::pair<std::string, std::string>> alertsShown_;
  std::set<const QVImageDocument*> failedDocuments_;
  // Last, so that it stops before the rest goes.
  std::unique_ptr<ThumbnailDeveloper> thumbnails_;
};
