#include "rawdecoder/ifd/positioned_reader.h"

#include <algorithm>
#include <cstring>

#include "rawdecoder/stream_reader.h"

namespace {

// Room beyond twice the file's size for the fixed reads of a directory (counts, entries).
constexpr uint64_t kFixedReadAllowance = 64 * 1024;

}  // namespace

PositionedReader::PositionedReader(FILE* stream)
    : stream_(stream),
      size_(stream ? std::max<int64_t>(stream_size(stream), 0) : 0),
      budget_(2 * static_cast<uint64_t>(size_) + kFixedReadAllowance) {}

uint64_t PositionedReader::available(int64_t position) const {
  if (position < 0 || position >= size_) return 0;
  return static_cast<uint64_t>(size_ - position);
}

void PositionedReader::seek(int64_t position) const {
  if (stream_ == nullptr) return;
  if (available(position) == 0 || !stream_seek(stream_, position)) fseeko(stream_, 0, SEEK_END);
}

uint64_t PositionedReader::read(int64_t position, void* out, uint64_t count) const {
  uint64_t present = std::min(count, available(position));
  if (present > budget_) present = 0;
  seek(position);
  const uint64_t got = present > 0 ? read_bytes(stream_, out, present) : 0;
  budget_ -= got;
  if (got < count) std::memset(static_cast<uint8_t*>(out) + got, 0, count - got);
  return got;
}

std::vector<uint8_t> PositionedReader::read_vector(int64_t position, uint64_t count) const {
  std::vector<uint8_t> bytes(std::min(count, available(position)));
  bytes.resize(read(position, bytes.data(), bytes.size()));
  return bytes;
}
