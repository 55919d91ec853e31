/*
 * Renames, moves, copies, duplicates and trashes an image together with its settings files, so
 * that they never part. Each operation checks permissions, settles on a target, runs its steps in
 * a transaction and commits at the end; returning earlier undoes the steps already taken. Catalog
 * settings follow by different routes: copies enter the catalog before the commit, while renames,
 * moves and deletions update it afterwards through an alias taken while the image was still in
 * place.
 */
#include "app/document/document_file_operations.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <system_error>

#include "app/base/file_names.h"
#include "app/base/rename_pattern.h"
#include "app/document/image_settings_catalog.h"
#include "app/document/settings_sidecars.h"

namespace {

namespace fs = std::filesystem;
using file_names::is_folder;
using file_names::is_plain_file_name;
using file_names::numbered_file_name;
using file_names::something_at;

// Numbered free names are looked for among this many variants.
constexpr int kMaxCopyNameVariants = 100000;

// The settings files of an image, former first: the order they travel in.
std::array<fs::path, 2> sidecars_of(const fs::path& image, int64_t location) {
  const SettingsFiles files = settings_files_for(image, location);
  return {files.former, files.current};
}

// A name is free only when the image's settings files are too: settings left behind by
// another image would otherwise be taken for this one's.
bool is_free(const fs::path& image, int64_t location) {
  if (something_at(image)) return false;
  return std::ranges::none_of(sidecars_of(image, location), something_at);
}

// The first free path `candidate` makes for 0, 1, 2, ...
std::optional<fs::path> first_free(const std::function<fs::path(int)>& candidate,
                                   int64_t location) {
  // Both ends count, so up to 100001 names are tried before giving up.
  for (int n = 0; n <= kMaxCopyNameVariants; ++n) {
    const fs::path path = candidate(n);
    if (is_free(path, location)) return path;
  }
  return std::nullopt;
}

// "name.ext", "name (1).ext", "name (2).ext", ...
std::optional<fs::path> free_numbered(const fs::path& wanted, int64_t location) {
  return first_free(
      [&wanted](int n) {
        if (n == 0) return wanted;
        return wanted.parent_path() / numbered_file_name(wanted.filename().string(), n);
      },
      location);
}

// A document without a file has none to work on.
FileOutcome no_file() {
  return FileOutcome::failed(std::make_error_code(std::errc::no_such_file_or_directory));
}

// Why `mode` is not allowed on `path`; nothing when it is.
std::error_code refusal(const fs::path& path, int mode) {
  if (::access(path.c_str(), mode) == 0) return {};
  return last_system_error();
}

// Why the image or one of its settings files that exist does not allow `mode` on itself or
// (for deleting) on its folder; nothing when all allow it.
std::error_code refusal_of_any(const fs::path& image, int64_t location, int mode, bool onFolder) {
  // Trashing a file changes its folder's entries, so the permission that counts is the folder's.
  // Other operations test the file itself.
  auto check = [mode, onFolder](const fs::path& file) {
    return refusal(onFolder ? file.parent_path() : file, mode);
  };
  if (const std::error_code refused = check(image)) return refused;
  for (const fs::path& sidecar : sidecars_of(image, location))
    if (is_settings_file(sidecar))
      if (const std::error_code refused = check(sidecar)) return refused;
  return {};
}

}  // namespace

// The settings location is read once here, so a preference change midway can't make one operation
// look for settings files in two places. The steps object is held by reference and must outlive
// this one.
DocumentFileOperations::DocumentFileOperations(fs::path image, FileSteps& steps)
    : image_(std::move(image)), steps_(steps), location_(image_settings_location()) {}

