/*
 * Builds small camera profiles in memory, serializes them, reads the bytes back through
 * QVDNGCameraProfile and checks what comes out, both as fields and as rendered 16-bit pixels. The
 * usual path is prophoto_profile(), extra settings from the test, held() for the round trip, then
 * render() and a comparison of single pixels. Because the base profile makes the render nearly an
 * identity, a test can render once without a table and once with it and put the difference down to
 * that table. Other tests feed cut, altered or foreign bytes to the readers and expect a null
 * result or a profile that is still valid.
 */
#include "color/dng_camera_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "platform/dng/dng_profile_writer.h"
#include "tests/color/dng_illuminants.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

using test_support::TempFile;
using HSB = dng_hue_sat_map::HSBModify;

// XYZ (D50) to linear ProPhoto: a camera that sees ProPhoto, so under D50 its camera RGB is
// ProPhoto RGB and the render's matrix is close to the identity.
const dng_matrix_3by3 kXyzToProPhoto(1.3460, -0.2556, -0.0511, -0.5446, 1.5082, 0.0205, 0.0,
                                     0.0, 1.2123);
// Matches the calibration illuminant of prophoto_profile(). A different white would bring in a
// white adaptation, and the plain render would no longer stay close to its input.
constexpr std::array<float, 2> kD50xy = {0.3457f, 0.3585f};

// The smallest profile these tests render with: one illuminant, its color matrix and a name. Tests
// add tables and curves to their own copy.
dng_camera_profile prophoto_profile() {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(kD50Illuminant);
  profile.SetColorMatrix1(kXyzToProPhoto);
  profile.SetName("ProPhoto camera");
  return profile;
}

// A map of six hues and two saturations whose fully saturated entry at `hue` is `delta`.
dng_hue_sat_map one_hue_map(uint32_t hue, const HSB& delta) {
  // Six hue divisions lie 60 degrees apart, so index 0 is red, 2 is green, 3 is cyan and 4 is
  // blue.
  dng_hue_sat_map map;
  map.SetDivisions(6, 2, 1);
  // Saturation index 1 is the last of the two, hence full saturation. The tests that expect other
  // hues unchanged rely on the entries not set here being neutral.
  map.SetDelta(hue, 1, 0, delta);
  return map;
}

// Every profile goes through the writer and the parser before use, so rendering tests cover
// serialization too. The result is null when the reader refuses the bytes; callers that
// dereference it directly must pass a valid profile.
std::shared_ptr<QVDNGCameraProfile> held(const dng_camera_profile& profile) {
  return QVDNGCameraProfile::initWithData(WriteExtendedColorProfile(profile, true));
}

// Pixels as 16-bit samples: grey, red, green, blue, orange (between red and yellow).
const std::vector<uint16_t> kPixels = {19661, 19661, 19661, 32768, 6554, 6554, 6554, 32768,
                                       6554,  6554,  6554,  32768, 32768, 19661, 6554};
// These count pixels, not samples: kBlue = 3 begins at sample 9 of kPixels.
constexpr size_t kGrey = 0, kRed = 1, kGreen = 2, kBlue = 3, kOrange = 4;

// `whole` picks the full render; otherwise only the pre-exposure stage runs, which keeps exposure
// and tone out of the comparison. The white is fixed at D50.
std::vector<uint16_t> render(const QVDNGCameraProfile& profile, bool whole,
                             const std::vector<uint16_t>& source = kPixels, uint64_t width = 5,
                             uint64_t height = 1) {
  DngProfileRenderInputs inputs;
  inputs.whiteXY = kD50xy;
  // The output takes its size from the source, so width * height * 3 has to equal source.size();
  // the defaults give 5 * 1 * 3 = 15.
  std::vector<uint16_t> out(source.size(), 0);
  const ProfileRenderStatus status =
      whole ? profile.colorTransformImageBuffer(source.data(), out.data(), width, height, inputs,
                                                false, nullptr)
            : profile.colorTransformPreExposureImageBuffer(source.data(), out.data(), width, height,
                                                           inputs, nullptr);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one. After a failure the caller still gets the buffer.
  EXPECT_EQ(status, kProfileRenderDone);
  return out;
}

std::array<int, 3> pixel(const std::vector<uint16_t>& image, size_t index) {
  return {image[index * 3], image[index * 3 + 1], image[index * 3 + 2]};
}

