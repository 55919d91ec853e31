#pragma once

#include <cstdint>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/plane_view.h"

// The corrections of the Phase One calibration walk. Each reads its entry's data (a reader over
// exactly those bytes, in the block's byte order) and corrects the plane in place.

// Entry tags of the calibration block.
enum class CalibrationTag : uint32_t {
  kDefects = 0x400,
  kFloatGrid = 0x401,
  kRedBlueGrid = 0x40B,
  kGrid = 0x410,
  kOffsetTable = 0x412,
  kSecondGrid = 0x416,
  kRightHalfCurve = 0x419,
  kPlaneCurve = 0x41A,
  kQuadrantCurves = 0x41E,
  kQuadrantSplines = 0x41F,
  kQuadrantGainSplines = 0x431,
};

// The visible area and what the corrections need to know of the raw frame around it.
struct CalibrationPlane {
  PlaneView plane;  // height rows of width samples
  int64_t top_margin;
  int64_t left_margin;
  int64_t raw_width;
  uint32_t filters;
  int64_t split_col;  // where the quadrants meet, in plane coordinates
  int64_t split_row;
  float tag_210;

  int64_t width() const { return int64_t(plane.width()); }
  int64_t height() const { return int64_t(plane.height()); }
  uint16_t& at(int64_t r, int64_t c) const { return plane.row(uint64_t(r))[uint64_t(c)]; }
  // 1 is green; 0 and 2 the other two colours of the pattern.
  int colour(int64_t r, int64_t c) const {
    return int(filters >> ((((r & 7) << 1) | (c & 1)) << 1) & 3);
  }
};

// A region of the plane: rows [top, bottom), columns [left, right).
struct PlaneRegion {
  int64_t top, bottom, left, right;
};

// The four quadrants in the order top-left, top-right, bottom-left, bottom-right, the splits
// held inside the plane.
std::vector<PlaneRegion> quadrants(const CalibrationPlane& p);

// Entries of a curve table: one for every 16-bit sample.
inline constexpr uint64_t kCalibrationCurveEntries = 65536;

// Maps every sample of the region through a 65,536-entry table.
void apply_curve_table(const CalibrationPlane& p, const PlaneRegion& region,
                       const std::vector<uint16_t>& table);

// Listed defective pixels and columns, repaired from their neighbours in file order.
void repair_phase_one_defects(const CalibrationPlane& p, ByteReader data);

// A flat-field gain grid of any of its tags (0x401, 0x40B, 0x410, 0x416). A grid whose knots do
// not all lie inside its entry, or with a zero cell size, is passed over.
void apply_phase_one_gain_grid(const CalibrationPlane& p, CalibrationTag tag, ByteReader data);

// A curve entry (0x419, 0x41A, 0x41E, 0x41F, 0x431); `table` is the walk's scratch table.
void apply_phase_one_curve(const CalibrationPlane& p, CalibrationTag tag, ByteReader data,
                           std::vector<uint16_t>& table);

// The offset table growing with the raw-frame row. A table whose slopes and levels do not all
// lie inside its entry, or that defines no slope for some column position, is passed over.
void apply_phase_one_offset_table(const CalibrationPlane& p, ByteReader data);
