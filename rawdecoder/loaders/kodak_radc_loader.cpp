// The RADC code of Kodak's DC40 and DC50: groups of four rows, each colour plane predicted
// from the rows above and coded with 18 fixed trees, scaled by a multiplier per group.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "rawdecoder/loaders/kodak_bit_stream.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

struct CodePair {
  int length;
  int value;
};

// The trees' leaves in code order, from the all-zeros code to the all-ones code.
using TreeLeaves = std::span<const CodePair>;
constexpr CodePair kTree0[] = {{1, 1}, {2, 3}, {3, 4}, {4, 2}, {5, 7}, {6, 5}, {7, 6}, {7, 8}};
constexpr CodePair kTree1[] = {{1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 2},
                               {6, 7}, {7, 6}, {8, 5}, {8, 8}};
constexpr CodePair kTree2[] = {{2, 1}, {2, 3}, {3, 0}, {3, 2}, {3, 4},
                               {4, 6}, {5, 5}, {6, 7}, {6, 8}};
constexpr CodePair kTree3[] = {{2, 0}, {2, 1}, {2, 3}, {3, 2}, {4, 4},
                               {5, 6}, {6, 7}, {7, 5}, {7, 8}};
constexpr CodePair kTree4[] = {{2, 1}, {2, 4}, {3, 0}, {3, 2}, {3, 3},
                               {4, 7}, {5, 5}, {6, 6}, {6, 8}};
constexpr CodePair kTree5[] = {{2, 3}, {3, 1}, {3, 2}, {3, 4}, {3, 5},
                               {3, 6}, {4, 7}, {5, 0}, {5, 8}};
constexpr CodePair kTree6[] = {{2, 3}, {2, 6}, {3, 0}, {3, 1}, {4, 4},
                               {4, 5}, {4, 7}, {5, 2}, {5, 8}};
constexpr CodePair kTree7[] = {{2, 4}, {2, 7}, {3, 3}, {3, 6}, {4, 1},
                               {4, 2}, {4, 5}, {5, 0}, {5, 8}};
constexpr CodePair kTree8[] = {{2, 6}, {3, 1}, {3, 3}, {3, 5}, {3, 7},
                               {3, 8}, {4, 0}, {5, 2}, {5, 4}};
constexpr CodePair kTree9[] = {{2, 0}, {2, 1}, {3, 2}, {3, 3}, {4, 4},
                               {4, 5}, {5, 6}, {5, 7}, {4, 8}};
constexpr CodePair kTree10[] = {{1, 0}, {2, 2}, {2, -2}};
constexpr CodePair kTree11[] = {{1, -3}, {1, 3}};
constexpr CodePair kTree12[] = {{2, -17}, {2, -5}, {2, 5}, {2, 17}};
constexpr CodePair kTree13[] = {{2, -7}, {2, 2}, {2, 9}, {2, 18}};
constexpr CodePair kTree14[] = {{2, -18}, {2, -9}, {2, -2}, {2, 7}};
constexpr CodePair kTree15[] = {{2, -28}, {2, 28}, {3, -49}, {3, -9},
                                {3, 9},   {4, 49}, {5, -79}, {5, 79}};
constexpr CodePair kTree16[] = {{2, -1},  {2, 13}, {2, 26},  {3, 39},
                                {4, -16}, {5, 55}, {6, -37}, {6, 76}};
constexpr CodePair kTree17[] = {{2, -26}, {2, -13}, {2, 1},   {3, -39},
                                {4, 16},  {5, -55}, {6, -76}, {6, 37}};

constexpr int kTreeCount = 18;
constexpr std::array<TreeLeaves, kTreeCount> kTrees = {
    kTree0, kTree1,  kTree2,  kTree3,  kTree4,  kTree5,  kTree6,  kTree7,  kTree8,
    kTree9, kTree10, kTree11, kTree12, kTree13, kTree14, kTree15, kTree16, kTree17};

constexpr int kLongestCode = 8;
constexpr int kCodeSpace = 1 << kLongestCode;

// One tree as a table over every 8-bit code: the leaf whose code begins it.
struct RadcCodeTable {
  std::array<CodePair, kCodeSpace> leaf_at{};
};

constexpr std::array<RadcCodeTable, kTreeCount> build_tables() {
  std::array<RadcCodeTable, kTreeCount> tables{};
  for (int t = 0; t < kTreeCount; ++t) {
    int code = 0;
    for (const CodePair& pair : kTrees[t]) {
      const int span = 1 << (kLongestCode - pair.length);
      for (int i = 0; i < span; ++i) tables[t].leaf_at[code + i] = pair;
      code += span;
    }
  }
  return tables;
}

constexpr std::array<RadcCodeTable, kTreeCount> kTables = build_tables();