// HSV saturation, (max - min) / max. The red of kPixels gives (32768 - 6554) / 32768 = 0.8; black
// gives 0 instead of dividing by zero.
double saturation(const std::array<int, 3>& p) {
  // The initializer-list form of std::minmax returns values, not references, so low and high stay
  // valid after the temporary list is gone.
  const auto [low, high] = std::minmax({p[0], p[1], p[2]});
  return high > 0 ? double(high - low) / high : 0.0;
}

// One step of 16-bit rounding is allowed per channel; `what` names the color in the failure
// message.
void expect_same_pixel(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b,
                       size_t index, const char* what) {
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(pixel(a, index)[c], pixel(b, index)[c], 1) << what << " channel " << c;
}

TEST(DngCameraProfile, WrittenBytesReadBackEqual) {
  dng_camera_profile profile = prophoto_profile();
  // Replaces the helper's single illuminant, as this profile carries two sets of matrices and hue
  // maps.
  profile.SetCalibrationIlluminant1(17);
  profile.SetCalibrationIlluminant2(21);
  profile.SetColorMatrix2(dng_matrix_3by3(0.9, -0.2, -0.1, -0.4, 1.3, 0.05, 0.01, 0.02, 1.1));
  profile.SetForwardMatrix1(dng_matrix_3by3(0.6, 0.3, 0.06, 0.2, 0.8, -0.01, 0.0, 0.05, 0.77));
  profile.SetForwardMatrix2(dng_matrix_3by3(0.61, 0.29, 0.07, 0.21, 0.79, 0.0, 0.0, 0.04, 0.78));
  profile.SetCopyright("Ours");
  profile.SetUniqueCameraModelRestriction("Ostravel Synthetic CFA");
  profile.SetEmbedPolicy(pepNoRestrictions);
  profile.SetHueSatDeltas1(one_hue_map(0, {10.0f, 0.5f, 1.0f}));
  // Hue and numbers differ from the first map, so a reader that swapped the two maps would fail
  // the equality check.
  profile.SetHueSatDeltas2(one_hue_map(3, {-5.0f, 1.25f, 0.9f}));
  profile.SetHueSatMapEncoding(encoding_sRGB);
  dng_hue_sat_map look;
  // Three different division counts, with the entry set at the last saturation and the last value
  // index, make a mix-up of the axes visible.
  look.SetDivisions(4, 3, 2);
  look.SetDelta(1, 2, 1, {7.5f, 0.8f, 1.1f});
  profile.SetLookTable(look);
  profile.SetLookTableEncoding(encoding_sRGB);
  // A flat list of x, y pairs: (0, 0), (0.5, 0.6) and (1, 1).
  profile.SetToneCurve({0.0f, 0.0f, 0.5f, 0.6f, 1.0f, 1.0f});
  // Stored as a fraction, here -1/4, so it can be compared exactly after the round trip.
  profile.SetBaselineExposureOffset(-1, 4);
  profile.SetDefaultBlackRender(defaultBlackRender_None);

  const auto read = held(profile);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->profile(), profile);
  // Writing what was read must give the same bytes again, which also covers anything the
  // comparison of the two profiles might not look at.
  EXPECT_EQ(read->getCameraProfileAsData(), WriteExtendedColorProfile(profile, true));
  EXPECT_FALSE(read->wasReadFromDNG());
  EXPECT_EQ(read->embedPolicy(), pepNoRestrictions);
  EXPECT_TRUE(read->hasLookTable());
}

TEST(DngCameraProfile, PrettyNameShowsTheCameraModelWhenThereIsOne) {
  dng_camera_profile profile = prophoto_profile();
  EXPECT_EQ(held(profile)->prettyName(), "DNG Camera Profile (ProPhoto camera)");
  profile.SetUniqueCameraModelRestriction("Model M");
  EXPECT_EQ(held(profile)->prettyName(), "DNG Camera Profile (Model M: ProPhoto camera)");
  // With both strings empty the profile must still load, because the next check dereferences the
  // result, and the parentheses stay in the text.
  profile.SetName("");
  profile.SetUniqueCameraModelRestriction("");
  EXPECT_EQ(held(profile)->prettyName(), "DNG Camera Profile ()");
}

