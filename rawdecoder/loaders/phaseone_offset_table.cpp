#include <algorithm>
#include <cmath>
#include <vector>

#include "rawdecoder/loaders/phaseone_calibration_steps.h"

namespace {

constexpr uint64_t kHeaderWords = 9;
constexpr uint64_t kKeyBytes = 2;
constexpr uint64_t kOffsetEntryBytes = 6;  // a float slope and a 16-bit level per entry

struct OffsetTable {
  uint64_t knots;      // per column position
  uint64_t positions;  // in the first part
  std::vector<float> slopes;
  std::vector<uint16_t> levels;
};

// The slope at half-level v of column position j: the first level above v found, interpolated
// with the level below it; below the first level the first slope, above the last the last.
float slope_at(const OffsetTable& t, uint64_t j, float v) {
  const uint64_t first = j * t.knots;
  for (uint64_t k = 0; k < t.knots; ++k) {
    const uint64_t i = first + k;
    if (!(float(t.levels[i]) > v)) continue;
    if (k == 0) return t.slopes[first];
    const float fr = (float(t.levels[i]) - v) / float(int32_t{t.levels[i]} - t.levels[i - 1]);
    return fr * t.slopes[i - 1] + (1.0f - fr) * t.slopes[i];
  }
  return t.slopes[first + t.knots - 1];
}

uint16_t clamp_sample(float q) {
  if (std::isnan(q) || q <= 0.0f) return 0;
  if (q >= 65535.0f) return 65535;
  return static_cast<uint16_t>(q);
}

}  // namespace

void apply_phase_one_offset_table(const CalibrationPlane& p, ByteReader data) {
  uint32_t header[kHeaderWords];
  for (uint32_t& word : header) word = data.u32();
  OffsetTable t;
  t.knots = header[1];
  t.positions = header[3];
  const uint64_t first_part = t.knots * t.positions;
  const uint64_t second_part = uint64_t{header[2]} * header[4];
  data.skip(kKeyBytes);
  const uint64_t room = data.remaining() / kOffsetEntryBytes;
  if (first_part > room || second_part > room || first_part + second_part > room) return;
  const uint64_t entries = first_part + second_part;
  // Every column position a sample can reach needs its knots: those of the first part and the
  // one after them (with no first part, positions 0 and 1).
  const uint64_t last_band = std::max<uint64_t>(t.positions, 1) - 1;
  if (t.knots == 0 || p.raw_width <= 0 || (last_band + 2) * t.knots > entries) return;
  t.slopes.resize(entries);
  t.levels.resize(entries);
  for (float& s : t.slopes) s = data.f32();
  for (uint16_t& l : t.levels) l = data.u16();
  for (int64_t y = 0; y < p.height(); ++y) {
    const float raw_row = float(y + p.top_margin);
    for (int64_t x = 0; x < p.width(); ++x) {
      uint16_t& sample = p.at(y, x);
      const float f = float(t.positions) * float(x + p.left_margin) / float(p.raw_width);
      const uint64_t j0 = std::min<uint64_t>(uint64_t(f), last_band);
      const float w = f - float(j0);
      const auto v = static_cast<float>(double(sample) * 0.5);
      const float m = slope_at(t, j0, v) * (1.0f - w) + slope_at(t, j0 + 1, v) * w;
      sample = clamp_sample(std::trunc((m * raw_row + v) * 2.0f));
    }
  }
}
