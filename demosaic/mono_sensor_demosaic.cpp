#include "demosaic/mono_sensor_demosaic.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "demosaic/band_driver.h"
#include "demosaic/float_planes.h"
#include "demosaic/mono_phases.h"
#include "platform/imaging/interleave.h"
#include "platform/imaging/row_bands.h"

namespace {

const Kernel3x3 kCentreHeavy = Kernel3x3::symmetric(0.05f, 0.1f, 0.4f);

// How close a value is to a reference at distance d: 1 when equal, falling off fast.
float closeness(float distance) { return kMonoFloor / (distance + kMonoFloor); }

struct WeightedMean {
  float sum = 0.0f;
  float weight = 0.0f;
  void add(float value, float w) {
    sum += value * w;
    weight += w;
  }
  float value() const { return sum / weight; }
};

// The eight neighbours of an inner site and the means of the four lines through it.
struct Neighbours {
  float n, s, w, e, nw, ne, sw, se;
  float vertical() const { return (n + s) / 2; }
  float horizontal() const { return (w + e) / 2; }
  float diagonal() const { return (nw + se) / 2; }      // top left to bottom right
  float antidiagonal() const { return (ne + sw) / 2; }  // top right to bottom left
};

Neighbours neighbours(const OwnedFloatPlane& plane, int64_t y, int64_t x) {
  const float* above = plane.values.data() + (y - 1) * plane.width + x;
  const float* row = above + plane.width;
  const float* below = row + plane.width;
  return {above[0], below[0], row[-1], row[1], above[-1], above[1], below[-1], below[1]};
}

// destination = rule(y, x) at every site one clear of the plane's edges; the edge sites keep
// `edges`' values, which the next convolution reads.
template <class Rule>
void fill_inner(const OwnedFloatPlane& edges, OwnedFloatPlane& destination, Rule rule) {
  const int64_t width = edges.width;
  const int64_t height = edges.height;
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      float* out = destination.data() + y * width;
      const float* in = edges.values.data() + y * width;
      if (y == 0 || y == height - 1) {
        std::copy(in, in + width, out);
        continue;
      }
      out[0] = in[0];
      out[width - 1] = in[width - 1];
      for (int64_t x = 1; x < width - 1; ++x) out[x] = rule(y, x);
    }
  });
}

// The plane smoothed with the binomial kernel and then deconvolved by it: noise of single
// sites gone, edges kept. `result` receives it.
bool smooth_reference(const OwnedFloatPlane& source, OwnedFloatPlane& result) {
  OwnedFloatPlane blurred(source.width, source.height);
  convolve_3x3(source, blurred, kBinomial);
  return deconvolve_plane(blurred, result, kBinomial, 2);
}

bool is_green_site(uint32_t filters, int64_t y, int64_t x) {
  return (filter_colour(filters, y, x) & 1) != 0;
}

// "NonePlus": the centre and line means weighted by their closeness to the smoothed reference,
// then the neighbours of the site's own pattern weighted by their closeness to that.
float mono_plus_blend(const OwnedFloatPlane& plane, const OwnedFloatPlane& reference, uint32_t filters,
                      int64_t y, int64_t x) {
  const float c = plane.values[size_t(y * plane.width + x)];
  const float level = reference.values[size_t(y * plane.width + x)];
  const Neighbours n = neighbours(plane, y, x);
  WeightedMean own;
  own.add(c, 2 * closeness(std::fabs(c - level)));
  for (float m : {n.vertical(), n.horizontal(), n.diagonal(), n.antidiagonal()}) {
    own.add(m, closeness(std::fabs(m - level)));
  }
  const float o = own.value();
  WeightedMean estimate;
  if (is_green_site(filters, y, x)) {
    for (float v : {n.nw, n.ne, n.sw, n.se}) estimate.add(v, closeness(std::fabs(v - o)));
    estimate.add(c, 2 * closeness(std::fabs(c - o)));
  } else {
    for (float v : {n.n, n.s, n.w, n.e}) estimate.add(v, closeness(std::fabs(v - o)));
  }
  return (3 * o + estimate.value()) / 4;
}

