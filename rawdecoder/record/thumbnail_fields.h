#pragma once

#include <cstdint>

// The embedded thumbnail; thumb_data is a heap block.
struct ThumbnailFields {
  int64_t thumb_offset;
  uint32_t thumb_length;
  int32_t thumb_width;
  int32_t thumb_height;
  int32_t thumb_row_bytes;
  int32_t thumb_layers;
  int32_t thumb_bps;
  int32_t thumb_spp;
  uint8_t* thumb_data;
  uint16_t thumb_orientation;
};
