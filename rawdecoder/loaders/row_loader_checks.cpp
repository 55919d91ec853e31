#include "rawdecoder/loaders/row_loader_checks.h"

#include "rawdecoder/loaders/loader_frame.h"

namespace {

bool dimension_ok(int32_t value) { return value >= 0 && value <= kMaxFrameDimension; }

}  // namespace

bool read_row_frame(_QVImageInfo* info, RowFrame* frame) {
  for (int32_t value :
       {info->geometry.raw_width, info->geometry.raw_height, info->geometry.width,
        info->geometry.height, info->geometry.top_margin, info->geometry.left_margin}) {
    if (!dimension_ok(value)) {
      info->error_code = status_code(kLoaderDataError);
      return false;
    }
  }
  *frame = {static_cast<uint64_t>(info->geometry.raw_width),
            static_cast<uint64_t>(info->geometry.raw_height),
            static_cast<uint64_t>(info->geometry.width),
            static_cast<uint64_t>(info->geometry.height),
            static_cast<uint64_t>(info->geometry.top_margin),
            static_cast<uint64_t>(info->geometry.left_margin)};
  return true;
}

bool read_cropped_frame(_QVImageInfo* info, RowFrame* frame) {
  if (!read_row_frame(info, frame)) return false;
  if (frame->width > frame->raw_width) {
    info->error_code = status_code(kLoaderDataError);
    return false;
  }
  return cfa_pix_holds(info, frame->height * frame->width);
}

std::optional<PlaneView> read_margined_frame(_QVImageInfo* info, RowFrame* frame) {
  if (!read_row_frame(info, frame)) return std::nullopt;
  if (frame->left_margin + frame->width > frame->raw_width) {
    info->error_code = status_code(kLoaderDataError);
    return std::nullopt;
  }
  return cfa_plane(info, frame->height, frame->width, frame->width);
}

bool read_full_pixel_frame(_QVImageInfo* info, RowFrame* frame) {
  if (!read_row_frame(info, frame)) return false;
  if (buffer_holds(info->img_pix, info->img_pix_size,
                   frame->raw_width * frame->raw_height * kRgbColours)) {
    return true;
  }
  info->error_code = status_code(kLoaderOutputTooSmall);
  return false;
}

bool cfa_pix_holds(_QVImageInfo* info, uint64_t samples) {
  if (buffer_holds(info->cfa_pix, info->cfa_pix_size, samples)) return true;
  info->error_code = status_code(kLoaderOutputTooSmall);
  return false;
}

std::optional<PlaneView> cfa_plane(_QVImageInfo* info, uint64_t rows, uint64_t columns,
                                   uint64_t stride, RowOverlap overlap) {
  std::optional<PlaneView> plane =
      plane_in(info->cfa_pix, info->cfa_pix_size, columns, rows, stride, overlap);
  if (!plane) info->error_code = status_code(kLoaderOutputTooSmall);
  return plane;
}

std::optional<std::span<const uint8_t>> data_in_view(_QVImageInfo* info, int64_t start,
                                                     uint64_t bytes) {
  std::optional<std::span<const uint8_t>> data = file_bytes_from(info, start);
  if (!data || data->size() < bytes) {
    info->error_code = status_code(kLoaderDataError);
    return std::nullopt;
  }
  return data;
}
