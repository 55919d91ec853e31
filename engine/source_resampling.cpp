#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/processor.h"
#include "engine/source_size.h"
#include "platform/imaging/planar_scale.h"
#include "platform/imaging/row_bands.h"
#include "platform/imaging/sample_rounding.h"

namespace {

constexpr uint64_t kPlaneRowAlignment = 64;
constexpr uint64_t kSourceChannels = 3;
constexpr float kSampleCeiling = 65535.0f;

// A float plane, left unset for a pass to fill. Rows are a multiple of 64 bytes apart and never
// a power of two, so that the rows of a column do not all fall on the same cache sets.
class PaddedFloatPlane {
 public:
  bool allocate(uint64_t width, uint64_t height) {
    uint64_t row_bytes =
        (width * sizeof(float) + kPlaneRowAlignment - 1) / kPlaneRowAlignment * kPlaneRowAlignment;
    if ((row_bytes & (row_bytes - 1)) == 0) row_bytes += kPlaneRowAlignment;
    const uint64_t row_floats = row_bytes / sizeof(float);
    if (height != 0 && row_floats > std::numeric_limits<uint64_t>::max() / height) return false;
    try {
      floats_ = std::make_unique_for_overwrite<float[]>(row_floats * height);
    } catch (const std::bad_alloc&) {
      return false;
    }
    image_ = {floats_.get(), static_cast<int64_t>(height), static_cast<int64_t>(width),
              static_cast<int64_t>(row_bytes)};
    return true;
  }
  const ImageBuffer& image() const { return image_; }
  float* row(int64_t y) {
    return reinterpret_cast<float*>(static_cast<uint8_t*>(image_.data) + y * image_.row_bytes);
  }

 private:
  std::unique_ptr<float[]> floats_;
  ImageBuffer image_;
};

// The Nikon D1X's rows come in pairs; its doubled rows are smoothed with this kernel.
constexpr float kRowDoublingKernel[3][3] = {
    {0.03125f, 0.0625f, 0.03125f}, {0.0625f, 0.625f, 0.0625f}, {0.03125f, 0.0625f, 0.03125f}};

// Row y of `plane` filtered with the row-doubling kernel, pixels beyond the edges repeating
// the edge.
void smoothDoubledRow(PaddedFloatPlane& plane, int64_t y, float* out) {
  const ImageBuffer& image = plane.image();
  const int64_t last = image.height - 1;
  const float* rows[3] = {plane.row(std::max<int64_t>(y - 1, 0)), plane.row(y),
                          plane.row(std::min(y + 1, last))};
  const int64_t width = image.width;
  for (int64_t x = 0; x < width; ++x) {
    const int64_t columns[3] = {std::max<int64_t>(x - 1, 0), x, std::min(x + 1, width - 1)};
    float sum = 0.0f;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) sum += kRowDoublingKernel[j][i] * rows[j][columns[i]];
    out[x] = sum;
  }
}

// `source` resampled into the interleaved rows of `dest`, all three channels at once so each
// row is written whole; for the doubled rows, a channel at a time through `doubled` to be
// smoothed. 0, or the resampler's failure.
int resampleInto(const SixteenBitChannelResampler& resampler, const ImageBuffer& source,
                  uint16_t* dest, SourceSize target, PaddedFloatPlane* doubled) {
  const uint64_t row_samples = target.width * kSourceChannels;
  const auto channels = static_cast<int64_t>(kSourceChannels);
  if (doubled == nullptr) {
    return resampler.resample(source, channels, 0, channels, [&](int64_t y, const float* rows) {
      uint16_t* line = dest + static_cast<uint64_t>(y) * row_samples;
      for (uint64_t x = 0; x < target.width; ++x)
        for (uint64_t c = 0; c < kSourceChannels; ++c)
          line[x * kSourceChannels + c] =
              rounded_sample(rows[c * target.width + x], kSampleCeiling);
    });
  }
  for (uint64_t c = 0; c < kSourceChannels; ++c) {
    const int status = resampler.resample(
        source, channels, static_cast<int64_t>(c), 1,
        [&](int64_t y, const float* row) { std::copy_n(row, target.width, doubled->row(y)); });
    if (status != 0) return status;
    for_each_row_band(static_cast<int64_t>(target.height), [&](int64_t begin, int64_t end) {
      std::vector<float> smoothed(target.width);
      for (int64_t y = begin; y < end; ++y) {
        smoothDoubledRow(*doubled, y, smoothed.data());
        uint16_t* line = dest + static_cast<uint64_t>(y) * row_samples;
        for (uint64_t x = 0; x < target.width; ++x)
          line[x * kSourceChannels + c] = rounded_sample(smoothed[x], kSampleCeiling);
      }
    });
  }
  return 0;
}

}  // namespace

int32_t QVImageProcessor::resampleSource(const uint16_t* pixels, SourceSize current,
                                         SourceSize target, ResizeRoute route) {
  _QVImageInfo& info = imageDocumentInfo_;
  const std::optional<uint64_t> bytes = sourceBufferBytes(target.width, target.height, 3, 16);
  std::shared_ptr<PixelBlock> resized = bytes ? PixelBlock::allocate(*bytes) : nullptr;
  const bool rowDoubling = route == ResizeRoute::RowDoubling;
  PaddedFloatPlane doubled;
  if (!resized || (rowDoubling && !doubled.allocate(target.width, target.height))) return -1;
  const ScaleFilters filters = scale_filters(
      static_cast<int64_t>(current.width), static_cast<int64_t>(current.height),
      static_cast<int64_t>(target.width), static_cast<int64_t>(target.height), !rowDoubling);
  SixteenBitChannelResampler resampler;
  if (resampler.prepare(static_cast<int64_t>(current.width), static_cast<int64_t>(current.height),
                        static_cast<int64_t>(target.width), static_cast<int64_t>(target.height),
                        filters.rows, filters.columns) != 0) {
    return -1;
  }
  auto* dest = static_cast<uint16_t*>(resized->data());
  const ImageBuffer source{const_cast<uint16_t*>(pixels), static_cast<int64_t>(current.height),
                           static_cast<int64_t>(current.width),
                           static_cast<int64_t>(current.width * kSourceChannels * 2)};
  if (resampleInto(resampler, source, dest, target, rowDoubling ? &doubled : nullptr) != 0)
    return -1;
  // A demosaic made in the source buffer lives on as the resized image; a loaded full-colour
  // image stays in its load buffer for the next demosaic.
  const bool demosaicedInSource = srcBuffer_ && info.img_pix == srcBuffer_->data();
  srcBuffer_ = std::move(resized);
  srcBufferSize_ = *bytes;
  if (demosaicedInSource) {
    info.img_pix = dest;
    info.img_pix_size = target.width * target.height * 6;
  }
  setupSourceBitmap(dest, target.width, target.height);
  return 0;
}
