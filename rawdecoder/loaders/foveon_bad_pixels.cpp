#include "rawdecoder/loaders/foveon_bad_pixels.h"

#include <optional>
#include <span>

#include "rawdecoder/loaders/loader_frame.h"

namespace {

constexpr uint16_t kMarked = 0xFFFF;
constexpr int32_t kTrueSampleTop = 4095;

// A listed pixel's position inside the planes.
struct Position {
  uint64_t row, column, index;
};

std::optional<Position> position_of(const uint16_t (&pair)[2], const FoveonPlanes& p,
                                    uint64_t left, uint64_t top) {
  if (pair[0] < top || pair[1] < left) return std::nullopt;
  const uint64_t r = pair[0] - top, c = pair[1] - left;
  if (r >= p.height || c >= p.width) return std::nullopt;
  return Position{r, c, r * p.width + c};
}

bool interior(const Position& at, const FoveonPlanes& p) {
  return at.row >= 1 && at.row + 2 <= p.height && at.column >= 1 && at.column + 2 <= p.width;
}

// Column-edge and row-edge pixels take their row neighbours in all three planes; true when the
// pixel was one of those.
bool repair_edge(const Position& at, const FoveonPlanes& p) {
  if (p.width < 2) return true;
  const uint64_t i = at.index;
  for (int k = 0; k < 3; ++k) {
    uint16_t* v = p.plane(k);
    if (at.column == 0) {
      v[i] = v[i + 1];
    } else if (at.column == p.width - 1) {
      v[i] = v[i - 1];
    } else if (at.row == 0 || at.row == p.height - 1) {
      v[i] = static_cast<uint16_t>((uint32_t{v[i - 1]} + v[i + 1]) >> 1);
    } else {
      return false;
    }
  }
  return true;
}

// Calls repair(position) for each listed pixel inside the planes, in list order; false when a
// cancel request stopped the pass.
template <typename Repair>
bool each_listed(_QVImageInfo* info, const FoveonPlanes& p, uint64_t left, uint64_t top,
                 Repair repair) {
  if (!info->sigma.foveon_bad_pixels) return true;
  for (const auto& pair :
       std::span(info->sigma.foveon_bad_pixels, info->sigma.foveon_bad_pixels_count)) {
    if (loader_cancelled(info)) return false;
    const std::optional<Position> at = position_of(pair, p, left, top);
    if (at) repair(*at);
  }
  return true;
}

}  // namespace

void repair_sd_bad_pixels(_QVImageInfo* info, const FoveonPlanes& p, uint64_t left,
                          uint64_t top) {
  uint16_t* marks = p.plane(0);
  const bool whole = each_listed(info, p, left, top, [&](const Position& at) {
    if (!repair_edge(at, p)) marks[at.index] = kMarked;
  });
  if (!whole) return;
  each_listed(info, p, left, top, [&](const Position& at) {
    if (!interior(at, p)) return;
    const uint64_t i = at.index;
    const uint64_t around[4] = {i - p.width, i - 1, i + 1, i + p.width};
    uint32_t sum[3] = {}, count = 0;
    for (uint64_t n : around) {
      if (marks[n] == kMarked) continue;
      ++count;
      for (int k = 0; k < 3; ++k) sum[k] += p.plane(k)[n];
    }
    if (count == 0) {
      p.plane(0)[i] = p.plane(2)[i] = p.plane(1)[i];
      return;
    }
    for (int k = 0; k < 3; ++k) p.plane(k)[i] = static_cast<uint16_t>(sum[k] / count);
  });
}

void repair_true_bad_pixels(_QVImageInfo* info, const FoveonPlanes& p, uint64_t left,
                            uint64_t top, uint16_t black) {
  const bool whole = each_listed(info, p, left, top, [&](const Position& at) {
    if (repair_edge(at, p)) return;
    bool any = false;
    for (int k = 0; k < 3; ++k) {
      uint16_t& v = p.plane(k)[at.index];
      if (v < black || int32_t{v} > kTrueSampleTop - black) {
        v = kMarked;
        any = true;
      }
    }
    if (!any) {
      for (int k = 0; k < 3; ++k) p.plane(k)[at.index] = kMarked;
    }
  });
  if (!whole) return;
  each_listed(info, p, left, top, [&](const Position& at) {
    if (!interior(at, p)) return;
    const uint64_t i = at.index;
    const uint64_t around[4] = {i - p.width, i - 1, i + 1, i + p.width};
    for (int k = 0; k < 3; ++k) {
      uint16_t* v = p.plane(k);
      uint32_t sum = 0, count = 0;
      for (uint64_t n : around) {
        if (v[n] == kMarked) continue;
        sum += v[n];
        ++count;
      }
      if (v[i] == kMarked) {
        if (count == 0) {
          for (int j = 0; j < 3; ++j) p.plane(j)[i] = 0;
        } else {
          v[i] = static_cast<uint16_t>(sum / count);
        }
      } else {
        v[i] = static_cast<uint16_t>((sum + v[i]) / (count + 1));
      }
    }
  });
}