// The literal token: 6 bits with compressed-bits code 243, else 5 bits.
constexpr int kLiteralToken = 18;
constexpr uint32_t kSixBitLiteralCode = 243;
constexpr int kRunLengthTree = 9;
constexpr int kStepTree = 10;
constexpr int kValueTreeBase = 10;
constexpr int kLiteralTree = 8;
constexpr int kMaxRepeats = 8;
constexpr int kLongRun = 9;

class TokenReader {
 public:
  TokenReader(std::span<const uint8_t> data, uint32_t compressed_bits)
      : in_(data, KodakBitStream::AfterFf::kKept),
        six_bit_literals_(compressed_bits == kSixBitLiteralCode) {}

  int token(int tree) {
    if (tree == kLiteralToken) {
      const uint32_t literal = six_bit_literals_ ? in_.read(6) << 2 | 2 : in_.read(5) << 3 | 4;
      return static_cast<uint8_t>(literal);
    }
    const RadcCodeTable& table = kTables[size_t(tree)];
    int code = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
      code = code << 1 | int(in_.read(1));
      const CodePair& leaf = table.leaf_at[size_t(code << (kLongestCode - length))];
      if (leaf.length == length) return leaf.value;
    }
    return 0;
  }

  uint32_t bits(int n) { return in_.read(n); }
  bool past_end() const { return in_.past_end(); }

 private:
  KodakBitStream in_;
  bool six_bit_literals_;
};

constexpr int kRadcPlanes = 3;
constexpr int kPlaneRows = 3;
constexpr int kPlaneColumns = 386;
constexpr uint64_t kMaxWidth = 2 * (kPlaneColumns - 2);
constexpr uint64_t kGroupRows = 4;
constexpr int16_t kStartLevel = 2048;
constexpr int kStartMultiplier = 16;
constexpr int kMultiplierBits = 6;
constexpr int kScaleThreshold = 65564;
constexpr int32_t kBlackOffset = 4096;

// The camera's tone curve: RADC values are linear light only up to a knee and more and more
// compressed above it. The curve, straight between its knots, expands them to 14-bit linear
// light; values past the last knot are white.
struct CurveKnot {
  int32_t value, level;
};
constexpr CurveKnot kRadcCurve[] = {
    {0, 0}, {1280, 1344}, {2320, 3616}, {3328, 8000}, {4095, 16383}};
constexpr int32_t kRadcWhite = kRadcCurve[std::size(kRadcCurve) - 1].level;
constexpr int32_t kRadcCurveTop = kRadcCurve[std::size(kRadcCurve) - 1].value;

constexpr std::array<uint16_t, kRadcCurveTop + 1> build_curve() {
  std::array<uint16_t, kRadcCurveTop + 1> curve{};
  for (size_t k = 1; k < std::size(kRadcCurve); ++k) {
    const CurveKnot& from = kRadcCurve[k - 1];
    const CurveKnot& to = kRadcCurve[k];
    const int32_t run = to.value - from.value, rise = to.level - from.level;
    for (int32_t v = from.value; v <= to.value; ++v) {
      // Rounded to the nearest level, halves up.
      curve[size_t(v)] = uint16_t(from.level + ((v - from.value) * rise * 2 + run) / (2 * run));
    }
  }
  return curve;
}

constexpr std::array<uint16_t, kRadcCurveTop + 1> kCurve = build_curve();

using PlaneRows = std::array<std::array<int16_t, kPlaneColumns>, kPlaneRows>;

// The prediction of one entry from its neighbours above and to the right.
int predict(const PlaneRows& rows, bool luma, int y, int x) {
  if (luma) return (rows[y - 1][x + 1] + 2 * rows[y - 1][x] + rows[y][x + 1]) / 4;
  return (rows[y - 1][x] + rows[y][x + 1]) / 2;
}

// Decodes one pass of a colour plane, from the right edge to the left in column pairs.
void decode_pass(TokenReader& in, PlaneRows& rows, bool luma, int multiplier, int half_width) {
  rows[1][half_width] = rows[2][half_width] = static_cast<int16_t>(multiplier << 7);
  int tree = 1;
  int col = half_width;
  auto each_entry = [&](auto&& set) {
    for (int y = 1; y <= 2; ++y) {
      for (int x = col + 1; x >= col; --x) set(y, x);
    }
  };
  while (col > 0) {
    tree = in.token(tree);
    if (tree != 0) {
      col -= 2;
      if (tree == kLiteralTree) {
        each_entry([&](int y, int x) {
          rows[y][x] = static_cast<int16_t>(in.token(kLiteralToken) * multiplier);
        });
      } else {
        each_entry([&](int y, int x) {
          rows[y][x] = static_cast<int16_t>(in.token(tree + kValueTreeBase) * 16 +
                                            predict(rows, luma, y, x));
        });
      }
      continue;
    }
    int repeats = 0;
    do {
      repeats = col > 2 ? in.token(kRunLengthTree) + 1 : 1;
      for (int rep = 0; rep < kMaxRepeats && rep < repeats && col > 0; ++rep) {
        col -= 2;
        each_entry(
            [&](int y, int x) { rows[y][x] = static_cast<int16_t>(predict(rows, luma, y, x)); });
        if (rep & 1) {
          const int step = in.token(kStepTree) * 16;
          each_entry([&](int y, int x) { rows[y][x] = static_cast<int16_t>(rows[y][x] + step); });
        }
      }
    } while (repeats == kLongRun);
  }
}

