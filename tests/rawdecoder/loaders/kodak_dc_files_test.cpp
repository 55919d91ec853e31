// The real Kodak DC-series files: identified by the Kodak rules, decoded by the DC120 and RADC
// loaders and compared with the samples LibRaw's unpacker gives for the same files.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

using loader_tests::LibRawFrame;
using loader_tests::LoaderRecord;
using loader_tests::sites_off_one_monotone_map;
using loader_tests::unpack_with_libraw;

// One camera file and what identification and loading have to give for it. The size is checked
// against both the record and LibRaw.
struct DcCase {
  const char* file;
  const char* model;
  LoadRawFn loader;
  int32_t width, height;
  int32_t maximum;
};

// Walks the length of theirs, so ours must be at least as long. The caller makes sure of that by
// first requiring equal widths and heights.
uint64_t samples_differing(const std::vector<uint16_t>& ours, const std::vector<uint16_t>& theirs) {
  uint64_t differing = 0;
  for (size_t i = 0; i < theirs.size(); ++i) differing += ours[i] != theirs[i];
  return differing;
}

class KodakDcFiles : public ::testing::TestWithParam<DcCase> {
 protected:
  // Has to run before a loader is called: it sets the geometry and data offset the tests use, and
  // set_frame then prepares the frame from the size just found. Checking load_raw here lets the
  // tests call the case's loader directly.
  void identify(LoaderRecord& record) {
    ASSERT_EQ(identify_raw_format(record.get()), kStatusSuccess);
    ASSERT_EQ(record->load_raw, GetParam().loader);
    record.set_frame(record->geometry.width, record->geometry.height);
  }
};

TEST_P(KodakDcFiles, ImageMatchesLibRaw) {
  OR_REQUIRE_SAMPLE(path, std::string("camera/") + GetParam().file);
  const LibRawFrame expected = unpack_with_libraw(path);
  ASSERT_TRUE(expected.unpacked);
  LoaderRecord record(test_support::read_file_bytes(path));
  identify(record);
  EXPECT_STREQ(record->metadata.make, "Kodak");
  EXPECT_STREQ(record->metadata.model, GetParam().model);
  ASSERT_EQ(record->geometry.width, GetParam().width);
  ASSERT_EQ(record->geometry.height, GetParam().height);
  // Equal sizes are required before any samples are compared, since both buffers are read with the
  // same index.
  ASSERT_EQ(record->geometry.width, expected.width);
  ASSERT_EQ(record->geometry.height, expected.height);
  GetParam().loader(record.get());
  ASSERT_EQ(record->error_code, 0);
  EXPECT_EQ(record->levels.maximum, GetParam().maximum);
  EXPECT_EQ(samples_differing(record.cfa(), expected.samples), 0u);
}

TEST_P(KodakDcFiles, TruncatedDataAreAnError) {
  OR_REQUIRE_SAMPLE(path, std::string("camera/") + GetParam().file);
  LoaderRecord record(test_support::read_file_bytes(path));
  identify(record);
  // Takes away half of the bytes between the data offset and the end: a size of 1000 with data at
  // 200 becomes 600. Identification has already happened, so only the loader meets the shorter
  // file.
  record->file_bytes_size -= (record->file_bytes_size - uint64_t(record->data_offset)) / 2;
  GetParam().loader(record.get());
  EXPECT_EQ(record->error_code, kLoaderDataError);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, KodakDcFiles,
    // RADC samples come out through the camera's tone curve, on a 14-bit scale.
    ::testing::Values(
        DcCase{"kodak_dc120_uncompressed.kdc", "DC120", load_kodak_dc120_raw, 848, 976, 255},
        DcCase{"kodak_dc50_radc_l.kdc", "DC50", load_kodak_radc_raw, 768, 512, 16383},
        DcCase{"kodak_dc50_radc_m.kdc", "DC50", load_kodak_radc_raw, 768, 512, 16383}));

// The DC120's JPEG-coded variant has no loader, so the file is not identified as a raw image.
TEST(KodakDcJpegFile, IsNotIdentified) {
  OR_REQUIRE_SAMPLE(path, "camera/kodak_dc120_jpeg.kdc");
  LoaderRecord record(test_support::read_file_bytes(path));
  // A refused file must not leave a loader behind either, or a caller looking only at load_raw
  // would try to decode it.
  EXPECT_EQ(identify_raw_format(record.get()), kStatusNotIdentified);
  EXPECT_EQ(record->load_raw, nullptr);
}

}  // namespace
