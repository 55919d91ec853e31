#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;

// One row of the built-in camera matrix table: maker and model separated by one space, the
// black level (0: none) and the camera-from-XYZ matrix times 10000, four rows of three; a
// three-colour row has a fourth row of zeros.
struct CameraMatrixRow {
  const char* name;
  int16_t black;
  int16_t matrix[12];
};

// The 144 rows, searched from the first by name prefix.
std::span<const CameraMatrixRow> camera_matrix_table();

// For a camera left with other than three colours and still reading raw colour: the first row
// whose whole name begins "make model" gives the black level (when not 0), `rgb_cam` and
// `pre_mul`, and clears `raw_color`. Without a row, or with one that cannot serve the camera's
// colours (a zero row, or fewer than three colours, whose matrix has no inverse), the record
// is left as it is.
void apply_camera_matrix_table(_QVImageInfo* info);
