#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/base/file_outcome.h"
#include "app/base/file_transaction.h"

// An image file with its settings files (beside it or in its settings sub-folder) and its
// catalog entry, renamed, moved, copied, duplicated or trashed together. Each operation fails
// after putting back every file it had touched, so no image ever ends up without its settings,
// and names the reason the system gave.
class DocumentFileOperations {
 public:
  DocumentFileOperations(std::filesystem::path image, FileSteps& steps);

  // `newName` is one file name without extension; the extension is the image's own. A taken
  // name gives the first free "name (n).ext". The image's path afterwards.
  FileOutcome rename(const std::string& newName, bool changeCase, bool makeUppercase);
  // The path `rename` asks for, before a taken name is numbered.
  std::filesystem::path renameTarget(const std::string& newName, bool changeCase,
                                     bool makeUppercase) const;
  // An image of the same name in `folder` is replaced (overwriteExisting) or the image takes
  // the first free name "name (n).ext"; a folder of its name is never replaced. The image's
  // path afterwards.
  FileOutcome moveToFolder(const std::filesystem::path& folder, bool overwriteExisting);
  // The copy's path; the image's own when `folder` is its folder.
  FileOutcome copyToFolder(const std::filesystem::path& folder, bool overwriteExisting);
  // A copy beside the image ("name copy.ext", "name copy 1.ext", ...); its path.
  FileOutcome duplicate();
  // Moves the image and its settings files to the trash and drops its catalog entry.
  FileOutcome trash();
  // The name the image takes in `folder` when it replaces nothing there: its own when that
  // and its settings files' names are free, else the first free "name (n).ext".
  std::optional<std::filesystem::path> freeNameIn(const std::filesystem::path& folder) const;

 private:
  // Takes the image and its settings files to `target` (moved or copied) in `transaction`.
  bool carryFiles(FileTransaction& transaction, const std::filesystem::path& target, bool replace,
                  bool move) const;
  // `catalog` (may be empty) tells the catalog of the files at their new path before they
  // are kept: when it fails, they are put back.
  FileOutcome transferToFolder(const std::filesystem::path& folder, bool overwriteExisting,
                               bool move,
                               const std::function<bool(const std::filesystem::path&)>& catalog);

  std::filesystem::path image_;
  FileSteps& steps_;
  int64_t location_;
};
