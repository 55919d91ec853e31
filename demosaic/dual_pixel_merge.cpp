#include "demosaic/dual_pixel_merge.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Float results are truncated into this range before they take part in integer steps; any
// value beyond the 16-bit range is clipped later anyway.
constexpr float kIntegerRange = 1 << 30;

int32_t truncated(float value) {
  if (!(value > -kIntegerRange)) return value < 0 ? -(1 << 30) : 0;  // NaN gives 0
  return static_cast<int32_t>(std::min(value, kIntegerRange));
}

// a / b, or 0 when b is 0: a site without green carries no colour ratio.
float ratio(int32_t a, int32_t b) {
  return b == 0 ? 0.0f : static_cast<float>(a) / static_cast<float>(b);
}

uint16_t stored(int64_t value) {
  return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
}

struct Levels {
  int32_t black;
  int32_t clip;     // the main frame's clip level above black
  int32_t ceiling;  // the white class above black
  float span;       // ceiling - clip
  // How far `level` above the clip level reaches towards the ceiling; 1 when the clip level
  // is the ceiling already.
  float reach(int32_t level) const {
    return span > 0 ? static_cast<float>(level - clip) / span : 1.0f;
  }
};

// One 2x2 block: sites 0 and 1 are the first column (green, then its chroma partner), 2 and
// 3 the second column (green, chroma).
struct Block {
  std::array<int64_t, 4> at;  // plane indices
  std::array<int32_t, 4> s;   // main above black
  std::array<int32_t, 4> d;   // second above black
};

Block read_block(const DualPixelFrames& f, const Levels& lv, int64_t row, int64_t col,
                 bool green_on_diagonal) {
  const int64_t w = f.width;
  const int64_t top = row * w + col, bottom = top + w;
  Block b{};
  // Each column's green first, then the chroma site under or over it.
  b.at = green_on_diagonal ? std::array<int64_t, 4>{top, bottom, bottom + 1, top + 1}
                           : std::array<int64_t, 4>{bottom, top, top + 1, bottom + 1};
  for (size_t k = 0; k < 4; ++k) {
    b.s[k] = std::max(int32_t{f.main[b.at[k]]} - lv.black, 0);
    b.d[k] = std::max(int32_t{f.second[b.at[k]]} - lv.black, 0);
  }
  return b;
}

void rebuild_block(const Levels& lv, Block& b, uint16_t* out) {
  constexpr size_t kGreen[2] = {0, 2}, kChroma[2] = {1, 3};
  // Bring the second frame to the main frame's brightness where it is darker than half.
  const int32_t main_lum = b.s[1] + b.s[3] + (b.s[0] + b.s[2]) / 2;
  const int32_t dual_lum = b.d[1] + b.d[3] + (b.d[0] + b.d[2]) / 2;
  if (dual_lum > 0 && 2 * dual_lum < main_lum) {
    const float gain = static_cast<float>(main_lum) / (2.0f * static_cast<float>(dual_lum));
    for (int32_t& d : b.d) d = truncated(static_cast<float>(d) * gain);
  }
  std::array<int32_t, 4> rebuilt = b.s;
  for (size_t k = 0; k < 4; ++k) {
    if (b.s[k] > lv.clip && 2 * int64_t{b.d[k]} > lv.ceiling) {
      const float t = lv.reach(b.s[k]);
      rebuilt[k] = truncated(2.0f * static_cast<float>(b.d[k]) * t +
                             (1.0f - t) * static_cast<float>(b.s[k]));
    }
  }
  // A green rebuilt beside one that was not moves halfway towards it, twice over.
  const bool first_changed = rebuilt[0] != b.s[0], second_changed = rebuilt[2] != b.s[2];
  if (first_changed != second_changed) {
    const size_t g = first_changed ? 0 : 2, o = first_changed ? 2 : 0;
    rebuilt[g] = ((rebuilt[g] + rebuilt[o]) / 2 + rebuilt[g]) / 2;
  }
  int32_t hi = (b.s[0] + b.s[2]) / 2;
  if (rebuilt[0] < lv.ceiling || rebuilt[2] < lv.ceiling) hi = (hi + lv.clip) / 2;
  std::array<int32_t, 4> v{};
  for (int column = 0; column < 2; ++column) {
    const size_t g = kGreen[column], c = kChroma[column];
    float r = ratio(rebuilt[c], rebuilt[g]);
    if (hi > lv.clip) {
      const float u = lv.reach(hi);
      r = r * (1.0f - u) + ratio(b.d[c], b.d[g]) * u;
    }
    v[g] = rebuilt[g] / 2;
    v[c] = truncated(r * static_cast<float>(rebuilt[g]) / 2.0f);
    // Keep the column's energy: neither output may fall below half the rebuilt pair.
    const int64_t energy = int64_t{rebuilt[c]} + rebuilt[g];
    const int64_t halves = int64_t{v[c]} + v[g];
    if (2 * halves < energy) {
      if (halves > 0) {
        const float gain = static_cast<float>(energy) / (2.0f * static_cast<float>(halves));
        v[c] = truncated(static_cast<float>(v[c]) * gain);
        v[g] = truncated(static_cast<float>(v[g]) * gain);
      } else {
        v[c] = rebuilt[c] / 2;
        v[g] = rebuilt[g] / 2;
      }
    }
  }
  for (size_t k = 0; k < 4; ++k) {
    int32_t value = v[k] < 0 ? b.d[k] : v[k];
    value = std::min(value, lv.ceiling);
    out[b.at[k]] = stored(int64_t{lv.black} + value);
  }
}

