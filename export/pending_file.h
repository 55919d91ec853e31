#pragma once

#include <cstdio>
#include <filesystem>

// A file written under a hidden temporary name in the target's folder and renamed to the
// target only once it is complete: readers never see a partial file, a failed write leaves
// nothing behind and never touches a file already at the target. This is also the platform's
// form of hiding a file while it is written. The file keeps the first error the file system
// gave it, so that a failed export can say whether the disk was the cause.
class PendingFile {
 public:
  // Creates the temporary file (permissions as for any new file); check ok().
  explicit PendingFile(const std::filesystem::path& target);
  // Removes the temporary file unless commit() succeeded.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool ok() const { return stream_ != nullptr; }
  // Open for reading and writing; null when creation failed. Failed writes are noted.
  FILE* stream() const { return stream_; }
  // The open file, for writers that do their own reads, writes and seeks instead of using
  // stream(); they note their failures with noteError(). -1 when creation failed.
  int descriptor() const { return descriptor_; }
  const std::filesystem::path& temporaryPath() const { return temporary_; }

  // Flushes and closes the file and renames it over the target. False when any step fails or
  // a write failed before (see fail()); the temporary file is then removed.
  bool commit();
  // Marks the file as failed; commit() will refuse it.
  void fail() { failed_ = true; }

  // The errno of the file's first failure: its creation, a write, the flush, the close or the
  // rename; 0 while there was none.
  int error() const { return error_; }
  void noteError(int error) {
    if (error_ == 0) error_ = error;
  }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  FILE* stream_ = nullptr;
  int descriptor_ = -1;
  int error_ = 0;
  bool failed_ = false;
  bool committed_ = false;
};

// Writes all `size` bytes; a short write is a failure.
bool writeBytes(FILE* stream, const void* data, size_t size);
