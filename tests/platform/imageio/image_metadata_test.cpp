// The metadata reader on the files that crashed Exiv2 and other parsers: each gives an answer or
// none without a sanitizer report (Exiv2's CRW parser overruns on one of them; camera raws are
// not handed to it).
#include "platform/imageio/image_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

TEST(ImageMetadata, HostileFilesGiveNothingOrTheirValues) {
  const fs::path hostile = test_support::sample_path("hostile");
  if (!fs::exists(hostile)) GTEST_SKIP() << "sample folder not available: " << hostile;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(hostile)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::vector<uint8_t> bytes = test_support::read_file_bytes(entry.path());
    read_image_metadata(bytes);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
