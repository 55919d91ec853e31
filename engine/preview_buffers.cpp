#include "engine/preview_buffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/preview_buffers_scale.h"

namespace {

constexpr uint64_t kRgb48PixelBytes = 6;
constexpr uint64_t kRgb48PixelBits = 48;

void describe(QVBitmap& bitmap, void* data, uint64_t width, uint64_t height,
              uint64_t bitsPerPixel) {
  bitmap.data = data;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.rowBytes = kRgb48PixelBytes * width;
  bitmap.bitsPerPixel = bitsPerPixel;
  bitmap.colorSpace = 0;
}

}  // namespace

int32_t PreviewBuffers::cutWhole(const QVBitmap& src) {
  const PreviewSize size = fullPreviewSize(src.width, src.height);
  if (!src.data || size.width == 0) return 0;
  const uint64_t bytes = kRgb48PixelBytes * size.width * size.height;
  if (!wholeSrcBlock_ || wholeSrcBlock_->size() < bytes) {
    wholeSrcBlock_.reset();
    wholeDestBlock_.reset();
    wholeSrc_ = wholeDest_ = QVBitmap{};
    auto first = PixelBlock::allocate(bytes);
    auto second = first ? PixelBlock::allocate(bytes) : nullptr;
    if (!second) return -1;
    wholeSrcBlock_ = std::move(first);
    wholeDestBlock_ = std::move(second);
  }
  if (wholeSrc_.width != size.width || wholeSrc_.height != size.height ||
      wholeSrc_.data != wholeSrcBlock_->data()) {
    const uint64_t bpp = src.componentsPerPixel * src.bitsPerComponent;
    describe(wholeSrc_, wholeSrcBlock_->data(), size.width, size.height, bpp);
    describe(wholeDest_, wholeDestBlock_->data(), size.width, size.height, bpp);
  }
  scale_rgb48_buffer(src.data, src.width, src.height, src.rowBytes, wholeSrc_.data, size.width,
                     size.height, wholeSrc_.rowBytes);
  return 0;
}

int32_t PreviewBuffers::cutVisible(const QVBitmap& src, const PostedViewState& view) {
  const ViewRect& r = view.visSrcRect;
  if (src.data && r.width > 0 && r.height > 0 && view.scale > 0) {
    const double s = view.scale;
    const double k = view.backingScale;
    ViewRect full{std::floor(r.x / s * k), std::floor(r.y / s * k), 0, 0};
    full.width = std::ceil((r.x + r.width) / s * k) - full.x;
    full.height = std::ceil((r.y + r.height) / s * k) - full.y;
    const VisiblePreviewArea area = visiblePreviewArea(full, s, src.width, src.height);
    viewOffsetX_ = area.originX;
    viewOffsetY_ = static_cast<double>(src.height) -
                   std::min(static_cast<double>(src.height), area.originY + full.height);
    visOriginX_ = static_cast<int32_t>(area.originX);
    visOriginY_ = static_cast<int32_t>(area.originY);
    const uint64_t tw = area.targetWidth, th = area.targetHeight;
    if (tw > 0 && th > 0) {
      const uint64_t targetRowBytes = kRgb48PixelBytes * tw;
      if (visSrc_.width != tw || visSrc_.height != th || !visSrcBlock_ || !visDestBlock_) {
        dropVisible();
        auto first = PixelBlock::allocate(targetRowBytes * th);
        auto second = first ? PixelBlock::allocate(targetRowBytes * th) : nullptr;
        if (!second) return -1;
        visSrcBlock_ = std::move(first);
        visDestBlock_ = std::move(second);
        describe(visSrc_, visSrcBlock_->data(), tw, th, kRgb48PixelBits);
        describe(visDest_, visDestBlock_->data(), tw, th, kRgb48PixelBits);
      }
      const uint64_t ox = static_cast<uint64_t>(std::lround(area.originX));
      const uint64_t oy = static_cast<uint64_t>(std::lround(area.originY));
      const uint64_t cw = static_cast<uint64_t>(std::lround(area.clippedWidth));
      const uint64_t ch = static_cast<uint64_t>(std::lround(area.clippedHeight));
      const auto* region =
          static_cast<const uint8_t*>(src.data) + oy * src.rowBytes + ox * kRgb48PixelBytes;
      auto* out = static_cast<uint8_t*>(visSrc_.data);
      if (cw == tw && ch == th) {
        for (uint64_t y = 0; y < th; ++y)
          std::memcpy(out + y * targetRowBytes, region + y * src.rowBytes, targetRowBytes);
      } else {
        scale_rgb48_buffer(region, cw, ch, src.rowBytes, out, tw, th, targetRowBytes);
      }
      return 0;
    }
  }
  dropVisible();
  return 0;
}

void PreviewBuffers::viewChanged() {
  visibleUpdateNeeded_ = true;
  if (!wholeUpdateNeeded_) visibleOnly_ = true;
}

void PreviewBuffers::dropVisible() {
  visSrcBlock_.reset();
  visDestBlock_.reset();
  visSrc_ = visDest_ = QVBitmap{};
}
