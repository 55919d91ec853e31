/*
 * Renders an X-Trans frame and then cleans it up in place. run_xtrans_frame first fills the RGB
 * output in the strip style of the method, and one of three finishing steps then filters that
 * output in float planes. finish_v2 treats the channels one by one, finish_mono spreads a
 * sharpened green over all three, and finish_v3 works on gamma-encoded luma and colour
 * differences. The filter widths depend on both method and camera group. Running out of memory in
 * a finishing step is thrown, then caught in demosaic_xtrans and reported as a status.
 */
#include "demosaic/xtrans_demosaic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "demosaic/float_planes.h"
#include "demosaic/rl_deconvolve_tiled.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr int kRed = 0, kGreen = 1, kBlue = 2;
constexpr float kUnit = 1.0f / 65535.0f;

// The v2 methods' fixed blurs: a wider one for red and blue, a lighter one for green.
const Kernel3x3 kV2ColourBlur = Kernel3x3::symmetric(0.0113437353f, 0.0838194937f, 0.619346976f);
const Kernel3x3 kV2GreenBlur = Kernel3x3::symmetric(0.00163118262f, 0.0371255316f, 0.844973087f);

// BT.709 luma and colour differences of gamma-encoded RGB.
constexpr float kLumaRed = 0.2126f, kLumaGreen = 0.7152f, kLumaBlue = 0.0722f;
// Both scales are twice one minus the channel's luma weight: 2 * (1 - 0.2126) = 1.5748 and 2 * (1
// - 0.0722) = 1.8556.
constexpr float kCrScale = 1.5748f;  // Cr = (R - Y) / 1.5748, within -0.5 .. 0.5
constexpr float kCbScale = 1.8556f;
constexpr float kGamma = 2.2f;

// A width derived from another in double precision, kept in single precision.
struct WidthRule {
  double factor;
  bool divide;
  // A factor of 1.33 turns 0.44 into about 0.585; with divide set, 1.08 turns 0.484 into about
  // 0.448.
  float of(float width) const {
    return float(divide ? double(width) / factor : double(width) * factor);
  }
};

struct FamilyWidths {
  float listed;   // groups X-H2S to X-T2, and the compact cameras for the v3 methods
  float earlier;  // X-T1 group and unlisted models
  float compact;  // X30 group
  WidthRule deconvolution;
};

bool is_listed(XTransModelGroup group) {
  return group == XTransModelGroup::kXH2S || group == XTransModelGroup::kXH2 ||
         group == XTransModelGroup::kXT3 || group == XTransModelGroup::kXT2;
}

float family_width(const FamilyWidths& w, XTransModelGroup group) {
  // The compact group is not among the listed ones, so it reads its own column. In the v3 tables
  // that column equals the listed one, but it misses the extra 1.1 that xtrans_filter_widths gives
  // listed models.
  if (is_listed(group)) return w.listed;
  return group == XTransModelGroup::kCompact ? w.compact : w.earlier;
}

FamilyWidths mono_widths(XTransMethod method) {
  switch (method) {
    case XTransMethod::kMonoDetailPlus:
      return {0.44f, 0.48f, 0.40f, {1.33, false}};
    case XTransMethod::kMono:
      return {0.462f, 0.504f, 0.42f, {1.15, false}};
    default:
      return {0.484f, 0.528f, 0.44f, {1.08, true}};
  }
}

FamilyWidths v3_widths(XTransMethod method) {
  switch (method) {
    case XTransMethod::kV3Standard:
      return {0.44f, 0.572f, 0.44f, {1.25, false}};
    case XTransMethod::kV3Smooth:
      return {0.5f, 0.65f, 0.5f, {1.08, true}};
    default:
      return {0.4f, 0.52f, 0.4f, {1.5, false}};
  }
}

XTransStripStyle strip_style(XTransMethod method) {
  switch (method) {
    case XTransMethod::kV2:
    case XTransMethod::kV2Soft:
      return XTransStripStyle::kV2;
    case XTransMethod::kV3Smooth:
      return XTransStripStyle::kV3Smooth;
    case XTransMethod::kMonoDetailPlus:
    case XTransMethod::kMono:
    case XTransMethod::kMonoSmooth:
      return XTransStripStyle::kMono;
    default:
      return XTransStripStyle::kV3;
  }
}

template <class Rows>
void for_rows(int64_t height, Rows rows) {
  // At least one band and no more bands than rows; the inner max keeps the clamp's limits in order
  // when height is 0.
  const int64_t bands =
      std::clamp<int64_t>(dispatch::active_cpu_count(), 1, std::max<int64_t>(height, 1));
  // Each band ends where the next begins, so no row is skipped or done twice: 10 rows in 4 bands
  // split at 2, 5 and 7.
  dispatch::parallel_bands(
      bands, [&](int64_t band) { rows(height * band / bands, height * (band + 1) / bands); });
}

