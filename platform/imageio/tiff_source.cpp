// TIFF and BigTIFF over libtiff: direct samples (planes stored apart or together), 1 to 4-bit
// grey, palettes, CIELAB, LogLuv light as float XYZ, and YCbCr and old-style JPEG through
// libtiff's RGBA reader. Before any pixel is read, every strip
// or tile must lie inside the file, start outside its header and directories and, uncompressed,
// hold the rows its declared size needs.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/tiff_decoding_errors.h"
#include "platform/imageio/tiff_layout.h"
#include "platform/imageio/tiff_rows.h"
#include "platform/imageio/tiff_structure.h"
#include "platform/imageio/tiff_undecoded_form.h"
#include "platform/imageio/xyz_light_profile.h"

namespace image_source_formats {
namespace {

constexpr uint32_t kTiffDecodedRgb = 3;
// A directory entry's type field.
constexpr uint64_t kEntryTypeBytes = 2;
// Each strip or tile has an offset entry of at least this many bytes in the file.
constexpr uint64_t kSmallestOffsetEntry = 2;

// With `errors`, the damage reported while it decodes is noted there.
TiffHandle open_tiff(const std::filesystem::path& path, DecodingErrors* errors = nullptr) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, note_decoding_error, errors);
  TIFFOpenOptionsSetWarningHandlerExtR(options, note_decoding_warning, errors);
  // Read, not mapped: the file's bytes are in memory already, and a mapping would hold them twice.
  TiffHandle tiff(TIFFOpenExt(path.c_str(), "rm", options));
  TIFFOpenOptionsFree(options);
  // LogLuv and LogL light comes as float CIE XYZ (Y alone for LogL) when asked for before any
  // row is read; libtiff then gives its samples' size as such.
  uint16_t photometric = 0;
  if (tiff && TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) == 1 &&
      is_log_light(photometric))
    TIFFSetField(tiff.get(), TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
  return tiff;
}

std::string text_field(TIFF* tiff, uint32_t tag) {
  const char* text = nullptr;
  return TIFFGetField(tiff, tag, &text) == 1 && text != nullptr ? std::string(text) : std::string();
}

std::vector<uint8_t> embedded_profile(TIFF* tiff) {
  uint32_t length = 0;
  const uint8_t* icc = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &icc) != 1 || icc == nullptr) return {};
  return std::vector<uint8_t>(icc, icc + length);
}

// The profile the decoded samples are in: LogLuv's XYZ light is defined by its coding.
std::vector<uint8_t> samples_profile(TIFF* tiff, const TiffLayout& layout) {
  return is_log_light(layout.photometric) ? xyz_light_profile() : embedded_profile(tiff);
}

double dots_per_inch(float resolution, uint16_t unit) {
  return unit == RESUNIT_CENTIMETER ? resolution * 2.54 : resolution;
}

struct DataBlock {
  uint64_t offset = 0, length = 0;
  uint64_t end() const { return offset + length; }
};

// The bytes strip or tile `index` must hold when stored uncompressed; 0 when unknown.
uint64_t uncompressed_block_bytes(TIFF* tiff, const TiffLayout& layout, uint32_t index) {
  if (layout.compression != COMPRESSION_NONE) return 0;
  if (TIFFIsTiled(tiff)) return static_cast<uint64_t>(TIFFTileSize64(tiff));
  uint32_t rows_per_strip = layout.height;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  rows_per_strip = std::clamp<uint32_t>(rows_per_strip, 1, std::max<uint32_t>(layout.height, 1));
  const uint64_t per_plane = (uint64_t{layout.height} + rows_per_strip - 1) / rows_per_strip;
  const uint64_t first_row = (index % per_plane) * rows_per_strip;
  if (first_row >= layout.height) return 0;
  const auto rows =
      static_cast<uint32_t>(std::min<uint64_t>(rows_per_strip, layout.height - first_row));
  return static_cast<uint64_t>(TIFFVStripSize64(tiff, rows));
}

