#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/file_outcome.h"
#include "app/base/file_transaction.h"
#include "app/base/prompt_port.h"
#include "app/fileops/run_account.h"

class QVImageDocument;
struct RenameOptions;

// The copy progress window as the file commands drive it.
class FileProgressPort {
 public:
  virtual ~FileProgressPort() = default;
  virtual void setupProgress(const std::string& message, const std::string& windowTitle) = 0;
  virtual void updateProgressPercentDone(double percent) = 0;
  // Asks the replace question and waits for a CopyProgressModel::Response.
  virtual int askToReplace(const std::string& message, const std::string& windowTitle) = 0;
  // Polled before each file: false once the window's stop button ended the run.
  virtual bool keepGoing() = 0;
  virtual void close() = 0;
};

// What the file commands ask of the window they run in.
struct FileCommandPorts {
  PromptPort& prompt;
  FileProgressPort& progress;
  // A folder-choosing panel with the title given; nullopt when it was cancelled.
  std::function<std::optional<std::filesystem::path>(const std::string& title)> chooseFolder;
  // Opens a new image file without making it current.
  std::function<void(const std::filesystem::path&)> openWithoutSelecting;
};

using ImageDocuments = std::vector<std::shared_ptr<QVImageDocument>>;

// The image window's commands on the files of the selected images (in strip order): each
// asks its questions, runs the files in the progress window with one alert per failed file,
// and answers the documents whose files it changed. An image that fails has all its files
// put back; its alert says the reason the system gave; the run goes on, and in a run of
// several the alert names the images done, not done and still to come. A folder is never
// replaced, and an image written under another name than its own (or the one it was to
// take) is named after the run. What the strip then shows is the strip's.
class SelectedImageFiles {
 public:
  explicit SelectedImageFiles(FileCommandPorts ports, FileSteps& steps = FileSteps::system())
      : ports_(std::move(ports)), steps_(steps) {}

  // After the rename panel ended with its rename button.
  ImageDocuments renameSelectedImages(const ImageDocuments& selected, const RenameOptions& options);
  ImageDocuments copySelectedImagesToFolder(const ImageDocuments& selected);
  ImageDocuments moveSelectedImagesToFolder(const ImageDocuments& selected);
  ImageDocuments duplicateSelectedImages(const ImageDocuments& selected);
  // The documents whose files went to the trash; the strip closes them.
  ImageDocuments moveSelectedImagesToTrash(const ImageDocuments& selected);

 private:
  struct Texts;
  struct RunTexts;
  // False when the command ends at the unsaved-settings question.
  bool offerToSave(const ImageDocuments& selected, const std::string& action,
                   const std::string& message);
  ImageDocuments transferToFolder(const ImageDocuments& selected, const Texts& texts, bool move);
  // Runs `work` on each document in the progress window; answers those it succeeded on.
  ImageDocuments run(const ImageDocuments& documents, const RunTexts& texts,
                     const std::function<FileOutcome(QVImageDocument&)>& work);
  void alert(const std::string& title, const std::string& message);

  FileCommandPorts ports_;
  FileSteps& steps_;
};
