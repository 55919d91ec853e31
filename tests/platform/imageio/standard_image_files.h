#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Standard images written for the tests, each with its format's own library.

namespace test_support {

// Samples in host order, rows packed: unsigned 8 or 16-bit integers, or 32-bit floats.
struct SampleImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t components = 3;
  uint32_t bits = 8;
  bool floating = false;
  std::vector<uint8_t> bytes;
};

// Little CMS's sRGB profile as bytes, to embed.
std::vector<uint8_t> srgb_profile_bytes();
// A grey profile of the curve `gamma` on the D50 white, as bytes, to embed.
std::vector<uint8_t> grey_profile_bytes(double gamma);
// A grey profile of `curve` on the D50 white, as bytes; empty without a curve.
std::vector<uint8_t> grey_profile_bytes(const cmsToneCurve* curve);

// An image whose sample (x, y, c) is value(x, y, c), stored as the nearest integer of the
// depth (clamped) or as a float.
SampleImage make_sample_image(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                              bool floating,
                              const std::function<double(uint32_t, uint32_t, uint32_t)>& value);

// A picture whose samples differ from pixel to pixel and channel to channel over the depth's
// range; floats run from 0 to 4, above 1.0 too.
SampleImage varied_image(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                         bool floating = false);

struct TiffOptions {
  uint16_t photometric = 2;  // RGB; 0 min-is-white, 1 grey, 5 separated (CMYK), 3 palette,
                             // 6 YCbCr, 8 CIELAB (a and b stored as two's complement)
  std::string make, model;
  float x_dpi = 0, y_dpi = 0;  // written when not 0
  std::vector<uint8_t> icc;
  bool tiled = false;
  uint16_t compression = 1;        // 7: JPEG at quality 100 (YCbCr from RGB rows)
  uint16_t predictor = 1;          // written when not 1 (none)
  std::vector<uint16_t> colormap;  // a palette's red, green and blue tables; zeros without
  uint16_t packed_bits = 0;        // 1, 2 or 4: 8-bit samples stored at that depth
  bool big = false;                // BigTIFF
};
void write_tiff(const std::filesystem::path& path, const SampleImage& image,
                const TiffOptions& options = {});

struct JpegOptions {
  uint8_t density_unit = 0;  // 1 dots per inch, 2 per centimetre
  uint16_t x_density = 1, y_density = 1;
  std::vector<uint8_t> icc;
  bool progressive = false;       // libjpeg's progressive scans
  unsigned restart_interval = 0;  // MCUs between restart markers; 0 for none
  std::vector<uint8_t> comment;   // a comment segment's bytes, when not empty
  std::vector<uint8_t> exif;      // an EXIF segment's TIFF stream, when not empty
};
// 8-bit grey, RGB or CMYK (four components, stored inverted under the Adobe marker as Adobe
// writes them) at quality 100.
void write_jpeg(const std::filesystem::path& path, const SampleImage& image,
                const JpegOptions& options = {});
// Rewrites the size a Huffman-coded JPEG's frame header declares, leaving its coded data as they
// are; false when the bytes hold no such frame header.
bool declare_jpeg_frame_size(std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height);
// The JPEG with its frame header declaring no height and a number-of-lines marker after its first
// scan's coded data giving it, as a writer that learns the height last does.
std::vector<uint8_t> jpeg_with_lines_marker(std::vector<uint8_t> jpeg);
// The JPEG with its first frame header's marker and sample precision rewritten, its data left.
std::vector<uint8_t> jpeg_with_frame(std::vector<uint8_t> jpeg, uint8_t marker, uint8_t precision);
// A 256 x 192 JPEG of smooth gradients, whose blocks take few bits: zeroed coded data decode to
// more bits a block, so that the decoder meets the end marker before the frame's last row.
std::vector<uint8_t> smooth_jpeg(const JpegOptions& options = {});
// The JPEG with `count` bytes zeroed `fraction` of the way from its first scan's coded data to
// its end; its markers are left whole.
std::vector<uint8_t> zero_jpeg_data(std::vector<uint8_t> jpeg, double fraction, size_t count);

