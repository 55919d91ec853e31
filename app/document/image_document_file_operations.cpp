/*
 * Runs file operations on the document's image through a DocumentFileOperations built from the
 * current path for each call. Renaming and moving pass their outcome through followImageTo(),
 * which takes over the new path; copying and duplicating leave the document on its own file, so
 * their outcome goes straight back.
 */
#include "app/document/document_file_operations.h"
#include "app/document/image_document.h"

namespace fs = std::filesystem;

FileOutcome QVImageDocument::followImageTo(const FileOutcome& outcome) {
  if (!outcome) return outcome;
  setFileURL(*outcome.path);
  const auto window = window_.lock();
  // The path is already the new one when the window hears of it. A document that no shared_ptr
  // owns has no self to pass, and the window is not told.
  if (const auto self = weak_from_this().lock(); window && self) window->documentFileMoved(self);
  return outcome;
}

FileOutcome QVImageDocument::renameImage(const std::string& newName, bool changeCase,
                                         bool makeUppercase, FileSteps& steps) {
  return followImageTo(
      DocumentFileOperations(path_, steps).rename(newName, changeCase, makeUppercase));
}

FileOutcome QVImageDocument::moveImageToFolder(const fs::path& folder, bool overwriteExisting,
                                               FileSteps& steps) {
  return followImageTo(
      DocumentFileOperations(path_, steps).moveToFolder(folder, overwriteExisting));
}

FileOutcome QVImageDocument::copyImageToFolder(const fs::path& folder, bool overwriteExisting,
                                               FileSteps& steps) {
  return DocumentFileOperations(path_, steps).copyToFolder(folder, overwriteExisting);
}

FileOutcome QVImageDocument::duplicateImage(FileSteps& steps) {
  return DocumentFileOperations(path_, steps).duplicate();
}

FileOutcome QVImageDocument::deleteImage(FileSteps& steps) {
  const FileOutcome trashed = DocumentFileOperations(path_, steps).trash();
  if (!trashed) return trashed;
  updateChangeCount(ChangeKind::Cleared);
  // Reached only once the files are in the trash. Just the cached object goes; the kind and
  // customSettings_ stay.
  currentSettings_.reset();
  return trashed;
}
