#pragma once

#include <jxl/encode.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/platform/imageio/standard_image_files.h"

// JPEG XL files of the less common forms, written losslessly with libjxl: CMYK with a black
// extra channel, alpha stored premultiplied, and floats with the sRGB curve.
namespace test_support {

enum class JxlForm {
  kCmyk,           // C, M, Y, K (and alpha), 0 for no ink: inks stored with 0 for full ink,
                   // black as an extra channel, with a CMYK profile (cmyk_profile_bytes)
  kPremultiplied,  // 8 or 16-bit RGBA whose colours are stored multiplied by alpha
  kSrgbFloat,      // float RGB whose colour encoding names the sRGB curve
};
void write_jxl_form(const std::filesystem::path& path, const SampleImage& image, JxlForm form);

// Closes the encoder's input and gives back all it writes.
std::vector<uint8_t> jxl_encoder_output(JxlEncoder* encoder);

// A small CMYK output profile of Little CMS's making: each ink takes its share off white, black
// from every colour, as plain device inks do.
std::vector<uint8_t> cmyk_profile_bytes();

}  // namespace test_support
