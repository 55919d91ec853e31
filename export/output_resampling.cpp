#include "export/output_resampling.h"

#include <cmath>

#include "export/export_buffer.h"
#include "export/sharpened_resampling.h"
#include "platform/imaging/resampling_filter.h"
#include "platform/imaging/row_bands.h"

namespace {

constexpr float kInverse65535 = 1.5259022e-5f;

// v^exponent with the sign of v kept: the lobes of the sinc kernels leave small negative samples.
float signedPower(float v, float exponent) {
  return v < 0.0f ? -std::pow(-v, exponent) : std::pow(v, exponent);
}

void applyToPlane(const ImageBuffer& plane, float scale_before, float exponent,
                    float scale_after) {
  for_each_row_band(plane.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      float* row =
          reinterpret_cast<float*>(static_cast<uint8_t*>(plane.data) + y * plane.row_bytes);
      for (int64_t x = 0; x < plane.width; ++x) {
        row[x] = signedPower(row[x] * scale_before, exponent) * scale_after;
      }
    }
  });
}

int resampleArgb8888TwoPasses(const ImageBuffer& source, const ImageBuffer& destination,
                                 KernelChoice kernel, ScaleFactors scales) {
  const uint64_t limit = kMaxExportBufferBytes / 4;
  if (destination.width <= 0 || source.height <= 0 ||
      static_cast<uint64_t>(destination.width) > limit / static_cast<uint64_t>(source.height)) {
    return status_code(kResampleTemporaryFailed);
  }
  HeapArray<uint8_t> storage =
      heap_array_zeroed<uint8_t>(static_cast<uint64_t>(destination.width * source.height * 4));
  if (!storage) return status_code(kResampleTemporaryFailed);
  const ImageBuffer temporary{storage.get(), source.height, destination.width,
                              destination.width * 4};
  const int status =
      resample_rows_argb8888(source, temporary, {kernel.kernel, kernel.width, scales.x});
  if (status != 0) return status;
  return resample_columns_argb8888(temporary, destination, {kernel.kernel, kernel.width, scales.y});
}

int plainScaleArgb8888(const ImageBuffer& source, const ImageBuffer& destination,
                         bool high_quality) {
  const KernelChoice kernel{lanczos_kernel, high_quality ? 5.0 : 3.0};
  // The platform scaler keeps each direction's own scale.
  const ScaleFactors scales{
      static_cast<float>(destination.width) / static_cast<float>(source.width),
      static_cast<float>(destination.height) / static_cast<float>(source.height)};
  return resampleArgb8888TwoPasses(source, destination, kernel, scales);
}

bool usableAlignedBuffer(const ImageBuffer& image, int64_t pixel_bytes) {
  return image.data != nullptr && image.width > 0 && image.height > 0 &&
         image.row_bytes >= image.width * pixel_bytes && image.row_bytes % 4 == 0 &&
         reinterpret_cast<uintptr_t>(image.data) % 4 == 0;
}

}  // namespace

OutputResampler chooseOutputResampler(QVScaleQuality quality, float ratio, bool sixteen_bit) {
  if (!sixteen_bit && quality == kScaleBlackman4Sharpened) quality = kScaleBlackmanJinc;
  if (!sixteen_bit && quality == kScaleRobidouxSharpened) quality = kScaleLanczosJincMitchell;
  switch (quality) {
    case kScaleCosine3:
      return OutputResampler::Cosine3;
    case kScaleBlackman8:
      return OutputResampler::Blackman8;
    case kScaleLanczos5:
      return OutputResampler::Lanczos5;
    case kScaleBlackman4:
      return OutputResampler::Blackman4;
    case kScaleLanczos3:
      return OutputResampler::Lanczos3;
    case kScaleLanczos2:
      return OutputResampler::Lanczos2;
    case kScaleJinc3:
      return OutputResampler::Jinc3;
    case kScaleMitchell:
      return OutputResampler::Mitchell;
    case kScaleBSpline:
      return OutputResampler::BSpline;
    case kScaleBlackman4Sharpened:
      return OutputResampler::Blackman4Sharpened;
    case kScaleRobidouxSharpened:
      return OutputResampler::RobidouxSharpened;
    case kScaleBlackmanJinc:
      if (ratio < 1.0f) return OutputResampler::Blackman8;
      return ratio < 2.0f ? OutputResampler::Blackman4 : OutputResampler::Jinc3;
    case kScaleLanczosJincMitchell:
      if (ratio < 1.0f) return OutputResampler::Lanczos2;
      return ratio < 2.0f ? OutputResampler::Jinc3 : OutputResampler::Mitchell;
    case kScalePlainHighQuality:
      return OutputResampler::PlainHighQuality;
    default:
      return OutputResampler::Plain;
  }
}

