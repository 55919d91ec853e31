#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace foundation {

// A lasting reference to a file that follows it through renames and moves within its folder:
// the path it had, and the device, inode and size that identify it. Its bytes (a keyed
// archive of one object) are what callers store; equal files made at the same path give
// equal bytes.
struct FileReference {
  std::filesystem::path path;  // absolute
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;

  // A reference to the existing file (not folder) at `path`, links followed; nullopt when
  // there is none.
  static std::optional<FileReference> make(const std::filesystem::path& path);
  static std::optional<FileReference> from_bytes(std::span<const uint8_t> bytes);
  std::vector<uint8_t> bytes() const;

  bool same_file(const FileReference& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator==(const FileReference&) const = default;
};

enum class ResolveStatus {
  Found,
  NotFound,     // its last folder is there, on its device, and the file is not in it
  Unavailable,  // its folder is missing or now holds another device (an unmounted disk)
};

struct FileResolution {
  ResolveStatus status = ResolveStatus::Unavailable;
  FileReference target;  // when found: the file as it is now
  bool updated = false;  // when found: target differs from the reference
};

// Finds the file: at its path when the device and inode there still match; else by device,
// inode and size in its last folder and then in the folder of `near` (a file the caller
// expects it beside) when that folder is on its device; else the file now at its path.
// Files moved to other folders are not looked for.
FileResolution resolve_file_reference(const FileReference& reference,
                                      const std::filesystem::path& near = {});

}  // namespace foundation
