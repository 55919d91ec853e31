#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/uninitialized_allocator.h"

// Reading standard images (TIFF and BigTIFF, JPEG, PNG, Photoshop, HEIF/HEIC, JPEG XL, GIF, BMP,
// WebP, JPEG 2000, Radiance HDR; OpenEXR's properties) the way the platform's image decoder
// answers: the properties of the file and, when asked, its pixels as decoded, before any colour
// conversion. The kind is found from the file's first bytes, never from its name.

enum class ImageSourceType {
  kUnknown,
  kTIFF,
  kJPEG,
  kPNG,
  kPhotoshop,
  kHEIF,
  kJPEGXL,
  kOpenEXR,
  kRadiance,
  kGIF,
  kBMP,
  kWebP,
  kJPEG2000,
};

enum class ImageColorModel { kRGB, kGray, kCMYK, kLab, kUnsupported };

// What keeps a recognised file's pixels from being decoded, other than a cut.
enum class ImageSourceDefect : uint8_t {
  kNone,
  kTooManyPixels,               // its header declares more than kMaxStandardImagePixels
  kFrameBeyondItsData,          // its header declares a frame larger than its coded data can make
  kFrameSmallerThanItsPicture,  // its header declares a frame smaller than its coded picture
  kUnreadableData,              // its decoder finds no picture it can read in its data
  kBlockInsideHeader,           // a block of its data starts inside its header
  kBlockInsideDirectory,        // a block of its data starts inside a directory or its values
  kCodedDataEndEarly,           // its coded data end at the whole file's end marker before its frame
  kFormNotDecoded,              // a valid form of its format that no reader here decodes
  kIndexPastPalette,            // a pixel names a colour past the end of its palette
  kHeaderOutOfRange,            // its header holds a value its format does not allow
  kDataPastFrame,               // its coded data place pixels past the edge of its frame
  kNoFrame,                     // its structure is whole but holds no frame
  kCodedDataRejected,           // its decoder reports an error in the coded data of a block
  kJpegTablesRejected,          // its decoder reports an error in the JPEG tables its blocks share
  // A block's JPEG data are not what its directory's fields describe (their frame, sampling or
  // sample count, or tables the directory does not hold).
  kJpegDataUnlikeDirectory,
  // Its reader gives no picture and finds no fault in its structure: neither damage nor a form
  // is known.
  kUnexplained,
};

// A stored block of image data that a defect names.
enum class ImageDataBlock : uint8_t { kNone, kStrip, kTile };

struct ImageSourceProperties {
  ImageSourceType type = ImageSourceType::kUnknown;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;  // bits per sample as stored
  ImageColorModel color_model = ImageColorModel::kUnsupported;
  double dpi_x = 0;  // 0 when the file gives none
  double dpi_y = 0;
  uint16_t orientation = 0;  // EXIF code 1 to 8; 0 when the file gives none
  std::vector<uint8_t> icc;  // the embedded profile's bytes, empty without one
  bool profile_cut = false;  // the file ends inside its embedded profile, which is left out
  // The embedded profile describes no colours (icc_profile_describes_colours) and is left out:
  // the pixels are taken as untagged.
  bool profile_unusable = false;
  // The primaries the file names make no sound profile (chromaticity_profile) and are left out:
  // the format's default primaries stand in.
  bool primaries_unusable = false;
  // The EXIF block as a TIFF stream, for formats that keep it in a chunk of its own (WebP,
  // JPEG 2000); empty otherwise.
  std::vector<uint8_t> exif;
  // The stored block of image data that reaches furthest into the file (a TIFF strip or tile,
  // with the length its declared size needs when uncompressed); zero length when unknown. A
  // block past the file's end says the file is cut short.
  uint64_t data_offset = 0;
  uint64_t data_length = 0;

  // The file ends before data its header or coding declares (a reader may still have read the
  // header); `needed_bytes` is what that data needs, or 0 when the coding does not tell. With
  // `needed_at_least` it is only the least the data needs: the file tells no more of its need.
  bool truncated = false;
  uint64_t needed_bytes = 0;
  bool needed_at_least = false;
  ImageSourceDefect defect = ImageSourceDefect::kNone;
  // The block the defect is found in, and its index; kNone for a defect of the whole file.
  ImageDataBlock defective_block = ImageDataBlock::kNone;
  uint32_t defective_block_index = 0;
  // The line of that block, counted from 0, where the defect is found, when it is known.
  std::optional<uint32_t> defective_line;
  // With kFormNotDecoded, the form with its article ("a HEIF image sequence"): a static text.
  const char* undecoded_form = nullptr;
  // With kFormNotDecoded, where the form is refused for the memory its decoder would take: that
  // memory; 0 otherwise.
  uint64_t undecoded_form_memory = 0;
  // The memory the format's decoder takes beside the decoded image for the whole frame, as the
  // header declares it, where that may be large; 0 otherwise.
  uint64_t decoder_bytes = 0;
  // The decoder could not have the memory it needed: no fault of the file.
  bool decoder_out_of_memory = false;

