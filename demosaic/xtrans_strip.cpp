#include "demosaic/xtrans_strip.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kCandidates = 8;
constexpr int kDirections = 4;  // candidates d and d + 4 look the same way
constexpr int kXTransPasses = 3;
constexpr int64_t kTilePixels = int64_t{kXTransTile} * kXTransTile;
// Right, down, down-right and down-left within a tile.
constexpr int32_t kDirectionSteps[kDirections] = {1, kXTransTile, kXTransTile + 1, kXTransTile - 1};
// Tiles reach 3 pixels from the image edge and no tile starts within 19 of the far edge.
constexpr int64_t kTileMargin = 3;
constexpr int64_t kLastTileRoom = 19;
constexpr int64_t kMinWidth = 23;
// A tile writes from 8 pixels inside its corner up to 8 before its far edge; near the far
// edges of the image that edge counts as 2 pixels beyond the image, so the vote reaches 7
// pixels from the image edge.
constexpr int64_t kOutputInset = 8;
constexpr int64_t kNearFarEdge = 260;

using Pixel = std::array<uint16_t, 3>;
using LabPixel = std::array<int16_t, 3>;

uint16_t clamp16(int64_t value) {
  return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
}

int64_t limit_green(int64_t value, const uint16_t* site) {
  return std::max<int64_t>(std::min<int64_t>(value, site[kXTransUpperGreenBound]),
                           site[kXTransLowerGreenBound]);
}

// One strip's work memory, reused by its tiles.
struct TileBuffers {
  std::vector<Pixel> candidates = std::vector<Pixel>(size_t(kCandidates * kTilePixels));
  std::vector<LabPixel> lab = std::vector<LabPixel>(size_t(kTilePixels));
  std::vector<float> differences = std::vector<float>(size_t(kCandidates * kTilePixels));
  std::vector<uint8_t> homogeneity = std::vector<uint8_t>(size_t(kCandidates * kTilePixels));

  Pixel* candidate(int d) { return candidates.data() + d * kTilePixels; }
  float* difference(int d) { return differences.data() + d * kTilePixels; }
  uint8_t* homogeneous(int d) { return homogeneity.data() + d * kTilePixels; }
};

class Tile {
 public:
  Tile(const XTransStripJob& job, XTransStripStyle style, TileBuffers& buffers, int64_t top,
       int64_t left)
      : job_(job),
        style_(style),
        buffers_(buffers),
        top_(top),
        left_(left),
        mrow_(std::min(top + kXTransTile, job.height - kTileMargin)),
        mcol_(std::min(left + kXTransTile, job.width - kTileMargin)) {}

  void run() {
    load();
    estimate_green();
    for (int pass = 0; pass < kXTransPasses; ++pass) {
      if (pass == 1) {
        std::copy_n(buffers_.candidate(0), kDirections * kTilePixels, buffers_.candidate(4));
      }
      const int first = pass == 0 ? 0 : kDirections;
      if (refines_green(pass)) refine_green(first);
      colour_at_solitary_greens(first);
      red_at_blue_and_blue_at_red(first);
      colour_in_green_blocks(first);
    }
    directional_differences();
    homogeneity();
    vote_and_write();
  }

 private:
  int64_t at(int64_t row, int64_t col) const { return (row - top_) * kXTransTile + (col - left_); }
  const uint16_t* site(int64_t row, int64_t col) const {
    return job_.quad + (row * job_.width + col) * 4;
  }

  bool refines_green(int pass) const {
    return style_ == XTransStripStyle::kV3Smooth ? pass == 2 : pass > 0;
  }

  // The missing colour from two neighbours along a line and the green curvature there.
  uint16_t along(int64_t a, int64_t b, int64_t g0, int64_t ga, int64_t gb) const {
    if (style_ == XTransStripStyle::kV2) return clamp16((a + b + 2 * g0 - ga - gb) / 2);
    return clamp16(((a + b) >> 1) + (2 * g0 - ga - gb) / 4);
  }

  void load() {
    Pixel* first = buffers_.candidate(0);
    // Cleared whole, so that what the passes read outside the loaded area is the same in
    // every tile.
    std::fill_n(first, kTilePixels, Pixel{0, 0, 0});
    for (int64_t row = top_; row < mrow_; ++row) {
      for (int64_t col = left_; col < mcol_; ++col) {
        const uint16_t* s = site(row, col);
        first[at(row, col)] = {s[0], s[1], s[2]};
      }
    }
    for (int d = 1; d < kDirections; ++d) std::copy_n(first, kTilePixels, buffers_.candidate(d));
  }

