/*
 * Fills a table of 16-bit curve values from the file, or with each index as its own value when the
 * file gives no curve, and reads runs of big-endian 16-bit numbers. Reading the curve puts the
 * stream back where it was.
 */
#include "rawdecoder/curve_table.h"

#include <algorithm>

#include "rawdecoder/image_info.h"
#include "rawdecoder/stream_reader.h"
#include "rawdecoder/stream_seek.h"

void read_curve_table(uint16_t curve[kCurveTableSize], _QVImageInfo* info) {
  if (info->curve_offset == 0 || info->curve_length == 0) {
    for (int i = 0; i < kCurveTableSize; ++i) curve[i] = static_cast<uint16_t>(i);
    info->maximum = kCurveTableSize - 1;
    return;
  }
  const int64_t resume = stream_tell(info->ifp);
  seek_or_end(info->ifp, info->curve_offset);
  // Counts entries of two bytes, not bytes; entries beyond the table's size are not read.
  const uint32_t stored = std::min<uint32_t>(info->curve_length, kCurveTableSize);
  uint8_t bytes[kCurveTableSize * 2];
  read_bytes(info->ifp, bytes, uint64_t{stored} * 2);
  for (uint32_t i = 0; i < stored; ++i) curve[i] = load_u16(bytes + 2 * i, info->order);
  if (stored < kCurveTableSize) {
    // At least one entry is stored here, as a length of 0 returned above. Stored values 0, 5, 9
    // give 9 from index 3 on, and a maximum of 9.
    std::fill(curve + stored, curve + kCurveTableSize, curve[stored - 1]);
    info->maximum = curve[stored - 1];
  }
  seek_or_end(info->ifp, resume);
}

void read_big_endian_shorts(FILE* stream, uint16_t* buffer, uint64_t count) {
  constexpr uint64_t kChunk = 4096;
  uint8_t bytes[kChunk * 2];
  for (uint64_t done = 0; done < count;) {
    // A count of 5000 is read as 4096 and then 904.
    const uint64_t take = std::min(kChunk, count - done);
    read_bytes(stream, bytes, take * 2);
    for (uint64_t i = 0; i < take; ++i)
      buffer[done + i] = load_u16(bytes + 2 * i, kByteOrderMotorola);
    done += take;
  }
}