  // The TIFF dictionary: only TIFF files have one here.
  bool has_tiff_dictionary = false;
  uint32_t tiff_compression = 1;
  std::string make;
  std::string model;
  std::string copyright;
  std::string artist;
  std::string document_name;
  std::string image_description;
};

// Decoded samples, rows `row_bytes` apart, in host byte order: unsigned 8 or 16-bit integers,
// or 16 or 32-bit floats. An alpha component, when there is one, is the last. The colour model
// and the embedded profile describe the samples. Lab samples are unsigned: L from 0 to the
// largest value for 0 to 100, a and b with 0 at 128 (8 bits) or 32768 (16 bits), 1 unit a step
// of 1 (8 bits) or 256 (16 bits).
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t components = 0;
  uint32_t bits_per_component = 0;
  bool floating = false;
  uint64_t row_bytes = 0;
  // Not zeroed when allocated unless the reader asks: see allocate_decoded_image.
  std::vector<uint8_t, UninitializedAllocator<uint8_t>> pixels;
  ImageColorModel color_model = ImageColorModel::kUnsupported;
  std::vector<uint8_t> icc;
};

// Files larger than this are not read: far above any real standard image.
inline constexpr uint64_t kMaxImageSourceFileBytes = uint64_t{4} << 30;
// Decoded images larger than this are refused before anything is allocated.
inline constexpr uint64_t kMaxDecodedImageBytes = uint64_t{16} << 30;
// A frame of more pixels is refused from its header alone, as image libraries refuse
// decompression bombs: a few bytes may declare a frame that takes gigabytes and minutes to
// decode. A gigapixel is above the largest real work (pixel-shift composites of 400
// megapixels, stitched panoramas of a few hundred).
inline constexpr uint64_t kMaxStandardImagePixels = uint64_t{1} << 30;

// The kind of image the bytes begin with.
ImageSourceType image_source_type(const uint8_t* bytes, uint64_t size);

// The kind of image the file begins with; kUnknown when it cannot be read.
ImageSourceType image_source_file_type(const std::filesystem::path& path);

// Properties of the file's first image; nullopt when it is no image this decoder reads. A
// frame of more than kMaxStandardImagePixels keeps its properties, marked as such.
std::optional<ImageSourceProperties> read_image_source_properties(
    const std::filesystem::path& path);

// The pixels of the primary image (the first one, except for HEIF, whose primary image may be
// another); nullopt when the file cannot be decoded or its size is out of bounds. `seen`, when
// given, receives what the reader found of the properties, also when decoding failed, so that a
// file cut short can be told from a damaged one.
std::optional<DecodedImage> decode_image_source(const std::filesystem::path& path,
                                                ImageSourceProperties* seen = nullptr);

// A picture's size in pixels.
struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// A picture of `width` by `height` reduced to at most `max_long_side` pixels on its long side:
// never enlarged, at least one pixel each way.
ImageSize reduced_image_size(uint64_t width, uint64_t height, uint32_t max_long_side);

// Of `source` rows (or columns), the one nearest to the centre of row `index` of `reduced`.
uint64_t nearest_source_index(uint64_t index, uint64_t reduced, uint64_t source);

// The primary image reduced as reduced_image_size says, in the layout decode_image_source gives
// it: each pixel the source pixel nearest_source_index picks, so that reducing the full decode
// gives the same picture. Where a format's library decodes a reduced picture itself (JPEG's
// scaled DCT, WebP's scaling, JPEG 2000's lower resolutions, a HEIF's stored thumbnail), the
// pixels are picked from that one instead. Its memory is the reduced picture and a band of
// rows, not the frame. `seen` as for decode_image_source: a cut or damage met while decoding
// is told the same way.
std::optional<DecodedImage> decode_image_source_thumbnail(const std::filesystem::path& path,
                                                          uint32_t max_long_side,
                                                          ImageSourceProperties* seen = nullptr);

// True when what a reader saw keeps the pixels from being decoded: a cut or a defect.
bool image_source_refused(const ImageSourceProperties& seen);

// Records that the file is a valid form no reader here decodes; `form` is a static text with
// its article ("a HEIF image sequence").
void refuse_undecoded_form(ImageSourceProperties& seen, const char* form);

// What reading a standard image as its pixels are read found to keep them from being decoded
// (its kind, a cut with the bytes its data needs, or a defect); nullopt for a file that decodes
// and for a file of no kind read here.
std::optional<ImageSourceProperties> image_source_refusal(const std::filesystem::path& path);

// The kind's name with its article, for messages: "a JPEG file".
const char* image_source_format_name(ImageSourceType type);

// The chromaticities a Radiance header names: x and y of red, green, blue and the white.
// Without a PRIMARIES line the format's defaults hold, except that an XYZ picture (FORMAT
// 32-bit_rle_xyze) gets red (1, 0), green (0, 1) and blue (0, 0); numbers that do not parse
// keep their defaults. A file that cannot be read gives the defaults.
struct RadianceChromaticities {
  std::array<double, 8> xy = {0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3333, 0.3333};
};
RadianceChromaticities read_radiance_chromaticities(const std::filesystem::path& path);