  // Green at red and blue sites in four directions from the hexagon of greens around them.
  void estimate_green() {
    for (int64_t row = top_; row < mrow_; ++row) {
      const int swap = job_.solitary_phase(row);
      for (int64_t col = left_; col < mcol_; ++col) {
        const int f = job_.colour_at(row, col);
        if (f == kXTransGreen) continue;
        const uint16_t* s = site(row, col);
        const int64_t* o = job_.image_offsets[row % 3][col % 3];
        const auto g = [&](int64_t k) -> int64_t { return s[k * 4 + kXTransGreen]; };
        const auto own = [&](int64_t k) -> int64_t { return s[k * 4 + f]; };
        int64_t e[kDirections];
        e[0] = 174 * (g(o[1]) + g(o[0])) - 46 * (g(2 * o[1]) + g(2 * o[0]));
        e[1] = 223 * g(o[3]) + 33 * g(o[2]) + 92 * (own(0) - own(-o[2]));
        for (int j = 0; j < 2; ++j) {
          const int64_t h = o[4 + j];
          e[2 + j] = 164 * g(h) + 92 * g(-2 * h) + 33 * (2 * own(0) - own(3 * h) - own(-3 * h));
        }
        const int64_t p = at(row, col);
        for (int c = 0; c < kDirections; ++c) {
          buffers_.candidate(c ^ swap)[p][kXTransGreen] =
              static_cast<uint16_t>(limit_green(e[c] >> 8, s));
        }
      }
    }
  }

  void refine_green(int first) {
    for (int64_t row = top_ + 2; row < mrow_ - 2; ++row) {
      const int swap = job_.solitary_phase(row);
      for (int64_t col = left_ + 2; col < mcol_ - 2; ++col) {
        const int f = job_.colour_at(row, col);
        if (f == kXTransGreen) continue;
        const int32_t* n = job_.tile_offsets[row % 3][col % 3];
        const int64_t p = at(row, col);
        for (int d = 3; d <= 5; ++d) {
          Pixel* c = buffers_.candidate(first + ((d - 2) ^ swap));
          const int64_t h = n[d];
          const int64_t f0 = c[p][f], g0 = c[p][kXTransGreen];
          const int64_t fa = c[p - 2 * h][f], ga = c[p - 2 * h][kXTransGreen];
          const int64_t fb = c[p + h][f], gb = c[p + h][kXTransGreen];
          int64_t green = 0;
          if (style_ == XTransStripStyle::kV2) {
            green = (ga + 2 * gb - fa - 2 * fb + 3 * f0) / 3;
          } else {
            const float wa = 1.0f / float(std::llabs(f0 - ga) + std::llabs(g0 - ga) + 1);
            const float wb = 1.0f / float(std::llabs(f0 - gb) + std::llabs(g0 - gb) + 1);
            const float ws = 1.0f / float(2 * std::llabs(g0 - f0) + 1);
            const float mix =
                (ws * float(g0 - f0) + wa * float(ga - fa) + wb * float(gb - fb)) / (ws + wa + wb);
            green = static_cast<int64_t>(float(f0) + mix);
          }
          c[p][kXTransGreen] = static_cast<uint16_t>(limit_green(green, site(row, col)));
        }
      }
    }
  }

  // Red and blue at the isolated greens: across and along the row in the first two
  // candidates, the better of two tries for each diagonal pair of the last two.
  void colour_at_solitary_greens(int first) {
    const int64_t sr = job_.solitary_row, sc = job_.solitary_col;
    for (int64_t row = (top_ - sr + 4) / 3 * 3 + sr; row < mrow_ - 2; row += 3) {
      for (int64_t col = (left_ - sc + 4) / 3 * 3 + sc; col < mcol_ - 2; col += 3) {
        const int right = job_.colour_at(row, col + 1);
        const int64_t p = at(row, col);
        int current = first;
        uint16_t estimate[6][3] = {};
        float cost[6] = {};
        for (int d = 0; d < 6; ++d) {
          const Pixel* c = buffers_.candidate(current);
          const int64_t step = d & 1 ? kXTransTile : 1;
          const int colour = d & 1 ? right ^ 2 : right;
          for (int k = 0; k < 2; ++k) {
            const int x = k == 0 ? colour : colour ^ 2;
            const int64_t i = k == 0 ? step : 2 * step;
            const int64_t g0 = c[p][kXTransGreen], gm = c[p - i][kXTransGreen],
                          gp = c[p + i][kXTransGreen];
            estimate[d][x] = along(c[p - i][x], c[p + i][x], g0, gm, gp);
            if (d >= 2) {
              const int64_t slope = gp - gm - c[p + i][x] + c[p - i][x];
              const int64_t curvature = 2 * g0 - gm - gp;
              cost[d] += float(slope * slope + curvature * curvature);
            }
          }
          if ((d == 3 || d == 5) && cost[d - 1] < cost[d]) {
            estimate[d][0] = estimate[d - 1][0];
            estimate[d][2] = estimate[d - 1][2];
          }
          if (d < 2 || d & 1) {
            Pixel& out = buffers_.candidate(current)[p];
            out[0] = estimate[d][0];
            out[2] = estimate[d][2];
            ++current;
          }
        }
      }
    }
  }

