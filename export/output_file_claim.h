#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// The name of a new export file. When a file exists at the requested path, the stem gets "_2",
// "_3" and so on before the extension until a name is free. The free name is claimed with an
// exclusive create, so two exports never pick the same one: the empty file made is the claim,
// the writer then puts the finished file in its place. A claim that is not kept is removed
// again (only while it is still the empty file made here).
class OutputFileClaim {
 public:
  // Claims the first free name; check ok().
  explicit OutputFileClaim(const std::filesystem::path& requested);
  ~OutputFileClaim();
  OutputFileClaim(const OutputFileClaim&) = delete;
  OutputFileClaim& operator=(const OutputFileClaim&) = delete;

  bool ok() const { return claimed_; }
  // The claimed name.
  const std::filesystem::path& path() const { return path_; }
  // The requested path when a file was already there.
  const std::optional<std::filesystem::path>& existingPath() const { return existing_; }
  // The errno of a failed claim; 0 when none was given (no name, or every number taken).
  int error() const { return error_; }

  // The export wrote its file at path(): the claim is no longer removed.
  void keep() { claimed_ = false; }

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> existing_;
  bool claimed_ = false;
  int error_ = 0;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
};

// stem + "_" + n + "." + extension; without an extension, stem + "_" + n.
std::filesystem::path numberedOutputPath(const std::filesystem::path& path, int64_t n);
