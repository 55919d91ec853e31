/*
 * Turns an RGB chart into the bytes of an uncompressed 16-bit DNG, as a camera with the chosen
 * filter, levels and neutral would record it. write_synthetic_dng checks the options, has
 * mosaic_chart compute the sensor plane, writes the tags that describe that plane, then cuts it
 * into strips in the file's byte order. Samples and tags come from the same options and the same
 * helpers, such as cfa_color and neutral_scale, so a change to one side has to be matched on the
 * other.
 */
#include "tests/support/synthetic_dng.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "tests/support/mosaic.h"

namespace test_support {

namespace {

// Linear sRGB from CIE XYZ (D65), the sRGB standard's matrix.
constexpr std::array<double, 9> kXyzToLinearSrgb{3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                                                 0.0415, 0.0557,  -0.2040, 1.0570};
// Signed values are stored to four decimals, which holds the matrix above exactly: -1.5372 becomes
// -15372/10000.
constexpr int kMatrixDenominator = 10000;
// Unsigned values are stored to six decimals: 0.5 becomes 500000/1000000.
constexpr uint32_t kRationalDenominator = 1000000;
// The target size of a strip when the options give no row count; a strip still holds at least one
// whole row.
constexpr uint64_t kStripBytes = 65536;

// Unscoped, so that a tag passes as the plain uint16_t that the IFD setters and the table helper
// below take.
enum Tag : uint16_t {
  kNewSubFileType = 254,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kMake = 271,
  kModel = 272,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kPlanarConfiguration = 284,
  kCfaRepeatPatternDim = 33421,
  kCfaPattern = 33422,
  kIsoSpeedRatings = 34855,
  kDateTimeOriginal = 36867,
  kLensModel = 42036,
  kDngVersion = 50706,
  kCfaPlaneColor = 50710,
  kUniqueCameraModel = 50708,
  kBlackLevel = 50714,
  kWhiteLevel = 50717,
  kDefaultScale = 50718,
  kDefaultCropOrigin = 50719,
  kDefaultCropSize = 50720,
  kColorMatrix1 = 50721,
  kColorMatrix2 = 50722,
  kCameraCalibration1 = 50723,
  kCameraCalibration2 = 50724,
  kAnalogBalance = 50727,
  kAsShotNeutral = 50728,
  kAsShotWhiteXY = 50729,
  kBaselineExposure = 50730,
  kCalibrationIlluminant1 = 50778,
  kCalibrationIlluminant2 = 50779,
  kForwardMatrix1 = 50964,
  kForwardMatrix2 = 50965,
  kProfileName = 50936,
  kProfileHueSatMapDims = 50937,
  kProfileHueSatMapData1 = 50938,
  kProfileEmbedPolicy = 50941,
  kProfileLookTableDims = 50981,
  kProfileLookTableData = 50982,
  kActiveArea = 50829,
  kOpcodeList1 = 51008,
  kOpcodeList3 = 51022,
  kProfileGainTableMap = 52525,
};
constexpr int64_t kPhotometricCfa = 32803;
constexpr int64_t kPhotometricLinearRaw = 34892;
// Linear luminance of linear sRGB (the Rec. 709 weights).
constexpr std::array<double, 3> kLuminanceWeights{0.2126, 0.7152, 0.0722};
// CFA colour codes of the four-colour filter's planes: cyan, magenta, yellow, green.
constexpr int64_t kCmygCodes[4] = {3, 4, 5, 1};

// The size of the whole recorded plane, margins included; the chart's own size is that of the
// active area.
struct Frame {
  int width;
  int height;
};

// Throws std::invalid_argument on options that cannot make a consistent file, and otherwise
// returns the chart's size plus the margins, which are ordered top, left, bottom, right. Both
// mosaic_chart and write_synthetic_dng start here, so the code after it relies on these ranges
// without testing them again.
Frame checked_frame(const RgbImage& chart, const SyntheticDngOptions& o) {
  // The sizes are tested first, so the casts to unsigned in the product only ever see positive
  // numbers.
  if (chart.width < 1 || chart.height < 1 || chart.max_value < 1 ||
      chart.samples.size() != uint64_t(chart.width) * uint64_t(chart.height) * 3) {
    throw std::invalid_argument("the chart has no pixels or the wrong number of samples");
  }
  if (o.black >= o.white || o.white > 65535) {
    throw std::invalid_argument("black must be below white, and white at most 65535");
  }
  for (double n : o.neutral) {
    // Written as !(n > 0) rather than n <= 0 so that NaN is refused too.
    if (!(n > 0) || !std::isfinite(n)) throw std::invalid_argument("neutral values must be > 0");
  }
  if (o.as_shot_white_xy) {
    for (double c : *o.as_shot_white_xy) {
      if (!(c > 0 && c < 1)) throw std::invalid_argument("white x and y must be in (0, 1)");
    }
  }
  for (int m : o.margins) {
    if (m < 0) throw std::invalid_argument("margins cannot be negative");
  }
  // Widened before adding, so that huge margins reach the limit test below instead of overflowing
  // an int.
  const int64_t width = int64_t(chart.width) + o.margins[1] + o.margins[3];
  const int64_t height = int64_t(chart.height) + o.margins[0] + o.margins[2];
  if (width > 65535 || height > 65535) throw std::invalid_argument("the frame is too large");
  if (o.rows_per_strip < 0) throw std::invalid_argument("rows per strip cannot be negative");
  // The flags add up as 0 or 1 each; a sum of 0 means the Bayer filter given by the layout.
  if (int(o.cmyg) + int(o.xtrans) + int(o.linear_raw) + int(o.monochrome) > 1) {
    throw std::invalid_argument("a DNG has one filter, or none when LinearRaw");
  }
  for (double scale : o.default_scale) {
    if (!(scale > 0) || !std::isfinite(scale)) throw std::invalid_argument("scales must be > 0");
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

// Monochrome is LinearRaw as well, but with one sample per pixel where linear_raw has three.
uint32_t samples_per_pixel(const SyntheticDngOptions& o) { return o.linear_raw ? 3 : 1; }
bool linear_raw(const SyntheticDngOptions& o) { return o.linear_raw || o.monochrome; }

// Divides by the largest value, so that the strongest channel keeps its full range and no channel
// is scaled above 1: {1, 2, 1.5} gives {0.5, 1, 0.75}.
std::array<double, 3> neutral_scale(const SyntheticDngOptions& o) {
  const double largest = std::max({o.neutral[0], o.neutral[1], o.neutral[2]});
  return {o.neutral[0] / largest, o.neutral[1] / largest, o.neutral[2] / largest};
}

// The XYZ to camera matrix, row by row. An explicit matrix wins; the four-colour filter gets 4
// rows of 3; otherwise it is the XYZ to linear sRGB matrix with each row scaled by the neutral,
// the same scale mosaic_chart puts on the samples, so that matrix and samples agree.
std::vector<double> color_matrix(const SyntheticDngOptions& o) {
  if (o.color_matrix) return {o.color_matrix->begin(), o.color_matrix->end()};
  if (o.cmyg) {
    std::vector<double> m;
    for (const auto& response : kCmygResponse) {
      for (int j = 0; j < 3; ++j) {
        double v = 0;
        // The filter's response to linear sRGB times the XYZ to sRGB matrix: k runs over red,
        // green and blue, j over X, Y and Z.
        for (int k = 0; k < 3; ++k) v += response[size_t(k)] * kXyzToLinearSrgb[size_t(3 * k + j)];
        m.push_back(v);
      }
    }
    return m;
  }
  const auto scale = neutral_scale(o);
  std::vector<double> m(kXyzToLinearSrgb.begin(), kXyzToLinearSrgb.end());
  // i / 3 is the row, hence the camera channel: entries 3 to 5 all take the green scale.
  for (int i = 0; i < 9; ++i) m[static_cast<size_t>(i)] *= scale[static_cast<size_t>(i / 3)];
  return m;
}

void write_camera_profile(TiffIfd& ifd, const KitCameraProfile& profile) {
  if (!profile.name.empty()) ifd.set_ascii(kProfileName, profile.name);
  ifd.set(kProfileEmbedPolicy, TiffType::u32, {profile.embed_policy});
  const auto table = [&](uint16_t dims_tag, uint16_t data_tag, const std::array<uint32_t, 3>& dims,
                         const std::vector<float>& data) {
    // A first dimension of 0 stands for no table; neither of its two tags is written then.
    if (dims[0] == 0) return;
    ifd.set(dims_tag, TiffType::u32, {dims[0], dims[1], dims[2]});
    ifd.set_floats(data_tag, data);
  };
  table(kProfileHueSatMapDims, kProfileHueSatMapData1, profile.hue_sat_dims, profile.hue_sat_data);
  table(kProfileLookTableDims, kProfileLookTableData, profile.look_table_dims,
        profile.look_table_data);
}

}  // namespace

std::optional<CfaLayout> parse_cfa_layout(std::string_view name) {
  // Matching ignores case. The cast to unsigned char below is needed because toupper is undefined
  // for negative char values.
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "RGGB") return CfaLayout::rggb;
  if (upper == "BGGR") return CfaLayout::bggr;
  if (upper == "GRBG") return CfaLayout::grbg;
  if (upper == "GBRG") return CfaLayout::gbrg;
  return std::nullopt;
}

// Numbers the sites of a 2 x 2 block row by row: row 1, column 0 is plane 2. The same number
// indexes kCmygCodes and kCmygResponse.
int cmyg_plane(int row, int column) { return (row & 1) * 2 + (column & 1); }

int cfa_color(CfaLayout layout, int row, int column) {
  // Indexed by the enumerator's value, so the rows must stay in the order rggb, bggr, grbg, gbrg.
  // For grbg, row 1, column 0 reads entry 2 of the third row: 2, blue.
  static constexpr int kPatterns[4][4] = {{0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}, {1, 2, 0, 1}};
  return kPatterns[static_cast<int>(layout)][(row & 1) * 2 + (column & 1)];
}

// Serialises the map field by field in the given byte order: the vertical and horizontal point
// counts, the spacings and origins as doubles, the count along the third axis, then the weights
// and gains as floats. Readers find fields by position, so the order of the calls is the format.
std::vector<uint8_t> gain_table_map_bytes(const KitGainTableMap& map, ByteOrder order) {
  std::vector<uint8_t> out;
  const auto put = [&](uint64_t bits, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      // Little-endian emits the lowest byte first; for 4 big-endian bytes the shifts run 24, 16,
      // 8, 0.
      const int shift = 8 * (order == ByteOrder::little ? i : bytes - 1 - i);
      out.push_back(static_cast<uint8_t>(bits >> shift));
    }
  };
  const auto put_f64 = [&](double v) { put(std::bit_cast<uint64_t>(v), 8); };
  const auto put_f32 = [&](float v) { put(std::bit_cast<uint32_t>(v), 4); };
  put(map.points_v, 4);
  put(map.points_h, 4);
  for (const double v : {map.spacing_v, map.spacing_h, map.origin_v, map.origin_h}) put_f64(v);
  put(map.points_n, 4);
  for (const float w : map.weights) put_f32(w);
  for (const float g : map.gains) put_f32(g);
  return out;
}

// A list of one opcode with an unknown number, not marked optional, so a reader that honours the
// flags has to refuse the image. It takes no byte order because DNG opcode lists are big-endian in
// every file.
std::vector<uint8_t> refused_opcode_list() {
  constexpr uint32_t kUnknownOpcode = 200;
  constexpr uint32_t kDngVersion = 0x01030000;
  std::vector<uint8_t> list;
  // Count, opcode, version, flags (0: required), parameter bytes; big-endian.
  for (const uint32_t word : {1u, kUnknownOpcode, kDngVersion, 0u, 0u})
    for (int shift = 24; shift >= 0; shift -= 8)
      list.push_back(static_cast<uint8_t>(word >> shift));
  return list;
}

// Decodes an sRGB value in 0 to 1 to linear light, with the linear segment near black: 0.5 gives
// about 0.214.
double srgb_to_linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Computes the recorded plane: each chart sample is decoded to linear light, scaled by the
// neutral, combined as the filter at its site asks, and mapped to the range from black to white.
// The plane starts filled with black, so the margins, which the loops never visit, stay at the
// black level.
std::vector<uint16_t> mosaic_chart(const RgbImage& chart, const SyntheticDngOptions& o) {
  const Frame frame = checked_frame(chart, o);
  const auto scale = neutral_scale(o);
  const double range = double(o.white) - double(o.black);
  const uint64_t per_pixel = samples_per_pixel(o);
  std::vector<uint16_t> raw(uint64_t(frame.width) * uint64_t(frame.height) * per_pixel,
                            static_cast<uint16_t>(o.black));
  for (int y = 0; y < chart.height; ++y) {
    for (int x = 0; x < chart.width; ++x) {
      // Position in the frame, shifted by the top and left margins; the next index is into the
      // chart, which has none.
      const uint64_t frame_at =
          uint64_t(y + o.margins[0]) * uint64_t(frame.width) + uint64_t(x + o.margins[1]);
      const uint64_t at = (uint64_t(y) * uint64_t(chart.width) + uint64_t(x)) * 3;
      const auto linear = [&](int color) {
        return srgb_to_linear(double(chart.samples[at + uint64_t(color)]) / chart.max_value) *
               scale[static_cast<size_t>(color)];
      };
      for (uint64_t sample = 0; sample < per_pixel; ++sample) {
        double light = 0;
        if (o.cmyg) {
          // The filter's phase follows chart coordinates, not frame ones: the pattern starts at
          // the active area's corner, as DNG defines it, whatever the margins are.
          const auto& response = kCmygResponse[size_t(cmyg_plane(y, x))];
          for (int c = 0; c < 3; ++c) light += response[size_t(c)] * linear(c);
        } else if (o.xtrans) {
          light = linear(kXTransLayout[size_t(y % 6)][size_t(x % 6)]);
        } else if (o.monochrome) {
          for (int c = 0; c < 3; ++c) light += kLuminanceWeights[size_t(c)] * linear(c);
        } else {
          // LinearRaw keeps all three colours at every pixel; a Bayer site keeps only its own.
          light = linear(o.linear_raw ? int(sample) : cfa_color(o.layout, y, x));
        }
        // With black 1000 and white 5000, a light of 0.25 gives 1000 + 0.25 * 4000 = 2000.
        const double value = double(o.black) + light * range;
        // The clamp catches light above 1, which a weighted sum of channels may reach, before the
        // value is narrowed to 16 bits.
        raw[frame_at * per_pixel + sample] =
            static_cast<uint16_t>(std::clamp(std::lround(value), long(o.black), long(o.white)));
      }
    }
  }
  return raw;
}

// Builds a file with a single main IFD that holds the raw image itself. With omit_default_tags, a
// tag is left out where a reader's default already gives its value, and is still written where the
// options depart from that default.
std::vector<uint8_t> write_synthetic_dng(const RgbImage& chart, const SyntheticDngOptions& o) {
  const Frame frame = checked_frame(chart, o);
  const std::vector<uint16_t> raw = mosaic_chart(chart, o);

  TiffBuilder tiff(o.order);
  TiffIfd& ifd = tiff.add_ifd();
  const bool margins = o.margins != std::array<int, 4>{0, 0, 0, 0};
  const bool all_tags = !o.omit_default_tags;
  if (all_tags) ifd.set(kNewSubFileType, TiffType::u32, {0});
  ifd.set(kImageWidth, TiffType::u32, {frame.width});
  ifd.set(kImageLength, TiffType::u32, {frame.height});
  if (o.linear_raw)
    ifd.set(kBitsPerSample, TiffType::u16, {16, 16, 16});
  else
    ifd.set(kBitsPerSample, TiffType::u16, {16});
  if (all_tags) ifd.set(kCompression, TiffType::u16, {1});
  ifd.set(kPhotometric, TiffType::u16, {linear_raw(o) ? kPhotometricLinearRaw : kPhotometricCfa});
  ifd.set_ascii(kMake, o.make);
  ifd.set_ascii(kModel, o.model);
  // The TIFF default is one sample per pixel, so three-sample data cannot go without this tag.
  if (all_tags || linear_raw(o)) ifd.set(kSamplesPerPixel, TiffType::u16, {samples_per_pixel(o)});
  if (all_tags) ifd.set(kPlanarConfiguration, TiffType::u16, {1});
  if (o.cmyg) {
    ifd.set(kCfaRepeatPatternDim, TiffType::u16, {2, 2});
    ifd.set(kCfaPattern, TiffType::u8,
            {kCmygCodes[0], kCmygCodes[1], kCmygCodes[2], kCmygCodes[3]});
    // Needed because the default plane colours are red, green and blue, which do not fit this
    // filter.
    ifd.set(kCfaPlaneColor, TiffType::u8,
            {kCmygCodes[0], kCmygCodes[1], kCmygCodes[2], kCmygCodes[3]});
  } else if (o.xtrans) {
    std::vector<int64_t> pattern;
    // The pattern is stored row by row, 36 codes for the 6 x 6 layout.
    for (const auto& row : kXTransLayout) pattern.insert(pattern.end(), row.begin(), row.end());
    ifd.set(kCfaRepeatPatternDim, TiffType::u16, {6, 6});
    ifd.set(kCfaPattern, TiffType::u8, pattern);
  } else if (!linear_raw(o)) {
    ifd.set(kCfaRepeatPatternDim, TiffType::u16, {2, 2});
    ifd.set(kCfaPattern, TiffType::u8,
            {cfa_color(o.layout, 0, 0), cfa_color(o.layout, 0, 1), cfa_color(o.layout, 1, 0),
             cfa_color(o.layout, 1, 1)});
  }
  ifd.set(kDngVersion, TiffType::u8, {1, 4, 0, 0});
  ifd.set_ascii(kUniqueCameraModel,
                o.unique_camera_model.empty() ? o.make + " " + o.model : o.unique_camera_model);
  // The defaults are black 0 and, for 16-bit samples, white 65535.
  if (all_tags || o.black != 0) ifd.set(kBlackLevel, TiffType::u32, {o.black});
  if (all_tags || o.white != 65535) ifd.set(kWhiteLevel, TiffType::u32, {o.white});
  if (all_tags || margins) {
    // Top, left, bottom, right, the last two exclusive: a chart 100 wide and 50 high with top
    // margin 2 and left margin 4 gives 2, 4, 52, 104.
    ifd.set(kActiveArea, TiffType::u32,
            {o.margins[0], o.margins[1], o.margins[0] + chart.height, o.margins[1] + chart.width});
  }
  if (all_tags) ifd.set(kDefaultCropOrigin, TiffType::u32, {0, 0});
  // The default crop size is that of the full image, so it has to be written once margins make the
  // frame larger than the chart.
  if (all_tags || margins) ifd.set(kDefaultCropSize, TiffType::u32, {chart.width, chart.height});
  const auto signed_rationals = [](const auto& values) {
    std::vector<SRational> out;
    for (double v : values)
      out.push_back(
          {static_cast<int32_t>(std::lround(v * kMatrixDenominator)), kMatrixDenominator});
    return out;
  };
  if (!o.without_color_matrix) {
    ifd.set_srationals(kColorMatrix1, signed_rationals(color_matrix(o)));
    ifd.set(kCalibrationIlluminant1, TiffType::u16, {o.illuminant});
  }
  if (o.color_matrix2) {
    ifd.set_srationals(kColorMatrix2, signed_rationals(*o.color_matrix2));
    ifd.set(kCalibrationIlluminant2, TiffType::u16, {o.illuminant2});
  }
  for (const auto& [tag, matrix] : {std::pair{kCameraCalibration1, &o.camera_calibration1},
                                    std::pair{kCameraCalibration2, &o.camera_calibration2},
                                    std::pair{kForwardMatrix1, &o.forward_matrix1},
                                    std::pair{kForwardMatrix2, &o.forward_matrix2}}) {
    // The pointer leads to an optional: one dereference asks whether it is set, the second reaches
    // the matrix.
    if (*matrix) ifd.set_srationals(tag, signed_rationals(**matrix));
  }
  const auto rationals = [](const auto& values) {
    std::vector<URational> out;
    for (double v : values)
      out.push_back(
          {static_cast<uint32_t>(std::lround(v * kRationalDenominator)), kRationalDenominator});
    return out;
  };
  if (o.analog_balance) ifd.set_rationals(kAnalogBalance, rationals(*o.analog_balance));
  // A DNG carries either the white point's xy or the neutral, not both; the xy wins when given.
  if (o.as_shot_white_xy) {
    ifd.set_rationals(kAsShotWhiteXY, rationals(*o.as_shot_white_xy));
  } else if (o.cmyg) {
    // The neutral needs one value per colour plane, four here, while the options' neutral has
    // three.
    ifd.set_rationals(kAsShotNeutral, rationals(std::array<double, 4>{1, 1, 1, 1}));
  } else {
    ifd.set_rationals(kAsShotNeutral, rationals(o.neutral));
  }
  if (o.camera_profile) write_camera_profile(ifd, *o.camera_profile);
  if (o.baseline_exposure != 0) {
    ifd.set_srationals(kBaselineExposure, {{static_cast<int32_t>(std::lround(
                                                o.baseline_exposure * kMatrixDenominator)),
                                            kMatrixDenominator}});
  }
  if (o.default_scale != std::array<double, 2>{1, 1})
    ifd.set_rationals(kDefaultScale, rationals(o.default_scale));
  if (!o.opcode_list1.empty()) ifd.set_bytes(kOpcodeList1, TiffType::undefined, o.opcode_list1);
  if (!o.opcode_list3.empty()) ifd.set_bytes(kOpcodeList3, TiffType::undefined, o.opcode_list3);
  // The map's bytes are opaque to the TIFF builder, so they must already be in the file's byte
  // order.
  if (o.gain_table_map)
    ifd.set_bytes(kProfileGainTableMap, TiffType::undefined,
                  gain_table_map_bytes(*o.gain_table_map, o.order));
  if (!o.date_time_original.empty())
    ifd.exif_ifd().set_ascii(kDateTimeOriginal, o.date_time_original);
  if (!o.lens_model.empty()) ifd.exif_ifd().set_ascii(kLensModel, o.lens_model);
  if (o.iso != 0) ifd.exif_ifd().set(kIsoSpeedRatings, TiffType::u16, {o.iso});

  const uint64_t row_samples = uint64_t(frame.width) * samples_per_pixel(o);
  // Two bytes for each 16-bit sample.
  const uint64_t row_bytes = row_samples * 2;
  int rows_per_strip = frame.height;  // the default: the whole image in one strip
  if (o.rows_per_strip > 0) {
    rows_per_strip = o.rows_per_strip;
  } else if (all_tags) {
    // A row of 4000 single samples takes 8000 bytes, so a strip gets 65536 / 8000 = 8 rows. A row
    // longer than the target would give 0, which the maximum raises to 1 so that the loop below
    // advances.
    rows_per_strip = static_cast<int>(std::max<uint64_t>(1, kStripBytes / row_bytes));
  }
  // Without the tag a reader takes the image as one strip, so it may be left out only when that is
  // true.
  if (all_tags || rows_per_strip < frame.height)
    ifd.set(kRowsPerStrip, TiffType::u32, {rows_per_strip});
  std::vector<std::vector<uint8_t>> strips;
  for (int top = 0; top < frame.height; top += rows_per_strip) {
    // The last strip holds what remains: 20 rows at 8 per strip make 8, 8 and 4.
    const int rows = std::min(rows_per_strip, frame.height - top);
    std::vector<uint8_t>& strip = strips.emplace_back();
    strip.reserve(row_bytes * uint64_t(rows));
    // Offsets into the plane count samples, not bytes or pixels.
    const auto first = raw.begin() + int64_t(top) * int64_t(row_samples);
    for (auto it = first; it != first + int64_t(rows) * int64_t(row_samples); ++it) {
      const uint8_t lo = static_cast<uint8_t>(*it), hi = static_cast<uint8_t>(*it >> 8);
      // Samples follow the byte order of the file's header: 0x1234 is stored as 34 12 in
      // little-endian and 12 34 in big-endian.
      strip.push_back(o.order == ByteOrder::little ? lo : hi);
      strip.push_back(o.order == ByteOrder::little ? hi : lo);
    }
  }
  ifd.set_strips(std::move(strips));
  return tiff.bytes();
}

}  // namespace test_support