  void red_at_blue_and_blue_at_red(int first) {
    for (int64_t row = top_ + 1; row < mrow_ - 1; ++row) {
      const int64_t step = job_.solitary_phase(row) ? 1 : kXTransTile;
      for (int64_t col = left_ + 1; col < mcol_ - 1; ++col) {
        const int f = job_.colour_at(row, col);
        if (f == kXTransGreen) continue;
        const int missing = 2 - f;
        const int64_t p = at(row, col);
        for (int d = first; d < first + kDirections; ++d) {
          Pixel* c = buffers_.candidate(d);
          c[p][missing] = along(c[p - step][missing], c[p + step][missing], c[p][kXTransGreen],
                                c[p - step][kXTransGreen], c[p + step][kXTransGreen]);
        }
      }
    }
  }

  void colour_in_green_blocks(int first) {
    for (int64_t row = top_ + 2; row < mrow_ - 2; ++row) {
      if ((row - job_.solitary_row) % 3 == 0) continue;
      for (int64_t col = left_ + 2; col < mcol_ - 2; ++col) {
        if ((col - job_.solitary_col) % 3 == 0) continue;
        const int32_t* n = job_.tile_offsets[row % 3][col % 3];
        const int64_t p0 = at(row, col);
        for (int k = 0; k < kDirections; ++k) {
          Pixel* c = buffers_.candidate(first + k);
          const int64_t p = p0 + n[2 * k], q = p0 + n[2 * k + 1];
          const int64_t g0 = c[p0][kXTransGreen], gp = c[p][kXTransGreen], gq = c[q][kXTransGreen];
          for (int x = 0; x <= 2; x += 2) {
            if (style_ == XTransStripStyle::kV2 && n[2 * k] + n[2 * k + 1] != 0) {
              // The nearer neighbour counts twice.
              c[p0][x] = clamp16((3 * g0 - 2 * gp - gq + 2 * c[p][x] + c[q][x]) / 3);
            } else {
              c[p0][x] = along(c[p][x], c[q][x], g0, gp, gq);
            }
          }
        }
      }
    }
  }

  void to_lab(const Pixel* c, int64_t rows, int64_t cols) {
    for (int64_t r = 2; r < rows - 2; ++r) {
      for (int64_t col = 2; col < cols - 2; ++col) {
        const int64_t p = r * kXTransTile + col;
        float in[3];
        for (int ch = 0; ch < 3; ++ch) in[ch] = float(c[p][ch] >= 32768 ? 65535 : 2 * c[p][ch]);
        float f[3];
        for (int i = 0; i < 3; ++i) {
          const auto& m = job_.cam_to_xyz[size_t(i)];
          const float v = m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + 0.5f;
          f[i] = job_.lab_cbrt[static_cast<int32_t>(std::clamp(v, 0.0f, 65535.0f))];
        }
        buffers_.lab[size_t(p)] = {static_cast<int16_t>(64.0f * (116.0f * f[1] - 16.0f)),
                                   static_cast<int16_t>(32000.0f * (f[0] - f[1])),
                                   static_cast<int16_t>(12800.0f * (f[1] - f[2]))};
      }
    }
  }

  // Each candidate's CIELab curvature along its own direction: small where it is smooth.
  void directional_differences() {
    const int64_t rows = mrow_ - top_, cols = mcol_ - left_;
    for (int d = 0; d < kCandidates; ++d) {
      to_lab(buffers_.candidate(d), rows, cols);
      const int64_t t = kDirectionSteps[d % kDirections];
      const LabPixel* lab = buffers_.lab.data();
      float* out = buffers_.difference(d);
      for (int64_t r = 3; r < rows - 3; ++r) {
        for (int64_t col = 3; col < cols - 3; ++col) {
          const int64_t p = r * kXTransTile + col;
          int64_t g[3];
          for (int ch = 0; ch < 3; ++ch) g[ch] = 2 * lab[p][ch] - lab[p + t][ch] - lab[p - t][ch];
          int64_t sum = 0;
          if (style_ == XTransStripStyle::kV2) {
            const int64_t a = g[1] + g[0] * 500 / 232, b = g[2] - g[0] * 500 / 580;
            sum = g[0] * g[0] + a * a + b * b;
          } else {
            const int64_t light = style_ == XTransStripStyle::kV3         ? 3 * g[0] / 2
                                  : style_ == XTransStripStyle::kV3Smooth ? g[0]
                                                                          : 2 * g[0];
            sum = light * light + g[1] * g[1] + g[2] * g[2];
          }
          out[p] = float(sum);
        }
      }
    }
  }

