// Photoshop documents (PSD, and PSB's large form): the merged image that follows the layers,
// raw or PackBits-coded, in grey, RGB, CMYK or Lab at 8, 16 or 32 bits, indexed through the
// palette in the colour-mode data, or as a bitmap of one bit a pixel; the profile and resolution
// from the image resources. Every length is checked against the bytes that are there.
#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

constexpr uint16_t kPsdVersion = 1, kPsbVersion = 2;
constexpr uint32_t kMaxPsdSide = 300000;
enum PsdColorMode : uint16_t {
  kPsdBitmap = 0,
  kPsdGray = 1,
  kPsdIndexed = 2,
  kPsdRgb = 3,
  kPsdCmyk = 4,
  kPsdMultichannel = 7,
  kPsdDuotone = 8,
  kPsdLab = 9,
};
enum PsdCompression : uint16_t { kPsdRaw = 0, kPsdPackBits = 1, kPsdZip = 2, kPsdZipPredicted = 3 };
constexpr uint16_t kResolutionResource = 1005;
constexpr uint16_t kIccProfileResource = 1039;
constexpr uint16_t kIndexedColorCountResource = 1046;
constexpr double kFixedPointOne = 65536.0;
// An indexed document's colour-mode data: 256 reds, then 256 greens, then 256 blues.
constexpr uint32_t kPaletteEntries = 256;
constexpr uint64_t kPaletteBytes = kPaletteEntries * 3;
// A bitmap document's bit for black; white is 255 in the grey it develops as.
constexpr uint8_t kBitmapWhite = 255;

struct PsdHeader {
  bool large = false;  // PSB: 64-bit section lengths and 32-bit row counts
  uint32_t channels = 0, width = 0, height = 0, depth = 0;
  uint16_t mode = 0;
};

// An indexed document's colours, and how many of them pixels may name.
struct PsdPalette {
  std::vector<uint8_t> planes;  // the colour-mode data: reds, greens, blues
  uint32_t entries = 0;
};

// The planes the merged image stores for the colour model: the ones it is read from.
uint32_t psd_model_components(uint16_t mode) {
  switch (mode) {
    case kPsdBitmap:
    case kPsdGray:
    case kPsdIndexed:
      return 1;
    case kPsdRgb:
    case kPsdLab:
      return 3;
    case kPsdCmyk:
      return 4;
    default:
      return 0;
  }
}

ImageColorModel psd_color_model(uint16_t mode) {
  switch (mode) {
    case kPsdBitmap:
    case kPsdGray:
      return ImageColorModel::kGray;
    case kPsdIndexed:
    case kPsdRgb:
      return ImageColorModel::kRGB;
    case kPsdCmyk:
      return ImageColorModel::kCMYK;
    case kPsdLab:
      return ImageColorModel::kLab;
    default:
      return ImageColorModel::kUnsupported;
  }
}

// Whether the depth is one the mode is stored in: a bitmap in bits, an indexed document in bytes.
bool psd_depth_valid(const PsdHeader& header) {
  switch (header.mode) {
    case kPsdBitmap:
      return header.depth == 1;
    case kPsdIndexed:
      return header.depth == 8;
    case kPsdCmyk:  // no 32-bit CMYK in Photoshop
      return header.depth == 8 || header.depth == 16;
    case kPsdGray:
    case kPsdRgb:
    case kPsdMultichannel:
    case kPsdDuotone:
    case kPsdLab:
      return header.depth == 8 || header.depth == 16 || header.depth == 32;
    default:
      return false;
  }
}

// A valid form of the format not read here, or null: what its refusal names.
const char* psd_undecoded_form(const PsdHeader& header, uint16_t compression) {
  if (header.mode == kPsdMultichannel) return "a multichannel Photoshop document";
  if (header.mode == kPsdDuotone) return "a duotone Photoshop document";
  if (compression == kPsdZip || compression == kPsdZipPredicted)
    return "a Photoshop document of ZIP-coded image data";
  return nullptr;
}

// The signature, version and frame; the channel count is checked against the data later.
bool read_psd_header(ByteReader& in, PsdHeader& header) {
  char signature[4];
  in.read_bytes(signature, sizeof signature);
  const uint16_t version = in.u16();
  in.skip(6);
  header.large = version == kPsbVersion;
  header.channels = in.u16();
  header.height = in.u32();
  header.width = in.u32();
  header.depth = in.u16();
  header.mode = in.u16();
  return !in.overrun() && std::memcmp(signature, "8BPS", 4) == 0 &&
         (version == kPsdVersion || version == kPsbVersion) && header.channels >= 1 &&
         header.width >= 1 && header.height >= 1 && header.width <= kMaxPsdSide &&
         header.height <= kMaxPsdSide;
}

// A section of `length` bytes, the length 32 bits (or 64 for PSB's layer section).
ByteReader psd_section(ByteReader& in, bool wide_length) {
  const uint64_t length = wide_length ? in.u64() : in.u32();
  return in.sub_reader(length);
}

