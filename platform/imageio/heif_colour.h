#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct heif_image_handle;

// A HEIF or AVIF picture's colour as its 'nclx' description tells it (primaries and transfer),
// and its decoded samples read by it: the picture as stored in its own transfer, or, for a
// high-dynamic-range transfer, as linear light on the scale of floating-point pictures.
namespace image_source_formats {

// The transfer codes read by their own curves; every other code (sRGB's, BT.709's and the
// camera curves of its kind, an unspecified one) is read as sRGB.
enum class HeifTransfer : uint16_t {
  kUnspecified = 2,
  kGamma22 = 4,
  kGamma28 = 5,
  kLinear = 8,
  kLogarithmic100 = 9,
  kLogarithmic316 = 10,
  kPerceptualQuantizer = 16,
  kCinema = 17,
  kHybridLogGamma = 18,
};

struct HeifColour {
  bool described = false;  // the file holds an 'nclx' description
  uint16_t primaries = 2;  // its code; 2 unspecified
  uint16_t transfer = static_cast<uint16_t>(HeifTransfer::kUnspecified);
  // x and y of red, green, blue and the white, as libheif reads them from the primaries' code.
  std::array<double, 8> xy = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
};

// The description of the handle's picture; not described when it holds none.
HeifColour heif_colour_of(const heif_image_handle* handle);

// The form, with its article, of a picture coded by a matrix libheif 1.15 does not convert to RGB,
// as the 'nclx' box of the primary item (else of the first item it is made of) declares it.
// libheif converts the identity, YCgCo, the chromaticity-derived non-constant-luminance matrix and
// those of BT.709, FCC, BT.601, SMPTE 240M and BT.2020's non-constant luminance, and reads an
// unspecified one as BT.601's; every other code it reads as BT.601's too, which gives other
// colours than the picture's. Null for a matrix it converts, and without a description.
const char* heif_unconverted_matrix_form(std::span<const uint8_t> file);

// PQ and HLG: light beyond diffuse white, decoded to linear light.
bool heif_high_dynamic_range(const HeifColour& colour);

// The input profile the description makes, as ICC bytes: its primaries and transfer, linear for
// a high-dynamic-range transfer. Empty where the default holds: a file without a description,
// or one in BT.709 primaries (or unspecified ones) whose transfer is sRGB's or a camera curve
// of the BT.709 kind, which pictures are shown through as sRGB.
std::vector<uint8_t> heif_colour_profile(const HeifColour& colour);

// How a picture's samples are handed over: 8-bit ones as libheif gives them, deeper ones at
// 16 bits full scale, those of a high-dynamic-range transfer as 32-bit floats of linear light,
// 1.0 at diffuse white (203 cd/m²), HLG as shown on a display of 1000 cd/m². RGBA, alpha last.
struct HeifSampleForm {
  uint32_t bits_per_component = 8;
  bool floating = false;
};
HeifSampleForm heif_sample_form(const HeifColour& colour, uint32_t depth);

// One decoded row of `width` interleaved RGBA samples into `form`: `range_bits` is the samples'
// depth, 8 (a byte each) or deeper (16 bits each, host order).
void heif_hand_over_row(const HeifColour& colour, HeifSampleForm form, const uint8_t* decoded,
                        uint32_t range_bits, uint64_t width, uint8_t* out);

}  // namespace image_source_formats
