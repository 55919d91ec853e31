/*
 * Carries the reasons of failed file operations as std::error_code and turns them into sentences
 * for the user. Reasons from the system keep their errno value; those of the program itself use a
 * category of their own, so both travel through the same type.
 */
#include "app/base/file_outcome.h"

#include <cerrno>

namespace {

class FileFailureCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file operation"; }
  std::string message(int value) const override {
    switch (static_cast<FileFailure>(value)) {
      case FileFailure::NoReason:
        return "The system gave no reason.";
      case FileFailure::NoFreeName:
        return "Every numbered name for it in the folder is taken.";
      case FileFailure::NotAPlainName:
        return "A file name may not be empty, “.” or “..”, nor hold a slash.";
      case FileFailure::CatalogRefused:
        return "Its settings could not be copied into the settings catalog.";
    }
    return "The system gave no reason.";
  }
};

struct SystemReason {
  int error;
  const char* sentence;
};

// The reasons a user can act on, in plain words.
constexpr SystemReason kSystemReasons[] = {
    {ENAMETOOLONG, "The name is too long for the file system."},
    {ENOSPC, "There is not enough space left on the disk."},
    {EDQUOT, "Your disk quota is used up."},
    {EFBIG, "The file is larger than the file system or the file size limit allows."},
    {EPERM, "The file is locked: the system does not permit changing it."},
    {EACCES, "You do not have permission for the file or its folder."},
    {ELOOP, "The path runs through a loop of symbolic links."},
    {EROFS, "The file system is read-only."},
    {ENOENT, "The file or its folder is no longer there."},
};

}  // namespace

std::error_code make_error_code(FileFailure failure) {
  // An error_code points to its category, and categories compare by address, so one instance must
  // serve all codes and outlive them.
  static const FileFailureCategory category;
  return {static_cast<int>(failure), category};
}

// Has to run right after the failed call, since a later call may overwrite errno. Callers clear
// errno before the step, so that 0 means no reason was given.
std::error_code last_system_error() {
  if (errno == 0) return FileFailure::NoReason;
  return {errno, std::generic_category()};
}

std::string file_failure_sentence(const std::error_code& failure) {
  if (!failure) return make_error_code(FileFailure::NoReason).message();
  // Compared as conditions, so a code of the system category matches its generic counterpart too.
  // NoReason, with the value 1, is not mistaken for an errno of 1, because its category differs.
  for (const SystemReason& reason : kSystemReasons)
    if (failure == std::error_condition(reason.error, std::generic_category()))
      return reason.sentence;
  if (failure.category() == make_error_code(FileFailure::NoReason).category())
    return failure.message();
  return "The system gave this reason: " + failure.message() + ".";
}