  void homogeneity() {
    const int64_t rows = mrow_ - top_, cols = mcol_ - left_;
    std::fill(buffers_.homogeneity.begin(), buffers_.homogeneity.end(), uint8_t{0});
    for (int64_t r = 4; r < rows - 4; ++r) {
      for (int64_t col = 4; col < cols - 4; ++col) {
        const int64_t p = r * kXTransTile + col;
        float threshold = FLT_MAX;
        for (int d = 0; d < kCandidates; ++d)
          threshold = std::min(threshold, buffers_.difference(d)[p]);
        threshold *= 8;
        for (int d = 0; d < kCandidates; ++d) {
          const float* diff = buffers_.difference(d);
          uint8_t count = 0;
          for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx)
              count += diff[p + dy * kXTransTile + dx] <= threshold;
          }
          buffers_.homogeneous(d)[p] = count;
        }
      }
    }
  }

  // Per pixel, the candidates whose surroundings are most homogeneous, averaged.
  void vote_and_write() {
    const int64_t rows = job_.height - top_ < kNearFarEdge ? job_.height - top_ + 2 : mrow_ - top_;
    const int64_t cols = job_.width - left_ < kNearFarEdge ? job_.width - left_ + 2 : mcol_ - left_;
    const int64_t first_col = std::min(left_, kOutputInset), end_col = cols - kOutputInset;
    // Per candidate, the homogeneity summed down the five rows around the current row.
    uint32_t column_sums[kCandidates][kXTransTile];
    for (int64_t r = std::min(top_, kOutputInset); r < rows - kOutputInset; ++r) {
      const int64_t out_row = top_ + r - job_.top_trim;
      if (out_row < 0 || out_row >= job_.out_height) continue;
      for (int d = 0; d < kCandidates; ++d) {
        const uint8_t* h = buffers_.homogeneous(d);
        for (int64_t col = first_col - 2; col < end_col + 2; ++col) {
          uint32_t sum = 0;
          for (int64_t dy = -2; dy <= 2; ++dy) sum += h[(r + dy) * kXTransTile + col];
          column_sums[d][col] = sum;
        }
      }
      for (int64_t col = first_col; col < end_col; ++col) {
        const int64_t out_col = left_ + col - job_.left_trim;
        if (out_col < 0 || out_col >= job_.out_width) continue;
        const int64_t p = r * kXTransTile + col;
        uint32_t score[kCandidates] = {};
        for (int d = 0; d < kCandidates; ++d) {
          for (int64_t dx = -2; dx <= 2; ++dx) score[d] += column_sums[d][col + dx];
        }
        for (int d = 0; d < kDirections; ++d) {
          if (score[d] < score[d + kDirections]) {
            score[d] = 0;
          } else if (score[d] > score[d + kDirections]) {
            score[d + kDirections] = 0;
          }
        }
        uint32_t best = *std::max_element(score, score + kCandidates);
        best -= best >> 3;
        uint64_t sum[3] = {};
        uint64_t count = 0;
        for (int d = 0; d < kCandidates; ++d) {
          if (score[d] < best) continue;
          const Pixel& c = buffers_.candidate(d)[p];
          for (int ch = 0; ch < 3; ++ch) sum[ch] += c[ch];
          ++count;
        }
        uint16_t* out = job_.out + (out_row * job_.out_width + out_col) * 3;
        if (style_ == XTransStripStyle::kMono) {
          out[0] = 0;
          out[1] = static_cast<uint16_t>(sum[1] / count);
          out[2] = 0;
        } else {
          for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<uint16_t>(sum[ch] / count);
        }
      }
    }
  }

  const XTransStripJob& job_;
  XTransStripStyle style_;
  TileBuffers& buffers_;
  int64_t top_, left_;   // the tile's corner on the sensor
  int64_t mrow_, mcol_;  // its far edges (exclusive)
};

}  // namespace

bool xtrans_interpolate_strip(const XTransStripJob& job, int64_t index, XTransStripStyle style) {
  const int64_t first = index * job.strips.height + kTileMargin;
  const int64_t foot = job.height - kLastTileRoom;
  const int64_t end =
      index == job.strips.count - 1 ? foot : std::min(first + job.strips.height, foot);
  if (first >= end || job.width < kMinWidth) return true;
  std::unique_ptr<TileBuffers> buffers;
  try {
    buffers = std::make_unique<TileBuffers>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int64_t top = first; top < end; top += kXTransTileStep) {
    for (int64_t left = kTileMargin; left < job.width - kLastTileRoom; left += kXTransTileStep) {
      Tile(job, style, *buffers, top, left).run();
    }
  }
  return true;
}
