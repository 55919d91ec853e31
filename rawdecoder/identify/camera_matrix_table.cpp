/*
 * Derives the colour conversion and the channel multipliers of four-colour cameras from a built-in
 * table of camera matrices. apply_camera_matrix_table gets the row from find_row, combines it with
 * the sRGB to XYZ matrix, scales each camera colour so that white gives 1, and inverts the result
 * with pseudoinverse. The record is written only after the inversion succeeds, so a failed lookup
 * or calculation leaves it unchanged. Success clears raw_color, which makes a later call return at
 * once. The order of the table matters, as the first row whose name begins the camera's name wins.
 */
#include "rawdecoder/identify/camera_matrix_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "rawdecoder/record/image_info.h"

namespace {

// Three-colour cameras never consult the table, and a three-colour row cannot serve a
// four-colour one, so the three-colour rows act only through their place in the first-match
// order (the catch-alls "Canon EOS" and "Leaf" come after their specific rows); only those
// whose values are known are filled in.
constexpr CameraMatrixRow kRows[] = {
    {"Canon EOS D2000", 0, {}},
    {"Canon EOS D6000", 0, {}},
    {"Canon EOS D30", 0, {}},
    {"Canon EOS D60", 0, {}},
    {"Canon EOS 5D", 0, {}},
    {"Canon EOS 20Da", 0, {}},
    {"Canon EOS 20D", 0, {}},
    {"Canon EOS 30D", 0, {}},
    {"Canon EOS 350D", 0, {}},
    {"Canon EOS 400D", 0, {}},
    {"Canon EOS-1Ds Mark II", 0, {}},
    {"Canon EOS-1D Mark II N", 0, {}},
    {"Canon EOS-1D Mark II", 0, {}},
    {"Canon EOS-1DS", 0, {}},
    {"Canon EOS-1D", 0, {}},
    {"Canon EOS", 0, {8197, -2000, -1118, -6714, 14335, 2592, -2536, 3178, 8266, 0, 0, 0}},
    {"Canon PowerShot A50",
     0,
     {-5300, 9846, 1776, 3436, 684, 3939, -5540, 9879, 6200, -1404, 11175, 217}},
    {"Canon PowerShot A5",
     0,
     {-4801, 9475, 1952, 2926, 1611, 4094, -5259, 10164, 5947, -1554, 10883, 547}},
    {"Canon PowerShot A610", 0, {}},
    {"Canon PowerShot A620", 0, {}},
    {"Canon PowerShot G1",
     0,
     {-4778, 9467, 2172, 4743, -1141, 4344, -5146, 9908, 6077, -1566, 11051, 557}},
    {"Canon PowerShot G2", 0, {}},
    {"Canon PowerShot G3", 0, {}},
    {"Canon PowerShot G5", 0, {}},
    {"Canon PowerShot G6", 0, {}},
    {"Canon PowerShot Pro1", 0, {}},
    {"Canon PowerShot Pro70",
     34,
     {-4155, 9818, 1529, 3939, -25, 4522, -5521, 9870, 6610, -2238, 10873, 1342}},
    {"Canon PowerShot Pro90",
     0,
     {-4963, 9896, 2235, 4642, -987, 4294, -5162, 10011, 5859, -1770, 11230, 577}},
    {"Canon PowerShot S30", 0, {}},
    {"Canon PowerShot S40", 0, {}},
    {"Canon PowerShot S45", 0, {}},
    {"Canon PowerShot S50", 0, {}},
    {"Canon PowerShot S60", 0, {}},
    {"Canon PowerShot S70", 0, {}},
    {"Contax N Digital", 0, {}},
    {"EPSON R-D1", 0, {}},
    {"FUJIFILM FinePix E550", 0, {}},
    {"FUJIFILM FinePix E900", 0, {}},
    {"FUJIFILM FinePix F8", 0, {}},
    {"FUJIFILM FinePix F7", 0, {}},
    {"FUJIFILM FinePix S20Pro", 0, {}},
    {"FUJIFILM FinePix S2Pro", 128, {}},
    {"FUJIFILM FinePix S3Pro", 0, {}},
    {"FUJIFILM FinePix S5000", 0, {}},
    {"FUJIFILM FinePix S5100", 0, {}},
    {"FUJIFILM FinePix S5500", 0, {}},
    {"FUJIFILM FinePix S5200", 0, {}},
    {"FUJIFILM FinePix S5600", 0, {}},
    {"FUJIFILM FinePix S7000", 0, {}},
    {"FUJIFILM FinePix S9000", 0, {}},
    {"FUJIFILM FinePix S9500", 0, {}},
    {"FUJIFILM FinePix S9100", 0, {}},
    {"FUJIFILM FinePix S9600", 0, {}},
    {"Imacon Ixpress", 0, {}},
    {"KODAK NC2000", 0, {}},
    {"Kodak DCS315C", 8, {}},
    {"Kodak DCS330C", 8, {}},
    {"KODAK DCS420", 0, {}},
    {"KODAK DCS460", 0, {}},
    {"KODAK EOSDCS1", 0, {}},
    {"KODAK EOSDCS3B", 0, {}},
    {"Kodak DCS520C", 180, {}},
    {"Kodak DCS560C", 188, {}},
    {"Kodak DCS620C", 180, {}},
    {"Kodak DCS620X", 185, {}},
    {"Kodak DCS660C", 214, {}},
    {"Kodak DCS720X", 0, {}},
    {"Kodak DCS760C", 0, {}},
    {"Kodak DCS Pro SLR", 0, {}},
    {"Kodak DCS Pro 14nx", 0, {}},
    {"Kodak DCS Pro 14", 0, {}},
    {"Kodak ProBack645", 0, {}},
    {"Kodak ProBack", 0, {}},
    {"KODAK P712", 0, {}},
    {"KODAK P850", 0, {}},
    {"KODAK P880", 0, {}},
    {"Leaf CMost", 0, {}},
    {"Leaf Valeo 6", 0, {}},
    {"Leaf Aptus 65", 0, {}},
    {"Leaf Aptus 75", 0, {}},
    {"Leaf", 0, {8236, 1746, -1314, -8251, 15953, 2428, -3673, 5786, 5771, 0, 0, 0}},
    {"Micron 2010", 110, {}},
    {"Minolta DiMAGE 5", 0, {}},
    {"Minolta DiMAGE 7Hi", 0, {}},
    {"Minolta DiMAGE 7", 0, {}},
    {"Minolta DiMAGE A1", 0, {}},
    {"MINOLTA DiMAGE A200", 0, {}},
    {"Minolta DiMAGE A2", 0, {}},
    {"Minolta DiMAGE Z2", 0, {}},
    {"MINOLTA DYNAX 5", 0, {}},
    {"MINOLTA DYNAX 7", 0, {}},
    {"NIKON D100", 0, {}},
    {"NIKON D1H", 0, {}},
    {"NIKON D1X", 0, {}},
    {"NIKON D1", 0, {}},
    {"NIKON D2H", 0, {}},
    {"NIKON D2X", 0, {}},
    {"NIKON D50", 0, {}},
    {"NIKON D70", 0, {}},
    {"NIKON D80", 0, {}},
    {"NIKON D200", 0, {}},
    {"NIKON E950", 0, {-3746, 10611, 1665, 9621, -1734, 2114, -2389, 7082, 3064, 3406, 6116, -244}},
    {"NIKON E995", 0, {-5547, 11762, 2189, 5814, -558, 3342, -4924, 9840, 5949, 688, 9083, 96}},
    {"NIKON E2500", 0, {-5547, 11762, 2189, 5814, -558, 3342, -4924, 9840, 5949, 688, 9083, 96}},
    {"NIKON E4300", 0, {}},
    {"NIKON E4500", 0, {-5547, 11762, 2189, 5814, -558, 3342, -4924, 9840, 5949, 688, 9083, 96}},
    {"NIKON E5000", 0, {-5547, 11762, 2189, 5814, -558, 3342, -4924, 9840, 5949, 688, 9083, 96}},
    {"NIKON E5400", 0, {}},
    {"NIKON E5700", 0, {-5368, 11478, 2368, 5537, -113, 3148, -4969, 10021, 5782, 778, 9028, 211}},
    {"NIKON E8400", 0, {}},
    {"NIKON E8700", 0, {}},
    {"NIKON E8800", 0, {}},
    {"OLYMPUS C5050", 0, {}},
    {"OLYMPUS C5060", 0, {}},
    {"OLYMPUS C7070", 0, {}},
    {"OLYMPUS C70", 0, {}},
    {"OLYMPUS C80", 0, {}},
    {"OLYMPUS E-10", 0, {}},
    {"OLYMPUS E-1", 0, {}},
    {"OLYMPUS E-20", 0, {}},
    {"OLYMPUS E-300", 0, {}},
    {"OLYMPUS E-330", 0, {}},
    {"OLYMPUS E-400", 0, {}},
    {"OLYMPUS E-500", 0, {}},
    {"OLYMPUS SP350", 0, {}},
    {"OLYMPUS SP3", 0, {}},
    {"OLYMPUS SP500UZ", 0, {}},
    {"PENTAX *ist DL2", 0, {}},
    {"PENTAX *ist DL", 0, {}},
    {"PENTAX *ist DS2", 0, {}},
    {"PENTAX *ist DS", 0, {}},
    {"PENTAX *ist D", 0, {}},
    {"PENTAX K1", 0, {}},
    {"Panasonic DMC-FZ30", 0, {}},
    {"Panasonic DMC-FZ50", 0, {}},
    {"Panasonic DMC-LC1", 0, {}},
    {"Panasonic DMC-LX1", 0, {}},
    {"Panasonic DMC-LX2", 0, {}},
    {"SAMSUNG GX-1", 0, {}},
    {"Sinar", 0, {}},
    {"SONY DSC-F828",
     491,
     {7924, -1910, -777, -8226, 15459, 2998, -1517, 2199, 6818, -7242, 11401, 3481}},
    {"SONY DSC-R1", 512, {8512, -2641, -694, -8042, 15670, 2526, -1821, 2117, 7414, 0, 0, 0}},
    {"SONY DSC-V3", 0, {}},
    {"SONY DSLR-A100", 0, {}},
};

// One matrix row for each camera colour; with three XYZ columns this makes the 12 numbers of a
// full table row.
constexpr int kMaxColors = 4;
// The table stores ten-thousandths: 7924 stands for 0.7924.
constexpr double kMatrixScale = 10000.0;
// Linear sRGB (D65) to XYZ.
constexpr double kXyzFromRgb[3][3] = {
    {0.412453, 0.357580, 0.180423}, {0.212671, 0.715160, 0.072169}, {0.019334, 0.119193, 0.950227}};

// Matching is by prefix and case-sensitive, so a longer name must stand before a shorter one that
// begins it: "Canon PowerShot A50" comes ahead of "Canon PowerShot A5", which would otherwise take
// its cameras. The result points into the static table, or is null when no row fits.
const CameraMatrixRow* find_row(const _QVImageInfo& info) {
  char lookup[130];
  // An overlong name is cut to 129 characters and still terminated, which does no harm to a prefix
  // match.
  std::snprintf(lookup, sizeof lookup, "%s %s", info.metadata.make, info.metadata.model);
  for (const CameraMatrixRow& row : kRows) {
    if (std::strncmp(lookup, row.name, std::strlen(row.name)) == 0) return &row;
  }
  return nullptr;
}

// The pseudoinverse of the colors x 3 matrix cam_rgb, by Gauss-Jordan elimination without
// pivoting on [cam_rgb' cam_rgb | I]; false when a pivot is zero (a matrix of rank below 3).
bool pseudoinverse(const double (&cam_rgb)[kMaxColors][3], int colors,
                   double (&inverse)[kMaxColors][3]) {
  // The left half has to start at zero because products are summed into it; the right half starts
  // as the identity and ends as the inverse of the left.
  double work[3][6] = {};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < colors; ++k) work[i][j] += cam_rgb[k][i] * cam_rgb[k][j];
      work[i][j + 3] = i == j ? 1.0 : 0.0;
    }
  }
  for (int i = 0; i < 3; ++i) {
    const double pivot = work[i][i];
    // The product of a matrix's transpose with the matrix is symmetric and has no negative
    // eigenvalue, so even without row swaps a pivot reaches zero only when the columns of cam_rgb
    // depend on each other. The finite test stops input that overflowed or holds a NaN.
    if (pivot == 0.0 || !std::isfinite(pivot)) return false;
    for (int j = 0; j < 6; ++j) work[i][j] /= pivot;
    for (int k = 0; k < 3; ++k) {
      if (k == i) continue;
      // A copy is needed because the loop overwrites its source: work[k][i] becomes 0 at j = i,
      // and the columns after it still need the old value. The same holds for pivot above.
      const double factor = work[k][i];
      for (int j = 0; j < 6; ++j) work[k][j] -= work[i][j] * factor;
    }
  }
  for (int i = 0; i < colors; ++i) {
    for (int j = 0; j < 3; ++j) {
      inverse[i][j] = 0.0;
      // The result is kept with the camera colour as first index, the transpose of the usual
      // pseudoinverse; the caller swaps the indices when it fills rgb_cam.
      for (int k = 0; k < 3; ++k) inverse[i][j] += work[j][k + 3] * cam_rgb[i][k];
      if (!std::isfinite(inverse[i][j])) return false;
    }
  }
  return true;
}

}  // namespace

