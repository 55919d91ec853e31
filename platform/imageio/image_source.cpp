/*
 * Tells what kind of image a file holds from its leading bytes and runs the matching format reader
 * for its properties or its pixels. Public calls go through read_with, which loads the whole file,
 * picks a row of the reader table and runs one step of it. A `seen` record travels along and keeps
 * what was learnt even when the step fails. The refusal check uses that record to explain why a
 * file gives no pixels. The helpers at the end hold the size limits and the allocation of decoded
 * pixels.
 */
#include "platform/imageio/image_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>

#include "platform/codec/exr_library.h"
#include "platform/codec/gif_library.h"
#include "platform/codec/heif_library.h"
#include "platform/codec/jxl_library.h"
#include "platform/codec/openjpeg_library.h"
#include "platform/codec/webp_library.h"
#include "platform/foundation/whole_file.h"
#include "platform/icc/icc_profile_soundness.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"

namespace {

// Enough for every signature and a HEIF 'ftyp' box with several brands.
constexpr size_t kImageSourceHeadBytes = 64;

// The length is passed in because some signatures hold NUL bytes, at which a string function would
// stop.
bool starts_with(const uint8_t* bytes, uint64_t size, const char* magic, uint64_t length) {
  return size >= length && std::memcmp(bytes, magic, length) == 0;
}

// An ISO base-media file whose 'ftyp' box names a HEIF brand (major or compatible).
bool is_heif(const uint8_t* bytes, uint64_t size) {
  // Sixteen bytes cover the box size, its type, the major brand and the minor version, so the
  // fixed offsets below lie inside the data.
  if (size < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
  // The box size is stored with its high byte first. The scan ends at the box or at the bytes
  // given, whichever comes first, so a box of 40 bytes is searched up to offset 40.
  const uint64_t box = (uint64_t{bytes[0]} << 24) | (uint64_t{bytes[1]} << 16) |
                       (uint64_t{bytes[2]} << 8) | bytes[3];
  const uint64_t end = std::min(box, size);
  static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc",
                                        "hevx", "mif1", "msf1", "avif"};
  // The major brand is at offset 8, and the compatible ones follow from 16 on, four bytes each.
  for (uint64_t at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // the minor version
    for (const char* brand : kBrands)
      if (std::memcmp(bytes + at, brand, 4) == 0) return true;
  }
  return false;
}

}  // namespace

