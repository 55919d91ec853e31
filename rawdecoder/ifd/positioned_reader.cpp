/*
 * Bounds reads of an in-memory file by its size and by a total allowance. The other reads go
 * through reader(), which clamps the count and then charges it, so even const calls use up the
 * allowance.
 */
#include "rawdecoder/ifd/positioned_reader.h"

#include <algorithm>

namespace {

// Room beyond twice the file's size for the fixed reads of a directory (counts, entries).
constexpr uint64_t kFixedReadAllowance = 64 * 1024;

}  // namespace

PositionedReader::PositionedReader(std::span<const uint8_t> file)
    : file_(file), budget_(2 * file.size() + kFixedReadAllowance) {}

uint64_t PositionedReader::available(int64_t position) const {
  if (position < 0 || position >= size()) return 0;
  return file_.size() - static_cast<uint64_t>(position);
}

ByteReader PositionedReader::reader(int64_t position, uint64_t count, int16_t order) const {
  uint64_t present = std::min(count, available(position));
  // A refused read costs nothing, so a smaller one may still succeed later. A file of 1,000,000
  // bytes allows 2,065,536 in all.
  if (present > budget_) present = 0;
  budget_ -= present;
  return {present > 0 ? file_.data() + position : nullptr, present, order};
}

uint64_t PositionedReader::read(int64_t position, void* out, uint64_t count) const {
  ByteReader bytes = reader(position, count, kByteOrderMotorola);
  const uint64_t got = bytes.size();
  // Asks for the full count, not just the bytes got, so the tail of the output is zeroed.
  bytes.read_bytes(out, count);
  return got;
}

std::vector<uint8_t> PositionedReader::read_vector(int64_t position, uint64_t count) const {
  ByteReader bytes = reader(position, count, kByteOrderMotorola);
  return {bytes.data(), bytes.data() + bytes.size()};
}
