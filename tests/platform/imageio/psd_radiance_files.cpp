/*
 * Builds Photoshop documents and Radiance pictures as byte vectors, so tests have inputs whose
 * every field is known. psd_bytes writes its sections in file order, gathers the rows of every
 * channel plane by plane, and then writes those rows raw or through pack_bits. radiance_bytes asks
 * a function for each pixel and writes shared-exponent scan lines in the axis order the layout
 * names. radiance_declaring takes such a finished file and swaps its resolution line, leaving the
 * pixel bytes alone. Parts whose length comes before their data are built in a buffer of their own
 * first.
 */
#include "tests/platform/imageio/psd_radiance_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/imageio/big_endian_bytes.h"

namespace test_support {
namespace {

constexpr uint16_t kPsdResolutionResource = 1005;
constexpr uint16_t kPsdIccResource = 1039;
constexpr uint16_t kPsdPaletteCountResource = 1046;
constexpr uint16_t kPsdBitmapMode = 0;

// A bitmap row: each pixel a bit, set for black (0), the first in the top bit.
std::vector<uint8_t> bitmap_row(const SampleImage& image, uint32_t y) {
  // Rounded up to whole bytes and zeroed, so white pixels and the padding bits stay clear: 10
  // pixels take 2 bytes, the last 6 bits unused.
  std::vector<uint8_t> row((image.width + 7) / 8);
  for (uint32_t x = 0; x < image.width; ++x)
    if (image.bytes[uint64_t{y} * image.width + x] == 0)
      row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
  return row;
}

// PackBits as literal runs of at most 128 bytes, and repeats of three or more.
std::vector<uint8_t> pack_bits(const std::vector<uint8_t>& row) {
  // Each turn of the loop writes either a repeat or a literal run. For 1 2 5 5 5 the output is 1,
  // 1, 2 (a literal of two) and then 254, 5 (a repeat of three).
  std::vector<uint8_t> out;
  size_t at = 0;
  while (at < row.size()) {
    size_t same = 1;
    while (at + same < row.size() && same < 128 && row[at + same] == row[at]) ++same;
    if (same >= 3) {
      // A repeat's count byte is 257 less its length, so 3 gives 254 and 128 gives 129. A longer
      // run would reach 128, which PackBits keeps as a no-operation, hence the cap in the loop
      // above.
      out.push_back(static_cast<uint8_t>(257 - same));
      out.push_back(row[at]);
      at += same;
      continue;
    }
    const size_t count = std::min<size_t>(row.size() - at, 128);
    // The byte at `at` is already known not to start a run of three, so a literal holds at least
    // one byte and the outer loop moves on. The scan stops just before the next three equal bytes,
    // leaving them for a repeat.
    size_t literal = 1;
    while (literal < count &&
           !(at + literal + 2 < row.size() && row[at + literal] == row[at + literal + 1] &&
             row[at + literal] == row[at + literal + 2]))
      ++literal;
    out.push_back(static_cast<uint8_t>(literal - 1));
    out.insert(out.end(), row.begin() + at, row.begin() + at + literal);
    at += literal;
  }
  return out;
}

// The length field gives the size without the padding byte: 3 bytes of data are declared as 3 but
// take 4, which keeps the next resource on an even offset.
void resource(BigEndianBytes& out, uint16_t id, const std::vector<uint8_t>& data) {
  out.text("8BIM");
  out.u16(id);
  out.u16(0);  // empty name, padded
  out.u32(static_cast<uint32_t>(data.size()));
  out.append(data);
  if (data.size() % 2 != 0) out.u8(0);
}

}  // namespace

std::vector<uint8_t> psd_bytes(const SampleImage& image, const PsdOptions& options) {
  const uint32_t sample_bytes = image.bits / 8;
  const uint32_t channels = image.components + options.extra_channels;
  const bool bitmap = options.mode == kPsdBitmapMode;
  BigEndianBytes out;
  out.text("8BPS");
  out.u16(1);
  out.zeros(6);
  out.u16(static_cast<uint16_t>(channels));
  out.u32(image.height);
  out.u32(image.width);
  out.u16(static_cast<uint16_t>(bitmap ? 1 : image.bits));
  out.u16(options.mode);
  out.u32(static_cast<uint32_t>(options.color_mode_data.size()));
  out.append(options.color_mode_data);
  // Collected apart from the document because the section's total length is written ahead of the
  // resources.
  BigEndianBytes resources;
  if (options.dpi != 0) {
    BigEndianBytes resolution;
    for (int i = 0; i < 2; ++i) {
      // Horizontal and then vertical resolution in 16.16 fixed point, each followed by its two
      // unit fields: 72 dpi is stored as 72 * 65536 = 4718592.
      resolution.u32(static_cast<uint32_t>(options.dpi * 65536));
      resolution.u16(1);
      resolution.u16(1);
    }
    resource(resources, kPsdResolutionResource, resolution.bytes());
  }
  if (!options.icc.empty()) resource(resources, kPsdIccResource, options.icc);
  if (options.palette_count != 0) {
    BigEndianBytes count;
    count.u16(options.palette_count);
    resource(resources, kPsdPaletteCountResource, count.bytes());
  }
  out.u32(static_cast<uint32_t>(resources.bytes().size()));
  out.append(resources.bytes());
  out.u32(0);  // layers and masks

  // Planes of big-endian samples, rows in order.
  std::vector<std::vector<uint8_t>> rows;
  // Extra channels come after the image's own. In a bitmap their rows are left at zero bits, which
  // is white there, while at other depths they take the opaque value.
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t y = 0; y < image.height; ++y) {
      if (bitmap) {
        rows.push_back(c < image.components ? bitmap_row(image, y)
                                            : std::vector<uint8_t>((image.width + 7) / 8));
        continue;
      }
      std::vector<uint8_t> row;
      for (uint32_t x = 0; x < image.width; ++x) {
        // Opaque alpha: the depth's largest integer, or a float's 1.0.
        const uint32_t opaque =
            sample_bytes == 4 ? std::bit_cast<uint32_t>(1.0f) : (1u << (8 * sample_bytes)) - 1;
        // Channels past the image's own keep this value. The four-byte case is chosen apart from
        // the shift, since shifting a 32-bit one by 32 is undefined.
        uint32_t value = opaque;
        if (c < image.components) {
          const uint8_t* at =
              image.bytes.data() +
              ((uint64_t{y} * image.width + x) * image.components + c) * sample_bytes;
          uint16_t v16 = 0;
          if (sample_bytes == 2) std::memcpy(&v16, at, 2);
          if (sample_bytes == 4)
            std::memcpy(&value, at, 4);  // the float's bits
          else
            value = sample_bytes == 1 ? at[0] : v16;
          // Full ink is stored as 0 and no ink as the depth's maximum: an 8-bit ink of 55 is
          // written as 200. Extra channels don't reach this line and stay opaque.
          if (options.mode == 4) value = opaque - value;
        }
        // Shifting from the highest byte down gives big-endian output whatever the host's order:
        // 0x1234 is written as 0x12, 0x34.
        for (uint32_t b = sample_bytes; b-- > 0;)
          row.push_back(static_cast<uint8_t>(value >> (8 * b)));
      }
      rows.push_back(std::move(row));
    }
  }
  out.u16(options.packbits ? 1 : 0);
  if (options.packbits) {
    // Every row is packed before one is written, because the table of row lengths for all channels
    // stands ahead of the packed data. Its entries are 16 bits, so a packed row has to stay below
    // 65536 bytes.
    std::vector<std::vector<uint8_t>> packed;
    for (const auto& row : rows) packed.push_back(pack_bits(row));
    for (const auto& row : packed) out.u16(static_cast<uint16_t>(row.size()));
    for (const auto& row : packed) out.append(row);
  } else {
    for (const auto& row : rows) out.append(row);
  }
  return out.bytes();
}

