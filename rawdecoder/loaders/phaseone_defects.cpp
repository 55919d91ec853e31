#include <algorithm>
#include <array>

#include "rawdecoder/loaders/phaseone_calibration_steps.h"

namespace {

constexpr uint16_t kDefectPixel = 129;
constexpr uint16_t kDefectColumn = 131;
constexpr int kCfaGreen = 1;
constexpr uint64_t kRecordBytes = 8;

// A green pixel from its four diagonal neighbours, another colour from the eight samples of its
// colour two steps away.
void repair_pixel(const CalibrationPlane& p, int64_t r, int64_t c) {
  if (c < 2 || c >= p.width() - 2 || r < 2 || r >= p.height() - 2) return;
  if (p.colour(r, c) == kCfaGreen) {
    const double sum =
        p.at(r - 1, c - 1) + p.at(r - 1, c + 1) + p.at(r + 1, c - 1) + p.at(r + 1, c + 1);
    p.at(r, c) = static_cast<uint16_t>(sum * 0.25 + 0.5);
    return;
  }
  double sum = 0;
  for (int64_t dr : {-2, 0, 2}) {
    for (int64_t dc : {-2, 0, 2}) {
      if (dr != 0 || dc != 0) sum += p.at(r + dr, c + dc);
    }
  }
  p.at(r, c) = static_cast<uint16_t>(sum * 0.125 + 0.5);
}

// Every sample of the column but the two at either end: other colours from the same colour two
// columns away, green as the median of its six nearest green neighbours.
void repair_column(const CalibrationPlane& p, int64_t c) {
  if (p.height() < 5 || c < 2 || c >= p.width() - 2) return;
  for (int64_t y = 2; y < p.height() - 2; ++y) {
    if (p.colour(y, c) != kCfaGreen) {
      p.at(y, c) = static_cast<uint16_t>((p.at(y, c - 2) + p.at(y, c + 2)) * 0.5 + 0.5);
      continue;
    }
    std::array<uint32_t, 6> near = {p.at(y - 1, c - 1), p.at(y - 1, c + 1), p.at(y, c - 2),
                                    p.at(y, c + 2),     p.at(y + 1, c - 1), p.at(y + 1, c + 1)};
    std::sort(near.begin(), near.end());
    p.at(y, c) = static_cast<uint16_t>((near[2] + near[3]) / 2);
  }
}

}  // namespace

void repair_phase_one_defects(const CalibrationPlane& p, ByteReader data) {
  const uint64_t records = data.size() / kRecordBytes;
  for (uint64_t i = 0; i < records; ++i) {
    const int64_t c = int64_t{data.u16()} - p.left_margin;
    const int64_t r = int64_t{data.u16()} - p.top_margin;
    const uint16_t type = data.u16();
    data.skip(2);
    if (type == kDefectPixel) repair_pixel(p, r, c);
    if (type == kDefectColumn) repair_column(p, c);
  }
}
