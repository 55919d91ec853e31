#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/platform/imageio/standard_image_files.h"

// Single-image HEIC and AVIF files laid out as phones and cameras write them, around the coded
// data, decoder configuration and colour box libheif's encoder wrote for the picture: its 'ispe'
// the coded picture's size, then the crop of a 'clap', the turn and mirror of 'irot'/'imir' (as
// libheif's encoder writes them for an orientation), an 'nclx' colour description, an EXIF item
// holding an Orientation, a stored thumbnail item, and 8, 10 or 12-bit samples.
namespace test_support {

struct HeifColourDescription {
  uint16_t primaries = 1;  // codes of the 'nclx' box
  uint16_t transfer = 13;
};

// A clean aperture of this size whose centre lies this many pixels right of and below the coded
// picture's.
struct HeifCrop {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t right = 0;
  int32_t down = 0;
};

struct HeifDescription {
  HeifCoding coding = HeifCoding::kHevc;
  uint32_t bits = 8;              // the coded depth: 8, 10 or 12
  uint16_t orientation = 1;       // the EXIF-style code the 'irot'/'imir' boxes show the picture by
  uint16_t exif_orientation = 0;  // an EXIF block with this Orientation; 0 for none
  // Without one libheif writes its own for AVIF (sRGB) and none for HEIC.
  std::optional<HeifColourDescription> colour = std::nullopt;
  std::optional<HeifCrop> crop = std::nullopt;
  // A stored thumbnail item of the picture, coded and turned as it is, without its crop.
  std::optional<SampleImage> thumbnail = std::nullopt;
  // An ICC profile in a 'colr' box, in place of the encoder's colour box.
  std::vector<uint8_t> icc = {};
  // The matrix code written into the encoder's 'nclx' box over its own (libheif's encoder refuses
  // codes it does not know); the samples stay coded by the encoder's matrix.
  std::optional<uint16_t> claimed_matrix = std::nullopt;
};

// `image` is RGB of 8 bits, or of 16 bits scaled to the coded depth, at least 64 pixels a side
// and of even size (which libheif codes as it is); lossless unless the coded depth is above 8
// (the encoder then keeps the samples within a code or two).
std::vector<uint8_t> described_heif(const SampleImage& image, const HeifDescription& description);

// An EXIF block (a big-endian TIFF stream) holding only an Orientation.
std::vector<uint8_t> exif_orientation_block(uint16_t orientation);

}  // namespace test_support
