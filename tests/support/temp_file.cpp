/*
 * Writes byte buffers to disk, reads them back whole, and ties a scratch file's life to an object.
 * The constructor looks for an unused name in the system's temporary directory and writes the
 * bytes through write_file_bytes; the destructor deletes the file. Failures throw, except in the
 * destructor.
 */
#include "tests/support/temp_file.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace test_support {

void write_file_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Closing first flushes the buffer, so this one test covers a failed open, write or flush.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

TempFile::TempFile(std::span<const uint8_t> bytes, const std::string& suffix) {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    auto candidate = base / ("or-test-" + std::to_string(gen()) + suffix);
    if (!std::filesystem::exists(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("cannot name a temporary file");
  write_file_bytes(path_, bytes);
}

TempFile::~TempFile() {
  // The error_code overload keeps remove from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace test_support