// The span covers a static array, so it stays valid for the whole run of the program.
std::span<const CameraMatrixRow> camera_matrix_table() { return kRows; }

void apply_camera_matrix_table(_QVImageInfo* info) {
  if (info->colors == 3 || info->colour.raw_color == 0) return;
  const CameraMatrixRow* row = find_row(*info);
  // Fewer than three colours leave the elimination without an inverse.
  if (row == nullptr || info->colors < 3 || info->colors > kMaxColors) return;
  const int colors = info->colors;
  double cam_rgb[kMaxColors][3] = {};
  double row_sum[kMaxColors] = {};
  for (int i = 0; i < colors; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Camera from XYZ times XYZ from sRGB gives camera from linear sRGB. The sum of a row is
      // then that colour's response to white: for the first colour of the SONY DSC-F828, 0.7924 *
      // 0.9505 - 0.1910 - 0.0777 * 1.0888 is about 0.478.
      for (int k = 0; k < 3; ++k)
        cam_rgb[i][j] += row->matrix[3 * i + k] / kMatrixScale * kXyzFromRgb[k][j];
      row_sum[i] += cam_rgb[i][j];
    }
    // A row left empty in the table also ends here, at its first colour and before the record is
    // touched.
    if (row_sum[i] == 0.0) return;  // a three-colour row asked for a fourth colour
    // From here on equal red, green and blue of 1 give 1 in each camera colour; the scale taken
    // out comes back as pre_mul.
    for (double& v : cam_rgb[i]) v /= row_sum[i];
  }
  double inverse[kMaxColors][3];
  if (!pseudoinverse(cam_rgb, colors, inverse)) return;
  // A black of 0 in the row means that it gives none, and the level already in the record stays.
  if (row->black != 0) info->levels.black = row->black;
  // A row sum of 0.478 gives a multiplier of about 2.09, which lifts that colour's response to
  // white back to 1.
  for (int i = 0; i < colors; ++i) info->colour.pre_mul[i] = static_cast<float>(1.0 / row_sum[i]);
  // rgb_cam leads from camera colours to RGB, so the output colour is its first index but the
  // second one of inverse.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < colors; ++j) info->colour.rgb_cam[i][j] = static_cast<float>(inverse[j][i]);
  info->colour.raw_color = 0;
}
