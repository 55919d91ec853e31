#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/imageio/decoded_images.h"
#include "tests/platform/imageio/standard_image_files.h"

namespace app_test {

// Ten sRGB patches a standard image must keep: primaries, a sky, skin, orange, grass, a pale
// sky bright enough to meet a camera's highlight handling, a grey and a near white, side by
// side in one row.
inline constexpr int kPatchSide = 16;
using PatchColour = std::array<uint8_t, 3>;
inline constexpr std::array<PatchColour, 10> kPatchColours = {{{255, 0, 0},
                                                                 {0, 160, 60},
                                                                 {30, 40, 200},
                                                                 {4, 116, 210},
                                                                 {230, 180, 150},
                                                                 {200, 120, 40},
                                                                 {90, 140, 50},
                                                                 {200, 230, 250},
                                                                 {128, 128, 128},
                                                                 {240, 240, 240}}};
// The patches as 8-bit RGB, or 16-bit with `bits` 16.
test_support::SampleImage patchPicture(uint32_t bits = 8);

// One way a standard image is stored: its file name, the model name its settings go by, and
// the writer of the patches in that form.
struct StandardImageForm {
  std::string file;
  std::string model;
  std::function<void(const std::filesystem::path&)> write;
};
// Every integer family the image reader takes, each lossless or at its highest quality: PNG,
// JPEG, 16-bit TIFF, WebP, HEIC, AVIF, JPEG 2000, JPEG XL, Photoshop, GIF and BMP.
std::vector<StandardImageForm> integerImageForms();
// The float formats, holding the patches' linear light: OpenEXR (Rec. 709 primaries) and
// Radiance (its default primaries). Their pixels take the float road's exposure and tones.
std::vector<StandardImageForm> floatImageForms();

// CIEDE2000 of each patch's centre in a developed 8 or 16-bit sRGB image from its colour.
std::vector<double> patchColourErrors(const test_support::DecodedImage& developed);

}  // namespace app_test
