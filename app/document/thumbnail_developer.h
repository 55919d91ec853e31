#pragma once

#include <functional>
#include <memory>

#include "app/base/display_transform.h"
#include "app/document/image_document.h"
#include "engine/processor_services.h"
#include "platform/dispatch/serial_queue.h"

// Thumbnails for images whose files hold no preview of their own (GoPro GPR, many DNGs): each
// is developed in the background at thumbnail size with the settings the image opens with and
// handed to its document as a render's, which any render of the window's then replaces. One
// image is developed at a time on a thread of the developer's, so a folder of such files holds
// at most one full-size image in memory and the main thread never waits for one.
class ThumbnailDeveloper {
 public:
  struct Links {
    std::shared_ptr<ProcessorServices> services;
    std::shared_ptr<DisplayTransform> display;
    // A document got its thumbnail; on the developer's thread.
    std::function<void(const std::shared_ptr<QVImageDocument>&)> developed;
  };
  explicit ThumbnailDeveloper(Links links);
  ~ThumbnailDeveloper();  // stops
  ThumbnailDeveloper(const ThumbnailDeveloper&) = delete;
  ThumbnailDeveloper& operator=(const ThumbnailDeveloper&) = delete;

  // Queues a develop of `document` when it has no thumbnail. The image is read again from its
  // file with `options`. Main thread.
  void develop(const std::shared_ptr<QVImageDocument>& document, const ImageReadOptions& options);
  // The document closed: its develop is dropped, or stopped when under way. Main thread.
  void forget(const QVImageDocument* document);
  // Stops the develop under way, drops the waiting ones and later requests, and returns once
  // none runs, so that no develop outlives the window it was for.
  void stop();

 private:
  struct State;
  Links links_;
  std::shared_ptr<State> state_;
  dispatch::SerialQueue queue_;
};