// "Legato", first stage: as the NonePlus blend with the axes trusted more, and each neighbour
// also judged by how well its line agrees with the site.
float legato_phase_estimate(const OwnedFloatPlane& plane, const OwnedFloatPlane& reference, uint32_t filters,
                            int64_t y, int64_t x) {
  const float c = plane.values[size_t(y * plane.width + x)];
  const float level = reference.values[size_t(y * plane.width + x)];
  const Neighbours n = neighbours(plane, y, x);
  const float mv = n.vertical();
  const float mh = n.horizontal();
  const float md1 = n.diagonal();
  const float md2 = n.antidiagonal();
  WeightedMean own;
  own.add(c, 4 * closeness(std::fabs(c - level)));
  for (float m : {mv, mh}) own.add(m, 2 * closeness(std::fabs(m - level)));
  for (float m : {md1, md2}) own.add(m, closeness(std::fabs(m - level)));
  const float o = own.value();
  WeightedMean estimate;
  const auto add = [&](float v, float line) {
    estimate.add(v, closeness(std::fabs(v - o) + std::fabs(line - o)));
  };
  if (is_green_site(filters, y, x)) {
    add(n.nw, md1);
    add(n.se, md1);
    add(n.ne, md2);
    add(n.sw, md2);
    estimate.add(c, 2 * closeness(std::fabs(c - o)));
  } else {
    add(n.n, mv);
    add(n.s, mv);
    add(n.w, mh);
    add(n.e, mh);
  }
  return estimate.value();
}

// "Legato", second stage: the site pulled towards the line means by how far it stands from
// the smoothed plane compared with them.
float legato_adaptive_blend(const OwnedFloatPlane& plane, const OwnedFloatPlane& smoothed, int64_t y,
                            int64_t x) {
  const float c = plane.values[size_t(y * plane.width + x)];
  const float b = smoothed.values[size_t(y * plane.width + x)];
  const Neighbours n = neighbours(plane, y, x);
  const float dc = std::fabs(c - b) + kMonoFloor;
  WeightedMean own;
  own.add(c, 2 * kMonoFloor / dc);
  float distances = dc;
  for (float m : {n.vertical(), n.horizontal(), n.diagonal(), n.antidiagonal()}) {
    const float d = std::fabs(m - b) + kMonoFloor;
    own.add(m, kMonoFloor / d);
    distances += d;
  }
  const float o = own.value();
  const float average = 0.2f * distances;
  const float excess = dc - 0.25f * average;
  if (excess >= 3 * average) return o;
  if (excess <= 0) return (o + 3 * c) / 4;
  const float q = excess / (3 * average);
  return (o + 3 * (c * (1 - q) + o * q)) / 4;
}

// The plane back in 16-bit units (black + white x value, rounded) as grey inside the trims.
void mono_float_to_rgb16(const OwnedFloatPlane& plane, uint16_t* out, int left_trim, int right_trim,
                         int top_trim, int bottom_trim, uint16_t white, int black) {
  const int64_t inner_width = plane.width - left_trim - right_trim;
  const int64_t rows = plane.height - top_trim - bottom_trim;
  for_each_row_band(rows, [&](int64_t begin, int64_t end) {
    for (int64_t r = begin; r < end; ++r) {
      const float* in = plane.values.data() + (top_trim + r) * plane.width + left_trim;
      uint16_t* pixel = out + r * inner_width * 3;
      for (int64_t c = 0; c < inner_width; ++c, pixel += 3) {
        const float v = in[c] * white + static_cast<float>(black) + 0.5f;
        const uint16_t grey = !(v > 0.0f) ? 0 : v >= 65535.0f ? 65535 : static_cast<uint16_t>(v);
        std::fill(pixel, pixel + 3, grey);
      }
    }
  });
}

