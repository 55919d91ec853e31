/*
 * Checks which camera calibration matrices a profile takes from a DNG directory. Each case builds
 * a small TIFF in memory, reads it through a stream into a profile info, and parses the profile
 * from that. The two signatures decide whether the stored calibrations or identity matrices come
 * out.
 */
#include "platform/dng/dng_camera_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dng/dng_camera_profile_info.h"
#include "platform/dng/dng_stream.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::SRational;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

constexpr int32_t kDenominator = 10000;

// Rows first, the order in which the matrix tags hold their values. Rounding rather than
// truncating keeps 1.05 at 10500 / 10000 even if the product falls just below a whole number.
std::vector<SRational> rationals(const dng_matrix_3by3& m) {
  std::vector<SRational> out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out.push_back({static_cast<int32_t>(std::lround(m[r][c] * kDenominator)), kDenominator});
  return out;
}

dng_matrix_3by3 diagonal(double a, double b, double c) {
  dng_matrix_3by3 m;
  m[0][0] = a;
  m[1][1] = b;
  m[2][2] = c;
  return m;
}

// A DNG's individual camera calibrations travel with the profile read from its directory when
// the calibration's signature matches the profile's (both absent matching), and not otherwise.
TEST(DngCameraProfile, CameraCalibrationsOfTheDirectoryFollowTheSignatures) {
  // The two matrices differ, so mixing up the calibrations would show. Their two decimals fit the
  // denominator exactly.
  const dng_matrix_3by3 first = diagonal(1.05, 1, 0.95), second = diagonal(0.97, 1, 1.04);
  struct Case {
    const char* name;
    std::string cameraSignature, profileSignature;
    bool applied;
  };
  for (const Case& c : {Case{"neither signed", "", "", true},
                        Case{"same signature", "com.maker.calib", "com.maker.calib", true},
                        Case{"calibration signed alone", "com.maker.calib", "", false},
                        Case{"other signature", "com.maker.calib", "com.other.calib", false}}) {
    TiffBuilder tiff;
    TiffIfd& ifd = tiff.add_ifd();
    ifd.set_srationals(tcColorMatrix1, rationals(dng_matrix_3by3::Identity()));
    // 17 is standard light A and 21 is D65, so the profile has two distinct illuminants, one for
    // each calibration.
    ifd.set(tcCalibrationIlluminant1, TiffType::u16, {17});
    ifd.set_srationals(tcColorMatrix2, rationals(dng_matrix_3by3::Identity()));
    ifd.set(tcCalibrationIlluminant2, TiffType::u16, {21});
    ifd.set_srationals(tcCameraCalibration1, rationals(first));
    ifd.set_srationals(tcCameraCalibration2, rationals(second));
    // An empty signature leaves the tag out of the directory instead of writing an empty string.
    if (!c.cameraSignature.empty()) ifd.set_ascii(tcCameraCalibrationSignature, c.cameraSignature);
    if (!c.profileSignature.empty())
      ifd.set_ascii(tcProfileCalibrationSignature, c.profileSignature);
    const std::vector<uint8_t> bytes = tiff.bytes();
    dng_stream stream(bytes.data(), bytes.size());
    // The header has to be read first: it leaves the stream at the offset of the first directory,
    // which the Get_uint32 below picks up.
    ASSERT_EQ(dng_camera_profile_info::ReadHeader(stream), kTIFFMagic) << c.name;
    dng_camera_profile_info info;
    info.ParseDirectory(stream, stream.Get_uint32());
    dng_camera_profile profile;
    profile.Parse(info);
    // Exact comparison works because 10500 / 10000 in double is the same value as the literal
    // 1.05.
    EXPECT_EQ(profile.CameraCalibration1(), c.applied ? first : dng_matrix_3by3::Identity())
        << c.name;
    EXPECT_EQ(profile.CameraCalibration2(), c.applied ? second : dng_matrix_3by3::Identity())
        << c.name;
  }
}

}  // namespace
