#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/bit_writer.h"

// Kit-made Logitech Fotoman Pixtura files: "PXN" and a NUL, zeros up to the data at byte 3632,
// then the rows in the RADC code of Kodak's DC40. The writer codes every column pair of every
// plane as four literals, so the decoded samples follow from the literals alone: groups of four
// rows, each opening with three 6-bit plane multipliers, then the passes (luma twice, the two
// chroma planes once), each a run of tokens from the right edge: tree 1's code for 8 first,
// tree 8's after it, each followed by four 5-bit literals.
namespace pixtura_fixtures {

inline constexpr int kWidth = 768;
inline constexpr int kHeight = 512;
inline constexpr uint64_t kDataOffset = 3632;
inline constexpr int kGroupRows = 4;
inline constexpr int kPlanes = 3;

// The 5-bit literal of plane entry (y 1 or 2, x) of `pass` of `plane` in `group`.
inline uint32_t literal_bits(int group, int plane, int pass, int y, int x) {
  return uint32_t(group * 7 + plane * 11 + pass * 5 + y * 3 + x * 13) % 32;
}
// What a literal decodes to: its bits, then 100.
inline int literal_value(uint32_t bits) { return int(bits << 3 | 4); }
inline int multiplier(int group, int plane) { return 9 + (group * 5 + plane * 17) % 55; }

inline std::vector<uint8_t> radc_literal_stream(int width, int height) {
  test_support::BitWriter out(test_support::BitOrder::msb_first);
  const int half = width / 2;
  for (int g = 0; g < height / kGroupRows; ++g) {
    for (int k = 0; k < kPlanes; ++k) out.put(uint32_t(multiplier(g, k)), 6);
    for (int k = 0; k < kPlanes; ++k) {
      for (int pass = 0; pass < (k == 0 ? 2 : 1); ++pass) {
        bool first = true;
        for (int col = half - 2; col >= 0; col -= 2) {
          // The value 8 (four literals follow): tree 1's code 11111111, tree 8's 110.
          if (first) {
            out.put(0xFF, 8);
          } else {
            out.put(0b110, 3);
          }
          first = false;
          for (int y = 1; y <= 2; ++y) {
            for (int x = col + 1; x >= col; --x) out.put(literal_bits(g, k, pass, y, x), 5);
          }
        }
      }
    }
  }
  return out.take();
}

// The samples the stream decodes to: each plane entry 16 times its literal, luma at the sites
// of even row + column, chroma at the others, which then take twice their value plus the mean
// of their row neighbours, less 4096 (0 below), in reading order.
inline std::vector<uint16_t> radc_literal_samples(int width, int height) {
  std::vector<int> s(size_t(width) * size_t(height), 0);
  const int half = width / 2;
  for (int g = 0; g < height / kGroupRows; ++g) {
    const int r = g * kGroupRows;
    for (int x = 0; x < half; ++x) {
      for (int y = 0; y < 2; ++y) {
        for (int pass = 0; pass < 2; ++pass) {
          s[size_t(r + 2 * pass + y) * size_t(width) + size_t(2 * x + y)] =
              16 * literal_value(literal_bits(g, 0, pass, y + 1, x));
        }
        for (int k = 1; k < kPlanes; ++k) {
          s[size_t(r + 2 * y + k - 1) * size_t(width) + size_t(2 * x + 2 - k)] =
              16 * literal_value(literal_bits(g, k, 0, y + 1, x));
        }
      }
    }
    for (int y = 0; y < kGroupRows; ++y) {
      for (int x = (y + 1) % 2; x < width; x += 2) {
        int* at = s.data() + size_t(r + y) * size_t(width) + size_t(x);
        // At a row's end its one neighbour in the row stands for both.
        const int left = x > 0 ? at[-1] : at[1];
        const int right = x + 1 < width ? at[1] : at[-1];
        const int t = 2 * at[0] + (left + right) / 2;
        at[0] = t > 4096 ? t - 4096 : 0;
      }
    }
  }
  return {s.begin(), s.end()};
}

// The camera's tone curve, straight between its knots (rounded to the nearest level, halves
// up), from decoded values to 14-bit linear light; values past the last knot are white.
inline uint16_t tone_curve(int value) {
  constexpr std::array<std::array<int, 2>, 5> kKnots = {
      {{0, 0}, {1280, 1344}, {2320, 3616}, {3328, 8000}, {4095, 16383}}};
  const int v = std::min(value, kKnots.back()[0]);
  size_t k = 1;
  while (kKnots[k][0] < v) ++k;
  const auto [from_value, from_level] = kKnots[k - 1];
  const auto [to_value, to_level] = kKnots[k];
  const int run = to_value - from_value, rise = to_level - from_level;
  return uint16_t(from_level + ((v - from_value) * rise * 2 + run) / (2 * run));
}

inline std::vector<uint8_t> write_pixtura() {
  std::vector<uint8_t> file(kDataOffset, 0);
  file[0] = 'P';
  file[1] = 'X';
  file[2] = 'N';
  const std::vector<uint8_t> stream = radc_literal_stream(kWidth, kHeight);
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

}  // namespace pixtura_fixtures