// The image resources this reader takes: resolution (16.16 fixed pixels per inch), profile and
// an indexed document's count of colours.
void read_psd_resources(ByteReader resources, ImageSourceProperties& properties,
                        PsdPalette& palette) {
  while (resources.remaining() >= 12) {
    char signature[4];
    resources.read_bytes(signature, sizeof signature);
    if (std::memcmp(signature, "8BIM", 4) != 0) return;
    const uint16_t id = resources.u16();
    const uint8_t name_length = resources.u8();
    resources.skip(name_length + ((name_length + 1) % 2));  // the name, padded to even
    const uint32_t size = resources.u32();
    ByteReader data = resources.sub_reader(size);
    if (size % 2 != 0) resources.skip(1);
    if (resources.overrun()) return;
    if (id == kResolutionResource && size >= 12) {
      properties.dpi_x = data.u32() / kFixedPointOne;
      data.skip(4);
      properties.dpi_y = data.u32() / kFixedPointOne;
    } else if (id == kIccProfileResource) {
      properties.icc.assign(data.data(), data.data() + data.size());
    } else if (id == kIndexedColorCountResource && size >= 2) {
      palette.entries = std::min<uint32_t>(palette.entries, data.u16());
    }
  }
}

// PackBits: a count byte n, then n + 1 literal bytes (n < 128) or one byte repeated 257 - n
// times (n > 128); 128 is no operation. False when the row's bytes do not fill `out` exactly.
bool unpack_bits(ByteReader packed, std::span<uint8_t> out) {
  size_t at = 0;
  while (at < out.size() && packed.remaining() > 0) {
    const uint8_t n = packed.u8();
    if (n < 128) {
      const size_t count = size_t{n} + 1;
      if (count > out.size() - at || !packed.read_bytes(out.data() + at, count)) return false;
      at += count;
    } else if (n > 128) {
      const size_t count = 257 - size_t{n};
      if (count > out.size() - at || packed.remaining() == 0) return false;
      std::fill_n(out.data() + at, count, packed.u8());
      at += count;
    }
  }
  return at == out.size();
}

// One row of a channel's plane, big-endian samples, into the interleaved row `out` in host order.
// Photoshop stores CMYK as 255 minus the ink, which `inverted` turns back into inks: at either
// depth that complements every byte.
void place_psd_row(const uint8_t* in, uint64_t width, uint32_t channel, uint32_t components,
                   uint32_t sample_bytes, bool inverted, uint8_t* out) {
  for (uint64_t x = 0; x < width; ++x) {
    uint8_t* sample = out + (x * components + channel) * sample_bytes;
    for (uint32_t b = 0; b < sample_bytes; ++b) {
      const uint8_t value =
          in[x * sample_bytes +
             (std::endian::native == std::endian::little ? sample_bytes - 1 - b : b)];
      sample[b] = inverted ? static_cast<uint8_t>(255 - value) : value;
    }
  }
}

// False, noting what the data needs, when the bytes from the reader's place on hold fewer than
// `needed`.
bool data_present(const ByteReader& in, uint64_t needed, ImageSourceProperties& properties) {
  if (needed <= in.remaining()) return true;
  properties.truncated = true;
  properties.needed_bytes = in.position() + needed;
  return false;
}

// The bytes of one row of a channel's plane: a bitmap's bits are padded to whole bytes.
uint64_t psd_plane_row_bytes(const PsdHeader& header) {
  return header.depth == 1 ? (uint64_t{header.width} + 7) / 8
                           : uint64_t{header.width} * (header.depth / 8);
}

// How the merged image is stored: its coding and, for PackBits, each colour row's coded length.
struct PsdImageData {
  uint16_t compression = kPsdRaw;
  std::vector<uint32_t> lengths;  // the colour channels' rows, channels after one another
};

// The merged image's coding and row lengths, leaving `in` at its data; false, noting the cut,
// a frame its PackBits rows cannot make or a coding not read here, when the file holds less than
// they declare or its data cannot be read.
bool read_psd_data_layout(ByteReader& in, const PsdHeader& header, PsdImageData& data,
                          ImageSourceProperties& properties) {
  data.compression = in.u16();
  const uint64_t plane_row_bytes = psd_plane_row_bytes(header);
  // Every channel's rows are declared, also those beyond the colour model's.
  const uint64_t rows = uint64_t{header.channels} * header.height;
  const uint64_t length_bytes = header.large ? 4 : 2;
  if (data.compression == kPsdRaw) return data_present(in, rows * plane_row_bytes, properties);
  if (const char* form = psd_undecoded_form(header, data.compression)) {
    refuse_undecoded_form(properties, form);
    return false;
  }
  if (data.compression != kPsdPackBits) {
    properties.defect = ImageSourceDefect::kUnreadableData;
    return false;
  }
  if (!data_present(in, rows * length_bytes, properties)) return false;
  // Only the colour channels' lengths are kept; the others' are only added up.
  const uint64_t colour_rows = uint64_t{psd_model_components(header.mode)} * header.height;
  data.lengths.resize(colour_rows);
  uint64_t coded_bytes = 0;
  for (uint64_t r = 0; r < rows; ++r) {
    const uint32_t length = header.large ? in.u32() : in.u16();
    if (r < colour_rows) data.lengths[r] = length;
    coded_bytes += length;
  }
  if (!coding_can_make(rows * plane_row_bytes, coded_bytes, kPackBitsBytesPerCodedByte)) {
    properties.defect = ImageSourceDefect::kFrameBeyondItsData;
    return false;
  }
  return data_present(in, coded_bytes, properties);
}

