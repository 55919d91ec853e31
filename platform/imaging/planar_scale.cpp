#include "platform/imaging/planar_scale.h"

#include <cstdint>
#include <memory>
#include <new>

namespace {

constexpr double kLanczosWidth = 3.0;
constexpr double kHighQualityLanczosWidth = 5.0;
// No image comes near this; a larger temporary plane is refused like a failed allocation.
constexpr uint64_t kMaxTemporaryFloats = (uint64_t{1} << 38) / sizeof(float);

}  // namespace

int resample_planarf_separable(const ImageBuffer& source, const ImageBuffer& destination,
                               const ResamplingFilter& rows, const ResamplingFilter& columns) {
  if (destination.width <= 0 || source.height <= 0 ||
      static_cast<uint64_t>(destination.width) >
          kMaxTemporaryFloats / static_cast<uint64_t>(source.height)) {
    return status_code(kResampleTemporaryFailed);
  }
  // Left unset: the rows pass writes every sample before the columns pass reads it.
  std::unique_ptr<float[]> storage;
  try {
    storage = std::make_unique_for_overwrite<float[]>(static_cast<uint64_t>(destination.width) *
                                                      static_cast<uint64_t>(source.height));
  } catch (const std::bad_alloc&) {
    return status_code(kResampleTemporaryFailed);
  }
  const ImageBuffer temporary{storage.get(), source.height, destination.width,
                              destination.width * static_cast<int64_t>(sizeof(float))};
  const int status = resample_rows_planarf(source, temporary, rows);
  if (status != 0) return status;
  return resample_columns_planarf(temporary, destination, columns);
}

ScaleFilters scale_filters(int64_t source_width, int64_t source_height, int64_t width,
                           int64_t height, bool high_quality) {
  const double kernel_width = high_quality ? kHighQualityLanczosWidth : kLanczosWidth;
  return {
      {lanczos_kernel, kernel_width, static_cast<float>(width) / static_cast<float>(source_width)},
      {lanczos_kernel, kernel_width,
       static_cast<float>(height) / static_cast<float>(source_height)}};
}

int scale_planarf(const ImageBuffer& source, const ImageBuffer& destination, bool high_quality) {
  if (source.width <= 0 || source.height <= 0) return status_code(kResampleBufferSizeMismatch);
  const ScaleFilters filters = scale_filters(source.width, source.height, destination.width,
                                             destination.height, high_quality);
  return resample_planarf_separable(source, destination, filters.rows, filters.columns);
}
