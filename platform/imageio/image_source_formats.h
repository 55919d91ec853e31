#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source.h"

// The format readers behind image_source.h. Each gets the file's path and its bytes; TIFF is
// read from its path (libtiff seeks), the others from the bytes.
namespace image_source_formats {

struct SourceFile {
  const std::filesystem::path& path;
  std::span<const uint8_t> bytes;
};

// `seen` receives the properties, or, for a TIFF whose directory is cut off, its truncation.
std::optional<ImageSourceProperties> tiff_properties(const SourceFile& file,
                                                     ImageSourceProperties& seen);
// The pixels, reduced to at most `max_long_side` pixels on their long side, or whole for 0;
// `seen` receives a frame its blocks cannot make.
std::optional<DecodedImage> tiff_decode(const SourceFile& file, ImageSourceProperties& seen,
                                        uint32_t max_long_side);

// One pass over the bytes of a file of the reader's kind: the properties, and
// with `rows` the pixels too. False when the file is not one the reader takes.
bool read_jpeg(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
               DecodedRows* rows);
bool read_png(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows);
bool read_jxl(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows);
bool read_psd(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows);
bool read_radiance(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                   DecodedRows* rows);
// GIF: the first frame, as RGBA (transparent pixels with alpha 0).
bool read_gif(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows);
// BMP: 1 to 32 bits a pixel, palettes, bit fields and RLE coding.
bool read_bmp(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows);
// WebP: still images (an animation's first frame), lossy or lossless, with alpha.
bool read_webp(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
               DecodedRows* rows);
// JPEG 2000: a JP2 file or a bare codestream, grey or RGB, alpha kept.
bool read_jpeg2000(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                   DecodedRows* rows);

// HEIF and AVIF: `seen` as for TIFF, also a cut or damage libheif meets; the EXIF item's TIFF
// stream.
std::optional<ImageSourceProperties> heif_properties(const SourceFile& file,
                                                     ImageSourceProperties& seen);
std::optional<DecodedImage> heif_decode(const SourceFile& file, ImageSourceProperties& seen,
                                        uint32_t max_long_side);

// OpenEXR files have properties here; their pixels are read by the loader over the library's
// RGBA interface. `seen` receives them, or what the file's layout tells of one whose header the
// library does not read.
std::optional<ImageSourceProperties> exr_properties(const SourceFile& file,
                                                    ImageSourceProperties& seen);

// An EXIF chunk's bytes as a TIFF stream: without the "Exif\0\0" some writers put first.
std::vector<uint8_t> exif_block(std::span<const uint8_t> chunk);

// The most a coding with a true bound makes of each of its coded bytes, counted in what the
// coding itself produces (stored rows before any expansion, a GIF's indices). Codings without
// one (a flat picture takes a few bytes at any size: WebP, JPEG XL, JPEG 2000, HEIF,
// arithmetic-coded JPEG, CCITT, LZMA, run-length codes that skip rows) have no such rule: the
// develop's memory budget and their decoder's errors bound them.
// Deflate: a 258-byte match coded in a 1-bit length and a 1-bit distance code.
inline constexpr uint64_t kDeflateBytesPerCodedByte = 258 * 8 / 2;
// LZW (GIF, TIFF): a code of w bits (at most 12) makes at most 2^w values, the table's size.
inline constexpr uint64_t kLzwValuesPerCodedByte = (8 * 4096 + 11) / 12;
// PackBits: a count byte and one value byte repeat it at most 128 times.
inline constexpr uint64_t kPackBitsBytesPerCodedByte = 128 / 2;
// Zstandard: a block makes at most 128 KiB and takes at least 4 bytes (an RLE block).
inline constexpr uint64_t kZstdBytesPerCodedByte = (uint64_t{128} << 10) / 4;
// Huffman-coded sequential JPEG: each 8 x 8 block of a component takes at least a 1-bit DC and
// a 1-bit AC code.
inline constexpr uint64_t kJpegHuffmanBlocksPerCodedByte = 8 / 2;
// Huffman-coded progressive JPEG: a component's first DC scan codes each of its blocks in at least
// one bit (AC scans may skip runs of blocks with one code).
inline constexpr uint64_t kJpegProgressiveBlocksPerCodedByte = 8;

// True when `coded_bytes` of a coding that makes at most `per_coded_byte` of its units from each
// can make `units`; false means the header declares a frame beyond its data, and the reader
// marks kFrameBeyondItsData.
bool coding_can_make(uint64_t units, uint64_t coded_bytes, uint64_t per_coded_byte);

// False when `rows` rows of `row_bytes` bytes (a zero row size included) would exceed
// kMaxDecodedImageBytes.
bool decoded_size_fits(uint64_t row_bytes, uint64_t rows);

// True when a frame of this size is read for its pixels at all: a larger one is refused from its
// header, and its data are not looked into.
bool frame_pixels_read(uint32_t width, uint32_t height);

// False when a size is zero, the frame has more than kMaxStandardImagePixels, or its decoded
// image would exceed kMaxDecodedImageBytes.
bool decoded_image_fits(uint64_t width, uint64_t height, uint32_t components,
                        uint32_t bits_per_component);

// Sets the geometry of `image` and allocates its rows, or answers false when the image does
// not fit (decoded_image_fits).
bool allocate_decoded_image(DecodedImage& image, uint64_t width, uint64_t height,
                            uint32_t components, uint32_t bits_per_component, bool floating,
                            RowsStart start);

}  // namespace image_source_formats
