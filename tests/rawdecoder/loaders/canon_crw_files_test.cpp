// The real CRW files: identified by our own heap reader, decoded by the CRW loader and compared
// with the samples LibRaw's unpacker gives for the image area of the same files.
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/test_paths.h"

namespace {

using loader_tests::LibRawFrame;
using loader_tests::LoaderRecord;
using loader_tests::unpack_with_libraw;

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CrwCase {
  const char* file;
  const char* model;
};

class CrwRealFiles : public ::testing::TestWithParam<CrwCase> {
 protected:
  // Identifies the file and attaches a CFA buffer for its image.
  void identify(LoaderRecord& record) {
    ASSERT_EQ(identify_raw_format(record.get()), kStatusSuccess);
    ASSERT_EQ(record->load_raw, load_canon_crw_raw);
    cfa_.assign(uint64_t(record->geometry.width) * uint64_t(record->geometry.height), 0xBEEF);
    record->cfa_pix = cfa_.data();
    record->cfa_pix_size = cfa_.size() * sizeof(uint16_t);
  }
  std::vector<uint16_t> cfa_;
};

TEST_P(CrwRealFiles, ImageMatchesLibRaw) {
  OR_REQUIRE_SAMPLE(path, std::string("camera/") + GetParam().file);
  const LibRawFrame expected = unpack_with_libraw(path);
  ASSERT_TRUE(expected.unpacked);
  LoaderRecord record(read_bytes(path));
  identify(record);
  EXPECT_STREQ(record->metadata.make, "Canon");
  EXPECT_STREQ(record->metadata.model, GetParam().model);
  ASSERT_EQ(record->geometry.raw_width, expected.width);
  ASSERT_EQ(record->geometry.raw_height, expected.height);
  load_canon_crw_raw(record.get());
  ASSERT_EQ(record->error_code, 0);
  uint64_t differing = 0;
  for (int32_t y = 0; y < record->geometry.height; ++y) {
    for (int32_t x = 0; x < record->geometry.width; ++x) {
      const uint64_t stored = uint64_t(y + record->geometry.top_margin) * uint64_t(expected.width) +
                              uint64_t(x + record->geometry.left_margin);
      differing += cfa_[uint64_t(y) * uint64_t(record->geometry.width) + uint64_t(x)] !=
                   expected.samples[stored];
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(record->levels.black, 0);
}

// The camera's own balance as LibRaw reads it, as multipliers over green; none when LibRaw
// cannot open the file.
std::optional<std::array<double, 2>> libraw_camera_balance(const std::filesystem::path& path) {
  libraw_data_t* raw = libraw_init(0);
  std::optional<std::array<double, 2>> balance;
  if (raw && libraw_open_file(raw, path.c_str()) == LIBRAW_SUCCESS) {
    const float* m = raw->color.cam_mul;
    balance = std::array<double, 2>{double(m[0]) / m[1], double(m[2]) / m[1]};
  }
  libraw_close(raw);
  return balance;
}

// The G2's colour chart develops with a magenta cast on its grey background; the camera's own
// preview shows it too, so it must come from the file's as-shot balance, read as LibRaw reads it.
TEST_P(CrwRealFiles, AsShotBalanceIsTheCamerasAsLibRawReadsIt) {
  OR_REQUIRE_SAMPLE(path, std::string("camera/") + GetParam().file);
  const std::optional<std::array<double, 2>> expected = libraw_camera_balance(path);
  ASSERT_TRUE(expected);
  LoaderRecord record(read_bytes(path));
  identify(record);
  // The D30's file carries no balance of its own.
  if ((*expected)[0] <= 0.0) {
    EXPECT_EQ(record->colour.camera_red, 0.0f);
    return;
  }
  EXPECT_EQ(record->colour.camera_green, 1.0f);
  EXPECT_NEAR(record->colour.camera_red, (*expected)[0], 1e-5);
  EXPECT_NEAR(record->colour.camera_blue, (*expected)[1], 1e-5);
}

TEST_P(CrwRealFiles, TruncatedDataAreAnError) {
  OR_REQUIRE_SAMPLE(path, std::string("camera/") + GetParam().file);
  LoaderRecord record(read_bytes(path));
  identify(record);
  record->file_bytes_size /= 2;
  load_canon_crw_raw(record.get());
  EXPECT_EQ(record->error_code, kLoaderDataError);
}

INSTANTIATE_TEST_SUITE_P(Samples, CrwRealFiles,
                         ::testing::Values(CrwCase{"canon_powershot_g2.crw", "PowerShot G2"},
                                           CrwCase{"canon_powershot_s40.crw", "PowerShot S40"},
                                           CrwCase{"canon_eos_d30.crw", "EOS D30"}));

}  // namespace