float outputScaleRatio(const ImageBuffer& source, const ImageBuffer& destination) {
  const float x = static_cast<float>(destination.width) / static_cast<float>(source.width);
  const float y = static_cast<float>(destination.height) / static_cast<float>(source.height);
  return std::min(x, y);
}

ScaleFactors resamplingScaleFactors(int64_t in_width, int64_t in_height, int64_t out_width,
                                      int64_t out_height) {
  ScaleFactors scales{static_cast<float>(out_width) / static_cast<float>(in_width),
                      static_cast<float>(out_height) / static_cast<float>(in_height)};
  if (scales.x != scales.y && std::trunc(1000.0 * scales.x) == std::trunc(1000.0 * scales.y)) {
    scales.x = scales.y = std::max(scales.x, scales.y);
  }
  return scales;
}

KernelChoice resamplerKernel(OutputResampler resampler) {
  switch (resampler) {
    case OutputResampler::Blackman4:
      return {blackman_sinc_kernel, 4};
    case OutputResampler::Blackman8:
      return {blackman_sinc_kernel, 8};
    case OutputResampler::Lanczos2:
      return {lanczos_kernel, 2};
    case OutputResampler::Lanczos3:
      return {lanczos_kernel, 3};
    case OutputResampler::Lanczos5:
      return {lanczos_kernel, 5};
    case OutputResampler::Jinc3:
      return {jinc_windowed_sinc_kernel, 3};
    case OutputResampler::Cosine3:
      return {cosine_windowed_sinc_kernel, 3};
    case OutputResampler::Mitchell:
      return {mitchell_netravali_kernel, 2};
    case OutputResampler::BSpline:
      return {quadratic_bspline_kernel, 2};
    case OutputResampler::Blackman4Sharpened:
      return {blackman_sinc_kernel, 4};
    case OutputResampler::RobidouxSharpened:
      return {robidoux_sharp_kernel, 2};
    case OutputResampler::Plain:
    case OutputResampler::PlainHighQuality:
      break;
  }
  return {};
}

int resamplePlanarfTwoPasses(const ImageBuffer& source, const ImageBuffer& destination,
                                KernelChoice kernel, ScaleFactors scales) {
  return resample_planarf_separable(source, destination, {kernel.kernel, kernel.width, scales.x},
                                    {kernel.kernel, kernel.width, scales.y});
}

int resamplePlanarf(OutputResampler resampler, const ImageBuffer& source,
                     const ImageBuffer& destination, float gamma) {
  if (!usableAlignedBuffer(source, 4) || !usableAlignedBuffer(destination, 4))
    return status_code(kResampleBufferSizeMismatch);
  switch (resampler) {
    case OutputResampler::Plain:
    case OutputResampler::PlainHighQuality:
      return scale_planarf(source, destination, resampler == OutputResampler::PlainHighQuality);
    case OutputResampler::Blackman4Sharpened:
    case OutputResampler::RobidouxSharpened:
      return resamplePlanarfSharpened(resampler, source, destination);
    default:
      break;
  }
  const ScaleFactors scales =
      resamplingScaleFactors(source.width, source.height, destination.width, destination.height);
  const bool linear = scales.x < 1.0f && scales.y < 1.0f && gamma > 1.0f;
  if (linear) applyToPlane(source, kInverse65535, gamma, 1.0f);
  const int status =
      resamplePlanarfTwoPasses(source, destination, resamplerKernel(resampler), scales);
  if (linear) applyToPlane(destination, 1.0f, 1.0f / gamma, 65535.0f);
  return status;
}

int resampleArgb8888(OutputResampler resampler, const ImageBuffer& source,
                      const ImageBuffer& destination) {
  if (!usableAlignedBuffer(source, 4) || !usableAlignedBuffer(destination, 4))
    return status_code(kResampleBufferSizeMismatch);
  switch (resampler) {
    case OutputResampler::Plain:
    case OutputResampler::PlainHighQuality:
      return plainScaleArgb8888(source, destination,
                                  resampler == OutputResampler::PlainHighQuality);
    case OutputResampler::Blackman4Sharpened:
    case OutputResampler::RobidouxSharpened:
      return status_code(kResampleInvalidParameter);
    default:
      break;
  }
  const ScaleFactors scales =
      resamplingScaleFactors(source.width, source.height, destination.width, destination.height);
  return resampleArgb8888TwoPasses(source, destination, resamplerKernel(resampler), scales);
}
