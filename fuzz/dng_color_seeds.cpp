// Writes the dng_color fuzz seeds into the folder named: DNG headers in both byte orders with
// two calibrated illuminants, an analog balance, an as-shot neutral or white point, and an
// as-shot profile with its pre-profile matrix.
#include <string>
#include <vector>

#include "fuzz/seed_folder.h"
#include "platform/icc/icc_profile.h"
#include "tests/support/temp_file.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::SRational;
using test_support::TiffType;
using test_support::URational;

// Tag numbers as they stand in a TIFF directory entry, where a tag is 16 bits wide.
enum : uint16_t {
  kDngVersion = 0xC612,
  kUniqueCameraModel = 0xC614,
  kColorMatrix1 = 0xC621,
  kColorMatrix2 = 0xC622,
  kCameraCalibration1 = 0xC623,
  kCameraCalibration2 = 0xC624,
  kAnalogBalance = 0xC627,
  kAsShotNeutral = 0xC628,
  kAsShotWhiteXY = 0xC629,
  kBaselineExposure = 0xC62A,
  kCalibrationIlluminant1 = 0xC65A,
  kCalibrationIlluminant2 = 0xC65B,
  kAsShotIccProfile = 0xC68F,
  kAsShotPreProfileMatrix = 0xC690,
};
// Light source codes from the EXIF numbering, which the DNG illuminant tags share.
constexpr uint16_t kStandardLightA = 17, kD65 = 21;

// Turns whole numbers into signed fractions over 10000, so that four decimals are kept exactly:
// -1500 becomes -1500/10000, or -0.15. Matrices are given row by row.
std::vector<SRational> matrix(const std::vector<int32_t>& ten_thousandths) {
  std::vector<SRational> values;
  for (int32_t v : ten_thousandths) values.push_back({v, 10000});
  return values;
}

// Builds a DNG header of a single IFD with colour tags and no image data. Both variants share all
// tags but one: white_point chooses between a chromaticity and a camera neutral, since a DNG gives
// its as-shot white in one of the two forms.
std::vector<uint8_t> colour_dng(ByteOrder order, bool white_point) {
  test_support::TiffBuilder tiff(order);
  test_support::TiffIfd& ifd = tiff.add_ifd();
  const uint8_t version[4] = {1, 4, 0, 0};
  ifd.set_bytes(kDngVersion, TiffType::u8, version);
  ifd.set_ascii(kUniqueCameraModel, "Kit Camera");
  ifd.set(kCalibrationIlluminant1, TiffType::u16, {kStandardLightA});
  ifd.set(kCalibrationIlluminant2, TiffType::u16, {kD65});
  ifd.set_srationals(kColorMatrix1,
                     matrix({8000, -1500, -700, -4000, 12000, 2000, -500, 1500, 6000}));
  ifd.set_srationals(kColorMatrix2,
                     matrix({7000, -1200, -600, -4500, 12500, 2200, -900, 1800, 6500}));
  // The two calibrations mirror each other, 1.01, 1, 0.99 against 0.99, 1, 1.01, so a result shows
  // which illuminant's calibration was used.
  ifd.set_srationals(kCameraCalibration1, matrix({10100, 0, 0, 0, 10000, 0, 0, 0, 9900}));
  ifd.set_srationals(kCameraCalibration2, matrix({9900, 0, 0, 0, 10000, 0, 0, 0, 10100}));
  // A balance of 1 for each channel leaves the matrices' result as it is.
  ifd.set_rationals(kAnalogBalance, {{1, 1}, {1, 1}, {1, 1}});
  if (white_point) {
    // x 0.3457 and y 0.3585 are the chromaticity of D50, which lies between the two calibration
    // illuminants.
    ifd.set_rationals(kAsShotWhiteXY, {{3457, 10000}, {3585, 10000}});
  } else {
    // A neutral of 0.45, 1, 0.62: green is the strongest channel, as for a white object before
    // white balance.
    ifd.set_rationals(kAsShotNeutral, {{4500, 10000}, {1, 1}, {6200, 10000}});
  }
  ifd.set_srationals(kBaselineExposure, {{-1, 2}});
  const IccProfileHandle srgb = icc_profile_create_srgb();
  const auto profile = icc_profile_bytes(srgb.get());
  // Stored as undefined bytes, which have no byte order of their own, so the profile is the same
  // in both kinds of file.
  ifd.set_bytes(kAsShotIccProfile, TiffType::undefined, profile);
  ifd.set_srationals(kAsShotPreProfileMatrix, matrix({10000, 0, 0, 0, 10000, 0, 0, 0, 10000}));
  return tiff.bytes();
}

}  // namespace

// Writes four files, each of the two white forms in each byte order. The suffixes repeat the II
// and MM marks that open a little-endian and a big-endian TIFF.
int main(int argc, char** argv) {
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 1;
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    const std::string suffix = order == ByteOrder::little ? "_ii.dng" : "_mm.dng";
    test_support::write_file_bytes(*folder / ("two_illuminants" + suffix),
                                   colour_dng(order, false));
    test_support::write_file_bytes(*folder / ("white_point" + suffix), colour_dng(order, true));
  }
  return 0;
}
