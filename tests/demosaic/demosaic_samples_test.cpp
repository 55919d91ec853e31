// Real and hostile files through the decoder and the dispatcher, as the image processor runs
// them: whatever a file holds, demosaicing ends with a status and never touches memory it
// does not own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/support/test_paths.h"

namespace {

struct RecordDeleter {
  void operator()(_QVImageInfo* info) const {
    release_load_buffers(info);
    reset_image_info(info);
    delete info;
  }
};
using RecordHandle = std::unique_ptr<_QVImageInfo, RecordDeleter>;

// The dispatcher's status for a file, or -1 when the decoder stopped before it.
int demosaic_file(const std::filesystem::path& path, RecordHandle& info) {
  info.reset(new _QVImageInfo{});
  const std::string name = path.string();
  if (open_raw_image(name.c_str(), info.get(), 0, false, 0, 0, 0, 0) != kStatusSuccess ||
      prepare_load_buffers(info.get()) != kStatusSuccess ||
      load_raw_image(name.c_str(), info.get()) != kStatusSuccess) {
    return -1;
  }
  // Full-colour DNG and sRAW data never reach a demosaic method: the engine crops them.
  if (info->dng.is_dng_full_image || info->canon.canon_sraw_type) return -1;
  // Large frames are demosaiced in a central window, which keeps the sanitizer run short.
  constexpr int kWindow = 512;
  _QVImageInfo& r = *info;
  if (r.geometry.width - r.geometry.left_trim - r.geometry.right_trim > kWindow &&
      r.geometry.height - r.geometry.top_trim - r.geometry.bottom_trim > kWindow) {
    r.geometry.left_trim = (r.geometry.width - kWindow) / 2;
    r.geometry.right_trim = r.geometry.width - kWindow - r.geometry.left_trim;
    r.geometry.top_trim = (r.geometry.height - kWindow) / 2;
    r.geometry.bottom_trim = r.geometry.height - kWindow - r.geometry.top_trim;
  }
  // The processor gives the method its RGB output, the trimmed image's size.
  if (r.use_bag_interpolation && !r.img_pix) {
    const int64_t w = r.geometry.width - r.geometry.left_trim - r.geometry.right_trim;
    const int64_t h = r.geometry.height - r.geometry.top_trim - r.geometry.bottom_trim;
    if (w <= 0 || h <= 0) return status_code(kStatusUnusableInput);
    r.img_pix_size = static_cast<uint64_t>(w * h * 3) * sizeof(uint16_t);
    r.img_pix = static_cast<uint16_t*>(std::calloc(1, r.img_pix_size));
  }
  return demosaic_dispatch(info.get(), 0);
}

TEST(DemosaicSamples, ARealBayerFileIsDemosaiced) {
  OR_REQUIRE_SAMPLE(path, "colorchart.dng");
  RecordHandle info;
  const int status = demosaic_file(path, info);
  if (status == -1) GTEST_SKIP() << "the decoder cannot load this file yet";
  ASSERT_EQ(status, kStatusSuccess);
  EXPECT_EQ(info->demosaicType, 0);
  // A colour chart under indoor light: every channel carries signal.
  uint64_t sums[3] = {0, 0, 0};
  for (uint64_t i = 0; i < info->img_pix_size / 2; ++i) sums[i % 3] += info->img_pix[i];
  for (uint64_t sum : sums) EXPECT_GT(sum, 0u);
}

TEST(DemosaicSamples, EveryOtherFileEndsWithAStatus) {
  const std::filesystem::path samples = test_support::samples_dir();
  if (!std::filesystem::exists(samples)) GTEST_SKIP() << "samples not available";
  int demosaiced = 0;
  for (const char* folder : {"hostile", "camera", "."}) {
    if (!std::filesystem::exists(samples / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(samples / folder)) {
      if (!entry.is_regular_file() || entry.path().filename() == "colorchart.dng") continue;
      RecordHandle info;
      const int status = demosaic_file(entry.path(), info);
      SCOPED_TRACE(entry.path().string());
      if (status == -1) continue;
      EXPECT_TRUE(status == kStatusSuccess || status == kDemosaicMethodNotAvailable ||
                  status == kStatusUnusableInput)
          << status;
      EXPECT_EQ(info->demosaicType, status == kStatusSuccess && info->no_cfa_used == 0 ? 0 : -1);
      ++demosaiced;
    }
  }
  RecordProperty("files_reaching_the_dispatcher", demosaiced);
}

}  // namespace
