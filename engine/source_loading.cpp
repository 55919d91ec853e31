#include <cstring>

#include "engine/processor.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"

int32_t LoadedPixels::prepare(_QVImageInfo* info) {
  release();
  // The pointers a record copy arrives with belong to whoever filled it, not to this load.
  info->cfa_pix = nullptr;
  info->cfa_pix_canon_dual_pixel = nullptr;
  info->cfa_pix_size = 0;
  info->img_pix = nullptr;
  info->img_pix_size = 0;
  info->image = nullptr;
  const int32_t status = prepare_load_buffers(info);
  if (status != kStatusSuccess) return status;
  held_.cfa_pix = info->cfa_pix;
  held_.cfa_pix_canon_dual_pixel = info->cfa_pix_canon_dual_pixel;
  held_.cfa_pix_size = info->cfa_pix_size;
  held_.img_pix = info->img_pix;
  held_.img_pix_size = info->img_pix_size;
  held_.image = info->image;
  return kStatusSuccess;
}

void LoadedPixels::release() { release_load_buffers(&held_); }

int32_t QVImageProcessor::loadDCRawImage(const std::string& path) {
  _QVImageInfo& info = imageDocumentInfo_;
  // A load stopped before it starts is no failure; the document stays marked as changed.
  if (loading_cancelled(&info)) return 0;
  if (path.empty()) return kStatusUnusableInput;
  int32_t status = loadedPixels_.prepare(&info);
  if (status == kStatusSuccess) status = load_raw_image(path.c_str(), &info);
  if (status != kStatusSuccess) return status;
  lastImageLoadingFullyCompleted_ = !loading_cancelled(&info);
  return 0;
}

void QVImageProcessor::setupSourceBitmap(void* buffer, uint64_t width, uint64_t height) {
  if (srcQVBitmap_.data == buffer && srcQVBitmap_.width == width && srcQVBitmap_.height == height)
    return;
  srcQVBitmap_ = rgb48_bitmap(buffer, width, height);
}
