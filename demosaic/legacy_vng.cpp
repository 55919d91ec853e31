#include "demosaic/legacy_vng.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <exception>
#include <vector>

#include "demosaic/band_driver.h"

namespace {

using VngPixel = uint16_t[4];

// The pattern repeats every eight rows and two columns.
constexpr int kPatternRows = 8, kPatternCols = 2;
constexpr int kMaxColors = 4;
constexpr int kVngDirections = 8;

// Colour of a site counted from the pattern's origin; offsets may reach above or left of it.
int colour_at(uint32_t filters, int row, int col) {
  return filter_colour(filters, row + 2 * kPatternRows, col + 2 * kPatternCols);
}

int64_t sample_offset(int64_t width, int dy, int dx) { return (dy * width + dx) * kMaxColors; }

struct NeighbourTerm {
  int64_t offset;  // of the neighbour's pixel
  int shift;       // 1 for the four direct neighbours, 0 for the diagonals
  int colour;
};

struct BilinearCode {
  std::array<NeighbourTerm, 8> neighbours;
  std::array<int, kMaxColors> divisor;  // 0 where the colour is the site's own or not around
};

BilinearCode bilinear_code(uint32_t filters, int64_t width, int colors, int row, int col) {
  BilinearCode code{};
  std::array<int, kMaxColors> weight{};
  size_t n = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dy == 0 && dx == 0) continue;
      const int colour = colour_at(filters, row + dy, col + dx);
      const int shift = (dy == 0 || dx == 0) ? 1 : 0;
      code.neighbours[n++] = {sample_offset(width, dy, dx) + colour, shift, colour};
      weight[static_cast<size_t>(colour)] += 1 << shift;
    }
  }
  const int own = colour_at(filters, row, col);
  for (int c = 0; c < colors; ++c) {
    if (c != own) code.divisor[static_cast<size_t>(c)] = weight[static_cast<size_t>(c)];
  }
  return code;
}

// The gradient terms: y1, x1, y2, x2, weight, directions as a bit mask.
struct VngTermSpec {
  int y1, x1, y2, x2, weight, grads;
};

constexpr VngTermSpec kVngTerms[64] = {
    {-2, -2, 0, -1, 0, 0x01}, {-2, -2, 0, 0, 1, 0x01},  {-2, -1, -1, 0, 0, 0x01},
    {-2, -1, 0, -1, 0, 0x02}, {-2, -1, 0, 0, 0, 0x03},  {-2, -1, 0, 1, 1, 0x01},
    {-2, 0, 0, -1, 0, 0x06},  {-2, 0, 0, 0, 1, 0x02},   {-2, 0, 0, 1, 0, 0x03},
    {-2, 1, -1, 0, 0, 0x04},  {-2, 1, 0, -1, 1, 0x04},  {-2, 1, 0, 0, 0, 0x06},
    {-2, 1, 0, 1, 0, 0x02},   {-2, 2, 0, 0, 1, 0x04},   {-2, 2, 0, 1, 0, 0x04},
    {-1, -2, -1, 0, 0, 0x80}, {-1, -2, 0, -1, 0, 0x01}, {-1, -2, 1, -1, 0, 0x01},
    {-1, -2, 1, 0, 1, 0x01},  {-1, -1, -1, 1, 0, 0x88}, {-1, -1, 1, -2, 0, 0x40},
    {-1, -1, 1, -1, 0, 0x22}, {-1, -1, 1, 0, 0, 0x33},  {-1, -1, 1, 1, 1, 0x11},
    {-1, 0, -1, 2, 0, 0x08},  {-1, 0, 0, -1, 0, 0x44},  {-1, 0, 0, 1, 0, 0x11},
    {-1, 0, 1, -2, 1, 0x40},  {-1, 0, 1, -1, 0, 0x66},  {-1, 0, 1, 0, 1, 0x22},
    {-1, 0, 1, 1, 0, 0x33},   {-1, 0, 1, 2, 1, 0x10},   {-1, 1, 1, -1, 1, 0x44},
    {-1, 1, 1, 0, 0, 0x66},   {-1, 1, 1, 1, 0, 0x22},   {-1, 1, 1, 2, 0, 0x10},
    {-1, 2, 0, 1, 0, 0x04},   {-1, 2, 1, 0, 1, 0x04},   {-1, 2, 1, 1, 0, 0x04},
    {0, -2, 0, 0, 1, 0x80},   {0, -1, 0, 1, 1, 0x88},   {0, -1, 1, -2, 0, 0x40},
    {0, -1, 1, 0, 0, 0x11},   {0, -1, 2, -2, 0, 0x40},  {0, -1, 2, -1, 0, 0x20},
    {0, -1, 2, 0, 0, 0x30},   {0, -1, 2, 1, 1, 0x10},   {0, 0, 0, 2, 1, 0x08},
    {0, 0, 2, -2, 1, 0x40},   {0, 0, 2, -1, 0, 0x60},   {0, 0, 2, 0, 1, 0x20},
    {0, 0, 2, 1, 0, 0x30},    {0, 0, 2, 2, 1, 0x10},    {0, 1, 1, 0, 0, 0x44},
    {0, 1, 1, 2, 0, 0x10},    {0, 1, 2, -1, 1, 0x40},   {0, 1, 2, 0, 0, 0x60},
    {0, 1, 2, 1, 0, 0x20},    {0, 1, 2, 2, 0, 0x10},    {1, -2, 1, 0, 0, 0x80},
    {1, -1, 1, 1, 0, 0x88},   {1, 0, 1, 2, 0, 0x08},    {1, 0, 2, -1, 0, 0x40},
    {1, 0, 2, 1, 0, 0x10},
};