// The equalised plane and its smoothed reference through `stages`, which leaves the result in
// one of the two and returns it (null when a deconvolution failed), then written out.
template <class Stages>
int run_mono_sensor(const uint16_t* cfa, int width, int height, uint16_t* out, int left_trim,
                    int right_trim, int top_trim, int bottom_trim, uint32_t filters, uint16_t white,
                    int black, Stages stages) {
  if (!cfa || !out || int64_t{width} - left_trim - right_trim <= 0 ||
      int64_t{height} - top_trim - bottom_trim <= 0) {
    return -1;
  }
  try {
    OwnedFloatPlane plane = equalise_mono_phases(cfa, width, height, left_trim, right_trim, top_trim,
                                            bottom_trim, filters, white, black);
    OwnedFloatPlane smoothed(width, height);
    if (!smooth_reference(plane, smoothed)) return -1;
    const OwnedFloatPlane* result = stages(plane, smoothed);
    if (!result) return -1;
    mono_float_to_rgb16(*result, out, left_trim, right_trim, top_trim, bottom_trim, white, black);
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

int copy_mono_sensor(const uint16_t* cfa, int width, int height, int /*row_bytes*/, uint16_t* out,
                     int left_trim, int right_trim, int top_trim, int bottom_trim,
                     uint32_t /*filters*/, uint16_t /*white*/, int /*threads*/, int /*black*/) {
  const int64_t inner_width = int64_t{width} - left_trim - right_trim;
  const int64_t rows = int64_t{height} - top_trim - bottom_trim;
  // The buffer type has no const form; the plane is only read.
  const ImageBuffer plane{const_cast<uint16_t*>(cfa) + int64_t{top_trim} * width + left_trim, rows,
                          inner_width, int64_t{width} * 2};
  const ImageBuffer rgb{out, rows, inner_width, inner_width * 6};
  convert_planar16u_to_rgb16u(plane, plane, plane, rgb);
  return 0;
}

int copy_mono_sensor_plus(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                          uint16_t* out, int left_trim, int right_trim, int top_trim,
                          int bottom_trim, uint32_t filters, uint16_t white, int /*threads*/,
                          int black) {
  return run_mono_sensor(
      cfa, width, height, out, left_trim, right_trim, top_trim, bottom_trim, filters, white, black,
      [&](const OwnedFloatPlane& plane, OwnedFloatPlane& reference) -> const OwnedFloatPlane* {
        OwnedFloatPlane blended(width, height);
        fill_inner(plane, blended, [&](int64_t y, int64_t x) {
          return mono_plus_blend(plane, reference, filters, y, x);
        });
        return deconvolve_plane(blended, reference, kCentreHeavy, 2) ? &reference : nullptr;
      });
}

int demosaic_legato_mono(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                         uint16_t* out, int left_trim, int right_trim, int top_trim,
                         int bottom_trim, uint32_t filters, uint16_t white, int /*threads*/,
                         int black) {
  return run_mono_sensor(cfa, width, height, out, left_trim, right_trim, top_trim, bottom_trim,
                         filters, white, black,
                         [&](OwnedFloatPlane& plane, OwnedFloatPlane& smoothed) -> const OwnedFloatPlane* {
                           OwnedFloatPlane estimate(width, height);
                           fill_inner(plane, estimate, [&](int64_t y, int64_t x) {
                             return legato_phase_estimate(plane, smoothed, filters, y, x);
                           });
                           convolve_3x3(estimate, smoothed, kBinomial);
                           OwnedFloatPlane blended(width, height);
                           fill_inner(estimate, blended, [&](int64_t y, int64_t x) {
                             return legato_adaptive_blend(estimate, smoothed, y, x);
                           });
                           return deconvolve_plane(blended, plane, kBinomial, 2) ? &plane : nullptr;
                         });
}
