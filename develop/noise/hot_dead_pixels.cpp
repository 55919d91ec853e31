#include "develop/noise/hot_dead_pixels.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/imaging/row_bands.h"

namespace {

constexpr int kLevels = kHotDeadTests;
constexpr std::array<int32_t, kLevels> kHotLevel = {6554, 6554, 13107, 26214, 52428, 52428, 52428};
constexpr std::array<int32_t, kLevels> kDeadLevel = {32768, 26214, 19661, 13107,
                                                     13107, 13107, 13107};
constexpr std::array<int32_t, kLevels> kMargin = {655, 1310, 2621, 3932, 5242, 6553, 9830};
constexpr int32_t kHotOff = 65535;  // no sample lies above it
constexpr int32_t kDeadOff = 0;     // nor below this

bool selects_level(int32_t index) { return index >= 0 && index < kLevels; }

struct Test {
  int32_t hot_level, hot_margin, dead_level, dead_margin;
};

// The new value of sample v among its eight neighbours `n`, or v itself.
int32_t filtered(int32_t v, std::array<int32_t, 8> n, const Test& test) {
  const bool maybe_hot = v > test.hot_level;
  const bool maybe_dead = v < test.dead_level;
  if (!maybe_hot && !maybe_dead) return v;
  std::sort(n.begin(), n.end());
  const int32_t middle = (n[3] + n[4]) >> 1;
  if (maybe_hot && v >= n[7]) {
    // Up to two neighbours as bright as the sample are tolerated (pairs and triples of defects).
    for (int i = 7; i >= 5; --i)
      if (n[i] < v) return v - n[i] > test.hot_margin + 2 * (n[i] - n[1]) ? middle : v;
  }
  if (maybe_dead && v <= n[0]) {
    for (int i = 0; i <= 2; ++i)
      if (n[i] > v) return n[i] - v > test.dead_margin + 2 * (n[6] - n[i]) ? middle : v;
  }
  return v;
}

}  // namespace

void rgb_hot_dead_filter(int32_t width, int32_t height, const uint16_t* source,
                         uint16_t* destination, int32_t hot_index, int32_t dead_index) {
  if (width <= 2 || height <= 2 || source == nullptr || destination == nullptr) return;
  if (!selects_level(hot_index) && !selects_level(dead_index)) return;
  const Test test{selects_level(hot_index) ? kHotLevel[hot_index] : kHotOff,
                  selects_level(hot_index) ? kMargin[hot_index] : 0,
                  selects_level(dead_index) ? kDeadLevel[dead_index] : kDeadOff,
                  selects_level(dead_index) ? kMargin[dead_index] : 0};
  const auto row_samples = static_cast<size_t>(width) * 3;
  // The image as it was, so that no test sees a sample another band or pixel has replaced.
  const std::vector<uint16_t> original(source, source + row_samples * static_cast<size_t>(height));
  for_each_row_band(height - 2, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin + 1; y < end + 1; ++y) {
      const uint16_t* up = original.data() + (y - 1) * row_samples;
      const uint16_t* mid = up + row_samples;
      const uint16_t* down = mid + row_samples;
      uint16_t* target = destination + y * row_samples;
      for (size_t i = 3; i < row_samples - 3; ++i) {
        const std::array<int32_t, 8> n = {up[i - 3],  up[i],       up[i + 3], mid[i - 3],
                                          mid[i + 3], down[i - 3], down[i],   down[i + 3]};
        const int32_t value = filtered(mid[i], n, test);
        if (value != mid[i]) target[i] = static_cast<uint16_t>(value);
      }
    }
  });
}