// Where a rebuilt site has an untouched site two columns away on either side, it becomes a mix
// of the three, so rebuilt highlights do not end in a hard seam.
void soften_seams(const DualPixelFrames& f, const Levels& lv, uint16_t* out) {
  if (f.height < 3 || f.width < 7) return;
  const auto above_black = [&](int32_t v) { return std::max(v - lv.black, 0); };
  for (int64_t row = 0; row <= int64_t{f.height} - 3; ++row) {
    const uint16_t* main = f.main + row * f.width;
    uint16_t* merged = out + row * f.width;
    const auto untouched = [&](int64_t col, int32_t value) {
      return value == above_black(main[col]) / 2;
    };
    for (int64_t col = 2; col <= int64_t{f.width} - 5; ++col) {
      const int32_t y = above_black(merged[col]);
      if (untouched(col, y)) continue;
      const int32_t a = above_black(merged[col - 2]), b = above_black(merged[col + 2]);
      if (untouched(col - 2, a) || untouched(col + 2, b)) {
        merged[col] = stored(int64_t{lv.black} + ((2 * int64_t{y} + a + b) >> 2));
      }
    }
  }
}

}  // namespace

int32_t dual_pixel_white_class(int32_t white) {
  if (white > 32767) return 65535;
  if (white > 16383) return 32767;
  if (white > 8191) return 16383;
  if (white >= 4096) return 8191;
  return 4095;
}

std::vector<uint16_t> merge_dual_pixel_frames(const DualPixelFrames& f) {
  const int64_t count = int64_t{f.width} * f.height;
  std::vector<uint16_t> out(static_cast<size_t>(std::max<int64_t>(count, 0)));
  Levels lv{};
  lv.black = f.black;
  lv.clip = f.white - f.black;
  lv.ceiling = dual_pixel_white_class(f.white) - f.black;
  lv.span = static_cast<float>(lv.ceiling - lv.clip);
  // Unclipped blocks keep half their main samples; so does the border the blocks do not reach,
  // held below the ceiling like every rebuilt site.
  for (int64_t i = 0; i < count; ++i) {
    const int32_t half = std::max(int32_t{f.main[i]} - f.black, 0) / 2;
    out[static_cast<size_t>(i)] = stored(int64_t{f.black} + std::min(half, lv.ceiling));
  }
  const bool green_on_diagonal = (f.filters & 1) != 0;
  for (int64_t row = 2; row < int64_t{f.height} - 2; row += 2) {
    for (int64_t col = 2; col < int64_t{f.width} - 2; col += 2) {
      const int64_t top = row * f.width + col;
      const bool clipped = std::max({f.main[top], f.main[top + 1], f.main[top + f.width],
                                     f.main[top + f.width + 1]}) > f.white;
      if (!clipped) continue;
      Block block = read_block(f, lv, row, col, green_on_diagonal);
      rebuild_block(lv, block, out.data());
    }
  }
  soften_seams(f, lv, out.data());
  return out;
}
