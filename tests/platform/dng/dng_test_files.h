#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tests/support/tiff_builder.h"

// Kit-made DNGs for the toolkit and bridge tests: a raw IFD (in a sub-IFD of a preview IFD 0,
// or IFD 0 itself) whose strips or tiles the tests encode themselves.
namespace dng_test {

using test_support::ByteOrder;

struct RawIfd {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t planes = 1;
  uint32_t bits = 16;
  uint32_t compression = 1;
  uint32_t photometric = 32803;  // CFA; 34892 LinearRaw
  uint32_t sample_format = 1;    // 3: floating point
  uint32_t predictor = 1;
  std::optional<uint32_t> tile_width;  // tiles when set, else strips
  std::optional<uint32_t> tile_length;
  uint32_t rows_per_strip = 0;  // 0: one strip
  std::vector<uint32_t> white_level;
  std::vector<std::vector<uint8_t>> pieces;  // encoded strips or tiles, row-major
  ByteOrder order = ByteOrder::little;
  bool in_sub_ifd = true;
  std::array<uint8_t, 4> version{1, 4, 0, 0};
  std::optional<std::array<uint8_t, 4>> backward_version;
};

std::vector<uint8_t> make_dng(const RawIfd& raw);

// An image of rows x cols pixels of `planes` samples, row by row; sample values are kept as
// 32-bit words (integer data) or floats.
struct Image {
  uint32_t rows = 0;
  uint32_t cols = 0;
  uint32_t planes = 1;
  std::vector<uint32_t> samples;
  uint32_t at(uint32_t r, uint32_t c, uint32_t p) const {
    return samples[(uint64_t{r} * cols + c) * planes + p];
  }
};

// A raw IFD of the image's size and planes (CFA for one plane, LinearRaw otherwise) whose
// pieces the caller adds.
RawIfd raw_ifd_for(const Image& image, uint32_t bits, uint32_t compression);
// A single-plane CFA raw IFD of floating-point samples, uncompressed, whose pieces the caller
// adds.
RawIfd float_raw_ifd(uint32_t width, uint32_t height, uint32_t bits);

// A deterministic image whose samples fill `bits` bits.
Image pattern_image(uint32_t rows, uint32_t cols, uint32_t planes, uint32_t bits, uint32_t seed);

// The tiles of the image, row-major; samples beyond the image take `fill`.
std::vector<Image> cut_tiles(const Image& image, uint32_t tile_rows, uint32_t tile_cols,
                             uint32_t fill);
// The strips of the image: rows_per_strip rows each, the last one shorter.
std::vector<Image> cut_strips(const Image& image, uint32_t rows_per_strip);

// Uncompressed storage: 8, 16 and 32-bit words in the file's byte order, other depths packed
// from the high bit with rows starting on bytes.
std::vector<uint8_t> pack_samples(const Image& piece, uint32_t bits, ByteOrder order);
// Floats stored as 16-bit half, the DNG 24-bit float or 32-bit floats (exact values only).
std::vector<uint8_t> pack_floats(std::span<const float> values, uint32_t bits, ByteOrder order);
std::vector<uint8_t> deflate_bytes(std::span<const uint8_t> bytes);

// Baseline JPEG of 8-bit grey or RGB pixels (quality 100, chroma not subsampled).
std::vector<uint8_t> encode_jpeg(const Image& piece);
// Lossless JPEG XL of the piece at `bits` bits (16-bit words, or floats when `floats` is set).
std::vector<uint8_t> encode_jxl(const Image& piece, uint32_t bits);
std::vector<uint8_t> encode_jxl_floats(std::span<const float> values, uint32_t rows, uint32_t cols,
                                       uint32_t planes);

// Big-endian opcode-list writer.
class OpcodeListWriter {
 public:
  // Starts an opcode; its parameters follow through the put_* calls.
  OpcodeListWriter& begin(uint32_t id, uint32_t flags = 0, uint32_t min_version = 0x01030000);
  OpcodeListWriter& put_u32(uint32_t v);
  OpcodeListWriter& put_u16(uint16_t v);
  OpcodeListWriter& put_f32(float v);
  OpcodeListWriter& put_f64(double v);
  // top, left, bottom, right, plane, planes, row pitch, column pitch
  OpcodeListWriter& put_area(uint32_t top, uint32_t left, uint32_t bottom, uint32_t right,
                             uint32_t plane = 0, uint32_t planes = 1, uint32_t row_pitch = 1,
                             uint32_t col_pitch = 1);
  std::vector<uint8_t> bytes() const;

 private:
  struct Opcode {
    uint32_t id, flags, min_version;
    std::vector<uint8_t> params;
  };
  std::vector<Opcode> opcodes_;
};

}  // namespace dng_test