// Shared by transfers and duplicates. It never commits: on false the caller returns with the
// transaction's failure, which undoes what was carried so far.
bool DocumentFileOperations::carryFiles(FileTransaction& transaction, const fs::path& target,
                                        bool replace, bool move) const {
  auto carry = [&](const fs::path& from, const fs::path& to) {
    return move ? transaction.move(from, to, replace) : transaction.copy(from, to, replace);
  };
  if (!carry(image_, target)) return false;
  const auto from = sidecars_of(image_, location_);
  const auto to = sidecars_of(target, location_);
  const bool anySidecar = std::ranges::any_of(from, is_settings_file);
  // The subfolder has to exist before a settings file is put in it, and is made only when there is
  // one to carry.
  if (location_ == kSettingsSubfolder && anySidecar && !transaction.makeFolder(to[0].parent_path()))
    return false;
  for (size_t i = 0; i < from.size(); ++i) {
    if (is_settings_file(from[i])) {
      if (!carry(from[i], to[i])) return false;
    } else if (replace && something_at(to[i]) && !transaction.remove(to[i])) {
      // The replaced image's own settings would otherwise pass to this one.
      return false;
    }
  }
  return true;
}

fs::path DocumentFileOperations::renameTarget(const std::string& newName, bool changeCase,
                                              bool makeUppercase) const {
  // The new name comes without an extension; the image's own is kept. With lower case chosen,
  // "Beach" for IMG.JPG gives beach.jpg.
  std::string name = newName;
  std::string extension = image_.extension().string();
  if (changeCase) {
    const int64_t letterCase = makeUppercase ? RenameOptions::kUpper : RenameOptions::kLower;
    name = applyRenameCase(name, letterCase);
    extension = applyRenameCase(extension, letterCase);
  }
  return image_.parent_path() / (name + extension);
}

FileOutcome DocumentFileOperations::rename(const std::string& newName, bool changeCase,
                                           bool makeUppercase) {
  if (image_.empty()) return no_file();
  // Refusing anything but a plain name keeps the image in its folder, since the name is joined to
  // that folder's path.
  if (!is_plain_file_name(newName)) return FileOutcome::failed(FileFailure::NotAPlainName);
  fs::path target = renameTarget(newName, changeCase, makeUppercase);
  if (target == image_) return FileOutcome::at(image_);
  // Renaming a file needs write access only to its folder, so without this test a write-protected
  // image would be renamed too.
  if (const std::error_code refused = refusal_of_any(image_, location_, W_OK, false))
    return FileOutcome::failed(refused);
  // A taken name is not an error: if beach.jpg or one of its settings files exists, the image
  // becomes "beach (1).jpg".
  const auto free = free_numbered(target, location_);
  if (!free) return FileOutcome::failed(FileFailure::NoFreeName);
  target = *free;
  // Taken before the move, because afterwards nothing is left at this path to make it from.
  const auto alias = QVImageSettingsCatalog::createAliasHandleDataForFilePath(image_);
  FileTransaction transaction(steps_);
  const auto from = sidecars_of(image_, location_);
  const auto to = sidecars_of(target, location_);
  if (!transaction.move(image_, target, false)) return FileOutcome::failed(transaction.failure());
  for (size_t i = 0; i < from.size(); ++i)
    if (is_settings_file(from[i]) && !transaction.move(from[i], to[i], false))
      return FileOutcome::failed(transaction.failure());
  transaction.commit();
  // Told only after the commit, so a rename that was undone leaves the catalog pointing at the old
  // place. image_ keeps the old path; the new one is in the outcome.
  if (alias) imageSettingsCatalog().aliasHandleWasChanged(*alias, target);
  return FileOutcome::at(target);
}

std::optional<fs::path> DocumentFileOperations::freeNameIn(const fs::path& folder) const {
  return free_numbered(folder / image_.filename(), location_);
}

// The common part of moving and copying. The optional catalog callback gets the final target once
// the files are there but not yet committed, so its refusal undoes them.
FileOutcome DocumentFileOperations::transferToFolder(
    const fs::path& folder, bool overwriteExisting, bool move,
    const std::function<bool(const fs::path&)>& catalog) {
  if (image_.empty()) return no_file();
  fs::path target = folder / image_.filename();
  std::error_code ec;
  // The equivalence test catches the image's own folder reached through a link or another
  // spelling, where replacing would destroy the source. With the error code, a missing target
  // gives false instead of throwing.
  if (target == image_ || fs::equivalent(target, image_, ec)) return FileOutcome::at(image_);
  if (const std::error_code refused = refusal_of_any(image_, location_, R_OK, false))
    return FileOutcome::failed(refused);
  // A folder bearing the image's name is never replaced, even when overwriting; the image gets a
  // numbered name beside it.
  const bool replace = overwriteExisting && something_at(target) && !is_folder(target);
  // A locked image is not replaced.
  if (replace) {
    if (const std::error_code refused = refusal(target, W_OK)) return FileOutcome::failed(refused);
  } else {
    const auto free = freeNameIn(folder);
    if (!free) return FileOutcome::failed(FileFailure::NoFreeName);
    target = *free;
  }
  FileTransaction transaction(steps_);
  if (!carryFiles(transaction, target, replace, move))
    return FileOutcome::failed(transaction.failure());
  if (catalog && !catalog(target)) return FileOutcome::failed(FileFailure::CatalogRefused);
  transaction.commit();
  return FileOutcome::at(target);
}

