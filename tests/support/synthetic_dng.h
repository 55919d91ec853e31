#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_chart.h"
#include "tests/support/tiff_builder.h"

namespace test_support {

enum class CfaLayout { rggb, bggr, grbg, gbrg };

std::optional<CfaLayout> parse_cfa_layout(std::string_view name);  // "RGGB", ... any case

// How much of linear red, green and blue each plane of the four-colour filter records, plane
// by plane (cyan, magenta, yellow, green), and the plane of a site.
inline constexpr std::array<std::array<double, 3>, 4> kCmygResponse = {
    {{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}, {0, 1, 0}}};
int cmyg_plane(int row, int column);
// Colour (0 red, 1 green, 2 blue) at a position counted from the active area's origin.
int cfa_color(CfaLayout layout, int row, int column);

// A camera profile in IFD 0 beside the colour matrix, as DNGs carry their own. Tables hold
// three floats an entry (hue shift in degrees, saturation scale, value scale), value divisions
// outermost, then hue, then saturation; a table without divisions is not written.
struct KitCameraProfile {
  std::string name;     // ProfileName
  uint32_t embed_policy = 0;  // ProfileEmbedPolicy
  std::array<uint32_t, 3> hue_sat_dims{0, 0, 0};  // ProfileHueSatMapDims: hue, sat, value
  std::vector<float> hue_sat_data;                 // ProfileHueSatMapData1
  std::array<uint32_t, 3> look_table_dims{0, 0, 0};
  std::vector<float> look_table_data;
};

// A ProfileGainTableMap: a grid of points over the image (positions relative to its height
// and width), each holding a table of gains indexed by the weighted mix of a pixel's red,
// green, blue, smallest and largest values.
struct KitGainTableMap {
  uint32_t points_v = 1, points_h = 1;
  double spacing_v = 1, spacing_h = 1;
  double origin_v = 0, origin_h = 0;
  uint32_t points_n = 2;  // table entries of each point
  std::array<float, 5> weights{0, 1, 0, 0, 0};
  std::vector<float> gains;  // point row by row, point by point, entry by entry
};

// The map's tag bytes in `order`.
std::vector<uint8_t> gain_table_map_bytes(const KitGainTableMap& map, ByteOrder order);

struct SyntheticDngOptions {
  CfaLayout layout = CfaLayout::rggb;
  uint32_t black = 0;
  uint32_t white = 65535;
  std::array<double, 3> neutral{1, 1, 1};  // AsShotNeutral: the camera's response to white
  // AsShotWhiteXY (chromaticity x, y), written in place of AsShotNeutral when set; the mosaic
  // and the default matrix still follow the neutral.
  std::optional<std::array<double, 2>> as_shot_white_xy;
  // ColorMatrix1 (XYZ to camera, row by row); by default the XYZ-to-linear-sRGB matrix scaled
  // by the neutral, which is what the mosaic was made with.
  std::optional<std::array<double, 9>> color_matrix;
  uint16_t illuminant = 21;  // CalibrationIlluminant1: D65
  // The second calibration, written when its colour matrix is set: ColorMatrix2 under
  // CalibrationIlluminant2 (by default standard light A).
  std::optional<std::array<double, 9>> color_matrix2;
  uint16_t illuminant2 = 17;
  // CameraCalibration1 and 2, ForwardMatrix1 and 2 (row by row) and AnalogBalance, each
  // written when set. The mosaic does not follow them: the test sets the neutral it implies.
  std::optional<std::array<double, 9>> camera_calibration1;
  std::optional<std::array<double, 9>> camera_calibration2;
  std::optional<std::array<double, 9>> forward_matrix1;
  std::optional<std::array<double, 9>> forward_matrix2;
  std::optional<std::array<double, 3>> analog_balance;
  std::string make = "Ostravel";
  std::string model = "Synthetic CFA";
  std::string unique_camera_model;  // default: make and model
  // Masked border around the chart, filled with the black level: top, left, bottom, right.
  std::array<int, 4> margins{0, 0, 0, 0};
  int rows_per_strip = 0;  // 0: as many rows as fit 64 KiB
  // Leaves out every tag whose value is its TIFF or DNG default (NewSubFileType, Compression,
  // SamplesPerPixel, PlanarConfiguration, RowsPerStrip with the image in one strip, and
  // BlackLevel, WhiteLevel, ActiveArea, DefaultCropOrigin and DefaultCropSize when they hold
  // their defaults), as writers that rely on the defaults do.
  bool omit_default_tags = false;
  // DefaultScale (horizontal, vertical): the pixels' aspect; written when not 1:1.
  std::array<double, 2> default_scale{1, 1};
  // A LinearRaw DNG: every pixel keeps its three colours, and no CFA tags are written.
  bool linear_raw = false;
  // A monochrome LinearRaw DNG: one sample a pixel, the chart's linear luminance.
  bool monochrome = false;
  // A four-colour filter in place of `layout`: cyan, magenta on even rows, yellow, green on odd
  // ones (planes in that order), each complementary colour the mean of the two primaries it
  // passes; white gives every plane the same level, which AsShotNeutral says.
  bool cmyg = false;
  // The 6 x 6 X-Trans filter of mosaic.h (kXTransLayout) in place of `layout`.
  bool xtrans = false;
  // OpcodeList3 as stored in the file (big-endian opcode-list bytes); written when not empty.
  std::vector<uint8_t> opcode_list3;
  std::optional<KitGainTableMap> gain_table_map;  // ProfileGainTableMap, in the file's order
  ByteOrder order = ByteOrder::little;
  // EXIF texts, written in an EXIF IFD when any is set: DateTimeOriginal ("YYYY:MM:DD hh:mm:ss")
  // and LensModel.
  std::string date_time_original;
  std::string lens_model;
  uint16_t iso = 0;  // ISOSpeedRatings in the EXIF IFD when not 0
  double baseline_exposure = 0;  // BaselineExposure in stops, written when not 0
  std::optional<KitCameraProfile> camera_profile;
  // No ColorMatrix1 (nor CalibrationIlluminant1) at all, as some writers leave a DNG.
  bool without_color_matrix = false;
  // OpcodeList1 as stored in the file, as opcode_list3; written when not empty.
  std::vector<uint8_t> opcode_list1;
};

// An opcode list (as stored in a file) of one required opcode of a number no DNG version
// defines, which the toolkit refuses to apply.
std::vector<uint8_t> refused_opcode_list();

// sRGB-encoded [0, 1] to linear light.
double srgb_to_linear(double encoded);

// The raw frame: chart made linear, scaled per colour by the neutral (largest component 1),
// put between black and white and mosaicked (three samples a pixel for a LinearRaw DNG, its
// luminance for a monochrome one); margins hold the black level. Row by row, the frame being the
// chart plus the margins.
std::vector<uint16_t> mosaic_chart(const RgbImage& chart, const SyntheticDngOptions& options);

// A CFA (or LinearRaw) DNG of the mosaic in uncompressed 16-bit strips. Throws std::invalid_argument for
// options that make no DNG (black not below white, a neutral that is not positive, ...).
std::vector<uint8_t> write_synthetic_dng(const RgbImage& chart, const SyntheticDngOptions& options);

}  // namespace test_support