TEST(DngCameraProfile, FilesGiveAProfileOnlyWhenTheyHoldAValidOne) {
  const std::vector<uint8_t> dcp = WriteExtendedColorProfile(prophoto_profile(), true);
  TempFile dcpFile(dcp, ".dcp");
  const auto fromDcp = QVDNGCameraProfile::initWithFileAtPath(dcpFile.path().c_str());
  ASSERT_TRUE(fromDcp);
  EXPECT_FALSE(fromDcp->wasReadFromDNG());
  EXPECT_EQ(fromDcp->name(), "ProPhoto camera");
  // The general reader accepts either kind of file, while the two specific readers each refuse the
  // other's kind.
  EXPECT_TRUE(QVDNGCameraProfile::initWithDcpFileAtPath(dcpFile.path().c_str()));
  EXPECT_FALSE(QVDNGCameraProfile::initWithDngFileAtPath(dcpFile.path().c_str()));

  test_support::SyntheticDngOptions options;
  options.camera_profile.emplace();
  options.camera_profile->name = "Embedded";
  options.camera_profile->embed_policy = pepEmbedIfUsed;
  // A 2 x 2 RGB image needs 2 * 2 * 3 = 12 samples.
  TempFile dng(test_support::write_synthetic_dng(test_support::RgbImage{2, 2, 255, std::vector<uint16_t>(12, 128)}, options), ".dng");
  const auto fromDng = QVDNGCameraProfile::initWithFileAtPath(dng.path().c_str());
  ASSERT_TRUE(fromDng);
  EXPECT_TRUE(fromDng->wasReadFromDNG());
  EXPECT_EQ(fromDng->name(), "Embedded");
  // The options above set no camera model, so this string comes from the synthetic DNG writer.
  EXPECT_EQ(fromDng->cameraModel(), "Ostravel Synthetic CFA");
  EXPECT_EQ(fromDng->embedPolicy(), pepEmbedIfUsed);
  EXPECT_FALSE(QVDNGCameraProfile::initWithDcpFileAtPath(dng.path().c_str()));

  // A name alone does not make a valid profile. Without a color matrix, whatever the writer
  // produces for it has to be refused on reading.
  dng_camera_profile noMatrix;
  noMatrix.SetName("No matrix");
  const std::vector<std::vector<uint8_t>> refused = {
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00},  // a JPEG's start
      {'I', 'I', 0x52},                                                  // shorter than four
      {},
      WriteExtendedColorProfile(noMatrix, true),
  };
  // Each input is tried both as a file and as bytes in memory, and its size in the message tells
  // the cases apart.
  for (const std::vector<uint8_t>& bytes : refused) {
    TempFile file(bytes, ".dcp");
    EXPECT_FALSE(QVDNGCameraProfile::initWithFileAtPath(file.path().c_str())) << bytes.size();
    EXPECT_FALSE(QVDNGCameraProfile::initWithData(bytes)) << bytes.size();
  }
  // A path that cannot be opened gives null, the same answer as unusable contents.
  EXPECT_FALSE(QVDNGCameraProfile::initWithFileAtPath("/nonexistent/profile.dcp"));
}

// A real camera DNG's profile with a hue/saturation map and a three-dimensional look table
// reads whole, writes back equal and renders.
TEST(DngCameraProfile, RealDngProfileReadsWritesAndRenders) {
  OR_REQUIRE_SAMPLE(path, "camera/canon_eos6d_lossy_linear.dng");
  const auto read = QVDNGCameraProfile::initWithFileAtPath(path.c_str());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->wasReadFromDNG());
  const dng_camera_profile& p = read->profile();
  EXPECT_TRUE(p.HasColorMatrix2());
  EXPECT_EQ(p.HueSatDeltas1().HueDivisions(), 90u);
  EXPECT_EQ(p.HueSatDeltas1().SatDivisions(), 30u);
  EXPECT_TRUE(p.HueSatDeltas2().IsValid());
  EXPECT_EQ(p.LookTable().HueDivisions(), 36u);
  EXPECT_EQ(p.LookTable().SatDivisions(), 8u);
  EXPECT_EQ(p.LookTable().ValDivisions(), 16u);
  EXPECT_TRUE(read->hasLookTable());
  // Second generation: the profile read from the DNG is written out and parsed again, then
  // compared with the first.
  const auto again = QVDNGCameraProfile::initWithData(read->getCameraProfileAsData());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->profile().LookTable(), p.LookTable());
  EXPECT_EQ(again->profile().HueSatDeltas1(), p.HueSatDeltas1());
  EXPECT_EQ(again->name(), read->name());
  const auto out = render(*read, true);
  // Checks only that the output is not all black. The source pixels are synthetic and have no
  // known result under this camera's profile.
  EXPECT_NE(out, std::vector<uint16_t>(kPixels.size(), 0));
}