// The eight directions: up-left, up, up-right, right, down-right, down, down-left, left.
constexpr int kDirectionStep[kVngDirections][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1},
                                                   {1, 1},   {1, 0},  {1, -1}, {0, -1}};

struct VngTerm {
  int64_t first, second;  // sample offsets of the two sites compared
  int weight;
  int grads;
};

struct VngDirection {
  int64_t offset;  // of the neighbouring pixel
  // Of the own colour's sample two steps away when the neighbour has another colour and that
  // site the own one; 0 otherwise.
  int64_t own_beyond;
};

struct VngCode {
  std::vector<VngTerm> terms;
  std::array<VngDirection, kVngDirections> directions;
};

VngCode vng_code(uint32_t filters, int64_t width, int row, int col) {
  VngCode code;
  const int own = colour_at(filters, row, col);
  for (const VngTermSpec& t : kVngTerms) {
    const int colour = colour_at(filters, row + t.y1, col + t.x1);
    if (colour_at(filters, row + t.y2, col + t.x2) != colour) continue;
    const int diag =
        (colour_at(filters, row, col + 1) == colour && colour_at(filters, row + 1, col) == colour)
            ? 2
            : 1;
    if (std::abs(t.y1 - t.y2) == diag && std::abs(t.x1 - t.x2) == diag) continue;
    code.terms.push_back({sample_offset(width, t.y1, t.x1) + colour,
                          sample_offset(width, t.y2, t.x2) + colour, t.weight, t.grads});
  }
  for (size_t g = 0; g < kVngDirections; ++g) {
    const int dy = kDirectionStep[g][0], dx = kDirectionStep[g][1];
    const bool beyond = colour_at(filters, row + dy, col + dx) != own &&
                        colour_at(filters, row + 2 * dy, col + 2 * dx) == own;
    code.directions[g] = {sample_offset(width, dy, dx),
                          beyond ? sample_offset(width, 2 * dy, 2 * dx) + own : 0};
  }
  return code;
}

void spread(const _QVImageInfo& info, VngPixel* image) {
  const int64_t width = info.geometry.width;
  for (int64_t row = 0; row < info.geometry.height; ++row) {
    for (int64_t col = 0; col < width; ++col) {
      image[row * width + col][filter_colour(info.filters, row, col)] =
          info.cfa_pix[row * width + col];
    }
  }
}

void bilinear(const _QVImageInfo& info, int colors, VngPixel* image) {
  const int64_t width = info.geometry.width;
  BilinearCode codes[kPatternRows][kPatternCols];
  for (int r = 0; r < kPatternRows; ++r) {
    for (int c = 0; c < kPatternCols; ++c)
      codes[r][c] = bilinear_code(info.filters, width, colors, r, c);
  }
  for (int64_t row = 1; row < int64_t{info.geometry.height} - 1; ++row) {
    for (int64_t col = 1; col < width - 1; ++col) {
      const BilinearCode& code = codes[row % kPatternRows][col % kPatternCols];
      uint16_t* pix = image[row * width + col];
      std::array<int32_t, kMaxColors> sum{};
      for (const NeighbourTerm& n : code.neighbours) {
        sum[static_cast<size_t>(n.colour)] += int32_t{pix[n.offset]} << n.shift;
      }
      // A colour that no neighbour carries has nothing to average: the sample stays.
      for (size_t c = 0; c < kMaxColors; ++c) {
        if (code.divisor[c] > 0) pix[c] = static_cast<uint16_t>(sum[c] / code.divisor[c]);
      }
    }
  }
}