// The first block that starts inside the file's header or directories, and where.
struct MisplacedBlock {
  uint32_t index = 0;
  TiffPlace place = TiffPlace::kOther;
};

// The block that reaches furthest, counting an uncompressed block by what its rows need,
// whether every block holds what it must, the bytes the blocks store, and the first block placed
// where the file's structure is; nullopt when the file lists more blocks than it could.
struct DataExtent {
  DataBlock furthest;
  bool whole = true;
  uint64_t stored = 0;
  std::optional<MisplacedBlock> misplaced;
};

std::optional<DataExtent> data_extent(TIFF* tiff, const TiffLayout& layout,
                                      std::span<const uint8_t> bytes) {
  const uint64_t file_bytes = bytes.size();
  const uint32_t blocks = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  if (blocks == 0 || blocks > file_bytes / kSmallestOffsetEntry) return std::nullopt;
  const TiffStructure structure(bytes);
  DataExtent extent;
  for (uint32_t i = 0; i < blocks; ++i) {
    int error = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
    const uint64_t stored = error == 0 ? TIFFGetStrileByteCountWithErr(tiff, i, &error) : 0;
    if (error != 0) return std::nullopt;
    const uint64_t needed = uncompressed_block_bytes(tiff, layout, i);
    if (stored < needed || stored == 0) extent.whole = false;
    extent.stored += std::min(stored, file_bytes);
    const DataBlock block{offset, std::max(stored, needed)};
    if (offset > file_bytes || block.length > file_bytes - offset) extent.whole = false;
    if (block.end() > extent.furthest.end()) extent.furthest = block;
    // An empty block (a sparse file's) has no bytes to be anywhere.
    const TiffPlace place = stored == 0 ? TiffPlace::kOther : structure.place_of(offset);
    if (place != TiffPlace::kOther && !extent.misplaced)
      extent.misplaced = MisplacedBlock{i, place};
  }
  return extent;
}

// Names in `seen` the block that starts where the file's structure is.
void see_misplaced(TIFF* tiff, const MisplacedBlock& block, ImageSourceProperties& seen) {
  seen.defect = block.place == TiffPlace::kHeader ? ImageSourceDefect::kBlockInsideHeader
                                                  : ImageSourceDefect::kBlockInsideDirectory;
  seen.defective_block = TIFFIsTiled(tiff) ? ImageDataBlock::kTile : ImageDataBlock::kStrip;
  seen.defective_block_index = block.index;
}

// The most a compression makes of each stored byte, for those with a bound (uncompressed
// blocks are held to their rows' size above); none for JPEG, CCITT, LZMA, WebP and the others,
// which have no useful one.
std::optional<uint64_t> bytes_per_stored_byte(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_LZW:
      return kLzwValuesPerCodedByte;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return kDeflateBytesPerCodedByte;
    case COMPRESSION_PACKBITS:
      return kPackBitsBytesPerCodedByte;
    case COMPRESSION_ZSTD:
      return kZstdBytesPerCodedByte;
    default:
      return std::nullopt;
  }
}

// The bytes the blocks decompress to: every tile whole, or every plane's rows.
uint64_t decompressed_bytes(TIFF* tiff, const TiffLayout& layout) {
  if (TIFFIsTiled(tiff))
    return static_cast<uint64_t>(TIFFTileSize64(tiff)) * TIFFNumberOfTiles(tiff);
  const uint64_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
  return static_cast<uint64_t>(TIFFVStripSize64(tiff, layout.height)) * planes;
}

// Whether the stored blocks can make what the frame's blocks decompress to.
bool blocks_make_frame(TIFF* tiff, const TiffLayout& layout, const DataExtent& extent) {
  const std::optional<uint64_t> per_byte = bytes_per_stored_byte(layout.compression);
  return !per_byte || coding_can_make(decompressed_bytes(tiff, layout), extent.stored, *per_byte);
}