// Every cut of a profile file reads as nothing or as a valid profile, never past its end.
TEST(DngCameraProfile, TruncatedProfilesGiveNoneOrAValidProfile) {
  dng_camera_profile profile = prophoto_profile();
  profile.SetHueSatDeltas1(one_hue_map(0, {10.0f, 0.5f, 1.0f}));
  profile.SetToneCurve({0.0f, 0.0f, 1.0f, 1.0f});
  const std::vector<uint8_t> bytes = WriteExtendedColorProfile(profile, true);
  // Covers each length from empty up to one byte short of the full profile.
  for (size_t size = 0; size < bytes.size(); ++size) {
    const auto read = QVDNGCameraProfile::initWithData({bytes.data(), size});
    // Either outcome is allowed, since a cut may fall in optional data after the matrix was
    // already readable. What is ruled out is a profile that fails validation for three color
    // channels.
    if (read) {
      EXPECT_TRUE(read->profile().IsValid(3)) << size;
    }
  }
}

// A directory entry claiming more values than the file holds, or a table whose data does not
// match its dimensions, is refused or dropped.
TEST(DngCameraProfile, HostileCountsAreBounded) {
  dng_camera_profile profile = prophoto_profile();
  profile.SetHueSatDeltas1(one_hue_map(0, {10.0f, 0.5f, 1.0f}));
  std::vector<uint8_t> bytes = WriteExtendedColorProfile(profile, true);
  // Find the entry of ProfileHueSatMapData1 (tag 50938) and claim a huge count.
  const uint16_t entries = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
  // Zero can stand for "not found" because the first directory entry begins at byte 10.
  size_t data_entry = 0, dims_entry = 0;
  for (size_t i = 0; i < entries; ++i) {
    // The entry count takes bytes 8 and 9, and 12-byte entries follow: tag (2 bytes), type (2),
    // count (4), value or offset (4). Entry 2, for example, starts at 10 + 24 = 34.
    const size_t at = 10 + 12 * i;
    const uint16_t tag = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    if (tag == 50938) data_entry = at;
    if (tag == 50937) dims_entry = at;
  }
  ASSERT_NE(data_entry, 0u);
  ASSERT_NE(dims_entry, 0u);
  std::vector<uint8_t> huge = bytes;
  // Bytes 4 to 7 of an entry hold its count, which becomes 0xFFFFFFFF. Here the whole profile is
  // refused, unlike the mismatch below.
  huge[data_entry + 4] = huge[data_entry + 5] = huge[data_entry + 6] = huge[data_entry + 7] = 0xFF;
  EXPECT_FALSE(QVDNGCameraProfile::initWithData(huge));
  // Dimensions of a larger table than the data holds: the map is dropped, the profile kept.
  std::vector<uint8_t> mismatched = bytes;
  // Three 32-bit dimensions take 12 bytes and do not fit the entry's 4-byte value field, so the
  // field holds an offset to them. Its low 16 bits are enough for a file this small.
  const uint32_t dims_offset = mismatched[dims_entry + 8] | (mismatched[dims_entry + 9] << 8);
  // Changes the hue divisions from 6 to 7. The dimensions then call for 7 * 2 * 1 * 3 = 42 floats
  // where the data holds 36.
  mismatched[dims_offset] = 7;
  const auto read = QVDNGCameraProfile::initWithData(mismatched);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->profile().HueSatDeltas1().IsValid());
}

