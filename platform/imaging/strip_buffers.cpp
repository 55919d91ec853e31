#include "platform/imaging/strip_buffers.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/imaging/interleave.h"

namespace {

constexpr float kOneOver65535 = 1.0f / 65535.0f;
constexpr int64_t kMaxWidth = std::numeric_limits<int64_t>::max() / 16;

// Adding and taking away 1.5 x 2^23 rounds a float below 2^22 in size to the nearest integer,
// ties to even, as lrintf does; lrintf is a library call in every sample of a plane, and this
// form, selects and all, vectorises.
constexpr float kRoundingShift = 12582912.0f;

uint16_t saturate_round(float value) {
  const float clipped = value >= 65535.0f ? 65535.0f : value > 0.0f ? value : 0.0f;  // NaN: 0
  return static_cast<uint16_t>(static_cast<int32_t>((clipped + kRoundingShift) - kRoundingShift));
}

float usable_scale(float scale) { return scale > 0.0f && std::isfinite(scale) ? scale : 1.0f; }

bool has_area(const ImageBuffer& buffer) {
  return buffer.data != nullptr && buffer.width >= 0 && buffer.height >= 0 &&
         buffer.width <= kMaxWidth;
}

bool same_size(const ImageBuffer& a, const ImageBuffer& b) {
  return a.width == b.width && a.height == b.height;
}

bool rows_hold(const ImageBuffer& buffer, int64_t bytes_per_pixel, int64_t sample_bytes) {
  return buffer.row_bytes >= buffer.width * bytes_per_pixel && buffer.row_bytes % sample_bytes == 0;
}

bool packed(const ImageBuffer& buffer, int64_t bytes_per_pixel) {
  return buffer.row_bytes == buffer.width * bytes_per_pixel;
}

// Runs rows [0, rows) as strip bands: bands but the last on the pool, the last here.
int run_strip_bands(int64_t rows, const std::function<void(int64_t, int64_t)>& convert_rows) {
  if (rows <= 0) return status_code(kImagingNoError);
  try {
    const auto bands =
        dispatch::plan_bands(0, rows, dispatch::physical_cpu_count(), dispatch::strip_band_rule());
    if (bands.size() < 2) {
      convert_rows(0, rows);
      return status_code(kImagingNoError);
    }
    dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t band) {
      convert_rows(bands[static_cast<size_t>(band)].begin, bands[static_cast<size_t>(band)].end);
    });
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
  return status_code(kImagingNoError);
}

int check_channel_pair(const ImageBuffer& image, const ImageBuffer& plane, int channel) {
  if (!has_area(image) || !has_area(plane)) return status_code(kImagingNullPointer);
  if (channel < 0 || channel > 2 || !same_size(image, plane) || !packed(image, 6) ||
      !packed(plane, 4)) {
    return status_code(kImagingSizeMismatch);
  }
  return status_code(kImagingNoError);
}

int check_three_planes(const ImageBuffer& red, const ImageBuffer& green, const ImageBuffer& blue,
                       const ImageBuffer& image, int64_t plane_sample_bytes) {
  if (!has_area(red) || !has_area(green) || !has_area(blue) || !has_area(image)) {
    return status_code(kImagingNullPointer);
  }
  for (const ImageBuffer* plane : {&red, &green, &blue}) {
    if (!same_size(*plane, image) || !rows_hold(*plane, plane_sample_bytes, plane_sample_bytes)) {
      return status_code(kImagingSizeMismatch);
    }
  }
  return status_code(rows_hold(image, 6, 2) ? kImagingNoError : kImagingSizeMismatch);
}

