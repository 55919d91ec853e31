// Windows and OS/2 bitmaps: 1, 2, 4 and 8-bit palettes (RLE4 and RLE8 coded too), 16 and
// 32-bit bit fields, 24-bit BGR; 8-bit RGB out, RGBA when an alpha mask is given; the profile
// of a V5 header that embeds one. Every offset and size is checked against the bytes. The
// format's other forms are named, and a header of values the format does not have is damage.
#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr uint32_t kShortOs2HeaderBytes = 16;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kMasksInHeaderBytes = 52;
constexpr uint32_t kAlphaMaskInHeaderBytes = 56;
constexpr uint32_t kV5HeaderBytes = 124;
constexpr uint64_t kColorSpaceTypeAt = 56;
constexpr uint64_t kProfileAt = 112;
constexpr uint32_t kEmbeddedProfile = 0x4D424544;  // 'MBED'
constexpr uint32_t kMaxHeaderBytes = 4096;
constexpr double kBmpMetresPerInch = 0.0254;
constexpr uint32_t kRgb = 3, kRgba = 4;

enum BmpCompression : uint32_t {
  kBmpRgb = 0,
  kBmpRle8 = 1,
  kBmpRle4 = 2,
  kBmpBitFields = 3,  // OS/2: Huffman 1D
  kBmpJpeg = 4,       // OS/2: RLE24
  kBmpPng = 5,
  kBmpAlphaBitFields = 6,
  kBmpCmyk = 11,
  kBmpCmykRle4 = 13,
};

// The sizes of the Windows headers; others are OS/2's, which give two codes other meanings.
constexpr uint32_t kWindowsHeaderBytes[] = {40, 52, 56, 108, 124};
constexpr uint32_t kHuffmanBits = 1, kRle24Bits = 24, kWideBits = 64;

struct BmpHeader {
  uint32_t header_bytes = 0;
  int64_t width = 0, height = 0;  // height < 0: rows top to bottom
  uint32_t bits = 0, compression = kBmpRgb;
  uint64_t pixel_offset = 0;
  int32_t x_ppm = 0, y_ppm = 0;
  uint32_t colors_used = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
  uint64_t palette_offset = 0;
  uint32_t palette_entry_bytes = 4;
  uint32_t color_space = 0;
  uint64_t profile_offset = 0, profile_bytes = 0;
};

