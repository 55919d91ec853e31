// Radiance HDR pictures: a text header, a resolution line and scan lines of shared-exponent
// pixels (RGBE or XYZE), flat, with the old run markers or in the adaptive run-length coding.
// The resolution line lays the scan lines out: rows or columns, in either direction each way
// ("-Y height +X width" is rows from the top, each from the left).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"

namespace {

constexpr size_t kMaxRadianceHeaderBytes = 64 * 1024;
constexpr uint32_t kMaxRadianceSide = 1000000;
// The adaptive coding holds rows of 8 to 32767 pixels, each marked by 2, 2 and the width.
constexpr uint32_t kMinCodedWidth = 8, kMaxCodedWidth = 32767;
constexpr uint8_t kCodedRowMarker = 2;
constexpr uint8_t kOldRunMarker = 1;
constexpr int kExponentBias = 128 + 8;
constexpr uint32_t kRgbeBytes = 4;
constexpr size_t kShortestHeaderLine = 3;

using Rgbe = std::array<uint8_t, kRgbeBytes>;

// The header's lines up to the empty line, and where the resolution line begins.
bool read_radiance_header(ByteReader& in, std::vector<std::string>& lines) {
  std::string line;
  while (in.position() < kMaxRadianceHeaderBytes && in.remaining() > 0) {
    const char c = static_cast<char>(in.u8());
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.empty()) return !lines.empty();
    lines.push_back(std::move(line));
    line.clear();
  }
  return false;
}

// Where the scan lines put their pixels. The picture is `width` (along X) by `height` (along Y);
// Y grows upwards, so "-Y" starts at the top.
struct RadianceLayout {
  uint32_t width = 0, height = 0;
  bool columns = false;        // the scan lines run along Y, one after another along X
  bool bottom_up = false;      // "+Y": the first along Y is the bottom
  bool right_to_left = false;  // "-X": the first along X is the rightmost
  uint32_t scan_lines() const { return columns ? width : height; }
  uint32_t scan_line_pixels() const { return columns ? height : width; }
  // The picture's column and row of pixel `j` of scan line `i`.
  uint32_t x(uint32_t i, uint32_t j) const {
    const uint32_t along = columns ? i : j;
    return right_to_left ? width - 1 - along : along;
  }
  uint32_t y(uint32_t i, uint32_t j) const {
    const uint32_t along = columns ? j : i;
    return bottom_up ? height - 1 - along : along;
  }
};

// One axis of the resolution line: its sign, its letter and its size.
struct RadianceAxis {
  char sign = 0, letter = 0;
  unsigned long size = 0;
  bool valid() const {
    return (sign == '+' || sign == '-') && (letter == 'X' || letter == 'Y') && size >= 1 &&
           size <= kMaxRadianceSide;
  }
};

bool read_resolution(ByteReader& in, RadianceLayout& layout) {
  std::string line;
  while (in.remaining() > 0 && line.size() < 64) {
    const char c = static_cast<char>(in.u8());
    if (c == '\n') break;
    line += c;
  }
  RadianceAxis major, minor;
  char end = 0;
  if (std::sscanf(line.c_str(), "%c%c %lu %c%c %lu%c", &major.sign, &major.letter, &major.size,
                  &minor.sign, &minor.letter, &minor.size, &end) != 6 ||
      !major.valid() || !minor.valid() || major.letter == minor.letter)
    return false;
  layout.columns = major.letter == 'X';
  const RadianceAxis& x = layout.columns ? major : minor;
  const RadianceAxis& y = layout.columns ? minor : major;
  layout.width = static_cast<uint32_t>(x.size);
  layout.height = static_cast<uint32_t>(y.size);
  layout.right_to_left = x.sign == '-';
  layout.bottom_up = y.sign == '+';
  return true;
}

// kNarrower: the row's adaptive coding holds fewer pixels than the header's width, which the
// coding must repeat: the header declares a frame its data do not make.
enum class RowRead { kRead, kCut, kNarrower, kDamaged };

