// Writes the dcp_reader fuzz seeds into the folder named: camera profiles with every kind of
// table, and kit-made DNGs carrying a profile in their colour tags.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/seed_folder.h"
#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_profile_writer.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

// Fills one profile and one options object in stages and writes a file between the stages, so each
// seed carries what was set before it and the order of the statements decides what a file holds.
// The profile goes out twice as a DCP, first sparse and then with its tables; the options go out
// three times as a DNG around the same tiny image. Without a folder the run ends with 2 before
// anything is built.
int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    test_support::write_file_bytes(*out / name, bytes);
  };

  dng_camera_profile profile;
  profile.SetName("Seed");
  profile.SetCalibrationIlluminant1(17);
  profile.SetCalibrationIlluminant2(21);
  profile.SetColorMatrix1(dng_matrix_3by3(0.9, -0.3, -0.1, -0.4, 1.3, 0.1, -0.1, 0.2, 0.7));
  // Written before the second matrix is set, so this seed names two illuminants but carries a
  // single colour matrix.
  write("minimal.dcp", WriteExtendedColorProfile(profile, false));
  profile.SetColorMatrix2(dng_matrix_3by3(0.8, -0.2, -0.1, -0.5, 1.4, 0.1, -0.1, 0.3, 0.6));
  profile.SetForwardMatrix1(dng_matrix_3by3(0.6, 0.3, 0.06, 0.2, 0.8, -0.01, 0.0, 0.05, 0.77));
  dng_hue_sat_map map;
  // 6 hue, 3 saturation and 2 value divisions make 36 entries. The one set below has the highest
  // saturation and value index, and turns the hue by 15 degrees while scaling saturation by 0.8
  // and value by 1.1.
  map.SetDivisions(6, 3, 2);
  map.SetDelta(1, 2, 1, {15.0f, 0.8f, 1.1f});
  profile.SetHueSatDeltas1(map);
  profile.SetHueSatDeltas2(map);
  profile.SetHueSatMapEncoding(encoding_sRGB);
  profile.SetLookTable(map);
  profile.SetToneCurve({0.0f, 0.0f, 0.25f, 0.3f, 1.0f, 1.0f});
  profile.SetBaselineExposureOffset(1, 2);
  profile.SetDefaultBlackRender(defaultBlackRender_None);
  profile.SetUniqueCameraModelRestriction("Ostravel Synthetic CFA");
  write("full.dcp", WriteExtendedColorProfile(profile, true));

  test_support::SyntheticDngOptions options;
  // The float lists hold three numbers for each table entry: divisions of 2, 2 and 1 need 4 x 3 =
  // 12, and 1, 2 and 1 need 2 x 3 = 6. Changing the divisions means changing the list length too.
  options.camera_profile = test_support::KitCameraProfile{
      "Embedded", 1, {2, 2, 1}, {0, 1, 1, 30, 0.5f, 1, 0, 1, 1, 0, 1, 1.25f}, {1, 2, 1},
      {-10, 1, 1, 0, 2, 1}};
  // 4 x 2 pixels of three samples give the 24 values, all a middle grey of 128 out of 255.
  const test_support::RgbImage chart{4, 2, 255, std::vector<uint16_t>(24, 128)};
  write("embedded.dng", test_support::write_synthetic_dng(chart, options));
  // The order stays big-endian from here on, so the calibrated seed below is big-endian as well.
  options.order = test_support::ByteOrder::big;
  write("embedded_big_endian.dng", test_support::write_synthetic_dng(chart, options));
  // Two calibrations with the camera's own calibrations and forward matrices.
  options.color_matrix2 = std::array<double, 9>{0.7, -0.2, 0, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
  options.camera_calibration1 = std::array<double, 9>{1.05, 0, 0, 0, 1, 0, 0, 0, 0.95};
  options.camera_calibration2 = std::array<double, 9>{0.97, 0, 0, 0, 1, 0, 0, 0, 1.04};
  // The rows add up to 0.9642, 1.0000 and 0.8249, the D50 white, so equal camera values map to
  // neutral.
  options.forward_matrix1 =
      std::array<double, 9>{0.4361, 0.3851, 0.1430, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7139};
  options.analog_balance = std::array<double, 3>{1.1, 1, 0.9};
  write("calibrated_big_endian.dng", test_support::write_synthetic_dng(chart, options));
  return 0;
}