void vng_pixel(const VngCode& code, int own, int colors, const uint16_t* pix, uint16_t* out) {
  std::copy(pix, pix + kMaxColors, out);
  std::array<int32_t, kVngDirections> gval{};
  for (const VngTerm& t : code.terms) {
    const int32_t diff = std::abs(int32_t{pix[t.first]} - int32_t{pix[t.second]}) << t.weight;
    for (size_t g = 0; g < kVngDirections; ++g) {
      if (t.grads & (1 << g)) gval[g] += diff;
    }
  }
  const auto [gmin, gmax] = std::minmax_element(gval.begin(), gval.end());
  if (*gmax == 0) return;
  const int32_t threshold = *gmin + (*gmax >> 1);
  std::array<int32_t, kMaxColors> sum{};
  int32_t num = 0;
  for (size_t g = 0; g < kVngDirections; ++g) {
    if (gval[g] > threshold) continue;
    ++num;
    const VngDirection& d = code.directions[g];
    for (int c = 0; c < colors; ++c) {
      const size_t k = static_cast<size_t>(c);
      if (c == own && d.own_beyond != 0) {
        sum[k] += (int32_t{pix[own]} + int32_t{pix[d.own_beyond]}) >> 1;
      } else {
        sum[k] += pix[d.offset + c];
      }
    }
  }
  for (int c = 0; c < colors; ++c) {
    int32_t t = pix[own];
    if (c != own) t += (sum[static_cast<size_t>(c)] - sum[static_cast<size_t>(own)]) / num;
    out[c] = static_cast<uint16_t>(std::clamp(t, 0, 65535));
  }
}

// Each row is computed from the bilinear rows around it; a computed row goes back into the
// image only once no later row reads its bilinear values.
void vng(_QVImageInfo* info, int colors, VngPixel* image) {
  const int64_t width = info->geometry.width, height = info->geometry.height;
  if (width < 5 || height < 5) return;
  std::vector<uint16_t> rows;
  try {
    rows.assign(static_cast<size_t>(3 * width * kMaxColors), 0);
  } catch (const std::exception&) {
    info->error_code = status_code(kStatusOutOfMemory);
    return;
  }
  std::vector<VngCode> codes;
  for (int r = 0; r < kPatternRows; ++r) {
    for (int c = 0; c < kPatternCols; ++c) codes.push_back(vng_code(info->filters, width, r, c));
  }
  const auto scratch = [&](int64_t row) { return rows.data() + (row % 3) * width * kMaxColors; };
  const auto write_back = [&](int64_t row) {
    std::copy(scratch(row) + 2 * kMaxColors, scratch(row) + (width - 2) * kMaxColors,
              image[row * width + 2]);
  };
  const int64_t last = height - 3;
  for (int64_t row = 2; row <= last; ++row) {
    for (int64_t col = 2; col < width - 2; ++col) {
      const VngCode& code =
          codes[static_cast<size_t>((row % kPatternRows) * kPatternCols + col % kPatternCols)];
      vng_pixel(code, filter_colour(info->filters, row, col), colors, image[row * width + col],
                scratch(row) + col * kMaxColors);
    }
    if (row >= 4) write_back(row - 2);
  }
  for (int64_t row = std::max<int64_t>(2, last - 1); row <= last; ++row) write_back(row);
}

uint16_t to_sample(float value) {
  if (!(value > 0.0f)) return 0;
  return value < 65535.0f ? static_cast<uint16_t>(value) : 65535;
}

void convert(const _QVImageInfo& info, int colors, VngPixel* image) {
  const int64_t width = info.geometry.width;
  for (int64_t row = info.trim; row < int64_t{info.geometry.height} - info.trim; ++row) {
    for (int64_t col = info.trim; col < width - info.trim; ++col) {
      uint16_t* pix = image[row * width + col];
      if (colors == 1) {
        pix[1] = pix[2] = pix[0];
      } else if (info.colour.raw_color != 0 && colors == kMaxColors) {
        pix[1] = static_cast<uint16_t>((pix[1] + pix[3]) >> 1);
      } else if (info.colour.raw_color == 0) {
        float out[3] = {};
        for (size_t k = 0; k < 3; ++k) {
          for (int c = 0; c < colors; ++c) out[k] += info.colour.rgb_cam[k][c] * float(pix[c]);
        }
        for (size_t k = 0; k < 3; ++k) pix[k] = to_sample(out[k]);
      }
    }
  }
}

}  // namespace

void demosaic_legacy_vng(_QVImageInfo* info) {
  VngPixel* image = info->image;
  const int colors = std::clamp(info->colors, 0, kMaxColors);
  spread(*info, image);
  info->trim = 1;
  bilinear(*info, colors, image);
  vng(info, colors, image);
  convert(*info, colors, image);
}
