// DNGs of each storage layout the DNG loader choice tells apart against LibRaw.
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/dng_sdk_loaders.h"
#include "tests/rawdecoder/dng_kit_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"

namespace loader_tests {
namespace {

using dng_kit_fixtures::DngKitLayout;

// LibRaw reads uncompressed tiles as one strip from the first TileOffsets value, which for
// several tiles is where the offset table itself lies.
// LibRaw keeps a striped DNG's mosaic; our stripe loaders build the full-colour frame.
constexpr const char* kStripeMosaic =
    "LibRaw 0.20 keeps the 1 x 3 stripe mosaic as stored, one sample a site (pattern "
    "BGRBGR..., its samples the kit's columns 1000, 2000, 3000); we build three samples a pixel "
    "from each colour's columns, stretched and smoothed, here the three levels everywhere";

constexpr const char* kUncompressedTileGrid =
    "LibRaw 0.20 reads an uncompressed tiled DNG as one strip from its TileOffsets value: with "
    "several tiles that is the offset table, and its samples are the table's bytes (a 128 x 128 "
    "frame in one 128 x 128 tile agrees, as do lossless-JPEG tiles)";

// A frame wider than LibRaw's smallest, that no strip or tile size divides.
constexpr int32_t kFrameWidth = 150, kFrameHeight = 101;

// A DNG of `layout` written as `make` and `model` do; a monochrome frame's one sample a pixel
// comes back as three.
AgreementFile dng(DngKitLayout layout, const char* make, const char* model) {
  layout.width = kFrameWidth;
  layout.height = kFrameHeight;
  layout.make = make;
  layout.model = model;
  const std::vector<uint16_t> picture = dng_kit_fixtures::kit_picture(layout);
  AgreementFile file{dng_kit_fixtures::kit_dng(layout, picture), ".DNG", {}, layout.width,
                     layout.height};
  const bool grey = layout.linear_raw && layout.samples_per_pixel == 1;
  for (uint16_t v : picture) file.samples.insert(file.samples.end(), grey ? 3 : 1, v);
  return file;
}

// A DNG of 1 x 3 colour stripes, each colour one level throughout, so that the full-colour
// frame the stripe loaders build from its columns holds the three levels at every pixel.
AgreementFile stripe_dng(bool big_endian, bool lossless_jpeg) {
  constexpr uint16_t kBlue = 1000, kGreen = 2000, kRed = 3000;
  // Lossless-JPEG data in one strip: LibRaw decodes only the first of several.
  DngKitLayout layout{false, 1, 16, big_endian, false, 0, lossless_jpeg ? kFrameHeight : 16,
                      lossless_jpeg};
  layout.stripe = true;
  layout.width = kFrameWidth;
  layout.height = kFrameHeight;
  std::vector<uint16_t> frame(size_t(kFrameWidth) * kFrameHeight);
  const uint16_t by_column[3] = {kBlue, kGreen, kRed};
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = by_column[i % kFrameWidth % 3];
  AgreementFile file{dng_kit_fixtures::kit_dng(layout, frame), ".DNG", {}, kFrameWidth,
                     kFrameHeight};
  for (size_t i = 0; i < frame.size(); ++i) {
    file.samples.insert(file.samples.end(), {kRed, kGreen, kBlue});
  }
  return file;
}

// A lossy DNG: LinearRaw red, green and blue of 8 bits in baseline-JPEG tiles. The picture is
// grey in 8 x 8 squares of one level each, which JPEG at quality 100 gives back exactly; its
// size is whole squares, so that no square takes in a tile's padding.
AgreementFile lossy_dng() {
  constexpr int32_t kTile = 64, kSquare = 8, kWidth = 152, kHeight = 104;
  DngKitLayout layout{true, 3, 8, false, true, kTile, kTile};
  layout.lossy_jpeg = true;
  layout.width = kWidth;
  layout.height = kHeight;
  std::vector<uint16_t> picture;
  for (int32_t r = 0; r < kHeight; ++r) {
    for (int32_t c = 0; c < kWidth; ++c) {
      picture.insert(picture.end(), 3, uint16_t((r / kSquare * 37 + c / kSquare * 11) % 256));
    }
  }
  return {dng_kit_fixtures::kit_dng(layout, picture), ".DNG", picture, kWidth, kHeight};
}

const AgreementCase kDngCases[] = {
    {"Cfa16Strips", "load_dng_cfa_raw", load_dng_cfa_raw, "Leica M10 (kit frame)",
     [] { return dng({false, 1, 16, false, false, 0, 16}, "Leica Camera AG", "LEICA M10"); },
     LibRawOutcome::kAgrees, ""},
    {"Cfa16BeOneTile", "load_dng_cfa_raw", load_dng_cfa_raw, "Hasselblad X1D (kit frame)",
     [] { return dng({false, 1, 16, true, true, 160, 112}, "Hasselblad", "X1D"); },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 reads an uncompressed tiled DNG as one strip: its rows follow at the frame's "
     "width, not the tile's, so its second row starts in the first row's pad (165, 0x00A5)"},
    {"Cfa16TileGrid", "load_dng_cfa_raw", load_dng_cfa_raw, "kit frame, DNG converter tiles",
     [] { return dng({false, 1, 16, false, true, 64, 64}, "Ostravel", "Kit DNG"); },
     LibRawOutcome::kDiffers, kUncompressedTileGrid},
    {"Cfa12PackedStrip", "load_dng_cfa_raw", load_dng_cfa_raw, "SIGMA fp (kit frame)",
     [] { return dng({false, 1, 12, false, false, 0, kFrameHeight}, "SIGMA", "fp"); },
     LibRawOutcome::kAgrees, ""},
    {"Cfa10PackedTiles", "load_dng_cfa_raw", load_dng_cfa_raw, "Google Pixel (kit frame)",
     [] { return dng({false, 1, 10, true, true, 64, 32}, "Google", "Pixel"); },
     LibRawOutcome::kDiffers, kUncompressedTileGrid},
    {"Cfa8Strips", "load_dng_cfa8_raw", load_dng_cfa8_raw, "kit frame, 8-bit CFA",
     [] { return dng({false, 1, 8, false, false, 0, 16}, "Ostravel", "Kit DNG"); },
     LibRawOutcome::kAgrees, ""},
    {"Cfa8TileGrid", "load_dng_cfa8_raw", load_dng_cfa8_raw, "kit frame, 8-bit CFA",
     [] { return dng({false, 1, 8, false, true, 64, 32}, "Ostravel", "Kit DNG"); },
     LibRawOutcome::kDiffers, kUncompressedTileGrid},
    {"LinearRgb16Tiles", "load_dng_rgb_raw", load_dng_rgb_raw, "kit frame, LinearRaw 16-bit",
     [] { return dng({true, 3, 16, false, true, 64, 32}, "Ostravel", "Kit DNG"); },
     LibRawOutcome::kDiffers, kUncompressedTileGrid},
    {"LinearRgb16Strips", "load_dng_rgb_raw", load_dng_rgb_raw, "kit frame, LinearRaw 16-bit",
     [] { return dng({true, 3, 16, false, false, 0, 16}, "Ostravel", "Kit DNG"); },
     LibRawOutcome::kAgrees, ""},
    {"LinearRgb8StripsBe", "load_dng_rgb8_raw", load_dng_rgb8_raw, "kit frame, LinearRaw 8-bit",
     [] { return dng({true, 3, 8, true, false, 0, 16}, "Ostravel", "Kit DNG"); },
     LibRawOutcome::kAgrees, ""},
    {"Mono14Strip", "load_dng_mono_raw", load_dng_mono_raw, "Leica M Monochrom (kit frame)",
     [] {
       return dng({true, 1, 14, false, false, 0, kFrameHeight}, "Leica Camera AG",
                  "LEICA M MONOCHROM (Typ 246)");
     },
     LibRawOutcome::kCannotRead,
     "LibRaw 0.20 opens a one-sample LinearRaw DNG packed to 14 bits but does not unpack it; the "
     "same frame in 16-bit words unpacks"},
    {"Mono16Strip", "load_dng_mono_raw", load_dng_mono_raw, "Leica M Monochrom (kit frame)",
     [] {
       return dng({true, 1, 16, false, false, 0, kFrameHeight}, "Leica Camera AG",
                  "LEICA M MONOCHROM (Typ 246)");
     },
     LibRawOutcome::kDiffers,
     "LibRaw keeps a monochrome frame's one sample a pixel; we give each pixel three equal "
     "samples (LibRaw's samples equal ours, one for three)"},
    {"LosslessJpegOneStripBe", "load_dng_sdk_cfa_raw", load_dng_sdk_cfa_raw,
     "Ricoh GR (kit frame)",
     [] {
       return dng({false, 1, 14, true, false, 0, kFrameHeight, true},
                  "RICOH IMAGING COMPANY, LTD.", "GR");
     },
     LibRawOutcome::kAgrees, ""},
    {"LosslessJpegStripsBe", "load_dng_sdk_cfa_raw", load_dng_sdk_cfa_raw,
     "kit frame, lossless JPEG strips",
     [] { return dng({false, 1, 14, true, false, 0, 16, true}, "Ostravel", "Kit DNG"); },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 decodes only the first strip of a lossless-JPEG DNG stored in several strips "
     "(its rows past the first strip's 16 are left undecoded); one strip of the same data "
     "agrees"},
    {"LosslessJpegTiles", "load_dng_sdk_cfa_raw", load_dng_sdk_cfa_raw,
     "PENTAX K-1 (kit frame)",
     [] {
       return dng({false, 1, 12, false, true, 64, 64, true}, "RICOH IMAGING COMPANY, LTD.",
                  "PENTAX K-1");
     },
     LibRawOutcome::kAgrees, ""},
    {"LosslessJpegLinearTiles", "load_dng_sdk_rgb_raw", load_dng_sdk_rgb_raw,
     "kit frame, LinearRaw lossless JPEG",
     [] { return dng({true, 3, 16, false, true, 64, 32, true}, "Ostravel", "Kit DNG"); },
     LibRawOutcome::kAgrees, ""},
    {"StripeStrips16", "load_dng_stripe_raw", load_dng_stripe_raw, "kit frame, 1 x 3 stripes",
     [] { return stripe_dng(false, false); }, LibRawOutcome::kDiffers, kStripeMosaic},
    {"StripeStrips16Be", "load_dng_stripe_raw", load_dng_stripe_raw, "kit frame, 1 x 3 stripes",
     [] { return stripe_dng(true, false); }, LibRawOutcome::kDiffers, kStripeMosaic},
    {"StripeLosslessJpegStrips", "load_dng_stripe_ljpeg_raw", load_dng_stripe_ljpeg_raw,
     "kit frame, 1 x 3 stripes", [] { return stripe_dng(false, true); },
     LibRawOutcome::kDiffers, kStripeMosaic},
    {"LossyJpegLinearTiles", "load_dng_sdk_rgb_raw", load_dng_sdk_rgb_raw,
     "kit frame, lossy JPEG tiles", lossy_dng, LibRawOutcome::kDiffers,
     "LibRaw 0.20 maps the decoded 8-bit levels through the sRGB curve undone onto 16 bits (1 "
     "to 19, 11 to 219, 255 to 65535: one function for every sample, the three of a pixel equal "
     "as the kit's); we keep the levels the JPEG tiles hold"},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(DngKitFiles, LibRawAgreement, ::testing::ValuesIn(kDngCases),
                         agreement_case_name);

}  // namespace loader_tests
