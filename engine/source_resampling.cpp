#include <algorithm>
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

// One channel of the image as floats. Rows are a multiple of 64 bytes apart and never a power
// of two, so that the rows of a column do not all fall on the same cache sets.
class PaddedFloatPlane {
 public:
  bool allocate(uint64_t width, uint64_t height) {
    uint64_t row_bytes =
        (width * sizeof(float) + kPlaneRowAlignment - 1) / kPlaneRowAlignment * kPlaneRowAlignment;
    if ((row_bytes & (row_bytes - 1)) == 0) row_bytes += kPlaneRowAlignment;
    try {
      floats_.resize(row_bytes / sizeof(float) * height);
    } catch (const std::bad_alloc&) {
      return false;
    }
    image_ = {floats_.data(), static_cast<int64_t>(height), static_cast<int64_t>(width),
              static_cast<int64_t>(row_bytes)};
    return true;
  }
  const ImageBuffer& image() const { return image_; }
  float* row(int64_t y) {
    return reinterpret_cast<float*>(static_cast<uint8_t*>(image_.data) + y * image_.row_bytes);
  }

 private:
  std::vector<float> floats_;
  ImageBuffer image_;
};

// The Nikon D1X's rows come in pairs; its doubled rows are smoothed with this kernel.
constexpr float kRowDoublingKernel[3][3] = {
    {0.03125f, 0.0625f, 0.03125f}, {0.0625f, 0.625f, 0.0625f}, {0.03125f, 0.0625f, 0.03125f}};

// Row y of `plane` filtered with the row-doubling kernel, pixels beyond the edges repeating
// the edge.
void smooth_doubled_row(PaddedFloatPlane& plane, int64_t y, float* out) {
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

}  // namespace

int32_t QVImageProcessor::resampleSource(const uint16_t* pixels, SourceSize current,
                                         SourceSize target, ResizeRoute route) {
  _QVImageInfo& info = imageDocumentInfo_;
  const std::optional<uint64_t> bytes = source_buffer_bytes(target.width, target.height, 3, 16);
  std::shared_ptr<PixelBlock> resized = bytes ? PixelBlock::allocate(*bytes) : nullptr;
  PaddedFloatPlane in, out;
  if (!resized || !in.allocate(current.width, current.height) ||
      !out.allocate(target.width, target.height)) {
    return -1;
  }
  auto* dest = static_cast<uint16_t*>(resized->data());
  const bool rowDoubling = route == ResizeRoute::RowDoubling;
  for (uint64_t c = 0; c < kSourceChannels; ++c) {
    for_each_row_band(in.image().height, [&](int64_t begin, int64_t end) {
      for (int64_t y = begin; y < end; ++y) {
        const uint16_t* line = pixels + static_cast<uint64_t>(y) * current.width * kSourceChannels;
        float* row = in.row(y);
        for (uint64_t x = 0; x < current.width; ++x) row[x] = line[x * kSourceChannels + c];
      }
    });
    if (scale_planarf(in.image(), out.image(), !rowDoubling) != 0) return -1;
    for_each_row_band(out.image().height, [&](int64_t begin, int64_t end) {
      std::vector<float> smoothed(rowDoubling ? target.width : 0);
      for (int64_t y = begin; y < end; ++y) {
        uint16_t* line = dest + static_cast<uint64_t>(y) * target.width * kSourceChannels;
        const float* row = out.row(y);
        if (rowDoubling) {
          smooth_doubled_row(out, y, smoothed.data());
          row = smoothed.data();
        }
        for (uint64_t x = 0; x < target.width; ++x) {
          line[x * kSourceChannels + c] = rounded_sample(row[x], kSampleCeiling);
        }
      }
    });
  }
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