bool read_direct(TIFF* tiff, const TiffLayout& layout, DecodedRows& rows) {
  return rows.allocate(layout.width, layout.height, layout.samples, decoded_bits(layout),
                       layout.format == SAMPLEFORMAT_IEEEFP, RowsStart::kWrittenByDecoder) &&
         read_direct_samples(tiff, layout, rows);
}

// The bits of a packed pixel of a one-sample layout (grey or palette indices).
uint64_t packed_pixel_bits(const TiffLayout& layout) {
  return uint64_t{layout.samples} * layout.bits;
}

bool read_expanded_gray(TIFF* tiff, const TiffLayout& layout, DecodedRows& rows) {
  return rows.allocate(layout.width, layout.height, 1, 8, false, RowsStart::kWrittenByDecoder) &&
         read_plane_rows(tiff, layout, 0, packed_pixel_bits(layout),
                         [&](uint32_t y, const uint8_t* row) {
                           if (rows.keeps(y)) expand_gray_row(row, layout, rows.row(y));
                         });
}

bool read_palette(TIFF* tiff, const TiffLayout& layout, DecodedRows& rows) {
  const std::vector<uint16_t> palette = tiff_palette(tiff, layout);
  if (palette.empty() ||
      !rows.allocate(layout.width, layout.height, kTiffDecodedRgb, 16, false,
                     RowsStart::kWrittenByDecoder))
    return false;
  return read_plane_rows(
      tiff, layout, 0, packed_pixel_bits(layout), [&](uint32_t y, const uint8_t* row) {
        if (rows.keeps(y))
          expand_palette_row(row, layout, palette, reinterpret_cast<uint16_t*>(rows.row(y)));
      });
}

// LogLuv light as float X, Y and Z; LogL's Y as a neutral of the same light.
bool read_log_light(TIFF* tiff, const TiffLayout& layout, DecodedRows& rows) {
  constexpr uint32_t kXyz = 3;
  if (!rows.allocate(layout.width, layout.height, kXyz, layout.bits, true,
                     RowsStart::kWrittenByDecoder))
    return false;
  const uint64_t sample_bytes = layout.bits / 8u;
  return read_plane_rows(
      tiff, layout, 0, packed_pixel_bits(layout), [&](uint32_t y, const uint8_t* row) {
        if (!rows.keeps(y)) return;
        uint8_t* out = rows.row(y);
        if (layout.samples == kXyz) {
          std::memcpy(out, row, rows.row_bytes());
          return;
        }
        for (uint64_t x = 0; x < layout.width; ++x)
          for (uint32_t c = 0; c < kXyz; ++c)
            std::memcpy(out + (x * kXyz + c) * sample_bytes, row + x * sample_bytes, sample_bytes);
      });
}

// libtiff's RGBA reader: 8-bit RGB, alpha dropped, top row first.
bool read_rgba(TIFF* tiff, const TiffLayout& layout, DecodedRows& rows) {
  char message[1024] = {};
  if (TIFFRGBAImageOK(tiff, message) != 1 ||
      !rows.allocate(layout.width, layout.height, kTiffDecodedRgb, 8, false,
                     RowsStart::kWrittenByDecoder))
    return false;
  // Written whole by the reader, as the image is.
  std::vector<uint32_t, UninitializedAllocator<uint32_t>> raster(uint64_t{layout.width} *
                                                                 layout.height);
  if (TIFFReadRGBAImageOriented(tiff, layout.width, layout.height, raster.data(),
                                ORIENTATION_TOPLEFT, 1) != 1)
    return false;
  for (uint64_t y = 0; y < layout.height; ++y) {
    if (!rows.keeps(y)) continue;
    uint8_t* out = rows.row(y);
    const uint32_t* in = raster.data() + y * layout.width;
    for (uint64_t x = 0; x < layout.width; ++x) {
      out[x * 3] = static_cast<uint8_t>(TIFFGetR(in[x]));
      out[x * 3 + 1] = static_cast<uint8_t>(TIFFGetG(in[x]));
      out[x * 3 + 2] = static_cast<uint8_t>(TIFFGetB(in[x]));
    }
  }
  return true;
}