bool palette_bits(uint32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// A mask's contiguous run of bits: where it starts and how long it is; length 0 for none.
struct MaskRun {
  uint32_t shift = 0, length = 0;
};

std::optional<MaskRun> mask_run(uint32_t mask) {
  if (mask == 0) return MaskRun{};
  const auto shift = static_cast<uint32_t>(std::countr_zero(mask));
  const uint32_t run = mask >> shift;
  if ((run & (run + 1)) != 0) return std::nullopt;  // not contiguous
  return MaskRun{shift, static_cast<uint32_t>(std::popcount(run))};
}

uint8_t masked_value(uint32_t pixel, MaskRun run) {
  if (run.length == 0) return 0;
  const uint64_t largest = (uint64_t{1} << run.length) - 1;
  const uint64_t value = (uint64_t{pixel} >> run.shift) & largest;
  return static_cast<uint8_t>((value * 255 + largest / 2) / largest);
}

enum class HeaderRead { kWhole, kCut, kOutOfRange };

HeaderRead read_bmp_header(ByteReader& in, BmpHeader& header) {
  in.skip(10);
  header.pixel_offset = in.u32();
  header.header_bytes = in.u32();
  if (in.overrun()) return HeaderRead::kCut;
  if (header.header_bytes < kCoreHeaderBytes || header.header_bytes > kMaxHeaderBytes)
    return HeaderRead::kOutOfRange;
  header.palette_offset = kFileHeaderBytes + header.header_bytes;
  ByteReader info = in.sub_reader(header.header_bytes - 4);
  if (in.overrun()) return HeaderRead::kCut;
  if (header.header_bytes == kCoreHeaderBytes) {
    header.width = info.u16();
    header.height = info.u16();
    info.skip(2);
    header.bits = info.u16();
    header.palette_entry_bytes = kRgb;
  } else {
    header.width = info.s32();
    header.height = info.s32();
    info.skip(2);
    header.bits = info.u16();
    if (header.header_bytes > kShortOs2HeaderBytes) {
      header.compression = info.u32();
      info.skip(4);
      header.x_ppm = info.s32();
      header.y_ppm = info.s32();
      header.colors_used = info.u32();
      info.skip(4);
    }
  }
  const bool bit_fields =
      header.compression == kBmpBitFields || header.compression == kBmpAlphaBitFields;
  if (header.header_bytes >= kMasksInHeaderBytes) {
    for (uint32_t m = 0; m < 3; ++m) header.masks[m] = info.u32();
    if (header.header_bytes >= kAlphaMaskInHeaderBytes) header.masks[3] = info.u32();
  } else if (bit_fields && header.header_bytes == kInfoHeaderBytes) {
    // The masks follow a short header.
    const uint32_t count = header.compression == kBmpAlphaBitFields ? 4 : 3;
    for (uint32_t m = 0; m < count; ++m) header.masks[m] = in.u32();
    header.palette_offset += count * 4;
  }
  if (header.header_bytes >= kV5HeaderBytes) {
    ByteReader v5(info.data(), info.size(), kByteOrderIntel);
    v5.seek(kColorSpaceTypeAt - 4);
    header.color_space = v5.u32();
    v5.seek(kProfileAt - 4);
    header.profile_offset = kFileHeaderBytes + v5.u32();
    header.profile_bytes = v5.u32();
  }
  if (!bit_fields) header.masks[0] = header.masks[1] = header.masks[2] = header.masks[3] = 0;
  // Fields past the end of a short OS/2 header read as zero, as that format has them.
  if (in.overrun()) return HeaderRead::kCut;
  return header.width > 0 && header.height != 0 ? HeaderRead::kWhole : HeaderRead::kOutOfRange;
}

bool windows_header(const BmpHeader& header) {
  return std::ranges::find(kWindowsHeaderBytes, header.header_bytes) !=
         std::end(kWindowsHeaderBytes);
}

bool pixel_bits(uint32_t bits) {
  return palette_bits(bits) || bits == 16 || bits == 24 || bits == 32 || bits == kWideBits;
}

// What the header's coding and depth are.
struct BmpForm {
  bool decoded = false;
  const char* undecoded = nullptr;  // a valid form no reader here decodes
};

BmpForm bmp_form(const BmpHeader& header) {
  const bool whole_rows = header.height > 0;  // run-length codes go from the bottom row up
  switch (header.compression) {
    case kBmpRgb:
      if (header.bits == kWideBits) return {false, "a BMP file of 64-bit RGBA pixels"};
      return {pixel_bits(header.bits), nullptr};
    case kBmpRle8:
      return {header.bits == 8 && whole_rows, nullptr};
    case kBmpRle4:
      return {header.bits == 4 && whole_rows, nullptr};
    case kBmpBitFields:
      if (!windows_header(header) && header.bits == kHuffmanBits)
        return {false, "a BMP file of Huffman-coded 1-bit pixels"};
      return {header.bits == 16 || header.bits == 32, nullptr};
    case kBmpAlphaBitFields:
      return {header.bits == 16 || header.bits == 32, nullptr};
    case kBmpJpeg:
      if (windows_header(header)) return {false, "a BMP file holding JPEG data"};
      if (header.bits == kRle24Bits && whole_rows)
        return {false, "a BMP file of run-length coded 24-bit pixels"};
      return {};
    case kBmpPng:
      return {false, windows_header(header) ? "a BMP file holding PNG data" : nullptr};
    default:
      if (header.compression >= kBmpCmyk && header.compression <= kBmpCmykRle4)
        return {false, "a BMP file of CMYK pixels"};
      return {};
  }
}

uint32_t palette_entries(const BmpHeader& header) {
  const uint32_t largest = 1u << header.bits;
  return header.colors_used == 0 ? largest : std::min(header.colors_used, largest);
}

uint64_t palette_end(const BmpHeader& header) {
  return header.palette_offset + uint64_t{palette_entries(header)} * header.palette_entry_bytes;
}

// The palette as RGB triples; empty when the file ends inside it. Its entries past the count are
// never shown: a pixel naming one is refused.
std::vector<uint8_t> read_palette(std::span<const uint8_t> bytes, const BmpHeader& header) {
  if (palette_end(header) > bytes.size()) return {};
  const uint32_t largest = 1u << header.bits;
  const uint32_t count = palette_entries(header);
  std::vector<uint8_t> palette(size_t{largest} * 3, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + header.palette_offset + i * header.palette_entry_bytes;
    palette[i * 3] = entry[2];
    palette[i * 3 + 1] = entry[1];
    palette[i * 3 + 2] = entry[0];
  }
  return palette;
}

uint64_t bmp_width(const BmpHeader& header) { return static_cast<uint64_t>(header.width); }

uint64_t bmp_height(const BmpHeader& header) {
  return static_cast<uint64_t>(header.height < 0 ? -header.height : header.height);
}

uint64_t bmp_stride(const BmpHeader& header) {
  return (bmp_width(header) * header.bits + 31) / 32 * 4;
}

// What the run-length codes come to: whether they reach their end-of-bitmap code before the
// file ends, how many pixels of the frame their runs and literal stretches set, and the fault
// they stop at: a pixel past the edge of the frame or past the palette.
struct RleCoding {
  bool ended = false;
  uint64_t painted = 0;
  ImageSourceDefect defect = ImageSourceDefect::kNone;
};

// RLE8 and RLE4: runs and literal stretches, rows from the bottom; the end-of-row, move and
// end-of-bitmap codes skip pixels. With `rows` the pixels are set there (skipped ones keep
// what the rows hold); without, the codes are only followed. A row's codes may fill it up to
// its stored size, whose pixels past the frame are not shown (writers pad an odd row so), but
// they stop at the first pixel they would set past that or past the palette's `entries`, and
// at a move or an end of row that takes them off the frame: past a row's stored end, or past
// the start of the row after the last.
RleCoding follow_rle(ByteReader in, const BmpHeader& header, uint64_t width, uint64_t height,
                     const std::vector<uint8_t>& palette, uint32_t entries, DecodedRows* rows) {
  const bool four = header.compression == kBmpRle4;
  const uint64_t stored_width = bmp_stride(header) * 8 / header.bits;
  RleCoding coding;
  uint64_t x = 0, y = 0;  // y counts from the bottom
  // The row the codes are in, looked up again only when they leave it.
  uint64_t row_at = UINT64_MAX;
  uint8_t* row = nullptr;
  const auto put = [&](uint32_t index) {
    if (x >= stored_width || y >= height) {
      coding.defect = ImageSourceDefect::kDataPastFrame;
      return false;
    }
    if (x >= width) {  // the row's padding
      ++x;
      return true;
    }
    if (index >= entries) {
      coding.defect = ImageSourceDefect::kIndexPastPalette;
      return false;
    }
    ++coding.painted;
    if (rows != nullptr && row_at != y) {
      row_at = y;
      row = rows->keeps(height - 1 - y) ? rows->row(height - 1 - y) : nullptr;
    }
    if (row != nullptr) std::memcpy(row + x * kRgb, palette.data() + uint64_t{index} * 3, 3);
    ++x;
    return true;
  };
  const auto on_frame = [&] {
    if ((y < height && x <= stored_width) || (y == height && x == 0)) return true;
    coding.defect = ImageSourceDefect::kDataPastFrame;
    return false;
  };
  while (in.remaining() >= 2) {
    const uint8_t count = in.u8();
    const uint8_t value = in.u8();
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i)
        if (!put(four ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value)) return coding;
    } else if (value == 0) {  // end of row
      x = 0;
      ++y;
      if (!on_frame()) return coding;
    } else if (value == 1) {  // end of bitmap
      coding.ended = true;
      return coding;
    } else if (value == 2) {  // move
      x += in.u8();
      y += in.u8();
      if (!in.overrun() && !on_frame()) return coding;
    } else {  // `value` literal pixels, their bytes padded to an even count
      const uint64_t bytes = four ? (uint64_t{value} + 1) / 2 : value;
      ByteReader literal = in.sub_reader(bytes);
      if (bytes % 2 != 0) in.skip(1);
      if (in.overrun()) return coding;  // the file ends inside the stretch
      for (uint32_t i = 0; i < value; ++i) {
        const uint8_t byte = literal.data()[four ? i / 2 : i];
        if (!put(four ? (i % 2 == 0 ? byte >> 4 : byte & 0xF) : byte)) return coding;
      }
    }
  }
  return coding;
}

