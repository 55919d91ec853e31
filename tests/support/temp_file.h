#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace test_support {

// Writes bytes to a file, replacing it; throws when the file cannot be written.
void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Reads a whole file; throws when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path);

// A uniquely named file under the temporary directory holding the given bytes, removed again
// with the object.
class TempFile {
 public:
  explicit TempFile(std::span<const uint8_t> bytes, const std::string& suffix = ".bin");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