// Rescales a plane's rows from the previous group's multiplier to this one's. A small last
// multiplier and a large new one scale by up to 2^20, beyond 32 bits for a full entry.
void rescale(PlaneRows& rows, int last, int multiplier) {
  int64_t v = ((0x1000000 / last + 0x7FF) >> 12) * multiplier;
  const int s = v > kScaleThreshold ? 10 : 12;
  v <<= 12 - s;
  for (auto& row : rows) {
    for (int16_t& e : row) e = static_cast<int16_t>((e * v + (int64_t{1} << (s - 1)) - 1) >> s);
  }
}

}  // namespace

void load_kodak_radc_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  // The planes hold 384 column pairs, decoded two pairs at a time; groups are whole.
  if (f.width % 4 != 0 || f.width > kMaxWidth || f.height % kGroupRows != 0) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const auto data = file_bytes_from(info, info->data_offset);
  if (!data) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  TokenReader in(*data, info->kodak.kodak_cbpp);
  // The coded rows run to the file's end, wherever their length is not recorded.
  info->coded_data_past_end = false;
  const int half_width = int(f.width / 2);
  std::array<PlaneRows, kRadcPlanes> planes;
  for (PlaneRows& rows : planes) {
    for (auto& row : rows) row.fill(kStartLevel);
  }
  std::array<int, kRadcPlanes> last = {kStartMultiplier, kStartMultiplier, kStartMultiplier};
  for (uint64_t r = 0; r < f.height && !in.past_end(); r += kGroupRows) {
    if (loader_cancelled(info)) return;
    std::array<int, kRadcPlanes> multiplier{};
    for (int& m : multiplier) m = int(in.bits(kMultiplierBits));
    // A zero multiplier would divide the plane by zero; past the end, the multipliers read as 0.
    if (std::find(multiplier.begin(), multiplier.end(), 0) != multiplier.end()) {
      info->error_code = status_code(kLoaderDataError);
      info->coded_data_past_end = in.past_end();
      return;
    }
    for (int c = 0; c < kRadcPlanes; ++c) {
      PlaneRows& rows = planes[size_t(c)];
      const bool luma = c == 0;
      rescale(rows, last[size_t(c)], multiplier[size_t(c)]);
      last[size_t(c)] = multiplier[size_t(c)];
      for (int pass = 0; pass < (luma ? 2 : 1); ++pass) {
        decode_pass(in, rows, luma, multiplier[size_t(c)], half_width);
        for (int y = 0; y < 2; ++y) {
          for (int x = 0; x < half_width; ++x) {
            const int value =
                std::max(0, (rows[size_t(y) + 1][size_t(x)] * 16) / multiplier[size_t(c)]);
            const uint64_t row = luma ? r + uint64_t(2 * pass + y) : r + uint64_t(2 * y + c - 1);
            const uint64_t column = luma ? uint64_t(2 * x + y) : uint64_t(2 * x + 2 - c);
            plane->row(row)[column] = static_cast<uint16_t>(value);
          }
        }
        const int keep = luma ? 1 : 0;
        std::memcpy(rows[0].data() + keep, rows[2].data(),
                    (kPlaneColumns - size_t(keep)) * sizeof(int16_t));
      }
    }
    // The green sites between the planes' samples, from their row neighbours; at a row's end
    // its one neighbour in the row stands for both.
    for (uint64_t y = 0; y < kGroupRows; ++y) {
      uint16_t* row = plane->row(r + y).data();
      for (uint64_t x = (y + 1) % 2; x < f.width; x += 2) {
        const int left = row[x > 0 ? x - 1 : x + 1];
        const int right = row[x + 1 < f.width ? x + 1 : x - 1];
        const int t = 2 * row[x] + (left + right) / 2;
        row[x] = static_cast<uint16_t>(t > kBlackOffset ? t - kBlackOffset : 0);
      }
    }
  }
  if (in.past_end()) {
    info->error_code = status_code(kLoaderDataError);
    info->coded_data_past_end = true;
    return;
  }
  for (uint64_t y = 0; y < f.height; ++y) {
    for (uint16_t& sample : plane->row(y)) sample = kCurve[std::min<size_t>(sample, kRadcCurveTop)];
  }
  info->levels.maximum = kRadcWhite;
}