// The bytes a TIFF's first directory needs when its header places it past the end of `bytes`
// (a file written with its directory last and then cut short); none otherwise.
std::optional<uint64_t> tiff_directory_past_end(std::span<const uint8_t> bytes) {
  ByteReader in(bytes.data(), bytes.size());
  const auto directory = first_directory(bytes, in);
  if (!directory) return std::nullopt;
  const uint64_t count_bytes = directory->big ? kBigTiffEntryCountBytes : kClassicEntryCountBytes;
  if (directory->offset > UINT64_MAX - count_bytes ||
      directory->offset + count_bytes <= bytes.size())
    return std::nullopt;
  return directory->offset + count_bytes;
}

// Whether the first directory's profile entry points past the end of `bytes`, as in a file cut
// inside the tag data written after its directory: libtiff drops such a tag without a word.
bool embedded_profile_cut(std::span<const uint8_t> bytes) {
  ByteReader in(bytes.data(), bytes.size());
  const auto directory = first_directory(bytes, in);
  if (!directory || !in.seek(directory->offset)) return false;
  const bool big = directory->big;
  const uint64_t entries = big ? in.u64() : in.u16();
  for (uint64_t i = 0; i < entries && !in.overrun(); ++i) {
    const uint16_t tag = in.u16();
    in.skip(kEntryTypeBytes);
    const uint64_t count = big ? in.u64() : in.u32();
    const uint64_t offset = big ? in.u64() : in.u32();
    if (tag != TIFFTAG_ICCPROFILE || in.overrun()) continue;
    // A profile is stored as bytes, so its count is its size.
    return count > (big ? kBigTiffInlineBytes : kClassicInlineBytes) &&
           (offset > bytes.size() || count > bytes.size() - offset);
  }
  return false;
}

}  // namespace

std::optional<ImageSourceProperties> tiff_properties(const SourceFile& file,
                                                     ImageSourceProperties& seen) {
  TiffHandle tiff = open_tiff(file.path);
  if (!tiff) {
    // A TIFF whose directory is cut off is seen as truncated, not as no TIFF at all.
    if (const std::optional<uint64_t> needed = tiff_directory_past_end(file.bytes)) {
      seen.truncated = true;
      seen.needed_bytes = *needed;
    }
    return std::nullopt;
  }
  const TiffLayout layout = read_tiff_layout(tiff.get());
  ImageSourceProperties properties;
  properties.type = ImageSourceType::kTIFF;
  properties.width = layout.width;
  properties.height = layout.height;
  properties.depth = layout.bits;
  properties.color_model = tiff_color_model(layout);
  if (const auto extent = data_extent(tiff.get(), layout, file.bytes)) {
    if (!blocks_make_frame(tiff.get(), layout, *extent))
      properties.defect = ImageSourceDefect::kFrameBeyondItsData;
    properties.data_offset = extent->furthest.offset;
    properties.data_length = extent->furthest.length;
    // A block placed in the header or a directory is damage, wherever it ends; data placed past
    // the file's end otherwise is a file cut short, whichever comes first in it.
    if (extent->misplaced) {
      see_misplaced(tiff.get(), *extent->misplaced, properties);
    } else if (extent->furthest.end() > file.bytes.size()) {
      properties.truncated = true;
      properties.needed_bytes = extent->furthest.end();
    }
  }
  uint16_t unit = RESUNIT_INCH;
  float x_resolution = 0, y_resolution = 0;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x_resolution) == 1)
    properties.dpi_x = dots_per_inch(x_resolution, unit);
  if (TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y_resolution) == 1)
    properties.dpi_y = dots_per_inch(y_resolution, unit);
  uint16_t orientation = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &orientation) == 1)
    properties.orientation = orientation;
  properties.icc = samples_profile(tiff.get(), layout);
  properties.profile_cut = properties.icc.empty() && embedded_profile_cut(file.bytes);
  properties.has_tiff_dictionary = true;
  uint16_t compression = COMPRESSION_NONE;
  if (TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression) == 1)
    properties.tiff_compression = compression;
  properties.make = text_field(tiff.get(), TIFFTAG_MAKE);
  properties.model = text_field(tiff.get(), TIFFTAG_MODEL);
  properties.copyright = text_field(tiff.get(), TIFFTAG_COPYRIGHT);
  properties.artist = text_field(tiff.get(), TIFFTAG_ARTIST);
  properties.document_name = text_field(tiff.get(), TIFFTAG_DOCUMENTNAME);
  properties.image_description = text_field(tiff.get(), TIFFTAG_IMAGEDESCRIPTION);
  seen = properties;
  return properties;
}

