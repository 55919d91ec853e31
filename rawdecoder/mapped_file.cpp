/*
 * Maps a non-empty regular file for reading and unmaps it on destruction.
 */
#include "rawdecoder/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

MappedFile::MappedFile(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return;
  }
  const auto size = static_cast<uint64_t>(status.st_size);
  // The mapping stays valid after the caller closes the descriptor.
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return;
  data_ = static_cast<const uint8_t*>(data);
  size_ = size;
}

MappedFile::~MappedFile() {
  if (data_) munmap(const_cast<uint8_t*>(data_), size_);
}
