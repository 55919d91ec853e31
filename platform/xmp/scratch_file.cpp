/*
 * Puts the given bytes in a file inside a new temporary folder, under a name the caller chooses,
 * and later reads the file back whole. create builds the object as soon as the folder exists, so
 * the destructor clears up after each later failure. read opens the file by its path on each call,
 * so it also sees a file that was replaced under the same name.
 */
#include "platform/xmp/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace {

// Writes all bytes, retrying short writes.
bool write_all(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A write of 0 bytes counts as a failure too, since retrying it could loop forever.
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

std::unique_ptr<ScratchFile> ScratchFile::create(std::span<const uint8_t> bytes,
                                                 std::string_view file_name) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  // Checked before mkdtemp, so a refused name leaves no folder behind.
  if (error || file_name.empty() || file_name.find('/') != std::string_view::npos) return nullptr;
  std::string pattern = (base / "or-xmp-XXXXXX").string();
  // mkdtemp puts the folder's real name over the six X in place, so pattern is the path from here
  // on.
  if (::mkdtemp(pattern.data()) == nullptr) return nullptr;
  const std::filesystem::path folder = pattern;
  const std::filesystem::path path = folder / file_name;
  // From here the object owns the folder and removes it on every failure.
  std::unique_ptr<ScratchFile> scratch(new ScratchFile(folder, path));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  const bool written = write_all(fd, bytes);
  // close stands first so that it runs after a failed write too; its own error counts because some
  // file systems report a lost write only there.
  if (::close(fd) != 0 || !written) return nullptr;
  return scratch;
}

ScratchFile::~ScratchFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::optional<std::vector<uint8_t>> ScratchFile::read() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  ::close(fd);
  // got is 0 at the end of the file and negative on an error, which drops the bytes read so far.
  if (got < 0) return std::nullopt;
  return bytes;
}
