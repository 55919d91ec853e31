#include "platform/imageio/jpeg2000_samples.h"

#include "platform/imageio/jpeg2000_codestream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace image_source_formats {
namespace {

// The largest sampling step a component may have on the reference grid.
constexpr uint32_t kMaxSamplingStep = 255;
// YCC to RGB, chroma centred on 0.
constexpr double kRedFromCr = 1.402;
constexpr double kGreenFromCb = 0.344136;
constexpr double kGreenFromCr = 0.714136;
constexpr double kBlueFromCb = 1.772;
// The CIELab ranges a file that gives none takes: L over 100, a over 170 and b over 200.
constexpr uint32_t kDefaultLabRanges[3] = {100, 170, 200};
// The decoded images' Lab layout at 16 bits: L from 0 to 100 over the full scale, a and b
// with 0 at 32768 and 256 steps a unit.
constexpr double kLabLightnessTop = 100.0;
constexpr double kLabZero = 32768.0;
constexpr double kLabStepsPerUnit = 256.0;
constexpr uint32_t kLargest16 = 65535;
constexpr uint32_t kLargest8 = 255;

// A position on the grid after `factor` halvings of the resolution.
uint64_t at_resolution(uint64_t value, uint32_t factor) {
  return jpeg2000_grid_ceil(value, uint64_t{1} << factor);
}

// Where a component's samples begin and how many it has along one axis of the frame.
struct SampleExtent {
  uint64_t start = 0;
  uint64_t count = 0;
};

SampleExtent component_extent(uint32_t start, uint32_t end, uint32_t step, uint32_t factor) {
  const uint64_t first = at_resolution(jpeg2000_grid_ceil(start, step), factor);
  const uint64_t last = at_resolution(jpeg2000_grid_ceil(end, step), factor);
  return {first, last > first ? last - first : 0};
}

// For each delivered position along an axis, the component's sample that covers it: the one
// whose step it falls in, the first or last for positions before or after them.
std::vector<uint32_t> sample_indices(uint64_t frame_start, uint64_t delivered, uint32_t step,
                                     const SampleExtent& extent) {
  std::vector<uint32_t> indices(delivered);
  for (uint64_t at = 0; at < delivered; ++at) {
    const uint64_t covering = (frame_start + at) / step;
    const uint64_t index = covering > extent.start ? covering - extent.start : 0;
    indices[at] = static_cast<uint32_t>(std::min(index, extent.count - 1));
  }
  return indices;
}

// One component as it is read: its samples, where each delivered column takes its sample,
// and what makes a sample unsigned.
struct ComponentPlane {
  const OPJ_INT32* data = nullptr;
  uint64_t width = 0;
  int64_t offset = 0;   // added to a signed component's samples
  int64_t largest = 0;  // of the unsigned samples
  uint32_t precision = 0;
  std::vector<uint32_t> columns;
  std::vector<uint32_t> rows;
};

std::vector<ComponentPlane> planes_of(const opj_image_t& image, const Jpeg2000Frame& frame,
                                      uint32_t count) {
  const ImageSize delivered = frame.delivered();
  std::vector<ComponentPlane> planes(count);
  for (uint32_t c = 0; c < count; ++c) {
    const opj_image_comp_t& component = image.comps[c];
    ComponentPlane& plane = planes[c];
    plane.data = component.data;
    plane.width = component.w;
    plane.precision = component.prec;
    plane.largest = (int64_t{1} << component.prec) - 1;
    plane.offset = component.sgnd != 0 ? int64_t{1} << (component.prec - 1) : 0;
    plane.columns =
        sample_indices(at_resolution(frame.x0, frame.factor), delivered.width, component.dx,
                       component_extent(frame.x0, frame.x1, component.dx, frame.factor));
    plane.rows =
        sample_indices(at_resolution(frame.y0, frame.factor), delivered.height, component.dy,
                       component_extent(frame.y0, frame.y1, component.dy, frame.factor));
  }
  return planes;
}

// The unsigned sample of a plane at delivered pixel (x, y).
int64_t unsigned_sample(const ComponentPlane& plane, uint64_t x, uint64_t y) {
  const int64_t value = plane.data[uint64_t{plane.rows[y]} * plane.width + plane.columns[x]];
  return std::clamp<int64_t>(value + plane.offset, 0, plane.largest);
}

void put_sample(uint8_t* row, uint64_t at, uint32_t bits, uint32_t value) {
  if (bits == 8) {
    row[at] = static_cast<uint8_t>(value);
    return;
  }
  const auto sample = static_cast<uint16_t>(value);
  std::memcpy(row + at * 2, &sample, sizeof sample);
}

// A fraction of the full scale, clamped to it, at `bits`.
uint32_t fraction_at(double fraction, uint32_t bits) {
  const uint32_t top = bits == 8 ? kLargest8 : kLargest16;
  return static_cast<uint32_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * top));
}

