/*
 * Passes the offsets and lengths of the record's three tables through one lambda that keeps the
 * furthest end, leaving the result empty when no offset is positive.
 */
#include "rawdecoder/record/raw_data_extent.h"

#include <algorithm>

#include "rawdecoder/record/image_info.h"

std::optional<RawDataEnd> recorded_raw_data_end(const _QVImageInfo& info) {
  std::optional<RawDataEnd> furthest;
  const auto reach = [&furthest](int64_t offset, uint64_t length, RawDataTable table) {
    if (offset <= 0) return;
    // An empty range still counts one byte: offset 100 with length 0 ends at 101.
    const uint64_t last = static_cast<uint64_t>(offset) + std::max<uint64_t>(length, 1);
    // On a tie the table visited first stays named.
    if (!furthest || last > furthest->end) furthest = RawDataEnd{last, table};
  };
  reach(info.data_offset, info.data_length, RawDataTable::kData);
  if (info.strip_offsets && info.strip_byte_counts)
    for (int32_t i = 0; i < info.strip_count; ++i)
      reach(info.strip_offsets[i], info.strip_byte_counts[i], RawDataTable::kStrips);
  if (info.tile_offsets && info.tile_byte_counts)
    for (int32_t i = 0; i < info.tile_count; ++i)
      reach(info.tile_offsets[i], info.tile_byte_counts[i], RawDataTable::kTiles);
  return furthest;
}