FileOutcome DocumentFileOperations::moveToFolder(const fs::path& folder, bool overwriteExisting) {
  const auto alias = QVImageSettingsCatalog::createAliasHandleDataForFilePath(image_);
  const FileOutcome moved = transferToFolder(folder, overwriteExisting, true, {});
  // The failure test must come first, as only a success has a path to read. An unchanged path
  // means nothing moved, so the catalog has nothing to learn.
  if (!moved || *moved.path == image_) return moved;
  if (alias) imageSettingsCatalog().aliasHandleWasChanged(*alias, *moved.path);
  return moved;
}

FileOutcome DocumentFileOperations::copyToFolder(const fs::path& folder, bool overwriteExisting) {
  // The source is still in place after a copy, so its catalog settings can be copied by path
  // without an alias.
  return transferToFolder(folder, overwriteExisting, false, [this](const fs::path& copy) {
    return imageSettingsCatalog().copyImageSettingsForImageAt(image_, copy);
  });
}

FileOutcome DocumentFileOperations::duplicate() {
  if (image_.empty()) return no_file();
  if (const std::error_code refused = refusal_of_any(image_, location_, R_OK, false))
    return FileOutcome::failed(refused);
  const std::string stem = image_.stem().string();
  const std::string extension = image_.extension().string();
  // For a.jpg the names tried are "a copy.jpg", "a copy 1.jpg", "a copy 2.jpg" and so on.
  const auto target = first_free(
      [&](int n) {
        const std::string copy = n == 0 ? " copy" : " copy " + std::to_string(n);
        return image_.parent_path() / (stem + copy + extension);
      },
      location_);
  if (!target) return FileOutcome::failed(FileFailure::NoFreeName);
  FileTransaction transaction(steps_);
  // Neither replacing nor moving: the target was just found free, and the original stays.
  if (!carryFiles(transaction, *target, false, false))
    return FileOutcome::failed(transaction.failure());
  // The copy's catalog entry is made before the files are kept, so that a failure puts them
  // back.
  if (!imageSettingsCatalog().copyImageSettingsForImageAt(image_, *target))
    return FileOutcome::failed(FileFailure::CatalogRefused);
  transaction.commit();
  return FileOutcome::at(*target);
}

FileOutcome DocumentFileOperations::trash() {
  if (image_.empty()) return no_file();
  if (const std::error_code refused = refusal_of_any(image_, location_, W_OK | X_OK, true))
    return FileOutcome::failed(refused);
  // The lookup takes the catalog entry of a renamed image to its current key first.
  const bool catalogued =
      is_catalog_location(location_) && imageSettingsCatalog().imageSettingsPathForImageAt(image_);
  // Like the lookup above, this needs the image still at its path, so both come before it goes to
  // the trash.
  const auto alias = QVImageSettingsCatalog::createAliasHandleDataForFilePath(image_);
  FileTransaction transaction(steps_);
  if (!transaction.trash(image_)) return FileOutcome::failed(transaction.failure());
  for (const fs::path& sidecar : sidecars_of(image_, location_))
    if (is_settings_file(sidecar) && !transaction.trash(sidecar))
      return FileOutcome::failed(transaction.failure());
  transaction.commit();
  // Deleted last, so that a failed trash leaves the image with its catalog settings.
  if (catalogued && alias) imageSettingsCatalog().deleteImageSettingsForAlias(*alias);
  // Success here carries no path, as the image no longer has a place to report.
  return {};
}