// Skipped pixels are legitimate, but a large frame whose codes set few of its pixels is a
// damaged or hostile header: up to this size any part of a frame may be skipped, above it at
// most half.
constexpr uint64_t kMaxFreelySkippedRleFramePixels = uint64_t{1} << 22;

bool rle_describes_frame(const RleCoding& coding, uint64_t frame_pixels) {
  return frame_pixels <= kMaxFreelySkippedRleFramePixels || coding.painted >= frame_pixels / 2;
}

// The palette index of pixel `x` of a stored row of `bits`-bit indices.
uint32_t palette_index(const uint8_t* row, uint64_t x, uint32_t bits) {
  const uint64_t bit = x * bits;
  const uint32_t shift = 8 - bits - static_cast<uint32_t>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

void decode_row(const uint8_t* row, const BmpHeader& header, const std::vector<uint8_t>& palette,
                const MaskRun (&runs)[4], uint8_t* out, uint64_t width, uint32_t components) {
  for (uint64_t x = 0; x < width; ++x, out += components) {
    if (palette_bits(header.bits)) {
      const uint32_t index = palette_index(row, x, header.bits);
      std::memcpy(out, palette.data() + uint64_t{index} * 3, 3);
    } else if (header.bits == 24) {
      out[0] = row[x * 3 + 2];
      out[1] = row[x * 3 + 1];
      out[2] = row[x * 3];
    } else {
      const uint32_t pixel_bytes = header.bits / 8;
      uint32_t pixel = 0;
      for (uint32_t b = 0; b < pixel_bytes; ++b)
        pixel |= uint32_t{row[x * pixel_bytes + b]} << (8 * b);
      for (uint32_t c = 0; c < components; ++c) out[c] = masked_value(pixel, runs[c]);
    }
  }
}

// The masks a bit depth takes without bit fields.
void default_masks(BmpHeader& header) {
  if (header.compression != kBmpRgb) return;
  if (header.bits == 16) {
    header.masks[0] = 0x7C00;
    header.masks[1] = 0x03E0;
    header.masks[2] = 0x001F;
  } else if (header.bits == 32) {
    header.masks[0] = 0x00FF0000;
    header.masks[1] = 0x0000FF00;
    header.masks[2] = 0x000000FF;
  }
}

// What decoding needs besides the header: the masks' runs, the palette and the pixel data.
struct BmpPixelData {
  MaskRun runs[4];
  uint32_t components = kRgb;
  std::vector<uint8_t> palette;
  ByteReader pixels{nullptr, 0};
};

// True when every pixel of uncompressed rows names an entry of a palette shorter than its
// depth allows; the rows are read through once, before the frame is allocated.
bool indices_within_palette(const BmpHeader& header, const ByteReader& pixels) {
  if (!palette_bits(header.bits)) return true;
  const uint32_t entries = palette_entries(header);
  if (entries == 1u << header.bits) return true;
  const uint64_t width = bmp_width(header), stride = bmp_stride(header);
  for (uint64_t y = 0; y < bmp_height(header); ++y)
    for (uint64_t x = 0; x < width; ++x)
      if (palette_index(pixels.data() + y * stride, x, header.bits) >= entries) return false;
  return true;
}

// The palette and the pixel data, checked before any pixel is decoded; false, noting the cut or
// the defect, when they cannot give the frame: masks that are not runs of bits, run-length codes
// that leave the frame or describe too little of it, and pixels past the palette.
bool read_bmp_pixel_data(std::span<const uint8_t> bytes, const BmpHeader& header,
                         BmpPixelData& data, ImageSourceProperties& properties) {
  for (uint32_t m = 0; m < 4; ++m) {
    const auto run = mask_run(header.masks[m]);
    if (!run) {
      properties.defect = ImageSourceDefect::kHeaderOutOfRange;
      return false;
    }
    data.runs[m] = *run;
  }
  data.components = data.runs[3].length > 0 ? kRgba : kRgb;
  if (palette_bits(header.bits)) {
    data.palette = read_palette(bytes, header);
    if (data.palette.empty()) {
      properties.truncated = true;
      properties.needed_bytes = palette_end(header);
      return false;
    }
  }
  if (header.pixel_offset > bytes.size()) {
    properties.truncated = true;
    return false;
  }
  data.pixels = ByteReader(bytes.data() + header.pixel_offset, bytes.size() - header.pixel_offset,
                           kByteOrderIntel);
  const uint64_t width = bmp_width(header), height = bmp_height(header);
  if (header.compression == kBmpRle8 || header.compression == kBmpRle4) {
    // The codes are followed once before the frame is allocated, so that a cut file or a
    // frame its codes do not describe is refused first.
    const RleCoding coding = follow_rle(data.pixels, header, width, height, data.palette,
                                        palette_entries(header), nullptr);
    if (coding.defect != ImageSourceDefect::kNone) {
      properties.defect = coding.defect;
      return false;
    }
    if (!coding.ended) {
      properties.truncated = true;
      return false;
    }
    if (!rle_describes_frame(coding, width * height)) {
      properties.defect = ImageSourceDefect::kFrameBeyondItsData;
      return false;
    }
    return true;
  }
  // Uncompressed rows must all be there: a cut file is refused before the image is allocated.
  const uint64_t stride = bmp_stride(header);
  if (height > data.pixels.size() / stride) {
    properties.truncated = true;
    if (height <= (UINT64_MAX - header.pixel_offset) / stride)
      properties.needed_bytes = header.pixel_offset + stride * height;
    return false;
  }
  if (!indices_within_palette(header, data.pixels)) {
    properties.defect = ImageSourceDefect::kIndexPastPalette;
    return false;
  }
  return true;
}

}  // namespace

