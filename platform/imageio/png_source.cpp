#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/png_colour.h"

namespace image_source_formats {
namespace {

constexpr double kMetresPerInch = 0.0254;

struct MemoryReader {
  std::span<const uint8_t> bytes;
  uint64_t position = 0;
  bool cut_short = false;
  // libpng's error found a fault in the file, not a limit of its own or of memory.
  bool damage = false;
};

// Words of libpng's errors that tell of its own limits, of memory or of a chunk it does not
// know, not of a fault in the file.
constexpr const char* kNoFaultWords[] = {"memory", "limit", "too large", "too many", "unknown"};

bool tells_of_damage(png_const_charp message) {
  return message != nullptr &&
         std::none_of(std::begin(kNoFaultWords), std::end(kNoFaultWords),
                      [message](const char* words) { return std::strstr(message, words); });
}

// The bytes the chunks need, from the signature through the end chunk, as their lengths declare
// them: the end of the first chunk that runs past the file, else of the end chunk, else (no end
// chunk before the file ends) one empty chunk past the file's end.
uint64_t declared_chunks_end(std::span<const uint8_t> bytes) {
  uint64_t at = kPngSignatureBytes;
  while (at + kPngChunkFrameBytes <= bytes.size()) {
    const uint64_t length = uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 |
                            uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
    const bool end_chunk = std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0;
    at += kPngChunkFrameBytes + length;
    if (end_chunk || at > bytes.size()) return at;
  }
  return std::max<uint64_t>(at, bytes.size()) + kPngChunkFrameBytes;
}

// The bytes of the image data chunks that are in the file: the deflate stream of the rows.
uint64_t image_data_bytes(std::span<const uint8_t> bytes) {
  uint64_t coded = 0;
  for (uint64_t at = kPngSignatureBytes; at + kPngChunkFrameBytes <= bytes.size();) {
    const uint64_t length = uint64_t{bytes[at]} << 24 | uint64_t{bytes[at + 1]} << 16 |
                            uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0)
      coded += std::min<uint64_t>(length, bytes.size() - at - kPngChunkFrameBytes);
    at += kPngChunkFrameBytes + length;
  }
  return coded;
}

void note_truncation(std::span<const uint8_t> bytes, ImageSourceProperties& properties) {
  const uint64_t needed = declared_chunks_end(bytes);
  if (needed <= bytes.size()) return;
  properties.truncated = true;
  properties.needed_bytes = needed;
}

void read_bytes(png_structp png, png_bytep out, size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->bytes.size() - reader->position) {
    reader->cut_short = true;
    png_error(png, "file cut short");
  }
  std::memcpy(out, reader->bytes.data() + reader->position, length);
  reader->position += length;
}

void stay_quiet(png_structp, png_const_charp) {}
[[noreturn]] void jump_out(png_structp png, png_const_charp message) {
  static_cast<MemoryReader*>(png_get_error_ptr(png))->damage = tells_of_damage(message);
  png_longjmp(png, 1);
}

// A reader of `reader`'s bytes whose errors jump back. The frame is bounded by the reader's own
// pixel and memory limits, not by libpng's default of a million pixels a side, which valid
// files pass.
png_structp png_reader(MemoryReader& reader) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, jump_out, stay_quiet);
  if (png == nullptr) return nullptr;
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_read_fn(png, &reader, read_bytes);
  return png;
}