uint32_t as_stored(int64_t value, const ComponentPlane& plane, uint32_t bits) {
  const int64_t top = bits == 8 ? kLargest8 : kLargest16;
  return static_cast<uint32_t>((value * top + plane.largest / 2) / plane.largest);
}

// A chroma sample centred on 0, as a fraction of the full scale.
double centred(int64_t value, const ComponentPlane& plane) {
  return static_cast<double>(value - (int64_t{1} << (plane.precision - 1))) /
         static_cast<double>(plane.largest);
}

void place_ycc(const std::vector<ComponentPlane>& planes, uint64_t x, uint64_t y, uint8_t* row,
               uint64_t at, uint32_t bits) {
  const double luma = static_cast<double>(unsigned_sample(planes[0], x, y)) /
                      static_cast<double>(planes[0].largest);
  const double cb = centred(unsigned_sample(planes[1], x, y), planes[1]);
  const double cr = centred(unsigned_sample(planes[2], x, y), planes[2]);
  put_sample(row, at, bits, fraction_at(luma + kRedFromCr * cr, bits));
  put_sample(row, at + 1, bits, fraction_at(luma - kGreenFromCb * cb - kGreenFromCr * cr, bits));
  put_sample(row, at + 2, bits, fraction_at(luma + kBlueFromCb * cb, bits));
}

// L, a and b from the file's ranges into the decoded images' 16-bit Lab layout.
void place_lab(const std::vector<ComponentPlane>& planes, const Jp2LabRanges& lab, uint64_t x,
               uint64_t y, uint8_t* row, uint64_t at) {
  for (uint32_t c = 0; c < 3; ++c) {
    const ComponentPlane& plane = planes[c];
    double range = kDefaultLabRanges[c];
    // L from 0, a from the middle, b from 3/8 of the scale.
    double offset = c == 0   ? 0.0
                    : c == 1 ? std::ldexp(1.0, static_cast<int>(plane.precision) - 1)
                             : std::ldexp(3.0, static_cast<int>(plane.precision) - 3);
    if (lab.given) {
      range = lab.range[c];
      offset = lab.offset[c];
    }
    const double value = (static_cast<double>(unsigned_sample(plane, x, y)) - offset) * range /
                         static_cast<double>(plane.largest);
    const double coded =
        c == 0 ? value / kLabLightnessTop * kLargest16 : kLabZero + value * kLabStepsPerUnit;
    put_sample(row, at + c, 16,
               static_cast<uint32_t>(std::lround(std::clamp(coded, 0.0, double{kLargest16}))));
  }
}

}  // namespace

ImageSize Jpeg2000Frame::delivered() const {
  return {static_cast<uint32_t>(at_resolution(x1, factor) - at_resolution(x0, factor)),
          static_cast<uint32_t>(at_resolution(y1, factor) - at_resolution(y0, factor))};
}

bool jpeg2000_components_fit(const opj_image_t& image, const Jpeg2000Frame& frame, uint32_t count) {
  if (count == 0 || count > image.numcomps || image.comps == nullptr) return false;
  for (uint32_t c = 0; c < count; ++c) {
    const opj_image_comp_t& component = image.comps[c];
    if (component.dx == 0 || component.dx > kMaxSamplingStep || component.dy == 0 ||
        component.dy > kMaxSamplingStep || component.data == nullptr || component.prec == 0 ||
        component.prec > kMaxJpeg2000Precision)
      return false;
    const SampleExtent across = component_extent(frame.x0, frame.x1, component.dx, frame.factor);
    const SampleExtent down = component_extent(frame.y0, frame.y1, component.dy, frame.factor);
    if (across.count == 0 || down.count == 0 || component.w != across.count ||
        component.h != down.count)
      return false;
  }
  return true;
}

void place_jpeg2000_pixels(const opj_image_t& image, const Jpeg2000Frame& frame,
                           const Jpeg2000Placement& placement, DecodedRows& rows) {
  const std::vector<ComponentPlane> planes = planes_of(image, frame, placement.components);
  // The components turned into colour; those after them are placed as stored.
  const uint32_t converted = placement.pixels == Jpeg2000Pixels::kAsStored ? 0 : 3;
  const uint32_t count = placement.components;
  for (uint64_t y = 0; y < rows.height(); ++y) {
    if (!rows.keeps(y)) continue;
    uint8_t* row = rows.row(y);
    for (uint64_t x = 0; x < rows.width(); ++x) {
      const uint64_t at = x * count;
      if (placement.pixels == Jpeg2000Pixels::kYccToRgb)
        place_ycc(planes, x, y, row, at, placement.bits);
      if (placement.pixels == Jpeg2000Pixels::kLabToLayout)
        place_lab(planes, placement.lab, x, y, row, at);
      for (uint32_t c = converted; c < count; ++c)
        put_sample(row, at + c, placement.bits,
                   as_stored(unsigned_sample(planes[c], x, y), planes[c], placement.bits));
    }
  }
}

}  // namespace image_source_formats
