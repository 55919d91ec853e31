#include "rawdecoder/record/curve_table.h"

#include <algorithm>

#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

void read_curve_table(uint16_t curve[kCurveTableSize], _QVImageInfo* info) {
  if (info->curve_offset == 0 || info->curve_length == 0) {
    for (int i = 0; i < kCurveTableSize; ++i) curve[i] = static_cast<uint16_t>(i);
    info->levels.maximum = kCurveTableSize - 1;
    return;
  }
  const uint32_t stored = std::min<uint32_t>(info->curve_length, kCurveTableSize);
  ByteReader values = file_reader_at(info, info->curve_offset, info->order);
  for (uint32_t i = 0; i < stored; ++i) curve[i] = values.u16();
  if (stored < kCurveTableSize) {
    std::fill(curve + stored, curve + kCurveTableSize, curve[stored - 1]);
    info->levels.maximum = curve[stored - 1];
  }
}