int from_planes(uint64_t width, uint64_t height, uint64_t plane_row_bytes, uint64_t rgb_row_bytes,
                const float* red, const float* green, const float* blue, uint16_t* image,
                float scale) {
  if (!red || !green || !blue || !image) return status_code(kImagingNullPointer);
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (width > static_cast<uint64_t>(kMaxWidth) || height > kMax || plane_row_bytes > kMax ||
      rgb_row_bytes > kMax) {
    return status_code(kImagingSizeMismatch);
  }
  const auto w = static_cast<int64_t>(width);
  const ImageBuffer r{const_cast<float*>(red), static_cast<int64_t>(height), w,
                      static_cast<int64_t>(plane_row_bytes)};
  ImageBuffer g = r, b = r;
  g.data = const_cast<float*>(green);
  b.data = const_cast<float*>(blue);
  const ImageBuffer out{image, r.height, w, static_cast<int64_t>(rgb_row_bytes)};
  if (const int status = check_three_planes(r, g, b, out, 4); status != kImagingNoError) {
    return status;
  }
  const float s = usable_scale(scale);
  return run_strip_bands(out.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      planar_f3_row_to_rgb16(image_row<const float>(r, y), image_row<const float>(g, y),
                             image_row<const float>(b, y), w, s, image_row<uint16_t>(out, y));
    }
  });
}

}  // namespace

void planar_f3_row_to_rgb16(const float* red, const float* green, const float* blue, int64_t width,
                            float scale, uint16_t* row) {
  for (int64_t x = 0; x < width; ++x) {
    row[3 * x] = saturate_round(red[x] * scale);
    row[3 * x + 1] = saturate_round(green[x] * scale);
    row[3 * x + 2] = saturate_round(blue[x] * scale);
  }
}

int rgb16_channel_to_planar_f(const ImageBuffer& image, const ImageBuffer& plane, int channel,
                              bool scaled) {
  if (const int status = check_channel_pair(image, plane, channel); status != kImagingNoError) {
    return status;
  }
  const auto* samples = static_cast<const uint16_t*>(image.data);
  auto* values = static_cast<float*>(plane.data);
  const int64_t width = image.width;
  return run_strip_bands(image.height, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin * width; i < end * width; ++i) {
      values[i] = samples[3 * i + channel];
    }
    if (!scaled) return;
    for (int64_t i = begin * width; i < end * width; ++i) values[i] *= kOneOver65535;
  });
}

int planar_f_to_rgb16_channel(const ImageBuffer& plane, const ImageBuffer& image, int channel,
                              bool scaled, bool neutral_highlights) {
  if (const int status = check_channel_pair(image, plane, channel); status != kImagingNoError) {
    return status;
  }
  auto* values = static_cast<float*>(plane.data);
  auto* samples = static_cast<uint16_t*>(image.data);
  const int64_t width = image.width;
  return run_strip_bands(image.height, [&](int64_t begin, int64_t end) {
    if (scaled) {
      for (int64_t i = begin * width; i < end * width; ++i) values[i] *= 65535.0f;
    }
    for (int64_t i = begin * width; i < end * width; ++i) {
      samples[3 * i + channel] = saturate_round(values[i]);
    }
    if (!neutral_highlights) return;
    for (int64_t i = begin * width; i < end * width; ++i) {
      if (samples[3 * i] == 65535) samples[3 * i + 1] = samples[3 * i + 2] = 32768;
    }
  });
}

int rgb16_to_planar_f3_scaled(const ImageBuffer& image, const ImageBuffer& red,
                              const ImageBuffer& green, const ImageBuffer& blue, float scale) {
  if (const int status = check_three_planes(red, green, blue, image, 4);
      status != kImagingNoError) {
    return status;
  }
  const float factor = 1.0f / usable_scale(scale);
  return run_strip_bands(image.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const uint16_t* in = image_row<const uint16_t>(image, y);
      float* r = image_row<float>(red, y);
      float* g = image_row<float>(green, y);
      float* b = image_row<float>(blue, y);
      for (int64_t x = 0; x < image.width; ++x) {
        r[x] = in[3 * x] * factor;
        g[x] = in[3 * x + 1] * factor;
        b[x] = in[3 * x + 2] * factor;
      }
    }
  });
}

