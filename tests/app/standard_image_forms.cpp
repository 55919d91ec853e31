/*
 * Builds a one-row picture of the colour patches, pairs each file format with a writer for it, and
 * measures how far a developed image has drifted from the patches. The same colour table feeds the
 * integer picture, the linear float sampler and the final comparison, so a changed patch carries
 * through all three. A caller takes a form from one of the two lists, calls its writer with a
 * path, develops that file and hands the decoded result to the error function, which expects the
 * picture at its original size and orientation.
 */
#include "tests/app/standard_image_forms.h"

#include <lcms2.h>

#include <cmath>

#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/support/temp_file.h"

namespace app_test {
namespace {

namespace fs = std::filesystem;
using test_support::SampleImage;

// Ten patches of 16 pixels make a picture of 160 by 16.
constexpr uint32_t kWidth = kPatchSide * kPatchColours.size(), kHeight = kPatchSide;

// The sRGB decoding curve: codes up to 10 fall on the straight part, the rest on the power part.
// Code 128 gives about 0.216.
double linearLight(uint8_t code) {
  const double v = code / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The row is ignored because the patches differ only along x; columns 0 to 15 are patch 0, 16 to
// 31 patch 1.
float linearSample(int x, int, int c) {
  return static_cast<float>(linearLight(kPatchColours[static_cast<size_t>(x / kPatchSide)][c]));
}

// D50 Lab of 16-bit sRGB samples.
std::vector<cmsCIELab> labOf(const std::vector<uint16_t>& rgb) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Three packed 16-bit samples go in and one cmsCIELab of doubles comes out, so the count given
  // to the transform is pixels, not samples.
  cmsHTRANSFORM transform =
      cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::vector<cmsCIELab> values(rgb.size() / 3);
  cmsDoTransform(transform, rgb.data(), values.data(), static_cast<cmsUInt32Number>(values.size()));
  cmsDeleteTransform(transform);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return values;
}

}  // namespace

SampleImage patchPicture(uint32_t bits) {
  // 257 is 65535 / 255, so code 255 becomes 65535 and 128 becomes 32896, with no rounding on the
  // way.
  const double scale = bits == 16 ? 257.0 : 1.0;
  return test_support::make_sample_image(
      kWidth, kHeight, 3, bits, false, [scale](uint32_t x, uint32_t, uint32_t c) {
        return kPatchColours[x / kPatchSide][c] * scale;
      });
}

// Each writer makes its picture when it is called, so building the list writes no files.
std::vector<StandardImageForm> integerImageForms() {
  return {
      {"patches.png", "PNG", [](const fs::path& p) { test_support::write_png(p, patchPicture()); }},
      {"patches.jpg", "JPEG",
       [](const fs::path& p) { test_support::write_jpeg(p, patchPicture()); }},
      {"patches.tif", "TIFF",
       [](const fs::path& p) { test_support::write_tiff(p, patchPicture(16)); }},
      {"patches.webp", "Standard Image",
       [](const fs::path& p) { test_support::write_webp(p, patchPicture()); }},
      {"patches.heic", "HEIF",
       [](const fs::path& p) { test_support::write_heif(p, {patchPicture()}); }},
      {"patches.avif", "HEIF",
       [](const fs::path& p) {
         // AVIF shares the HEIF writer, so the coding has to be asked for here; the file extension
         // does not select it.
         test_support::write_heif(p, {patchPicture()}, 0, test_support::HeifCoding::kAv1);
       }},
      {"patches.jp2", "Standard Image",
       [](const fs::path& p) { test_support::write_jpeg2000(p, patchPicture()); }},
      {"patches.jxl", "JXL", [](const fs::path& p) { test_support::write_jxl(p, patchPicture()); }},
      {"patches.psd", "PSD",
       [](const fs::path& p) {
         test_support::write_file_bytes(p, test_support::psd_bytes(patchPicture()));
       }},
      {"patches.gif", "Standard Image",
       [](const fs::path& p) { test_support::write_gif(p, patchPicture()); }},
      {"patches.bmp", "Standard Image",
       [](const fs::path& p) {
         test_support::write_file_bytes(p, test_support::bmp_bytes(patchPicture()));
       }},
  };
}

std::vector<StandardImageForm> floatImageForms() {
  return {
      {"patches.exr", "OpenEXR",
       [](const fs::path& p) {
         test_support::ExrOptions options;
         options.chromaticities = true;
         test_support::write_exr(p, kWidth, kHeight, linearSample, options);
       }},
      {"patches.hdr", "RadianceHDR",
       [](const fs::path& p) {
         test_support::write_file_bytes(p,
                                        test_support::radiance_bytes(kWidth, kHeight, linearSample));
       }},
  };
}

std::vector<double> patchColourErrors(const test_support::DecodedImage& developed) {
  // Brings 8-bit samples to the 16-bit range of the wanted values; 16-bit samples pass unchanged.
  const double scale = developed.bits == 16 ? 1.0 : 257.0;
  std::vector<uint16_t> want, got;
  for (size_t i = 0; i < kPatchColours.size(); ++i) {
    // Reads the middle of the patch, away from edges where lossy coding mixes neighbours. Patch 3
    // is read at x = 56, y = 8.
    const int64_t x = static_cast<int64_t>(i) * kPatchSide + kPatchSide / 2;
    for (int c = 0; c < 3; ++c) {
      want.push_back(static_cast<uint16_t>(kPatchColours[i][c] * 257));
      got.push_back(static_cast<uint16_t>(developed.sample(x, kPatchSide / 2, c) * scale));
    }
  }
  // Both sides go through the same conversion to Lab, so an exact match gives an error of 0.
  const std::vector<cmsCIELab> wanted = labOf(want), developedLab = labOf(got);
  std::vector<double> errors;
  for (size_t i = 0; i < wanted.size(); ++i)
    errors.push_back(cmsCIE2000DeltaE(&wanted[i], &developedLab[i], 1, 1, 1));
  return errors;
}

}  // namespace app_test
