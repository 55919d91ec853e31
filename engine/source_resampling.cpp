#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/processor.h"
#include "engine/source_size.h"
#include "platform/imaging/planar_scale.h"
#include "platform/imaging/row_bands.h"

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

}  // namespace

int32_t QVImageProcessor::resampleSource(const uint16_t* pixels, SourceSize current,
                                         SourceSize target) {
  _QVImageInfo& info = imageDocumentInfo_;
  const std::optional<uint64_t> bytes = source_buffer_bytes(target.width, target.height, 3, 16);
  std::shared_ptr<PixelBlock> resized = bytes ? PixelBlock::allocate(*bytes) : nullptr;
  PaddedFloatPlane in, out;
  if (!resized || !in.allocate(current.width, current.height) ||
      !out.allocate(target.width, target.height)) {
    return -1;
  }
  auto* dest = static_cast<uint16_t*>(resized->data());
  for (uint64_t c = 0; c < kSourceChannels; ++c) {
    for_each_row_band(in.image().height, [&](int64_t begin, int64_t end) {
      for (int64_t y = begin; y < end; ++y) {
        const uint16_t* line = pixels + static_cast<uint64_t>(y) * current.width * kSourceChannels;
        float* row = in.row(y);
        for (uint64_t x = 0; x < current.width; ++x) row[x] = line[x * kSourceChannels + c];
      }
    });
    if (scale_planarf(in.image(), out.image(), true) != 0) return -1;
    for_each_row_band(out.image().height, [&](int64_t begin, int64_t end) {
      for (int64_t y = begin; y < end; ++y) {
        uint16_t* line = dest + static_cast<uint64_t>(y) * target.width * kSourceChannels;
        const float* row = out.row(y);
        for (uint64_t x = 0; x < target.width; ++x) {
          line[x * kSourceChannels + c] =
              static_cast<uint16_t>(std::nearbyint(std::clamp(row[x], 0.0f, kSampleCeiling)));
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
