#pragma once

#include <cstdint>
#include <memory>

#include "engine/preview_geometry.h"
#include "engine/processor_buffers.h"

// The interactive processor's two preview images, each a source cut from the full-size source
// and a destination the render writes: the whole image at the fixed preview size, and the
// rectangle the view shows at the view's scale. The flags say which must be cut again before
// the next pass and whether that pass renders only the visible one. The preview thread's own.
class PreviewBuffers {
 public:
  // Scales `source` (interleaved 16-bit RGB) into the whole-image source, made afresh when the
  // blocks are too small: 0, or -1 when a buffer cannot be allocated.
  int32_t cutWhole(const QVBitmap& source);
  // Cuts the view's visible rectangle out of `source` at the view's scale and places it; an
  // empty view or source leaves no visible images: 0, or -1 when a buffer cannot be allocated.
  int32_t cutVisible(const QVBitmap& source, const PostedViewState& view);

  const QVBitmap& wholeSource() const { return wholeSrc_; }
  const QVBitmap& wholeDestination() const { return wholeDest_; }
  const QVBitmap& visibleSource() const { return visSrc_; }
  const QVBitmap& visibleDestination() const { return visDest_; }
  const std::shared_ptr<PixelBlock>& wholeSourceBlock() const { return wholeSrcBlock_; }
  const std::shared_ptr<PixelBlock>& visibleSourceBlock() const { return visSrcBlock_; }
  // Where the visible image starts in full-image pixels, and its offset in the view, whose
  // vertical axis runs upwards.
  int32_t visibleOriginX() const { return visOriginX_; }
  int32_t visibleOriginY() const { return visOriginY_; }
  double viewOffsetX() const { return viewOffsetX_; }
  double viewOffsetY() const { return viewOffsetY_; }

  // ----- what the next pass must cut again
  bool wholeUpdateNeeded() const { return wholeUpdateNeeded_; }
  bool visibleUpdateNeeded() const { return visibleUpdateNeeded_; }
  bool visibleOnly() const { return visibleOnly_; }
  void wholeChanged() { wholeUpdateNeeded_ = true; }
  // The source's pixels or size changed: both are cut again.
  void sourceChanged() { wholeUpdateNeeded_ = visibleUpdateNeeded_ = true; }
  // The view moved: the visible one is cut again, and is all a pass renders unless the whole
  // image is due too.
  void viewChanged();
  void wholeCut() { wholeUpdateNeeded_ = false; }
  void visibleCut() { visibleUpdateNeeded_ = false; }
  void passDone() { visibleOnly_ = false; }

 private:
  void dropVisible();

  std::shared_ptr<PixelBlock> wholeSrcBlock_, wholeDestBlock_;
  QVBitmap wholeSrc_, wholeDest_;
  std::shared_ptr<PixelBlock> visSrcBlock_, visDestBlock_;
  QVBitmap visSrc_, visDest_;
  double viewOffsetX_ = 0, viewOffsetY_ = 0;
  int32_t visOriginX_ = 0, visOriginY_ = 0;

  bool wholeUpdateNeeded_ = true;
  bool visibleUpdateNeeded_ = false;
  bool visibleOnly_ = false;
};