std::optional<DecodedImage> tiff_decode(const SourceFile& file, ImageSourceProperties& seen,
                                        uint32_t max_long_side) {
  DecodingErrors errors;
  TiffHandle tiff = open_tiff(file.path, &errors);
  if (!tiff) return std::nullopt;
  const TiffLayout layout = read_tiff_layout(tiff.get());
  const TiffDecoding decoding = tiff_decoding(layout);
  seen.type = ImageSourceType::kTIFF;
  // A valid form read here by no decoder is named; a layout that contradicts itself is damage.
  const char* form = tiff_undecoded_compression(layout.compression);
  if (form == nullptr && decoding == TiffDecoding::kRefused) {
    form = tiff_undecoded_form(layout);
    if (form == nullptr) seen.defect = ImageSourceDefect::kHeaderOutOfRange;
  }
  if (form != nullptr) refuse_undecoded_form(seen, form);
  if (image_source_refused(seen)) return std::nullopt;
  // A file cut short, or a size its data cannot hold, is refused before anything is allocated.
  const auto extent = data_extent(tiff.get(), layout, file.bytes);
  if (!extent) return std::nullopt;
  // Whatever the coding, the header's or a directory's bytes are no picture.
  if (extent->misplaced) {
    see_misplaced(tiff.get(), *extent->misplaced, seen);
    return std::nullopt;
  }
  if (!extent->whole) return std::nullopt;
  if (!blocks_make_frame(tiff.get(), layout, *extent)) {
    seen.defect = ImageSourceDefect::kFrameBeyondItsData;
    return std::nullopt;
  }
  DecodedImage image;
  DecodedRows rows(image, max_long_side);
  bool read = false;
  errors.decoding = true;
  errors.file = file.bytes;
  // libtiff's JPEG decoder counts the rows it makes, also of a strip the RGBA reader reads whole.
  errors.by_lines = decoding != TiffDecoding::kRgba || layout.compression == COMPRESSION_JPEG;
  switch (decoding) {
    case TiffDecoding::kDirect:
      read = read_direct(tiff.get(), layout, rows);
      break;
    case TiffDecoding::kExpandedGray:
      read = read_expanded_gray(tiff.get(), layout, rows);
      break;
    case TiffDecoding::kPalette:
      read = read_palette(tiff.get(), layout, rows);
      break;
    case TiffDecoding::kRgba:
      read = read_rgba(tiff.get(), layout, rows);
      break;
    case TiffDecoding::kLogLuv:
      read = read_log_light(tiff.get(), layout, rows);
      break;
    case TiffDecoding::kRefused:
      break;
  }
  errors.decoding = false;
  // Rows a decoder made of data it reported bad are no picture, and a decoder that stopped at
  // them has said where.
  if (errors.reported) {
    seen.defect = decoding_defect(tiff.get(), errors);
    seen.defective_block = errors.block;
    seen.defective_block_index = errors.index;
    seen.defective_line = errors.line;
    return std::nullopt;
  }
  if (!read) return std::nullopt;
  rows.finish();
  if (decoding == TiffDecoding::kDirect) normalize_tiff_samples(layout, image);
  image.color_model = tiff_color_model(layout);
  image.icc = samples_profile(tiff.get(), layout);
  return image;
}

}  // namespace image_source_formats
