#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// A file holding given bytes in a private temporary folder (mode 0700) of its own, removed with
// the folder when the object goes. exempi's file handlers read and write only named files, and
// rewrite a file through a sibling temporary, so bytes in memory reach them this way.
class ScratchFile {
 public:
  // Null when the folder or the file cannot be made or written.
  static std::unique_ptr<ScratchFile> create(std::span<const uint8_t> bytes,
                                             std::string_view file_name);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The file's bytes now; none when it cannot be read.
  std::optional<std::vector<uint8_t>> read() const;

 private:
  ScratchFile(std::filesystem::path folder, std::filesystem::path path)
      : folder_(std::move(folder)), path_(std::move(path)) {}

  std::filesystem::path folder_;
  std::filesystem::path path_;
};
