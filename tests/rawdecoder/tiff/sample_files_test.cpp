// The IFD reader on the real sample files and the hostile files that broke other parsers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

// Walks the TIFF chain that starts at the file's header (whatever the file really is), then
// releases what the walk gathered.
class WalkedFile {
 public:
  // Takes a whole file into memory and runs the reader on it while the record is set up. Clearing
  // and the two sets of defaults come first, because the walk writes its findings into the same
  // record and later defaults would overwrite them.
  explicit WalkedFile(const std::filesystem::path& path)
      : file_(test_support::read_file_bytes(path)) {
    clear_image_info(&info_);
    set_opening_defaults(&info_);
    set_identification_defaults(&info_);
    info_.file_bytes = file_.data();
    info_.file_bytes_size = file_.size();
    read_tiff_file(0, &info_);
    // The bytes belong to file_ and the record only borrows them, so the pointer and size are
    // dropped before release_image_info sees the record.
    info_.file_bytes = nullptr;
    info_.file_bytes_size = 0;
  }
  ~WalkedFile() { release_image_info(&info_); }
  // A copy would hold the same record pointers, and both destructors would then release them.
  WalkedFile(const WalkedFile&) = delete;
  WalkedFile& operator=(const WalkedFile&) = delete;

  const _QVImageInfo& info() const { return info_; }
  bool has_ifd(int32_t width, int32_t height) const {
    for (int i = 0; i < info_.ifd_count; ++i) {
      if (info_.tiff_img_data[i]->width == width && info_.tiff_img_data[i]->height == height) {
        return true;
      }
    }
    return false;
  }

 private:
  const std::vector<uint8_t> file_;
  _QVImageInfo info_;
};

TEST(SampleFiles, EveryFileIsWalkedCleanly) {
  if (!std::filesystem::exists(test_support::samples_dir())) {
    GTEST_SKIP() << "sample folder not available";
  }
  int walked = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(test_support::samples_dir())) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    WalkedFile file(entry.path());
    EXPECT_LE(file.info().ifd_count, kMaxTiffIfdRecords);
    ++walked;
  }
  // Guards against a folder that exists but is empty or incomplete, where the loop would pass
  // without checking enough files.
  EXPECT_GT(walked, 28);
}

TEST(SampleFiles, ACameraDngListsItsRawImage) {
  OR_REQUIRE_SAMPLE(path, "colorchart.dng");
  WalkedFile file(path);
  EXPECT_STREQ(file.info().metadata.make, "Canon");
  EXPECT_TRUE(file.has_ifd(1888, 1182));
  EXPECT_NE(file.info().filters, kFiltersUndecided);
}

}  // namespace
