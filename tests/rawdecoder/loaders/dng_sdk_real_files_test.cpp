// Real DNG files read through the DNG toolkit and compared with the samples LibRaw's unpacker
// gives for the same files. The records come from the system's own identification; the
// loaders run directly, before the load entry's level shift.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include "rawdecoder/image_info.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/dng_sdk_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "tests/support/test_paths.h"

namespace {

struct LibRawCloser {
  void operator()(libraw_data_t* data) const { libraw_close(data); }
};

// LibRaw's unpacked frame: raw samples, or the first three samples of each pixel.
struct LibRawFrame {
  int width = 0, height = 0;
  unsigned black = 0;
  std::vector<uint16_t> samples;
};

LibRawFrame unpack(const std::filesystem::path& path) {
  LibRawFrame frame;
  std::unique_ptr<libraw_data_t, LibRawCloser> raw(libraw_init(0));
  if (!raw || libraw_open_file(raw.get(), path.c_str()) != LIBRAW_SUCCESS ||
      libraw_unpack(raw.get()) != LIBRAW_SUCCESS) {
    return frame;
  }
  const libraw_rawdata_t& data = raw->rawdata;
  frame.width = data.sizes.raw_width;
  frame.height = data.sizes.raw_height;
  frame.black = data.color.black;
  const uint64_t pixels = uint64_t(frame.width) * uint64_t(frame.height);
  if (data.raw_image) {
    frame.samples.assign(data.raw_image, data.raw_image + pixels);
  } else if (data.color4_image) {
    for (uint64_t i = 0; i < pixels; ++i) {
      frame.samples.insert(frame.samples.end(), data.color4_image[i], data.color4_image[i] + 3);
    }
  }
  return frame;
}

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};

// The identified record of a file with its load buffers attached.
class IdentifiedFile {
 public:
  explicit IdentifiedFile(const std::filesystem::path& path) : path_(path) {
    clear_image_info(&info_);
    opened_ = open_raw_image(path.c_str(), &info_, 0, false, 0, 0, 0, 0) == kStatusSuccess &&
              prepare_load_buffers(&info_) == 0;
  }
  ~IdentifiedFile() {
    info_.ifp = nullptr;
    release_load_buffers(&info_);
    release_image_info(&info_);
  }
  bool opened() const { return opened_; }
  _QVImageInfo* operator->() { return &info_; }

  // Runs `loader` on the record as the load entry would, without its level shift.
  void load(LoadRawFn loader) {
    std::unique_ptr<FILE, FileCloser> file(fopen(path_.c_str(), "rb"));
    info_.ifp = file.get();
    info_.error_code = 0;
    loader(&info_);
    info_.ifp = nullptr;
  }
  std::vector<uint16_t> cfa() const {
    return {info_.cfa_pix, info_.cfa_pix + uint64_t(info_.raw_width) * info_.raw_height};
  }
  std::vector<uint16_t> rgb() const {
    return {info_.img_pix, info_.img_pix + uint64_t(info_.raw_width) * info_.raw_height * 3};
  }

 private:
  std::filesystem::path path_;
  _QVImageInfo info_;
  bool opened_ = false;
};

TEST(DngSdkRealFiles, UncompressedColourChartMatchesLibRaw) {
  OR_REQUIRE_SAMPLE(path, "colorchart.dng");
  const LibRawFrame expected = unpack(path);
  IdentifiedFile file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->raw_width, expected.width);
  ASSERT_EQ(file->raw_height, expected.height);
  EXPECT_EQ(file->black, static_cast<int32_t>(expected.black));
  file.load(load_dng_sdk_cfa_raw);
  ASSERT_EQ(file->error_code, 0);
  EXPECT_TRUE(file.cfa() == expected.samples);
}

TEST(DngSdkRealFiles, LinearRawLosslessJpegTilesMatchLibRaw) {
  OR_REQUIRE_SAMPLE(path, "camera/nikon_d90_linearraw_ljpeg.dng");
  const LibRawFrame expected = unpack(path);
  IdentifiedFile file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->load_raw, load_dng_sdk_rgb_raw);
  ASSERT_EQ(file->raw_width, expected.width);
  file.load(file->load_raw);
  ASSERT_EQ(file->error_code, 0);
  // LibRaw's samples have been through the file's LinearizationTable, as ours now are.
  EXPECT_TRUE(file.rgb() == expected.samples);
}

TEST(DngSdkRealFiles, LossyJpegTilesWithPolynomialsMatchLibRawWithinJpegRounding) {
  OR_REQUIRE_SAMPLE(path, "camera/canon_eos6d_lossy_linear.dng");
  const LibRawFrame expected = unpack(path);
  IdentifiedFile file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->load_raw, load_dng_sdk_rgb_raw);
  file.load(file->load_raw);
  ASSERT_EQ(file->error_code, 0);
  // Both decode the same JPEG tiles and map them through opcode list 2's MapPolynomial
  // opcodes; they may round the polynomial's value differently.
  const std::vector<uint16_t> ours = file.rgb();
  ASSERT_EQ(ours.size(), expected.samples.size());
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i)
    worst = std::max(worst, std::abs(ours[i] - expected.samples[i]));
  EXPECT_LE(worst, 1);
}

}  // namespace
