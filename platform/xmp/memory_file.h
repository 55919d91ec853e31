#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

// Bytes in an anonymous memory file, named by a path that opens it for reading while the object
// lives. exempi's handlers read only named files; this gives them bytes in memory without
// writing them to a disk folder and removing them again. Not for a handler that rewrites its
// file: there is no folder for its sibling temporary (see ScratchFile).
class MemoryFile {
 public:
  // Null when the memory file cannot be made or filled.
  static std::unique_ptr<MemoryFile> create(std::span<const uint8_t> bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit MemoryFile(int fd);

  int fd_;
  std::filesystem::path path_;
};
