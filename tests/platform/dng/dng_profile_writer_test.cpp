/*
 * Pins the writer's output for one small profile to a byte list laid out by hand, then parses that
 * list and compares the result with the profile. Reader and writer are each held to the fixed
 * bytes, so matching mistakes in both cannot cancel out.
 */
#include "platform/dng/dng_profile_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_camera_profile_info.h"
#include "platform/dng/dng_stream.h"

namespace {

// The smallest useful profile, byte for byte: header, four entries sorted by tag, no next
// directory, then the colour matrix as rationals over 10000.
TEST(DngProfileWriter, MinimalProfileBytesArePinned) {
  dng_camera_profile profile;
  profile.SetColorMatrix1(dng_matrix_3by3::Identity());
  profile.SetCalibrationIlluminant1(21);
  profile.SetName("N");
  const std::vector<uint8_t> bytes = WriteExtendedColorProfile(profile, true);
  // Values of up to four bytes sit in the entry itself, such as the name with its closing zero.
  // The matrix needs 72, so its entry holds an offset: 8 + 2 + 4 x 12 + 4 = 62.
  std::vector<uint8_t> want = {
      'I',  'I',  0x52, 0x43, 8,    0, 0, 0,                         // header
      4,    0,                                                       // entries
      0x21, 0xC6, 10,   0,    9,    0, 0, 0, 62,  0, 0, 0,           // ColorMatrix1
      0x5A, 0xC6, 3,    0,    1,    0, 0, 0, 21,  0, 0, 0,           // CalibrationIlluminant1
      0xF8, 0xC6, 2,    0,    2,    0, 0, 0, 'N', 0, 0, 0,           // ProfileName
      0xFD, 0xC6, 4,    0,    1,    0, 0, 0, 0,   0, 0, 0,           // ProfileEmbedPolicy
      0,    0,    0,    0};                                          // no next directory
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // 10000 is 0x2710, stored low byte first; the diagonal is 10000 / 10000 and the rest 0 /
      // 10000.
      const std::vector<uint8_t> value =
          r == c ? std::vector<uint8_t>{0x10, 0x27, 0, 0} : std::vector<uint8_t>{0, 0, 0, 0};
      want.insert(want.end(), value.begin(), value.end());
      want.insert(want.end(), {0x10, 0x27, 0, 0});
    }
  }
  EXPECT_EQ(bytes, want);

  dng_stream stream(want.data(), want.size());
  ASSERT_EQ(dng_camera_profile_info::ReadHeader(stream), kDCPMagic);
  dng_camera_profile_info info;
  // The header must be read first: it leaves the stream at the directory offset, here 8.
  info.ParseDirectory(stream, stream.Get_uint32());
  dng_camera_profile read;
  read.Parse(info);
  EXPECT_EQ(read, profile);
}

}  // namespace