bool read_bmp(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows) {
  ByteReader in(bytes.data(), bytes.size(), kByteOrderIntel);
  BmpHeader header;
  properties.type = ImageSourceType::kBMP;
  switch (read_bmp_header(in, header)) {
    case HeaderRead::kCut:  // inside its header, or inside the masks that follow it
      properties.truncated = true;
      properties.needed_bytes = std::max<uint64_t>(header.palette_offset, kFileHeaderBytes + 4);
      return false;
    case HeaderRead::kOutOfRange:
      properties.defect = ImageSourceDefect::kHeaderOutOfRange;
      return false;
    case HeaderRead::kWhole:
      break;
  }
  default_masks(header);
  const uint64_t width = bmp_width(header), height = bmp_height(header);
  properties.width = static_cast<uint32_t>(width);
  properties.height = static_cast<uint32_t>(height);
  properties.depth = 8;
  const BmpForm form = bmp_form(header);
  properties.color_model = form.decoded ? ImageColorModel::kRGB : ImageColorModel::kUnsupported;
  if (form.undecoded != nullptr)
    refuse_undecoded_form(properties, form.undecoded);
  else if (!form.decoded)
    properties.defect = ImageSourceDefect::kHeaderOutOfRange;
  properties.dpi_x = header.x_ppm > 0 ? header.x_ppm * kBmpMetresPerInch : 0;
  properties.dpi_y = header.y_ppm > 0 ? header.y_ppm * kBmpMetresPerInch : 0;
  if (header.color_space == kEmbeddedProfile && header.profile_bytes > 0 &&
      header.profile_offset <= bytes.size() &&
      header.profile_bytes <= bytes.size() - header.profile_offset)
    properties.icc.assign(
        bytes.begin() + static_cast<ptrdiff_t>(header.profile_offset),
        bytes.begin() + static_cast<ptrdiff_t>(header.profile_offset + header.profile_bytes));
  if (rows == nullptr && !frame_pixels_read(properties.width, properties.height)) return true;
  // The data are checked before any pixel is decoded, also when only the properties are asked
  // for: a cut or a frame its codes do not describe shows without decoding.
  BmpPixelData data;
  const bool present = properties.color_model != ImageColorModel::kUnsupported &&
                       read_bmp_pixel_data(bytes, header, data, properties);
  if (rows == nullptr) return true;
  if (!present) return false;
  if (header.compression == kBmpRle8 || header.compression == kBmpRle4) {
    if (!rows->allocate(width, height, kRgb, 8, false, RowsStart::kZeroed)) return false;
    // Pixels the codes skip are palette entry 0; the rows start zeroed.
    if (std::any_of(data.palette.begin(), data.palette.begin() + 3, [](uint8_t v) { return v; }))
      rows->fill(data.palette.data());
    follow_rle(data.pixels, header, width, height, data.palette, palette_entries(header), rows);
    return true;
  }
  if (!rows->allocate(width, height, data.components, 8, false, RowsStart::kWrittenByDecoder))
    return false;
  const uint64_t stride = bmp_stride(header);
  for (uint64_t y = 0; y < height; ++y) {
    if (!rows->keeps(y)) continue;
    const uint64_t stored_row = header.height < 0 ? y : height - 1 - y;
    decode_row(data.pixels.data() + stored_row * stride, header, data.palette, data.runs,
               rows->row(y), width, data.components);
  }
  return true;
}

}  // namespace image_source_formats
