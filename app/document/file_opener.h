#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/document/document_controller.h"
#include "app/document/image_document.h"

// Opens files and folders into documents on a thread of its own per request.
class QVFileOpener {
 public:
  struct Request {
    std::vector<std::filesystem::path> paths;
    bool recursive = false;
    bool fromOutside = false;
  };
  // How each opened (or re-opened) document is handed on, and the rest of the application.
  struct Hooks {
    // A new or already open document; `first` for the request's first one; `recent` false for
    // documents found inside folders. The application completes it on the main thread
    // (QVDocumentController::completeLoading) unless loading was cancelled meanwhile.
    std::function<void(const std::shared_ptr<QVImageDocument>&, bool isNew, bool first,
                       bool recent)>
        complete;
    std::function<void(const std::filesystem::path&)> noteRecentFolder;
    std::function<void(const std::filesystem::path&)> loadSettingsFile;
    std::function<void(const std::string& text)> displayFileOpenError;
    // The preferences as the request starts.
    bool loadRawImagesOnly = false;
    bool findAndOpenRawForStandardImages = false;
    ImageReadOptions readOptions;
  };

  // What a request found: a launch that opened nothing says why.
  struct Outcome {
    size_t handedOver = 0;                            // documents passed to `complete`
    std::vector<std::filesystem::path> missing;       // named paths that do not exist
    std::vector<std::filesystem::path> emptyFolders;  // named folders without an image file
    std::vector<std::string> failed;                  // as displayFileOpenError lists them
  };

  QVFileOpener(std::shared_ptr<const QVDocumentController> documents, Hooks hooks);

  // The thread body: opens every path of the request in order.
  Outcome openFiles(const Request& request);
  // Clears the cancel flag and runs openFiles on a new thread, which the caller owns.
  std::thread openFilesThreaded(Request request);
  void cancelFileLoading() { cancel_.store(true); }
  bool loadingCancelled() const { return cancel_.load(); }

 private:
  struct Run;
  void openFile(Run& run, const std::filesystem::path& path);
  void openImage(Run& run, const std::filesystem::path& path, bool recent);

  std::shared_ptr<const QVDocumentController> documents_;
  Hooks hooks_;
  std::atomic<bool> cancel_{false};
};
