// Kit-made raws of older cameras through the program: a Rollei text-header file, a Sinar IA
// file and a headerless file known by its size; --info names each camera and --batch develops
// it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/older_camera_fixture.h"

namespace {

std::vector<uint8_t> eight_bit_bytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes;
  for (uint16_t s : older_fixtures::kit_samples(count, 8, seed)) bytes.push_back(uint8_t(s));
  return bytes;
}

std::vector<app_test::KitRaw> older_camera_kit_files() {
  const older_fixtures::RolleiSpec rollei;
  const older_fixtures::SinarIaSpec sinar;
  // The PC-CAM 600: a 1024-byte block, then 768 rows of 1024 bytes.
  std::vector<uint8_t> pc_cam(1024, 0);
  const std::vector<uint8_t> pc_cam_samples = eight_bit_bytes(768 * 1024, 23);
  pc_cam.insert(pc_cam.end(), pc_cam_samples.begin(), pc_cam_samples.end());
  return {
      {"rollei.rdc",
       older_fixtures::write_rollei(
           rollei, older_fixtures::kit_samples(size_t(rollei.width * rollei.height), 10, 21)),
       {"Make: Rollei\n", "d530 flex\n"}},
      {"sinar.ia",
       older_fixtures::write_sinar_ia(sinar, eight_bit_bytes(size_t(sinar.width) * sinar.height * 2, 22)),
       {"Make: Sinar\n", "Sinarback\n"}},
      {"pccam.raw", pc_cam, {"Make: Creative\n", "PC-CAM 600\n"}},
  };
}

class OlderCameraCommandTest : public app_test::QuillmarkTest {};

TEST_F(OlderCameraCommandTest, InfoNamesEachCamera) { expectInfoLines(older_camera_kit_files()); }

TEST_F(OlderCameraCommandTest, BatchDevelopsEachKind) {
  expectBatchDevelops(older_camera_kit_files());
}

}  // namespace