TEST(DngCameraProfile, HueSatMapChangesOnlyTheHuesItNames) {
  dng_camera_profile profile = prophoto_profile();
  const auto plain = render(*held(profile), false);
  profile.SetHueSatDeltas1(one_hue_map(0, {0.0f, 0.5f, 1.0f}));  // halve red's saturation
  const auto mapped = render(*held(profile), false);

  expect_same_pixel(plain, mapped, kGrey, "grey");
  expect_same_pixel(plain, mapped, kGreen, "green");
  expect_same_pixel(plain, mapped, kBlue, "blue");
  const auto red = pixel(mapped, kRed);
  // Red starts near a saturation of 0.8, so the mapped one must fall below about 0.6. A full
  // halving would reach 0.4, which leaves the bound some slack.
  EXPECT_LT(saturation(red), 0.75 * saturation(pixel(plain, kRed)));
  EXPECT_NEAR(red[0], pixel(plain, kRed)[0], 1);  // value (largest channel) kept
  // Hue kept: green and blue stay together (the matrix is the identity to four places).
  EXPECT_NEAR(red[1], red[2], 4);
  // Orange lies halfway to the next hue: it loses less.
  const double orangeLoss = saturation(pixel(plain, kOrange)) - saturation(pixel(mapped, kOrange));
  const double redLoss = saturation(pixel(plain, kRed)) - saturation(red);
  // Orange has hue 60 * (19661 - 6554) / (32768 - 6554) = 30 degrees, between the changed entry at
  // 0 and the neutral one at 60, so its loss must lie strictly between none and red's.
  EXPECT_GT(orangeLoss, 0.0);
  EXPECT_LT(orangeLoss, redLoss);
}

TEST(DngCameraProfile, LookTableChangesOnlyTheHuesItNames) {
  dng_camera_profile profile = prophoto_profile();
  const auto held_plain = held(profile);
  EXPECT_FALSE(held_plain->hasLookTable());
  // Uses the whole render, unlike the hue map test, so both sides also pass through the exposure
  // and tone steps.
  const auto plain = render(*held_plain, true);
  // Green sits at 120 degrees; a shift of 30 takes it to 150, halfway to cyan at 180.
  dng_hue_sat_map look = one_hue_map(2, {30.0f, 1.0f, 1.0f});  // turn green toward cyan
  profile.SetLookTable(look);
  const auto held_look = held(profile);
  EXPECT_TRUE(held_look->hasLookTable());
  const auto looked = render(*held_look, true);

  expect_same_pixel(plain, looked, kGrey, "grey");
  expect_same_pixel(plain, looked, kRed, "red");
  expect_same_pixel(plain, looked, kBlue, "blue");
  const auto green = pixel(looked, kGreen);
  const auto before = pixel(plain, kGreen);
  EXPECT_GT(green[2], before[2] + 1000);  // blue rises: the hue moved toward cyan
  // Between 120 and 180 degrees green is the largest channel and red the smallest. A pure hue
  // shift moves only the middle one, blue, so these two must hold.
  EXPECT_NEAR(green[1], before[1], 1);
  EXPECT_NEAR(green[0], before[0], 1);
}

TEST(DngCameraProfile, WhiteXYWithAZeroFallsBackToTheWhiteRGB) {
  const auto profile = held(prophoto_profile());
  DngProfileRenderInputs inputs;
  inputs.whiteXY = {0.0f, 0.3585f};
  inputs.whiteRGB = {1.0f, 0.5f, 1.0f};  // a camera that sees half as much green
  // The same ratio as whiteRGB, 1 : 0.5 : 1, so this pixel is neutral for that camera. The checks
  // ask for equal channels and say nothing about the level.
  const std::vector<uint16_t> grey = {30000, 15000, 30000};
  std::vector<uint16_t> out(3);
  ASSERT_EQ(
      profile->colorTransformPreExposureImageBuffer(grey.data(), out.data(), 1, 1, inputs, nullptr),
      kProfileRenderDone);
  EXPECT_NEAR(out[0], out[1], 40);
  EXPECT_NEAR(out[2], out[1], 40);
}

TEST(DngCameraProfile, CancelledRenderLeavesTheDestination) {
  const auto profile = held(prophoto_profile());
  // Set before the call, so the render meets the cancel request from the start.
  const std::atomic<int32_t> cancel{1};
  // The fill of 7 marks untouched samples; zeros could be mistaken for rendered black.
  std::vector<uint16_t> out(kPixels.size(), 7);
  EXPECT_EQ(profile->colorTransformImageBuffer(kPixels.data(), out.data(), 5, 1, {}, true, &cancel),
            kProfileRenderCancelled);
  EXPECT_EQ(out, std::vector<uint16_t>(kPixels.size(), 7));
}

