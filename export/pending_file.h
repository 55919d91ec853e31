#pragma once

#include <cstdio>
#include <filesystem>

// A file written under a hidden temporary name in the target's folder and renamed to the
// target only once it is complete: readers never see a partial file, a failed write leaves
// nothing behind and never touches a file already at the target. This is also the platform's
// form of hiding a file while it is written.
class PendingFile {
 public:
  // Creates the temporary file (permissions as for any new file); check ok().
  explicit PendingFile(const std::filesystem::path& target);
  // Removes the temporary file unless commit() succeeded.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool ok() const { return stream_ != nullptr; }
  // Open for reading and writing; null when creation failed.
  FILE* stream() const { return stream_; }
  const std::filesystem::path& temporaryPath() const { return temporary_; }

  // Flushes and closes the file and renames it over the target. False when any step fails or
  // a write failed before (see fail()); the temporary file is then removed.
  bool commit();
  // Marks the file as failed; commit() will refuse it.
  void fail() { failed_ = true; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  FILE* stream_ = nullptr;
  bool failed_ = false;
  bool committed_ = false;
};

// Writes all `size` bytes; a short write is a failure.
bool writeBytes(FILE* stream, const void* data, size_t size);
