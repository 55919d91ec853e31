#include "app/document/document_file_operations.h"
#include "app/document/image_document.h"

namespace fs = std::filesystem;

bool QVImageDocument::followImageTo(const std::optional<fs::path>& path) {
  if (!path) return false;
  setFileURL(*path);
  const auto window = window_.lock();
  if (const auto self = weak_from_this().lock(); window && self) window->documentFileMoved(self);
  return true;
}

bool QVImageDocument::renameImage(const std::string& newName, bool changeCase, bool makeUppercase,
                                  FileSteps& steps) {
  return followImageTo(
      DocumentFileOperations(path_, steps).rename(newName, changeCase, makeUppercase));
}

bool QVImageDocument::moveImageToFolder(const fs::path& folder, bool overwriteExisting,
                                        FileSteps& steps) {
  return followImageTo(
      DocumentFileOperations(path_, steps).moveToFolder(folder, overwriteExisting));
}

bool QVImageDocument::copyImageToFolder(const fs::path& folder, bool overwriteExisting,
                                        FileSteps& steps) {
  return DocumentFileOperations(path_, steps).copyToFolder(folder, overwriteExisting).has_value();
}

std::optional<fs::path> QVImageDocument::duplicateImage(FileSteps& steps) {
  return DocumentFileOperations(path_, steps).duplicate();
}

bool QVImageDocument::deleteImage(FileSteps& steps) {
  if (!DocumentFileOperations(path_, steps).trash()) return false;
  updateChangeCount(ChangeKind::Cleared);
  currentSettings_.reset();
  return true;
}