// ProfileGainTableMap bytes (big-endian) of one map point whose gain is `gain` at every mix.
std::vector<uint8_t> uniform_gain_map(float gain) {
  std::vector<uint8_t> bytes;
  // Appends the most significant byte first: 1 becomes 00 00 00 01.
  auto u32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
  };
  // The high word goes first, which keeps the whole double big-endian.
  auto f64 = [&](double v) {
    const auto bits = std::bit_cast<uint64_t>(v);
    u32(static_cast<uint32_t>(bits >> 32));
    u32(static_cast<uint32_t>(bits));
  };
  // One row and one column of map points, the vertical and horizontal spacing, the two origins,
  // then one gain per map point.
  u32(1), u32(1), f64(1), f64(1), f64(0), f64(0), u32(1);
  // Five input weights, with only the first in use. They choose a position in the gain table,
  // which makes no difference when the table has a single entry.
  for (float w : {1.0f, 0.0f, 0.0f, 0.0f, 0.0f}) u32(std::bit_cast<uint32_t>(w));
  u32(std::bit_cast<uint32_t>(gain));
  return bytes;
}

TEST(DngCameraProfile, GainTableMapScalesTheRender) {
  const auto profile = held(prophoto_profile());
  const auto plain = render(*profile, false);
  // The exposure of 0.25 is stored with the map, yet the check below expects a plain factor of
  // 1.5, so it must not scale the pixels by itself.
  profile->setGainTableMapFromData(uniform_gain_map(1.5f), true, 0.25);
  ASSERT_TRUE(profile->hasGainTableMap());
  EXPECT_EQ(profile->gainTableMapBaselineExposure(), 0.25);
  const auto gained = render(*profile, false);
  // Compares sample by sample: 32768 becomes about 49152. `plain` is already rounded, an error of
  // up to 0.5 that grows to 0.75, and the second rounding adds 0.5, hence the tolerance of 2.
  for (size_t i = 0; i < kPixels.size(); ++i)
    EXPECT_NEAR(gained[i], std::min(65535.0, plain[i] * 1.5), 2) << i;
  // Bytes that do not parse leave the held map.
  profile->setGainTableMapFromData(std::vector<uint8_t>(10, 0), true, 1.0);
  EXPECT_TRUE(profile->hasGainTableMap());
  // The failed call passed 1.0; the old exposure stays together with the old map.
  EXPECT_EQ(profile->gainTableMapBaselineExposure(), 0.25);
}

TEST(DngCameraProfile, RenderIsTheSameOnOneAndEightThreads) {
  dng_camera_profile profile = prophoto_profile();
  profile.SetHueSatDeltas1(one_hue_map(0, {10.0f, 0.5f, 1.0f}));
  profile.SetLookTable(one_hue_map(2, {30.0f, 1.2f, 0.9f}));
  profile.SetToneCurve({0.0f, 0.0f, 0.3f, 0.4f, 1.0f, 1.0f});
  const auto held_profile = held(profile);
  // Many short rows give the render work to divide while the image stays small, 24 * 1100 * 3 =
  // 79200 samples.
  constexpr uint64_t kWidth = 24, kHeight = 1100;
  std::vector<uint16_t> source(kWidth * kHeight * 3);
  // A fixed seed gives the same noise on each run. The unsigned arithmetic wraps modulo 2^32,
  // which is well defined.
  uint32_t state = 12345;
  for (uint16_t& v : source) {
    state = state * 1664525u + 1013904223u;
    // Takes the upper 16 bits, as the low bits of such a generator repeat after short periods.
    v = static_cast<uint16_t>(state >> 16);
  }
  DngProfileRenderInputs inputs;
  inputs.whiteXY = kD50xy;
  // Shadows and exposure are set as well, so the exposure steps run along with both tables and the
  // tone curve.
  inputs.shadows = 5.0;
  inputs.baselineExposure = 0.5;
  std::vector<std::vector<uint16_t>> results;
  for (int64_t cpus : {1, 8}) {
    // Has to stay alive through the render call; each pass of the loop makes its own.
    dispatch::ScopedCpuCount count(cpus);
    std::vector<uint16_t> out(source.size());
    EXPECT_EQ(held_profile->colorTransformImageBuffer(source.data(), out.data(), kWidth, kHeight,
                                                      inputs, true, nullptr),
              kProfileRenderDone);
    results.push_back(std::move(out));
  }
  // Compared without tolerance: how the rows are shared out must not change a single bit.
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