// The first matching signature decides. Each test checks the size before it reads, so short or
// empty input falls through to kUnknown.
ImageSourceType image_source_type(const uint8_t* bytes, uint64_t size) {
  // Both byte orders are taken: "II" is little-endian, "MM" big-endian. The number after it is 42
  // ('*') for TIFF and 43 ('+') for BigTIFF.
  if (starts_with(bytes, size, "II*\0", 4) || starts_with(bytes, size, "MM\0*", 4) ||
      starts_with(bytes, size, "II+\0", 4) || starts_with(bytes, size, "MM\0+", 4))
    return ImageSourceType::kTIFF;
  if (starts_with(bytes, size, "\xFF\xD8\xFF", 3)) return ImageSourceType::kJPEG;
  if (starts_with(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return ImageSourceType::kPNG;
  if (starts_with(bytes, size, "8BPS", 4)) return ImageSourceType::kPhotoshop;
  // JPEG XL comes as a bare codestream, with the two-byte mark, or in a container that starts with
  // a 12-byte signature box.
  if (starts_with(bytes, size, "\xFF\x0A", 2) ||
      starts_with(bytes, size, "\0\0\0\x0CJXL \r\n\x87\n", 12))
    return ImageSourceType::kJPEGXL;
  if (starts_with(bytes, size, "\x76\x2F\x31\x01", 4)) return ImageSourceType::kOpenEXR;
  if (starts_with(bytes, size, "#?RADIANCE", 10) || starts_with(bytes, size, "#?RGBE", 6))
    return ImageSourceType::kRadiance;
  if (is_heif(bytes, size)) return ImageSourceType::kHEIF;
  if (starts_with(bytes, size, "GIF87a", 6) || starts_with(bytes, size, "GIF89a", 6))
    return ImageSourceType::kGIF;
  // RIFF is shared with other formats, so the form type at offset 8 must match too; the four bytes
  // between them are a length and are not compared.
  if (starts_with(bytes, size, "RIFF", 4) && size >= 12 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
    return ImageSourceType::kWebP;
  // As with JPEG XL, either the container's signature box or the start of a bare codestream is
  // accepted.
  if (starts_with(bytes, size, "\0\0\0\x0CjP  \r\n\x87\n", 12) ||
      starts_with(bytes, size, "\xFF\x4F\xFF\x51", 4))
    return ImageSourceType::kJPEG2000;
  // Two letters alone are a weak mark: the header's size field must name a known header too.
  if (starts_with(bytes, size, "BM", 2) && size >= 18 && bytes[15] == 0 && bytes[16] == 0 &&
      bytes[17] == 0)
    return ImageSourceType::kBMP;
  return ImageSourceType::kUnknown;
}

namespace {

namespace f = image_source_formats;

// Each step fills `seen` with what it found of the properties, also when it fails. A decoding
// step reduces the picture to at most `max_long_side` pixels on its long side, or keeps it whole
// for 0.
struct FormatReader {
  ImageSourceType type;
  std::optional<ImageSourceProperties> (*properties)(const f::SourceFile&,
                                                     ImageSourceProperties& seen);
  // Null for a kind whose pixels are not decoded here; read_with checks this before the call.
  std::optional<DecodedImage> (*decode)(const f::SourceFile&, ImageSourceProperties& seen,
                                        uint32_t max_long_side);
};

// A reader that puts its rows into a row target, or, with none, reads the properties alone.
using OnePassReader = bool (*)(std::span<const uint8_t>, ImageSourceProperties&, f::DecodedRows*);

// Makes a properties step out of a one-pass reader. The reader is a template argument, so each
// instance is a plain function whose address fits the table.
template <OnePassReader read>
std::optional<ImageSourceProperties> properties_of(const f::SourceFile& file,
                                                   ImageSourceProperties& seen) {
  if (!read(file.bytes, seen, nullptr)) return std::nullopt;
  return seen;
}

// Makes a decoding step out of the same reader by giving it a row target bound to the image. The
// reader must succeed before finish() runs and the image is returned; a failed read drops the rows
// already taken.
template <OnePassReader read>
std::optional<DecodedImage> decoded(const f::SourceFile& file, ImageSourceProperties& seen,
                                    uint32_t max_long_side) {
  DecodedImage image;
  f::DecodedRows rows(image, max_long_side);
  if (!read(file.bytes, seen, &rows)) return std::nullopt;
  rows.finish();
  // Copied after the read, since the reader fills in the colour model and the profile as it goes.
  image.color_model = seen.color_model;
  image.icc = seen.icc;
  return image;
}

// One row for each kind that can be read. A kind without a row, or with a null step, gets nullopt
// from read_with, and `seen` then keeps the type kUnknown.
constexpr FormatReader kReaders[] = {
    {ImageSourceType::kTIFF, f::tiff_properties, f::tiff_decode},
    {ImageSourceType::kJPEG, properties_of<f::read_jpeg>, decoded<f::read_jpeg>},
    {ImageSourceType::kPNG, properties_of<f::read_png>, decoded<f::read_png>},
    {ImageSourceType::kHEIF, f::heif_properties, f::heif_decode},
    {ImageSourceType::kJPEGXL, properties_of<f::read_jxl>, decoded<f::read_jxl>},
    {ImageSourceType::kPhotoshop, properties_of<f::read_psd>, decoded<f::read_psd>},
    {ImageSourceType::kRadiance, properties_of<f::read_radiance>, decoded<f::read_radiance>},
    {ImageSourceType::kGIF, properties_of<f::read_gif>, decoded<f::read_gif>},
    {ImageSourceType::kBMP, properties_of<f::read_bmp>, decoded<f::read_bmp>},
    {ImageSourceType::kWebP, properties_of<f::read_webp>, decoded<f::read_webp>},
    {ImageSourceType::kJPEG2000, properties_of<f::read_jpeg2000>, decoded<f::read_jpeg2000>},
    {ImageSourceType::kOpenEXR, f::exr_properties, nullptr},
};

// False when the library a kind is read with does not load: its files are then not read at all,
// which says nothing of them.
bool reader_library_loads(ImageSourceType type) {
  switch (type) {
    case ImageSourceType::kHEIF:
      return heif_library() != nullptr;
    case ImageSourceType::kJPEGXL:
      return jxl_library() != nullptr;
    case ImageSourceType::kOpenEXR:
      return exr_library() != nullptr;
    case ImageSourceType::kGIF:
      return gif_library() != nullptr;
    case ImageSourceType::kWebP:
      return webp_library() != nullptr;
    case ImageSourceType::kJPEG2000:
      return openjpeg_library() != nullptr;
    // The other kinds have no library to check here.
    default:
      return true;
  }
}

// A profile no sound conversion can be built from is not the picture's colour: the result
// goes without it, and what was seen says so.
void leave_out_unusable_profile(std::vector<uint8_t>& icc, ImageSourceProperties& seen) {
  // A file without a profile is not marked: profile_unusable means that there was one and it was
  // dropped.
  if (icc.empty() || icc_profile_describes_colours(icc)) return;
  // The result and `seen` hold separate copies of the profile, and both must go so that they
  // agree.
  icc.clear();
  seen.icc.clear();
  seen.profile_unusable = true;
}

// The properties were copied before this check, so the flag set in `seen` has to be carried over
// to them.
void leave_out_unusable_profile(ImageSourceProperties& properties, ImageSourceProperties& seen) {
  leave_out_unusable_profile(properties.icc, seen);
  properties.profile_unusable = seen.profile_unusable;
}

// A decoded image has no field for the flag, so only `seen` tells that its profile was dropped.
void leave_out_unusable_profile(DecodedImage& image, ImageSourceProperties& seen) {
  leave_out_unusable_profile(image.icc, seen);
}

// Runs the step of the file's kind; nullopt for kinds without it and for files that cannot be
// read or held in memory. A frame of too many pixels is marked in what was seen.
template <class Result, class Step, class... Arguments>
std::optional<Result> read_with(const std::filesystem::path& path, Step step,
                                ImageSourceProperties& seen, Arguments... arguments) {
  // The guard covers the loading of the file as well as the step. Exceptions other than
  // std::bad_alloc pass on to the caller.
  try {
    const auto bytes = foundation::read_whole_file(path, kMaxImageSourceFileBytes);
    if (!bytes) return std::nullopt;
    const ImageSourceType type = image_source_type(bytes->data(), bytes->size());
    for (const FormatReader& reader : kReaders)
      if (reader.type == type && reader.*step != nullptr) {
        // Set before the step runs, so that a failed step still tells the kind;
        // image_source_refusal depends on it.
        seen.type = type;
        std::optional<Result> result =
            (reader.*step)(f::SourceFile{path, *bytes}, seen, arguments...);
        // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass. The
        // test runs whether or not the step gave a result, and its defect replaces one the step
        // had set.
        if (uint64_t{seen.width} * seen.height > kMaxStandardImagePixels)
          seen.defect = ImageSourceDefect::kTooManyPixels;
        if (result) leave_out_unusable_profile(*result, seen);
        return result;
      }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// The primary image, whole for `max_long_side` 0.
std::optional<DecodedImage> decode_reduced(const std::filesystem::path& path,
                                           uint32_t max_long_side, ImageSourceProperties* seen) {
  // The steps need a record to fill even when the caller wants none. It replaces the caller's
  // record as a whole, on failure too.
  ImageSourceProperties found;
  std::optional<DecodedImage> image =
      read_with<DecodedImage>(path, &FormatReader::decode, found, max_long_side);
  if (seen) *seen = std::move(found);
  return image;
}

}  // namespace

// Reads just the head of the file. A file that does not open gives a count of 0 and so kUnknown;
// one shorter than the head is judged by the bytes it has.
ImageSourceType image_source_file_type(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  uint8_t head[kImageSourceHeadBytes] = {};
  file.read(reinterpret_cast<char*>(head), sizeof head);
  return image_source_type(head,
                           static_cast<uint64_t>(std::max<std::streamsize>(file.gcount(), 0)));
}

std::optional<ImageSourceProperties> read_image_source_properties(
    const std::filesystem::path& path) {
  ImageSourceProperties seen;
  std::optional<ImageSourceProperties> properties =
      read_with<ImageSourceProperties>(path, &FormatReader::properties, seen);
  // read_with may mark too many pixels after the step has made its result, so the defect is copied
  // from `seen`, and the undecoded form with it.
  if (properties) {
    properties->defect = seen.defect;
    properties->undecoded_form = seen.undecoded_form;
  }
  return properties;
}

std::optional<DecodedImage> decode_image_source(const std::filesystem::path& path,
                                                ImageSourceProperties* seen) {
  // A limit of 0 asks for the whole picture.
  return decode_reduced(path, 0, seen);
}

// A limit of 0 is raised to 1 before it is passed on, because decode_reduced would take 0 as a
// request for the whole picture.
std::optional<DecodedImage> decode_image_source_thumbnail(const std::filesystem::path& path,
                                                          uint32_t max_long_side,
                                                          ImageSourceProperties* seen) {
  // Nothing is reduced to no pixels.
  return decode_reduced(path, std::max<uint32_t>(max_long_side, 1), seen);
}

// Dropped profiles or primaries do not count here: the pixels can still be decoded without them.
bool image_source_refused(const ImageSourceProperties& seen) {
  return seen.truncated || seen.defect != ImageSourceDefect::kNone;
}

// Only the pointer is kept, so the text must outlive each copy of the record.
void refuse_undecoded_form(ImageSourceProperties& seen, const char* form) {
  seen.defect = ImageSourceDefect::kFormNotDecoded;
  seen.undecoded_form = form;
}

// Tries a full decode first, and reads the properties only when that fails without a reason. A cut
// or defect noted by the decode is reported even if it gave an image.
std::optional<ImageSourceProperties> image_source_refusal(const std::filesystem::path& path) {
  ImageSourceProperties seen;
  // Kinds without a decoding step here tell it from their properties.
  if (!decode_image_source(path, &seen) && !image_source_refused(seen)) {
    // A known type here means that a decoding step ran and failed. With kUnknown no step ran: the
    // file could not be read, is of no known kind, or its kind has no decoding step, as OpenEXR.
    const bool decoding_failed = seen.type != ImageSourceType::kUnknown;
    // Cleared so that nothing left from the failed decode mixes with what the second read finds.
    seen = ImageSourceProperties{};
    const bool read =
        read_with<ImageSourceProperties>(path, &FormatReader::properties, seen).has_value();
    // A reader that fails without naming a cut, a defect or a form has found no fault in the
    // file: it is not called damaged, and not unknown either.
    if ((!read || decoding_failed) && !image_source_refused(seen) &&
        seen.type != ImageSourceType::kUnknown && reader_library_loads(seen.type))
      seen.defect = ImageSourceDefect::kUnexplained;
  }
  // An OpenEXR file whose properties read well ends here with nullopt. A JPEG whose decode failed
  // without a reason, but whose properties read well, has been marked kUnexplained above and is
  // returned.
  if (!image_source_refused(seen)) return std::nullopt;
  return seen;
}

// The texts are literals, so the caller may keep the pointer and must not free it. kUnknown, or a
// value outside the list, gets the general name.
const char* image_source_format_name(ImageSourceType type) {
  switch (type) {
    case ImageSourceType::kTIFF:
      return "a TIFF file";
    case ImageSourceType::kJPEG:
      return "a JPEG file";
    case ImageSourceType::kPNG:
      return "a PNG file";
    case ImageSourceType::kPhotoshop:
      return "a Photoshop document";
    case ImageSourceType::kHEIF:
      return "a HEIF file";
    case ImageSourceType::kJPEGXL:
      return "a JPEG XL file";
    case ImageSourceType::kOpenEXR:
      return "an OpenEXR file";
    case ImageSourceType::kRadiance:
      return "a Radiance HDR file";
    case ImageSourceType::kGIF:
      return "a GIF file";
    case ImageSourceType::kBMP:
      return "a BMP file";
    case ImageSourceType::kWebP:
      return "a WebP file";
    case ImageSourceType::kJPEG2000:
      return "a JPEG 2000 file";
    case ImageSourceType::kUnknown:
      break;
  }
  return "an image file";
}

namespace image_source_formats {

// Drops the six-byte "Exif" prefix with its two NULs where there is one, so that the result starts
// with the TIFF stream: a chunk of 20 bytes becomes 14. Without the prefix the chunk is copied
// unchanged.
std::vector<uint8_t> exif_block(std::span<const uint8_t> chunk) {
  static constexpr uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
  if (chunk.size() >= sizeof kPrefix && std::memcmp(chunk.data(), kPrefix, sizeof kPrefix) == 0)
    chunk = chunk.subspan(sizeof kPrefix);
  return std::vector<uint8_t>(chunk.begin(), chunk.end());
}

// Tells whether that many coded bytes can yield `units` at the given highest rate: 10 bytes at 50
// a byte make at most 500, so 1000 units are refused. The first test answers yes where the product
// could overflow. The rate must not be 0.
bool coding_can_make(uint64_t units, uint64_t coded_bytes, uint64_t per_coded_byte) {
  return coded_bytes >= UINT64_MAX / per_coded_byte || units <= coded_bytes * per_coded_byte;
}

// Dividing the limit avoids a product that could overflow, and the zero test must come before it.
// With rows of 1 MiB, the 16 GiB limit allows 16384 of them.
bool decoded_size_fits(uint64_t row_bytes, uint64_t rows) {
  return row_bytes != 0 && rows <= kMaxDecodedImageBytes / row_bytes;
}

// The limit itself is allowed: 32768 by 32768 is exactly 2^30 pixels and passes, one more row does
// not.
bool frame_pixels_read(uint32_t width, uint32_t height) {
  return uint64_t{width} * height <= kMaxStandardImagePixels;
}

bool decoded_image_fits(uint64_t width, uint64_t height, uint32_t components,
                        uint32_t bits_per_component) {
  // Each side is held to 32 bits before the two are multiplied, so the 64-bit product cannot wrap
  // round to a small number.
  if (width == 0 || height == 0 || components == 0 || width > UINT32_MAX || height > UINT32_MAX ||
      width * height > kMaxStandardImagePixels)
    return false;
  // Components take whole bytes, so fewer than 8 bits give a row of 0 bytes and are refused. A
  // picture of 4000 by 3000 with 4 components of 16 bits has rows of 32000 bytes, 96000000 in all.
  return decoded_size_fits(width * components * (bits_per_component / 8), height);
}

// Sets the layout and allocates the pixels after the limits are checked; a refusal leaves the
// image untouched. The colour model and the profile are not set here.
bool allocate_decoded_image(DecodedImage& image, uint64_t width, uint64_t height,
                            uint32_t components, uint32_t bits_per_component, bool floating,
                            RowsStart start) {
  if (!decoded_image_fits(width, height, components, bits_per_component)) return false;
  const uint64_t row_bytes = width * components * (bits_per_component / 8);
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.components = components;
  image.bits_per_component = bits_per_component;
  image.floating = floating;
  image.row_bytes = row_bytes;
  // Without kZeroed, newly allocated samples hold no defined value, so the reader must write every
  // row. A reader that may leave some out has to ask for zeros.
  if (start == RowsStart::kZeroed)
    image.pixels.assign(static_cast<size_t>(row_bytes * height), 0);
  else
    image.pixels.resize(static_cast<size_t>(row_bytes * height));
  return true;
}

}  // namespace image_source_formats