// The palette index of pixel `x` of a row of `bits`-bit indices.
uint32_t packed_index(png_const_bytep row, uint64_t x, uint32_t bits) {
  const uint64_t bit = x * bits;
  const uint32_t shift = 8 - bits - static_cast<uint32_t>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

// True when no pixel of a palette image names an entry past its palette. libpng paints such a
// pixel black and tells it nowhere, so the stored indices are read again, untransformed, when
// the palette is shorter than the depth allows: a row of each pass at a time. A failure of this
// second reading says nothing: the first has read the same bytes.
bool indices_within_palette(std::span<const uint8_t> bytes) {
  MemoryReader reader{bytes};
  png_structp png = png_reader(reader);
  if (png == nullptr) return true;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return true;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  png_read_info(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  const uint32_t bits = png_get_bit_depth(png, info);
  bool within = true;
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
      png_get_PLTE(png, info, &palette, &entries) != 0 && entries < (1 << bits)) {
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int pass = 0; pass < (interlaced ? 7 : 1) && within; ++pass) {
      const uint32_t columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
      const uint32_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
      if (columns == 0) continue;  // libpng skips an empty pass
      for (uint32_t y = 0; y < rows && within; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (uint32_t x = 0; x < columns && within; ++x)
          within = packed_index(row.data(), x, bits) < static_cast<uint32_t>(entries);
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return within;
}

}  // namespace

// The header's properties and, with `rows`, the pixels: palettes and low depths widened to
// 8 bits, 16-bit samples in host order, alpha kept as the last component. Rows are read one at a
// time, each pass of an interlaced image over every row. libpng reports failure by jumping back.
bool read_png(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows) {
  MemoryReader reader{bytes};
  png_structp png = png_reader(reader);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    if (reader.cut_short)
      note_truncation(bytes, properties);
    else if (reader.damage)
      properties.defect = ImageSourceDefect::kUnreadableData;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_read_info(png, info);
  const int color_type = png_get_color_type(png, info);
  properties.type = ImageSourceType::kPNG;
  properties.width = png_get_image_width(png, info);
  properties.height = png_get_image_height(png, info);
  properties.depth = png_get_bit_depth(png, info);
  properties.color_model =
      (color_type & PNG_COLOR_MASK_COLOR) != 0 ? ImageColorModel::kRGB : ImageColorModel::kGray;
  png_uint_32 x_per_metre = 0, y_per_metre = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x_per_metre, &y_per_metre, &unit) && unit == PNG_RESOLUTION_METER) {
    properties.dpi_x = x_per_metre * kMetresPerInch;
    properties.dpi_y = y_per_metre * kMetresPerInch;
  }
  png_charp name = nullptr;
  int compression = 0;
  png_bytep icc = nullptr;
  png_uint_32 icc_length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &icc, &icc_length) && icc != nullptr)
    properties.icc.assign(icc, icc + icc_length);
  else
    properties.icc = png_colour_profile(bytes, properties.color_model == ImageColorModel::kGray,
                                        properties.primaries_unusable);
  // The stream makes the stored rows, each with its filter byte, before any expansion.
  const uint64_t stored_bytes = uint64_t{properties.height} * (1 + png_get_rowbytes(png, info));
  if (!coding_can_make(stored_bytes, image_data_bytes(bytes), kDeflateBytesPerCodedByte))
    properties.defect = ImageSourceDefect::kFrameBeyondItsData;
  if (rows == nullptr || properties.defect != ImageSourceDefect::kNone) {
    png_destroy_read_struct(&png, &info, nullptr);
    note_truncation(bytes, properties);
    return rows == nullptr;
  }
  png_set_expand(png);
  if (properties.depth == 16) png_set_swap(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const uint32_t bits = png_get_bit_depth(png, info);
  const uint32_t channels = png_get_channels(png, info);
  if (!rows->allocate(properties.width, properties.height, channels, bits, false,
                      RowsStart::kWrittenByDecoder) ||
      png_get_rowbytes(png, info) != rows->row_bytes()) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // A pass leaves the pixels of the others in a row as they were, so a kept row fills up.
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < properties.height; ++y) png_read_row(png, rows->row(y), nullptr);
  // The chunks after the image, through the end chunk, must be there too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (indices_within_palette(bytes)) return true;
  properties.defect = ImageSourceDefect::kIndexPastPalette;
  return false;
}

}  // namespace image_source_formats
