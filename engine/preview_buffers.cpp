#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/processor.h"

namespace {

// Bilinear sampling at pixel centres, averaging over the footprint when shrinking so that a
// small preview does not alias.
void scale_rgb48_buffer(const void* src, uint64_t srcWidth, uint64_t srcHeight,
                        uint64_t srcRowBytes, void* dst, uint64_t dstWidth, uint64_t dstHeight,
                        uint64_t dstRowBytes) {
  if (!src || !dst || srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0) return;
  const double sx = static_cast<double>(srcWidth) / static_cast<double>(dstWidth);
  const double sy = static_cast<double>(srcHeight) / static_cast<double>(dstHeight);
  const uint64_t stepsX = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(sx)));
  const uint64_t stepsY = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(sy)));
  auto sample = [&](double x, double y, int c) {
    x = std::clamp(x, 0.0, static_cast<double>(srcWidth - 1));
    y = std::clamp(y, 0.0, static_cast<double>(srcHeight - 1));
    const uint64_t x0 = static_cast<uint64_t>(x), y0 = static_cast<uint64_t>(y);
    const uint64_t x1 = std::min(x0 + 1, srcWidth - 1), y1 = std::min(y0 + 1, srcHeight - 1);
    const double fx = x - static_cast<double>(x0), fy = y - static_cast<double>(y0);
    auto at = [&](uint64_t px, uint64_t py) {
      const auto* row =
          reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(src) + py * srcRowBytes);
      return static_cast<double>(row[px * 3 + c]);
    };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
  };
  for (uint64_t y = 0; y < dstHeight; ++y) {
    auto* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(dst) + y * dstRowBytes);
    for (uint64_t x = 0; x < dstWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (uint64_t j = 0; j < stepsY; ++j) {
          const double py = (static_cast<double>(y) + (j + 0.5) / stepsY) * sy - 0.5;
          for (uint64_t i = 0; i < stepsX; ++i) {
            const double px = (static_cast<double>(x) + (i + 0.5) / stepsX) * sx - 0.5;
            sum += sample(px, py, c);
          }
        }
        out[x * 3 + c] =
            static_cast<uint16_t>(std::clamp(std::lround(sum / (stepsX * stepsY)), 0L, 65535L));
      }
    }
  }
}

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
  const PreviewSize size = full_preview_size(src.width, src.height);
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
  const ViewRect& r = imageView_.visSrcRect;
  if (src.data && r.width > 0 && r.height > 0 && imageView_.scale > 0) {
    const double s = imageView_.scale;
    const double k = imageView_.backingScale;
    ViewRect full{std::floor(r.x / s * k), std::floor(r.y / s * k), 0, 0};
    full.width = std::ceil((r.x + r.width) / s * k) - full.x;
    full.height = std::ceil((r.y + r.height) / s * k) - full.y;
    const VisiblePreviewArea area = visible_preview_area(full, s, src.width, src.height);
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