int rgb16_to_planar_f3(const ImageBuffer& image, const ImageBuffer& red, const ImageBuffer& green,
                       const ImageBuffer& blue) {
  return rgb16_to_planar_f3_scaled(image, red, green, blue, 1.0f);
}

int planar_f3_to_rgb16(uint64_t width, uint64_t height, uint64_t plane_row_bytes,
                       uint64_t rgb_row_bytes, const float* red, const float* green,
                       const float* blue, uint16_t* image) {
  return from_planes(width, height, plane_row_bytes, rgb_row_bytes, red, green, blue, image, 1.0f);
}

int planar_f3_to_rgb16_scaled(uint64_t width, uint64_t height, uint64_t plane_row_bytes,
                              uint64_t rgb_row_bytes, const float* red, const float* green,
                              const float* blue, uint16_t* image, float scale) {
  return from_planes(width, height, plane_row_bytes, rgb_row_bytes, red, green, blue, image, scale);
}

int planar16_3_to_rgb16(const ImageBuffer& red, const ImageBuffer& green, const ImageBuffer& blue,
                        const ImageBuffer& image, bool parallel) {
  if (const int status = check_three_planes(red, green, blue, image, 2);
      status != kImagingNoError) {
    return status;
  }
  const auto band_of = [](const ImageBuffer& buffer, int64_t begin, int64_t end) {
    return ImageBuffer{image_row<uint8_t>(buffer, begin), end - begin, buffer.width,
                       buffer.row_bytes};
  };
  const auto convert_rows = [&](int64_t begin, int64_t end) {
    convert_planar16u_to_rgb16u(band_of(red, begin, end), band_of(green, begin, end),
                                band_of(blue, begin, end), band_of(image, begin, end));
  };
  if (!parallel) {
    if (image.height > 0) convert_rows(0, image.height);
    return status_code(kImagingNoError);
  }
  return run_strip_bands(image.height, convert_rows);
}

int xyz16_luminance_to_planar_f(const ImageBuffer& xyz, const ImageBuffer& plane) {
  if (const int status = check_channel_pair(xyz, plane, 1); status != kImagingNoError) {
    return status;
  }
  const auto* samples = static_cast<const uint16_t*>(xyz.data);
  auto* values = static_cast<float*>(plane.data);
  const int64_t count = xyz.width * xyz.height;
  for (int64_t i = 0; i < count; ++i) {
    const uint16_t y = samples[3 * i + 1];
    values[i] = y >= 32768 ? 1.0f : y / 32768.0f + kOneOver65535;
  }
  return status_code(kImagingNoError);
}

int planar_f_luminance_to_xyz16(const ImageBuffer& plane, const ImageBuffer& xyz) {
  if (const int status = check_channel_pair(xyz, plane, 1); status != kImagingNoError) {
    return status;
  }
  const auto* values = static_cast<const float*>(plane.data);
  auto* samples = static_cast<uint16_t*>(xyz.data);
  const auto fixed = [](float v) {
    return static_cast<uint16_t>(std::fmin(std::fmax(v, 0.0f), 1.0f) * 32768.0f);
  };
  const int64_t count = xyz.width * xyz.height;
  for (int64_t i = 0; i < count; ++i) {
    uint16_t* p = samples + 3 * i;
    const float x0 = p[0] / 32768.0f, y0 = p[1] / 32768.0f, z0 = p[2] / 32768.0f;
    const float sum = x0 + y0 + z0;
    const float x = sum > 0.0f ? x0 / sum : 0.0f;
    const float y = sum > 0.0f ? y0 / sum : 0.0f;
    const float yn = values[i];
    if (!(yn > 0.0f) || !(x > 0.0f) || !(y > 0.0f)) {
      p[0] = p[1] = p[2] = 0;
      continue;
    }
    const float big_x = yn * x / y;
    const float big_z = big_x / x - big_x - yn;
    p[0] = fixed(big_x);
    p[1] = fixed(yn);
    p[2] = fixed(big_z);
  }
  return status_code(kImagingNoError);
}
