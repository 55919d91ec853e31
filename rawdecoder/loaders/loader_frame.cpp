#include "rawdecoder/loaders/loader_frame.h"

#include <limits>

std::optional<uint64_t> sample_count(std::initializer_list<int64_t> factors) {
  uint64_t product = 1;
  for (int64_t factor : factors) {
    if (factor < 0) return std::nullopt;
    const uint64_t f = static_cast<uint64_t>(factor);
    if (f != 0 && product > std::numeric_limits<uint64_t>::max() / f) return std::nullopt;
    product *= f;
  }
  return product;
}

void start_from_original_levels(_QVImageInfo* info) {
  LevelFields& levels = info->levels;
  if (levels.original_levels_kept) {
    levels.black = levels.original_black;
    levels.maximum = levels.original_maximum;
    return;
  }
  levels.original_black = levels.black;
  levels.original_maximum = levels.maximum;
  levels.original_levels_kept = true;
}

int libraw_progress_continue(void*, int, int, int) { return 0; }
