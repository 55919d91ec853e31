#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/preview_buffers_scale.h"
#include "engine/processor.h"

namespace {

void describe(QVBitmap& bitmap, void* data, uint64_t width, uint64_t height,
              uint64_t bitsPerPixel) {
  bitmap.data = data;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.rowBytes = 6 * width;
  bitmap.bitsPerPixel = bitsPerPixel;
  bitmap.colorSpace = 0;
}

}  // namespace

int32_t QVImageProcessor::setupPreviewBuffers() {
  if (!interactive_) return 0;
  const QVBitmap& src = srcQVBitmap_;
  const PreviewSize size = fullPreviewSize(src.width, src.height);
  if (!src.data || size.width == 0) return 0;
  const uint64_t bytes = 6 * size.width * size.height;
  if (!previewSrcBuffer_ || previewSrcBuffer_->size() < bytes) {
    previewSrcBuffer_.reset();
    previewDestBuffer_.reset();
    previewSrcQVBitmap_ = previewDestQVBitmap_ = QVBitmap{};
    auto first = PixelBlock::allocate(bytes);
    auto second = first ? PixelBlock::allocate(bytes) : nullptr;
    if (!second) return -1;
    previewSrcBuffer_ = std::move(first);
    previewDestBuffer_ = std::move(second);
  }
  if (previewSrcQVBitmap_.width != size.width || previewSrcQVBitmap_.height != size.height ||
      previewSrcQVBitmap_.data != previewSrcBuffer_->data()) {
    const uint64_t bpp = src.componentsPerPixel * src.bitsPerComponent;
    describe(previewSrcQVBitmap_, previewSrcBuffer_->data(), size.width, size.height, bpp);
    describe(previewDestQVBitmap_, previewDestBuffer_->data(), size.width, size.height, bpp);
  }
  scale_rgb48_buffer(src.data, src.width, src.height, src.rowBytes, previewSrcQVBitmap_.data,
                     size.width, size.height, previewSrcQVBitmap_.rowBytes);
  return 0;
}

int32_t QVImageProcessor::setupVisPreviewBuffer() {
  if (!interactive_) return 0;
  const QVBitmap& src = srcQVBitmap_;
  const PostedViewState& view = imageView_.adopted();
  const ViewRect& r = view.visSrcRect;
  if (src.data && r.width > 0 && r.height > 0 && view.scale > 0) {
    const double s = view.scale;
    const double k = view.backingScale;
    ViewRect full{std::floor(r.x / s * k), std::floor(r.y / s * k), 0, 0};
    full.width = std::ceil((r.x + r.width) / s * k) - full.x;
    full.height = std::ceil((r.y + r.height) / s * k) - full.y;
    const VisiblePreviewArea area = visiblePreviewArea(full, s, src.width, src.height);
    imageViewOffsetX_ = area.originX;
    imageViewOffsetY_ = static_cast<double>(src.height) -
                        std::min(static_cast<double>(src.height), area.originY + full.height);
    visPreviewOriginX_ = static_cast<int32_t>(area.originX);
    visPreviewOriginY_ = static_cast<int32_t>(area.originY);
    const uint64_t tw = area.targetWidth, th = area.targetHeight;
    if (tw > 0 && th > 0) {
      if (visPreviewSrcQVBitmap_.width != tw || visPreviewSrcQVBitmap_.height != th ||
          !visPreviewSrcBuffer_ || !visPreviewDestBuffer_) {
        visPreviewSrcBuffer_.reset();
        visPreviewDestBuffer_.reset();
        visPreviewSrcQVBitmap_ = visPreviewDestQVBitmap_ = QVBitmap{};
        auto first = PixelBlock::allocate(6 * tw * th);
        auto second = first ? PixelBlock::allocate(6 * tw * th) : nullptr;
        if (!second) return -1;
        visPreviewSrcBuffer_ = std::move(first);
        visPreviewDestBuffer_ = std::move(second);
        describe(visPreviewSrcQVBitmap_, visPreviewSrcBuffer_->data(), tw, th, 48);
        describe(visPreviewDestQVBitmap_, visPreviewDestBuffer_->data(), tw, th, 48);
      }
      const uint64_t ox = static_cast<uint64_t>(std::lround(area.originX));
      const uint64_t oy = static_cast<uint64_t>(std::lround(area.originY));
      const uint64_t cw = static_cast<uint64_t>(std::lround(area.clippedWidth));
      const uint64_t ch = static_cast<uint64_t>(std::lround(area.clippedHeight));
      const auto* region = static_cast<const uint8_t*>(src.data) + oy * src.rowBytes + ox * 6;
      auto* out = static_cast<uint8_t*>(visPreviewSrcQVBitmap_.data);
      if (cw == tw && ch == th) {
        for (uint64_t y = 0; y < th; ++y)
          std::memcpy(out + y * 6 * tw, region + y * src.rowBytes, 6 * tw);
      } else {
        scale_rgb48_buffer(region, cw, ch, src.rowBytes, out, tw, th, 6 * tw);
      }
      return 0;
    }
  }
  visPreviewSrcBuffer_.reset();
  visPreviewDestBuffer_.reset();
  visPreviewSrcQVBitmap_ = visPreviewDestQVBitmap_ = QVBitmap{};
  return 0;
}
