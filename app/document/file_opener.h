#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/base/standard_image_source.h"
#include "app/document/document_controller.h"
#include "app/document/edit_handovers.h"
#include "app/document/image_document.h"

namespace foundation {
class UserDefaults;
}

// The title of the alert that shows a displaySettingsFileProblem text.
inline constexpr const char* kSettingsFileErrorTitle = "Settings File Error";

// Opens files and folders into documents on a thread of its own per request.
class QVFileOpener {
 public:
  struct Request {
    std::vector<std::filesystem::path> paths;
    bool recursive = false;
    bool fromOutside = false;
  };
  // A new or already open document; `first` for the request's first one; `recent` false for
  // documents found inside folders. `source` (type 0: none) is the standard image a raw opens
  // in the place of.
  struct Completion {
    std::shared_ptr<QVImageDocument> document;
    bool isNew = false;
    bool first = false;
    bool recent = false;
    StandardImageSource source;
    // Completes the document and records the source in it (on the main thread).
    void completeIn(QVDocumentController& documents) const;
  };
  // The preferences a request starts with.
  struct Preferences {
    ImageReadOptions readOptions;  // its loadRawImagesOnly is the user's choice
    bool findAndOpenRawForStandardImages = false;
  };
  // How each opened (or re-opened) document is handed on, and the rest of the application.
  struct Hooks {
    // The application completes the document on the main thread unless loading was cancelled
    // meanwhile.
    std::function<void(const Completion&)> complete;
    // A folder that gave an image is noted as recent; one that gave none is forgotten there.
    std::function<void(const std::filesystem::path&)> noteRecentFolder;
    std::function<void(const std::filesystem::path&)> forgetRecentFolder;
    std::function<void(const std::filesystem::path&)> loadSettingsFile;
    std::function<void(const std::string& text)> displayFileOpenError;
    // A newly opened image whose saved settings could not be used: the document's
    // settingsFileProblem.
    std::function<void(const std::string& text)> displaySettingsFileProblem;
    // Read as each request starts, so that options changed meanwhile apply to it.
    std::function<Preferences()> preferences;
    // The profiles placeholders ask for.
    std::function<std::shared_ptr<const IccProfile>(PlaceholderProfile)> placeholderProfile;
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
  void openImage(Run& run, const std::filesystem::path& path, bool recent,
                 const StandardImageSource& source = {});
  // True when the folder held an image file.
  bool openFolder(Run& run, const std::filesystem::path& folder, bool recursive);
  void openHandover(Run& run, const std::filesystem::path& list);
  void openPlaceholder(Run& run, const std::filesystem::path& file, const Placeholder& content);
  void openRawBehind(Run& run, const std::filesystem::path& image);

  std::shared_ptr<const QVDocumentController> documents_;
  Hooks hooks_;
  std::atomic<bool> cancel_{false};
};

// The one alert's text for the names a request could not open: those of formats or cameras
// not supported, with the standard text, then those named as raws that hold no camera raw.
std::string fileOpenErrorText(const std::vector<std::string>& unsupported,
                              const std::vector<std::string>& notRawFiles);

// The File Open Error text for a folder that holds no file of a type that opens.
std::string emptyFolderText(const std::filesystem::path& folder);

// The opener's preferences as the user defaults hold them now.
QVFileOpener::Preferences fileOpenerPreferences(const foundation::UserDefaults& defaults);