// A chunk's type and data.
struct PngChunk {
  std::string type;
  std::vector<uint8_t> data;
};
// A gAMA chunk of `gamma`; a cHRM chunk of x and y of red, green, blue and the white.
PngChunk png_gamma_chunk(double gamma);
PngChunk png_chromaticities_chunk(const std::array<double, 8>& xy);

struct PngOptions {
  bool interlaced = false;  // Adam7
  bool palette = false;     // 8-bit RGB as indices into a palette of its colours (at most 256)
  // Put right after the header, ahead of any palette and the image data, with their CRCs.
  std::vector<PngChunk> chunks = {};
};
// 8 or 16-bit grey, grey with alpha, RGB or RGBA.
void write_png(const std::filesystem::path& path, const SampleImage& image,
               const PngOptions& options = {});

// 8-bit RGB images, each a top-level image; `primary` is the index of the primary one. HEVC
// coding makes a HEIC file, AV1 an AVIF file.
enum class HeifCoding { kHevc, kAv1 };
// A stored thumbnail of the primary image: `source` reduced to at most `long_side` pixels.
struct HeifThumbnail {
  SampleImage source;
  int long_side = 0;
};
void write_heif(const std::filesystem::path& path, const std::vector<SampleImage>& images,
                size_t primary = 0, HeifCoding coding = HeifCoding::kHevc,
                const std::optional<HeifThumbnail>& thumbnail = std::nullopt);
// Rewrites each 'ispe' box of a written HEIF file that holds the written frame's size to
// declare `width` x `height`, leaving the coded data as they are; false when none holds it.
bool declare_heif_frame_size(std::vector<uint8_t>& heif, const SampleImage& written,
                             uint32_t width, uint32_t height);

// Lossless grey or RGB of 8 or 16-bit integers or floats.
// Lossless, the pixels as stored; `orientation` is the codestream's EXIF-style code for how
// they are shown. An EXIF block (a TIFF stream), when given, goes into an 'Exif' box.
void write_oriented_jxl(const std::filesystem::path& path, const SampleImage& image,
                        uint32_t orientation, std::span<const uint8_t> exif = {});
void write_jxl(const std::filesystem::path& path, const SampleImage& image);
// A codestream in a container: the signature box, the file type box and a codestream box that
// declares its size.
std::vector<uint8_t> jxl_in_container(const std::vector<uint8_t>& codestream);
// The bytes of the container's signature and file type boxes.
inline constexpr size_t kJxlContainerHeadBytes = 32;

struct ExrOptions {
  int origin_x = 0, origin_y = 0;  // the data window's first pixel
  bool chromaticities = false;     // chromaticity_values written out
  // x and y of red, green, blue and the white: Rec. 709's.
  std::array<float, 8> chromaticity_values = {0.64f, 0.33f, 0.30f, 0.60f,
                                              0.15f, 0.06f, 0.3127f, 0.3290f};
  bool adopted_neutral = false;    // (0.3457, 0.3585)
  std::string owner, comments, cap_date;
  float focus = 0, exp_time = 0, aperture = 0, iso_speed = 0;  // written when not 0
  int tile_side = 0;  // square tiles of one level when not 0, else scan lines
};
// Half-float RGBA of `width` x `height` whose pixel (x, y) (counted from the window's origin)
// has the value value(x, y, c) in channel c and alpha 1.
void write_exr(const std::filesystem::path& path, int width, int height,
               const std::function<float(int, int, int)>& value, const ExrOptions& options = {});
// Rewrites the data and display windows an OpenEXR header declares to `width` x `height` from
// the origin, leaving its offset table and chunks as they are.
void declare_exr_windows(std::vector<uint8_t>& exr, int32_t width, int32_t height);

}  // namespace test_support