// destination = source filtered with an odd square kernel, edges repeated.
void convolve(const OwnedFloatPlane& source, OwnedFloatPlane& destination, const std::vector<float>& kernel) {
  // The side length is recovered from the number of taps, so the kernel must be square: 25 taps
  // give 5. The destination must be a different plane of the same size, since neighbouring rows
  // are still being read.
  const int64_t size = std::llround(std::sqrt(double(kernel.size())));
  const int64_t half = size / 2, width = source.width, height = source.height;
  const float* in = source.values.data();
  for_rows(height, [&](int64_t begin, int64_t end) {
    std::vector<const float*> lines(static_cast<size_t>(size));
    for (int64_t y = begin; y < end; ++y) {
      for (int64_t j = 0; j < size; ++j) {
        // Rows beyond the top or bottom reuse the nearest edge row, so the inner loops need no
        // vertical check.
        lines[size_t(j)] = in + std::clamp(y + j - half, int64_t{0}, height - 1) * width;
      }
      for (int64_t x = 0; x < width; ++x) {
        // Columns clamp only within half a kernel of the edges.
        const bool inside = x >= half && x < width - half;
        float sum = 0.0f;
        for (int64_t j = 0; j < size; ++j) {
          const float* line = lines[size_t(j)];
          const float* taps = kernel.data() + j * size;
          for (int64_t i = 0; i < size; ++i) {
            const int64_t col =
                inside ? x + i - half : std::clamp(x + i - half, int64_t{0}, width - 1);
            sum += taps[i] * line[col];
          }
        }
        destination.values[size_t(y * width + x)] = sum;
      }
    }
  });
}

void deconvolve(OwnedFloatPlane& source, OwnedFloatPlane& destination, const float* kernel, int size,
                uint32_t iterations) {
  const auto side = static_cast<uint32_t>(size);
  if (rl_deconvolve_tiled(source.buffer(), destination.buffer(), kernel, side, side, iterations) !=
      0) {
    // Any failure is raised as bad_alloc, because that is what demosaic_xtrans catches; a return
    // value could be overlooked by the finishing steps.
    throw std::bad_alloc();
  }
}

void deconvolve_gaussian(OwnedFloatPlane& source, OwnedFloatPlane& destination, float sigma, int size,
                         uint32_t iterations) {
  deconvolve(source, destination, xtrans_gaussian_kernel(sigma, size).data(), size, iterations);
}

void finish_v2(uint16_t* rgb, int64_t width, int64_t height, float sigma, bool soft) {
  OwnedFloatPlane plane(width, height), work(width, height);
  const int size = xtrans_kernel_size(sigma);
  for (int channel : {kRed, kGreen, kBlue}) {
    rgb16_channel_to_plane(rgb, channel, kUnit, plane);
    // Soft sharpens first and blurs last with one kernel for all channels; the other order blurs
    // first, then deconvolves, with green getting the lighter blur and a second step. Both routes
    // end in plane.
    if (soft) {
      deconvolve_gaussian(plane, work, sigma, size, 1);
      convolve_3x3(work, plane, kV2ColourBlur);
    } else {
      convolve_3x3(plane, work, channel == kGreen ? kV2GreenBlur : kV2ColourBlur);
      deconvolve_gaussian(work, plane, sigma, size, channel == kGreen ? 2 : 1);
    }
    // Written back channel by channel, so a failure on a later channel leaves the earlier ones
    // already filtered.
    plane_to_rgb16_channel(plane, 65535.0f, channel, rgb);
  }
}

void finish_mono(uint16_t* rgb, int64_t width, int64_t height, const XTransFilterWidths& w) {
  OwnedFloatPlane green(width, height), blurred(width, height);
  rgb16_channel_to_plane(rgb, kGreen, 1.0f, green);
  // Both kernels are held at 3 by 3 whatever the width, while the other finishing steps let
  // xtrans_kernel_size choose.
  convolve(green, blurred, xtrans_gaussian_kernel(w.luma_blur, 3));
  deconvolve_gaussian(blurred, green, w.deconvolution, 3, 2);
  for (int channel : {kRed, kGreen, kBlue}) plane_to_rgb16_channel(green, 1.0f, channel, rgb);
}

// Odd powers keep the sign, so colour differences that swing below black stay defined.
float signed_power(float value, float exponent) {
  return std::copysign(std::pow(std::fabs(value), exponent), value);
}