std::vector<uint8_t> radiance_bytes(int width, int height,
                                    const std::function<float(int, int, int)>& value,
                                    const RadianceOptions& options) {
  BigEndianBytes out;
  out.text("#?RADIANCE\n");
  for (const std::string& line : options.header_lines) out.text(line + "\n");
  // Each axis: its letter, its sign and its size; the picture's column or row `along` it.
  const auto size_of = [&](char letter) { return letter == 'X' ? width : height; };
  // Turns a step along an axis into a picture coordinate. At width 4, step 0 of "-X" is column 3,
  // and step 0 of "+Y" is the bottom row.
  const auto place = [&](char sign, char letter, int along) {
    const bool forwards = letter == 'X' ? sign == '+' : sign == '-';  // Y grows upwards
    return forwards ? along : size_of(letter) - 1 - along;
  };
  // The layout is read by position: sign, letter, space, sign, letter.
  const char major_sign = options.layout[0], major = options.layout[1];
  const char minor_sign = options.layout[3], minor = options.layout[4];
  out.text("\n" + options.layout.substr(0, 2) + " " + std::to_string(size_of(major)) + " " +
           options.layout.substr(3, 2) + " " + std::to_string(size_of(minor)) + "\n");
  // Scan lines run along the second axis, so "+X -Y" gives `width` lines of `height` pixels.
  const int line_pixels = size_of(minor);
  for (int line = 0; line < size_of(major); ++line) {
    std::vector<std::array<uint8_t, 4>> row(line_pixels);
    for (int j = 0; j < line_pixels; ++j) {
      const int a = place(major_sign, major, line), b = place(minor_sign, minor, j);
      const int x = major == 'X' ? a : b, y = major == 'X' ? b : a;
      float rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = value(x, y, c);
      const float largest = std::max({rgb[0], rgb[1], rgb[2]});
      // Pixels this dark stay four zero bytes, which also keeps a zero out of the division below.
      if (largest < 1e-32f) continue;
      int exponent = 0;
      // frexp gives a fraction from 0.5 up to 1, so the largest component lands in 128 to 255. For
      // (1.0, 0.5, 0.25) the fraction is 0.5 and the exponent 1, the scale is 128, and the pixel
      // becomes 128, 64, 32, 129.
      const double scale = std::frexp(largest, &exponent) * 256.0 / largest;
      for (int c = 0; c < 3; ++c) row[j][c] = static_cast<uint8_t>(rgb[c] * scale);
      row[j][3] = static_cast<uint8_t>(exponent + 128);
    }
    if (!options.run_length) {
      for (const auto& pixel : row) out.append(pixel);
      continue;
    }
    // A run-length line opens with 2, 2 and its pixel count, high byte first; its four components
    // then follow one after another rather than pixel by pixel.
    out.u8(2);
    out.u8(2);
    out.u16(static_cast<uint16_t>(line_pixels));
    for (int c = 0; c < 4; ++c) {
      // One literal run per component: the coding at its plainest.
      for (int x = 0; x < line_pixels; x += 128) {
        // Counts up to 128 mean literal bytes and larger ones a repeat, so a line of 300 is cut
        // into 128, 128 and 44.
        const int count = std::min(128, line_pixels - x);
        out.u8(static_cast<uint8_t>(count));
        for (int i = 0; i < count; ++i) out.u8(row[x + i][c]);
      }
    }
  }
  return out.bytes();
}

std::vector<uint8_t> radiance_declaring(const std::vector<uint8_t>& radiance, int width, int height,
                                        int declared_width, int declared_height) {
  const auto line = [](int w, int h) {
    return "-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
  };
  // The search is for the exact text of the default layout with the given size, so a file in
  // another layout or of another size is not matched.
  const std::string written = line(width, height), declared = line(declared_width, declared_height);
  const auto at = std::search(radiance.begin(), radiance.end(), written.begin(), written.end());
  EXPECT_NE(at, radiance.end());
  std::vector<uint8_t> bytes(radiance.begin(), at);
  bytes.insert(bytes.end(), declared.begin(), declared.end());
  // EXPECT_NE records a failure but lets the function go on, so this check keeps the iterator from
  // being moved past the end.
  if (at != radiance.end())
    bytes.insert(bytes.end(), at + static_cast<ptrdiff_t>(written.size()), radiance.end());
  return bytes;
}

}  // namespace test_support
