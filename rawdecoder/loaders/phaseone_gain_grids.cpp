#include <algorithm>
#include <vector>

#include "rawdecoder/loaders/phaseone_calibration_steps.h"

namespace {

constexpr uint64_t kGridHeaderBytes = 16;
constexpr double kKnotScale = 32768.0;
constexpr int kFirstColour = 0;
constexpr int kSecondColour = 2;

struct GridHeader {
  uint32_t x0, y0, span_w, span_h, cell_w, cell_h;
};

// A sample times its gain, rounded; a gain of zero or below darkens it fully.
template <class T>
uint16_t corrected(uint16_t sample, T m) {
  if (!(m > 0)) return 0;
  const T v = T(sample) * m + T(0.5);
  return v < T(65535) ? static_cast<uint16_t>(v) : uint16_t{65535};
}

// The knots of one grid, in `planes` interleaved planes, walked row band by row band: each band
// of plane rows interpolates down from its upper knot row, each cell across from its left knot
// column, both by repeated addition. Limits are unsigned, so a grid that starts above or left
// of the plane counts as beyond it.
template <class T>
void apply_grid(const CalibrationPlane& p, const GridHeader& h, ByteReader& data, int planes,
                bool float_knots) {
  const uint32_t nx = (h.span_w + h.cell_w - 1) / h.cell_w;
  const uint32_t ny = (h.span_h + h.cell_h - 1) / h.cell_h;
  const uint64_t knot_bytes = float_knots ? 4 : 2;
  if (uint64_t{nx} * ny * uint64_t(planes) * knot_bytes > data.remaining() || ny == 0) return;
  const uint32_t x0 = h.x0 - uint32_t(p.left_margin), y0 = h.y0 - uint32_t(p.top_margin);
  const uint32_t xl =
      std::min(h.x0 + h.span_w - h.cell_w - uint32_t(p.left_margin), uint32_t(p.width()));
  const uint32_t yl =
      std::min(h.y0 + h.span_h - h.cell_h - uint32_t(p.top_margin), uint32_t(p.height()));
  const size_t knots = size_t(nx) * size_t(planes);
  std::vector<T> running(knots), increment(knots), knot(knots);
  for (uint32_t y = 0; y < ny; ++y) {
    for (T& k : knot) k = float_knots ? T(data.f32()) : T(data.u16() / kKnotScale);
    if (y == 0) {
      running = knot;
      continue;
    }
    for (size_t i = 0; i < knots; ++i) increment[i] = (knot[i] - running[i]) / T(h.cell_h);
    const uint32_t band_end = std::min(y0 + y * h.cell_h, yl);
    for (uint32_t r = y0 + (y - 1) * h.cell_h; r < band_end; ++r) {
      for (uint32_t x = 1; x < nx; ++x) {
        T m[2], s[2];
        for (int q = 0; q < planes; ++q) {
          m[q] = running[(x - 1) * uint32_t(planes) + uint32_t(q)];
          s[q] = (running[x * uint32_t(planes) + uint32_t(q)] - m[q]) / T(h.cell_w);
        }
        const uint32_t cell_end = std::min(x0 + x * h.cell_w, xl);
        for (uint32_t c = x0 + (x - 1) * h.cell_w; c < cell_end; ++c) {
          uint16_t& sample = p.at(r, c);
          if (planes == 1) {
            sample = corrected(sample, m[0]);
          } else {
            const int colour = p.colour(r, c);
            if (colour == kFirstColour) sample = corrected(sample, m[0]);
            if (colour == kSecondColour) sample = corrected(sample, m[1]);
          }
          for (int q = 0; q < planes; ++q) m[q] += s[q];
        }
      }
      for (size_t i = 0; i < knots; ++i) running[i] += increment[i];
    }
  }
}

}  // namespace

void apply_phase_one_gain_grid(const CalibrationPlane& p, CalibrationTag tag, ByteReader data) {
  if (data.size() < kGridHeaderBytes) return;
  GridHeader h;
  for (uint32_t* field : {&h.x0, &h.y0, &h.span_w, &h.span_h, &h.cell_w, &h.cell_h}) {
    *field = data.u16();
  }
  data.skip(4);
  // A zero cell size defines no grid.
  if (h.cell_w == 0 || h.cell_h == 0) return;
  switch (tag) {
    case CalibrationTag::kFloatGrid:
      apply_grid<float>(p, h, data, 1, true);
      break;
    case CalibrationTag::kRedBlueGrid:
      apply_grid<double>(p, h, data, 2, false);
      break;
    default:
      apply_grid<double>(p, h, data, 1, false);
      break;
  }
}
