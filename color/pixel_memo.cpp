#include "color/pixel_memo.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// A pixel's three samples in the low 48 bits; the top bit marks a filled slot.
constexpr uint64_t kFilled = uint64_t{1} << 63;

struct Slot {
  uint64_t key = 0;
  uint16_t result[3] = {};
};

// Direct-mapped: a rendered photograph repeats many colours, mostly near each other, and a
// table a core's cache holds keeps the look-up far cheaper than a conversion.
constexpr uint64_t kMaxSlots = uint64_t{1} << 15;

uint64_t key_of(const uint16_t* pixel) {
  return kFilled | pixel[0] | (uint64_t{pixel[1]} << 16) | (uint64_t{pixel[2]} << 32);
}

}  // namespace

void convert_pixels_memoised(const uint8_t* source, size_t source_row_bytes, uint8_t* target,
                             size_t target_row_bytes, uint32_t width, uint32_t height,
                             const PixelConversion& convert) {
  if (width == 0 || height == 0) return;
  const uint64_t pixels = uint64_t{width} * height;
  const uint64_t slots = std::clamp<uint64_t>(std::bit_ceil(pixels), 256, kMaxSlots);
  const int shift = 64 - std::countr_zero(slots);
  std::vector<Slot> table(slots);
  std::vector<uint16_t> row(size_t{width} * 3);
  std::vector<uint16_t> missed(size_t{width} * 3);
  std::vector<uint16_t> results(size_t{width} * 3);
  std::vector<uint32_t> missedAt(width);
  for (uint32_t y = 0; y < height; ++y) {
    // A copy of the row keeps the samples aligned and survives conversion in place.
    std::memcpy(row.data(), source + y * source_row_bytes, row.size() * sizeof(uint16_t));
    uint8_t* out = target + y * target_row_bytes;
    uint32_t misses = 0;
    for (uint32_t x = 0; x < width; ++x) {
      const uint16_t* pixel = &row[size_t{x} * 3];
      const uint64_t key = key_of(pixel);
      const Slot& slot = table[(key * 0x9E3779B97F4A7C15ull) >> shift];
      if (slot.key == key) {
        std::memcpy(out + size_t{x} * 6, slot.result, 6);
      } else {
        std::memcpy(&missed[size_t{misses} * 3], pixel, 6);
        missedAt[misses++] = x;
      }
    }
    if (misses == 0) continue;
    convert(missed.data(), results.data(), misses);
    for (uint32_t i = 0; i < misses; ++i) {
      const uint16_t* result = &results[size_t{i} * 3];
      std::memcpy(out + size_t{missedAt[i]} * 6, result, 6);
      const uint64_t key = key_of(&missed[size_t{i} * 3]);
      Slot& slot = table[(key * 0x9E3779B97F4A7C15ull) >> shift];
      slot.key = key;
      std::memcpy(slot.result, result, 6);
    }
  }
}