void finish_v3(uint16_t* rgb, int64_t width, int64_t height, uint16_t white,
               const XTransFilterWidths& w) {
  OwnedFloatPlane luma(width, height), cr(width, height), cb(width, height), spare(width, height);
  const float scale = 1.0f / float(white);
  for_rows(height, [&](int64_t begin, int64_t end) {
    // Index i counts pixels in a packed image, so rgb must hold exactly width pixels a row with no
    // padding.
    for (size_t i = size_t(begin * width); i < size_t(end * width); ++i) {
      const uint16_t* pixel = rgb + i * 3;
      const float r = signed_power(float(pixel[kRed]) * scale, 1.0f / kGamma);
      const float g = signed_power(float(pixel[kGreen]) * scale, 1.0f / kGamma);
      const float b = signed_power(float(pixel[kBlue]) * scale, 1.0f / kGamma);
      const float y = kLumaRed * r + kLumaGreen * g + kLumaBlue * b;
      luma.values[i] = y;
      cr.values[i] = (r - y) / kCrScale;
      cb.values[i] = (b - y) / kCbScale;
    }
  });
  const std::vector<float> colour_kernel =
      xtrans_gaussian_kernel(w.colour_blur, xtrans_kernel_size(w.colour_blur));
  // Colour differences are only blurred, while luma below is blurred and then deconvolved. The
  // swap leaves stale data in spare, which the next convolve overwrites.
  for (OwnedFloatPlane* plane : {&cr, &cb}) {
    convolve(*plane, spare, colour_kernel);
    plane->values.swap(spare.values);
  }
  convolve(luma, spare, xtrans_gaussian_kernel(w.luma_blur, xtrans_kernel_size(w.luma_blur)));
  deconvolve_gaussian(spare, luma, w.deconvolution, xtrans_kernel_size(w.deconvolution), 2);
  for_rows(height, [&](int64_t begin, int64_t end) {
    for (size_t i = size_t(begin * width); i < size_t(end * width); ++i) {
      const float y = luma.values[i];
      const float r = y + kCrScale * cr.values[i];
      const float b = y + kCbScale * cb.values[i];
      // Solves the luma sum for green. With y 0.5, cr 0.1 and cb 0, r is 0.657, b is 0.5 and g
      // comes to about 0.453.
      const float g = (y - kLumaRed * r - kLumaBlue * b) / kLumaGreen;
      // The three planes are reused for the result: luma now holds red, cr green and cb blue. This
      // is possible because all inputs for the pixel were read above.
      luma.values[i] = signed_power(r, kGamma);
      cr.values[i] = signed_power(g, kGamma);
      cb.values[i] = signed_power(b, kGamma);
    }
  });
  // Nothing is written to rgb until every filter has succeeded, so running out of memory earlier
  // leaves the rendered frame as it was.
  plane_to_rgb16_channel(luma, float(white), kRed, rgb);
  plane_to_rgb16_channel(cr, float(white), kGreen, rgb);
  plane_to_rgb16_channel(cb, float(white), kBlue, rgb);
}

}  // namespace

XTransFilterWidths xtrans_filter_widths(XTransMethod method, XTransModelGroup group) {
  switch (method) {
    case XTransMethod::kV2:
    case XTransMethod::kV2Soft:
      // The v2 finish uses fixed blurs and reads only the deconvolution width, so the two blur
      // widths stay 0.
      return {0, 0, group == XTransModelGroup::kCompact ? 0.66f : 0.792f};
    case XTransMethod::kMonoDetailPlus:
    case XTransMethod::kMono:
    case XTransMethod::kMonoSmooth: {
      const FamilyWidths family = mono_widths(method);
      const float blur = family_width(family, group);
      return {0, blur, std::max(0.375f, family.deconvolution.of(blur))};
    }
    default: {
      const FamilyWidths family = v3_widths(method);
      const float sigma = family_width(family, group);
      // For kV3Standard a listed model gets 0.44 * 1.1 = 0.484 for luma, then 0.581 for colour and
      // 0.605 for the deconvolution. The compact group keeps 0.44 as its luma width.
      const float luma = is_listed(group) ? float(1.1 * double(sigma)) : sigma;
      return {float(1.2 * double(luma)), luma, family.deconvolution.of(luma)};
    }
  }
}

int32_t demosaic_xtrans(_QVImageInfo* info, XTransMethod method) {
  const int32_t status = run_xtrans_frame(info, strip_style(method));
  if (status != kStatusSuccess) {
    // Only this status is also recorded in the shared error code here; the others are just
    // returned.
    if (status == kStatusOutOfMemory)
      std::atomic_ref<int32_t>(info->error_code).store(status_code(kStatusOutOfMemory));
    return status;
  }
  const XTransFilterWidths widths = xtrans_filter_widths(
      method, xtrans_model_group(info->metadata.model, sizeof info->metadata.model));
  const int64_t width =
      int64_t{info->geometry.width} - info->geometry.left_trim - info->geometry.right_trim;
  const int64_t height =
      int64_t{info->geometry.height} - info->geometry.top_trim - info->geometry.bottom_trim;
  // Clamped before the cast: 70000 would otherwise wrap to 4464, and 0 would make finish_v3 divide
  // by zero.
  const uint16_t white = static_cast<uint16_t>(std::clamp(info->levels.final_maximum, 1, 65535));
  try {
    switch (strip_style(method)) {
      case XTransStripStyle::kV2:
        finish_v2(info->img_pix, width, height, widths.deconvolution,
                  method == XTransMethod::kV2Soft);
        break;
      case XTransStripStyle::kMono:
        finish_mono(info->img_pix, width, height, widths);
        break;
      // Takes both kV3 and kV3Smooth, which differ in how the strips are rendered and in their
      // widths but share this finish.
      default:
        finish_v3(info->img_pix, width, height, white, widths);
        break;
    }
  } catch (const std::bad_alloc&) {
    std::atomic_ref<int32_t>(info->error_code).store(status_code(kStatusOutOfMemory));
    return status_code(kStatusOutOfMemory);
  }
  return status_code(kStatusSuccess);
}
