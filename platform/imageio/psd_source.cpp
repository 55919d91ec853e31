// Photoshop documents (PSD, and PSB's large form): the merged image that follows the layers,
// raw or PackBits-coded, in grey, RGB, CMYK or Lab at 8, 16 or 32 bits; the profile and resolution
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
constexpr uint16_t kMaxPsdChannels = 56;
constexpr uint32_t kMaxPsdSide = 300000;
enum PsdColorMode : uint16_t { kPsdGray = 1, kPsdRgb = 3, kPsdCmyk = 4, kPsdLab = 9 };
enum PsdCompression : uint16_t { kPsdRaw = 0, kPsdPackBits = 1 };
constexpr uint16_t kResolutionResource = 1005;
constexpr uint16_t kIccProfileResource = 1039;
constexpr double kFixedPointOne = 65536.0;

struct PsdHeader {
  bool large = false;  // PSB: 64-bit section lengths and 32-bit row counts
  uint32_t channels = 0, width = 0, height = 0, depth = 0;
  uint16_t mode = 0;
};

uint32_t psd_model_components(uint16_t mode) {
  switch (mode) {
    case kPsdGray:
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
    case kPsdGray:
      return ImageColorModel::kGray;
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
         header.channels <= kMaxPsdChannels && header.width >= 1 && header.height >= 1 &&
         header.width <= kMaxPsdSide && header.height <= kMaxPsdSide &&
         (header.depth == 8 || header.depth == 16 || header.depth == 32);
}

// A section of `length` bytes, the length 32 bits (or 64 for PSB's layer section).
ByteReader psd_section(ByteReader& in, bool wide_length) {
  const uint64_t length = wide_length ? in.u64() : in.u32();
  return in.sub_reader(length);
}

// The image resources this reader takes: resolution (16.16 fixed pixels per inch) and profile.
void read_psd_resources(ByteReader resources, ImageSourceProperties& properties) {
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
          in[x * sample_bytes + (std::endian::native == std::endian::little ? sample_bytes - 1 - b : b)];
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

// How the merged image is stored: its coding and, for PackBits, each row's coded length.
struct PsdImageData {
  uint16_t compression = kPsdRaw;
  std::vector<uint32_t> lengths;  // every channel's rows, channels after one another
};

// The merged image's coding and row lengths, leaving `in` at its data; false, noting the cut or
// a frame its PackBits rows cannot make, when the file holds less than they declare, and for
// codings not read here.
bool read_psd_data_layout(ByteReader& in, const PsdHeader& header, PsdImageData& data,
                          ImageSourceProperties& properties) {
  data.compression = in.u16();
  const uint64_t plane_row_bytes = uint64_t{header.width} * (header.depth / 8);
  // Every channel's rows are declared, also those beyond the colour model's.
  const uint64_t rows = uint64_t{header.channels} * header.height;
  const uint64_t length_bytes = header.large ? 4 : 2;
  if (data.compression == kPsdRaw) return data_present(in, rows * plane_row_bytes, properties);
  if (data.compression != kPsdPackBits || !data_present(in, rows * length_bytes, properties))
    return false;
  data.lengths.resize(rows);
  uint64_t coded_bytes = 0;
  for (uint32_t& length : data.lengths) {
    length = header.large ? in.u32() : in.u16();
    coded_bytes += length;
  }
  if (!coding_can_make(rows * plane_row_bytes, coded_bytes, kPackBitsBytesPerCodedByte)) {
    properties.defect = ImageSourceDefect::kFrameBeyondItsData;
    return false;
  }
  return data_present(in, coded_bytes, properties);
}

bool read_psd_pixels(ByteReader& in, const PsdHeader& header, const PsdImageData& data,
                     DecodedRows& rows) {
  const uint32_t components = psd_model_components(header.mode);
  const uint32_t sample_bytes = header.depth / 8u;
  const uint64_t plane_row_bytes = uint64_t{header.width} * sample_bytes;
  const bool cmyk = header.mode == kPsdCmyk;
  if (cmyk && header.depth == 32) return false;  // no 32-bit CMYK in Photoshop
  if (!rows.allocate(header.width, header.height, components, header.depth, header.depth == 32,
                     RowsStart::kWrittenByDecoder))
    return false;
  // Every row is read, kept or not: a row that does not unpack fails the image.
  std::vector<uint8_t> row(plane_row_bytes);
  for (uint32_t c = 0; c < components; ++c)
    for (uint64_t y = 0; y < header.height; ++y) {
      if (data.compression == kPsdRaw) {
        if (!in.read_bytes(row.data(), row.size())) return false;
      } else {
        ByteReader coded = in.sub_reader(data.lengths[c * header.height + y]);
        if (in.overrun() || !unpack_bits(coded, row)) return false;
      }
      if (rows.keeps(y))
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
  const uint32_t components = psd_model_components(header.mode);
  // A document with fewer channels than its model names is damaged.
  if (components == 0 || header.channels < components)
    properties.color_model = ImageColorModel::kUnsupported;
  psd_section(in, false);  // colour-mode data
  read_psd_resources(psd_section(in, false), properties);
  psd_section(in, header.large);  // layers and masks
  if (in.overrun()) {
    properties.truncated = true;
    return false;
  }
  if (rows == nullptr && !frame_pixels_read(header.width, header.height)) return true;
  // The data's extent is checked also when only the properties are asked for: a cut shows.
  PsdImageData data;
  const bool present = properties.color_model != ImageColorModel::kUnsupported &&
                       read_psd_data_layout(in, header, data, properties);
  if (rows == nullptr) return true;
  return present && read_psd_pixels(in, header, data, *rows);
}

}  // namespace image_source_formats
