#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/image_info.h"

// What the Phase One loaders share: the visible frame, the strip and black tables of the
// compressed encodings, and the black step that stores a decoded raw row.

// The frame, refused (kLoaderDataError) unless the visible area lies inside the raw frame, and
// cfa_pix as height rows of width samples.
struct PhaseOneFrame {
  RowFrame frame;
  PlaneView plane;
};
std::optional<PhaseOneFrame> phase_one_frame(_QVImageInfo* info);

// The tables of the compressed encodings, each checked to lie inside the file.
struct PhaseOneTables {
  std::vector<uint32_t> strips;       // one offset from data_offset per raw row
  std::vector<int16_t> column_black;  // left and right part of each raw row; empty: none
  std::vector<int16_t> row_black;     // a pair per column; empty: none
};
std::optional<PhaseOneTables> phase_one_tables(_QVImageInfo* info, const RowFrame& frame);

// Stores the visible columns of decoded raw row `raw_row` into the plane: each sample shifted
// up (but for format 8), the black level and the black tables taken off, clamped to 16 bits.
void store_phase_one_row(const _QVImageInfo& info, const PhaseOneFrame& out,
                         const PhaseOneTables& tables, uint64_t raw_row,
                         std::span<const uint16_t> samples);

// The levels of the compressed encodings, then the sensor calibration.
void finish_phase_one_compressed_load(_QVImageInfo* info);