// One row of `width` pixels in any of the three codings, into `row` (`width` pixels), or, with
// no row, only followed to its end.
RowRead read_radiance_row(ByteReader& in, uint32_t width, Rgbe* row) {
  if (in.remaining() < kRgbeBytes) return RowRead::kCut;
  const uint8_t* head = in.data() + in.position();
  const uint32_t coded_width = uint32_t{head[2]} << 8 | head[3];
  if (width >= kMinCodedWidth && width <= kMaxCodedWidth && head[0] == kCodedRowMarker &&
      head[1] == kCodedRowMarker && (head[2] & 0x80) == 0) {
    if (coded_width != width) return coded_width < width ? RowRead::kNarrower : RowRead::kDamaged;
    in.skip(kRgbeBytes);
    // Each component's bytes for the whole row: runs (count > 128) and literals.
    for (uint32_t c = 0; c < kRgbeBytes; ++c) {
      uint32_t x = 0;
      while (x < width) {
        if (in.remaining() == 0) return RowRead::kCut;
        uint32_t count = in.u8();
        if (count > 128) {
          count -= 128;
          if (count > width - x) return RowRead::kDamaged;
          if (in.remaining() == 0) return RowRead::kCut;
          const uint8_t value = in.u8();
          if (row != nullptr)
            for (uint32_t i = 0; i < count; ++i) row[x + i][c] = value;
        } else {
          if (count == 0 || count > width - x) return RowRead::kDamaged;
          if (count > in.remaining()) return RowRead::kCut;
          if (row != nullptr)
            for (uint32_t i = 0; i < count; ++i) row[x + i][c] = in.data()[in.position() + i];
          in.skip(count);
        }
        x += count;
      }
    }
    return RowRead::kRead;
  }
  // Flat pixels; a pixel 1, 1, 1, n repeats the one before n times (n shifted up by 8 for each
  // marker in a row).
  uint32_t x = 0;
  int shift = 0;
  while (x < width) {
    Rgbe pixel;
    if (!in.read_bytes(pixel.data(), kRgbeBytes)) return RowRead::kCut;
    if (pixel[0] == kOldRunMarker && pixel[1] == kOldRunMarker && pixel[2] == kOldRunMarker) {
      if (x == 0 || shift > 16) return RowRead::kDamaged;
      const uint64_t count = uint64_t{pixel[3]} << shift;
      if (count > width - x) return RowRead::kDamaged;
      if (row != nullptr) std::fill_n(row + x, count, row[x - 1]);
      x += static_cast<uint32_t>(count);
      shift += 8;
      continue;
    }
    if (row != nullptr) row[x] = pixel;
    ++x;
    shift = 0;
  }
  return RowRead::kRead;
}

float radiance_value(uint8_t mantissa, uint8_t exponent) {
  if (exponent == 0) return 0.0f;
  return static_cast<float>(std::ldexp(mantissa + 0.5, int{exponent} - kExponentBias));
}

}  // namespace

namespace image_source_formats {

bool read_radiance(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                   DecodedRows* rows) {
  ByteReader in(bytes.data(), bytes.size());
  std::vector<std::string> lines;
  RadianceLayout layout;
  if (!read_radiance_header(in, lines) || !read_resolution(in, layout)) {
    // The header ends with the resolution line; a file that ends first is cut within it.
    properties.truncated = in.remaining() == 0;
    return false;
  }
  const uint32_t width = layout.width, height = layout.height;
  properties.type = ImageSourceType::kRadiance;
  properties.width = width;
  properties.height = height;
  properties.depth = 32;
  properties.color_model = ImageColorModel::kRGB;
  // The scan lines are followed one at a time also when only the properties are asked for: only
  // they tell where the data end, and a scan line's memory is all they take. A frame that would
  // not be decoded is not followed either.
  if (!decoded_image_fits(width, height, 3, 32)) return rows == nullptr;
  if (rows != nullptr &&
      !rows->allocate(width, height, 3, 32, true, RowsStart::kWrittenByDecoder))
    return false;
  std::vector<Rgbe> line(layout.scan_line_pixels());
  for (uint32_t i = 0; i < layout.scan_lines(); ++i) {
    // A row is kept or not as a whole; a column has a pixel in every row.
    const bool kept = rows != nullptr && (layout.columns || rows->keeps(layout.y(i, 0)));
    if (const RowRead read = read_radiance_row(in, layout.scan_line_pixels(),
                                               kept ? line.data() : nullptr);
        read != RowRead::kRead) {
      properties.truncated = read == RowRead::kCut;
      if (read == RowRead::kNarrower) properties.defect = ImageSourceDefect::kFrameBeyondItsData;
      return rows == nullptr;
    }
    if (!kept) continue;
    for (uint32_t j = 0; j < layout.scan_line_pixels(); ++j) {
      const uint32_t y = layout.y(i, j);
      if (!rows->keeps(y)) continue;
      float* out = reinterpret_cast<float*>(rows->row(y)) + uint64_t{layout.x(i, j)} * 3;
      for (uint32_t c = 0; c < 3; ++c) out[c] = radiance_value(line[j][c], line[j][3]);
    }
  }
  return true;
}

}  // namespace image_source_formats

RadianceChromaticities read_radiance_chromaticities(const std::filesystem::path& path) {
  RadianceChromaticities result;
  std::ifstream file(path, std::ios::binary);
  bool xyz = false, primaries = false;
  std::string line;
  size_t read = 0;
  while (read < kMaxRadianceHeaderBytes && std::getline(file, line) &&
         line.size() >= kShortestHeaderLine) {
    read += line.size() + 1;
    constexpr std::string_view kPrimaries = "PRIMARIES=", kFormat = "FORMAT=";
    if (line.starts_with(kPrimaries)) {
      double v[8];
      const int parsed = std::sscanf(line.c_str() + kPrimaries.size(),
                                     "%lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                                     &v[3], &v[4], &v[5], &v[6], &v[7]);
      for (int i = 0; i < parsed; ++i) result.xy[i] = v[i];
      primaries = true;
    } else if (line.starts_with(kFormat) &&
               line.substr(kFormat.size()).starts_with("32-bit_rle_xyze")) {
      xyz = true;
    }
  }
  if (xyz && !primaries) {
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::copy(std::begin(identity), std::end(identity), result.xy.begin());
  }
  return result;
}