// A row of palette indices as RGB through the palette; false at an index past its entries.
bool place_indexed_row(std::span<const uint8_t> indices, const PsdPalette& palette, uint8_t* out) {
  for (const uint8_t index : indices) {
    if (index >= palette.entries) return false;
    for (uint32_t c = 0; c < 3; ++c) *out++ = palette.planes[c * kPaletteEntries + index];
  }
  return true;
}

// A row of bits, the first pixel in the top bit, as grey: a set bit is black.
void place_bitmap_row(const uint8_t* bits, uint64_t width, uint8_t* out) {
  for (uint64_t x = 0; x < width; ++x) out[x] = (bits[x / 8] >> (7 - x % 8)) & 1 ? 0 : kBitmapWhite;
}

bool read_psd_pixels(ByteReader& in, const PsdHeader& header, const PsdImageData& data,
                     const PsdPalette& palette, ImageSourceProperties& properties,
                     DecodedRows& rows) {
  const uint32_t components = psd_model_components(header.mode);
  const bool indexed = header.mode == kPsdIndexed;
  const uint32_t sample_bytes = std::max(header.depth / 8u, 1u);
  const bool cmyk = header.mode == kPsdCmyk;
  if (!rows.allocate(header.width, header.height, indexed ? 3 : components,
                     std::max(header.depth, 8u), header.depth == 32, RowsStart::kWrittenByDecoder))
    return false;
  // Every row is read, kept or not: a row that does not unpack fails the image.
  std::vector<uint8_t> row(psd_plane_row_bytes(header));
  for (uint32_t c = 0; c < components; ++c)
    for (uint64_t y = 0; y < header.height; ++y) {
      if (data.compression == kPsdRaw) {
        if (!in.read_bytes(row.data(), row.size())) return false;
      } else {
        ByteReader coded = in.sub_reader(data.lengths[c * header.height + y]);
        if (in.overrun() || !unpack_bits(coded, row)) return false;
      }
      if (indexed && !place_indexed_row(row, palette, rows.row(y))) {
        properties.defect = ImageSourceDefect::kIndexPastPalette;
        return false;
      }
      if (!rows.keeps(y) || indexed) continue;
      if (header.depth == 1)
        place_bitmap_row(row.data(), header.width, rows.row(y));
      else
        place_psd_row(row.data(), header.width, c, components, sample_bytes, cmyk, rows.row(y));
    }
  return true;
}

}  // namespace

bool read_psd(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows) {
  ByteReader in(bytes.data(), bytes.size(), kByteOrderMotorola);
  PsdHeader header;
  if (!read_psd_header(in, header)) {
    properties.truncated = in.overrun();
    return false;
  }
  properties.type = ImageSourceType::kPhotoshop;
  properties.width = header.width;
  properties.height = header.height;
  properties.depth = header.depth;
  properties.color_model = psd_color_model(header.mode);
  // A mode of no known number, a depth the mode is not stored in, or fewer channels than the
  // model names: the header is damaged.
  if (!psd_depth_valid(header) || header.channels < psd_model_components(header.mode)) {
    properties.defect = ImageSourceDefect::kUnreadableData;
    return false;
  }
  if (const char* form = psd_undecoded_form(header, kPsdRaw)) {
    refuse_undecoded_form(properties, form);
    return false;
  }
  PsdPalette palette;
  ByteReader mode_data = psd_section(in, false);
  if (header.mode == kPsdIndexed) {
    // Photoshop keeps the whole table, unused entries too.
    if (in.overrun() || mode_data.size() != kPaletteBytes) {
      properties.truncated = in.overrun();
      if (!in.overrun()) properties.defect = ImageSourceDefect::kUnreadableData;
      return false;
    }
    palette.planes.assign(mode_data.data(), mode_data.data() + kPaletteBytes);
    palette.entries = kPaletteEntries;
  }
  read_psd_resources(psd_section(in, false), properties, palette);
  psd_section(in, header.large);  // layers and masks
  if (in.overrun()) {
    properties.truncated = true;
    return false;
  }
  if (rows == nullptr && !frame_pixels_read(header.width, header.height)) return true;
  // The data's extent is checked also when only the properties are asked for: a cut shows.
  PsdImageData data;
  const bool present = read_psd_data_layout(in, header, data, properties);
  if (rows == nullptr) return true;
  return present && read_psd_pixels(in, header, data, palette, properties, *rows);
}

}  // namespace image_source_formats
