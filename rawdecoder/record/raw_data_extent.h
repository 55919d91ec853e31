#pragma once

#include <cstdint>
#include <optional>

struct _QVImageInfo;

// Which of the record's tables points furthest into the file.
enum class RawDataTable : uint8_t { kData, kStrips, kTiles };

struct RawDataEnd {
  uint64_t end = 0;
  RawDataTable table = RawDataTable::kData;
};

// One past the last byte the record's raw data tables (the data offset and length, the strips,
// the tiles) point at, counted as their offsets are: from the raw file's first byte, which for
// an EIP member is the member's. None when they name no place.
std::optional<RawDataEnd> recorded_raw_data_end(const _QVImageInfo& info);
