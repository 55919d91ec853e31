// Real DNG files decoded by the DNG loaders and compared with the samples LibRaw's unpacker
// gives for the same files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include "rawdecoder/image_info.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "tests/support/test_paths.h"

namespace {

// What LibRaw unpacks: the stored frame as raw samples (CFA data) or as four-sample pixels
// (full-colour data), and its black level.
struct LibRawFrame {
  bool unpacked = false;
  int width = 0, height = 0;
  unsigned black = 0;
  unsigned maximum = 0;
  std::vector<uint16_t> cfa;     // height x width
  std::vector<uint16_t> colour;  // height x width x 3
};

struct LibRawCloser {
  void operator()(libraw_data_t* data) const { libraw_close(data); }
};

LibRawFrame unpack_with_libraw(const std::filesystem::path& path) {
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
  frame.maximum = data.color.maximum;
  const uint64_t pixels = uint64_t(frame.width) * uint64_t(frame.height);
  if (data.raw_image) {
    frame.cfa.assign(data.raw_image, data.raw_image + pixels);
  } else if (data.color4_image) {
    for (uint64_t i = 0; i < pixels; ++i) {
      frame.colour.insert(frame.colour.end(), data.color4_image[i], data.color4_image[i] + 3);
    }
  }
  frame.unpacked = true;
  return frame;
}

// A real DNG as the open entry identifies it, with the processor's buffers attached. Its loader
// runs straight on the file, positioned at data_offset as the load entry leaves it, so that the
// load entry's level shift never touches the samples.
class IdentifiedDng {
 public:
  explicit IdentifiedDng(const std::filesystem::path& path) : path_(path.string()) {
    clear_image_info(&info_);
    status_ = open_raw_image(path_.c_str(), &info_, 0, false, 0, 0, 0, 0);
  }
  ~IdentifiedDng() {
    release_load_buffers(&info_);
    release_image_info(&info_);
  }
  IdentifiedDng(const IdentifiedDng&) = delete;
  IdentifiedDng& operator=(const IdentifiedDng&) = delete;

  int status() const { return status_; }
  _QVImageInfo* operator->() { return &info_; }

  // Runs `loader`; false when the buffers or the file cannot be had.
  bool load_with(LoadRawFn loader) {
    if (prepare_load_buffers(&info_) != kStatusSuccess) return false;
    FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) return false;
    info_.ifp = file;
    if (fseeko(file, info_.data_offset, SEEK_SET) == 0) loader(&info_);
    std::fclose(file);
    info_.ifp = nullptr;
    return true;
  }

 private:
  std::string path_;
  _QVImageInfo info_;
  int status_ = -1;
};

TEST(DngRealFiles, UncompressedCfaMatchesLibRaw) {
  OR_REQUIRE_SAMPLE(path, "colorchart.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  ASSERT_TRUE(expected.unpacked);
  IdentifiedDng dng(path);
  ASSERT_EQ(dng.status(), kStatusSuccess);
  ASSERT_EQ(dng->load_raw, load_dng_cfa_raw);
  ASSERT_EQ(dng->raw_width, expected.width);
  ASSERT_EQ(dng->raw_height, expected.height);
  ASSERT_TRUE(dng.load_with(dng->load_raw));
  ASSERT_EQ(dng->error_code, 0);
  // No opcode list asks for a rescale: the levels and the samples are as stored.
  EXPECT_EQ(dng->black, int32_t(expected.black));
  EXPECT_EQ(dng->maximum, int32_t(expected.maximum));
  ASSERT_EQ(expected.cfa.size(), uint64_t(expected.width) * uint64_t(expected.height));
  EXPECT_TRUE(std::equal(expected.cfa.begin(), expected.cfa.end(), dng->cfa_pix));
}

// Identification sends these tiles to the toolkit loader; here the tile loader reads them, each
// LinearRaw row seen as 3 x width one-sample columns so that the LinearizationTable reaches every
// sample.
TEST(DngRealFiles, LosslessJpegTilesMatchLibRaw) {
  OR_REQUIRE_SAMPLE(path, "camera/nikon_d90_linearraw_ljpeg.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  ASSERT_TRUE(expected.unpacked);
  ASSERT_FALSE(expected.colour.empty());
  IdentifiedDng dng(path);
  ASSERT_EQ(dng->samples_per_pixel, 3);
  ASSERT_EQ(dng->raw_width, expected.width);
  ASSERT_EQ(dng->raw_height, expected.height);
  dng->is_dng_full_image = 0;  // a plane of three samples a pixel, without the four-sample image
  dng->use_bag_interpolation = 1;
  dng->raw_width *= 3;
  dng->width = dng->raw_width;
  dng->tile_width *= 3;
  dng->samples_per_pixel = 1;
  ASSERT_TRUE(dng.load_with(load_lossless_jpeg_tiled_raw));
  ASSERT_EQ(dng->error_code, 0);
  EXPECT_EQ(dng->black, int32_t(expected.black));
  EXPECT_TRUE(std::equal(expected.colour.begin(), expected.colour.end(), dng->cfa_pix));
}

// The camera writes its tiles as 12-bit sequential-DCT JPEG under the lossless-JPEG
// compression code; the lossless decoder refuses them at the first frame header.
TEST(DngRealFiles, DctCodedTilesAreRefused) {
  OR_REQUIRE_SAMPLE(path, "camera/blackmagic_pocket4k_ljpeg.dng");
  IdentifiedDng dng(path);
  ASSERT_GT(dng->tile_count, 1);
  ASSERT_TRUE(dng.load_with(load_lossless_jpeg_tiled_raw));
  EXPECT_EQ(dng->error_code, kTileFrameHeader);
  EXPECT_FALSE(dng->dng_range_mapped);
}

}  // namespace
