/*
 * Runs each table row through the life of a record's buffers: a cleared record gets a small frame
 * and the row's own changes, load_buffer_bytes predicts the memory, prepare_load_buffers attaches
 * it and release_load_buffers takes it back. The prediction is asked for before anything is
 * attached, so it has to come from the record's fields alone. Sizes in the rows are bytes, while
 * cfa_pix and img_pix are indexed in 16-bit samples, hence the halving in the checks.
 */
#include "rawdecoder/load_buffers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct BufferCase {
  std::string name;
  void (*setup)(_QVImageInfo*);
  // Nonzero when preparing must fail; such a row also expects no byte count and no buffers.
  int32_t result;
  // Bytes of one frame: a dual-pixel record still reports this size, though the count doubles it.
  uint64_t cfa_pix_size;  // 0: no cfa_pix
  bool dual_pixel;
  uint64_t img_pix_size;  // 0: no img_pix
  bool image;
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

// A 10 x 7 image inside a 12 x 8 stored frame.
void frame(_QVImageInfo* info) {
  info->geometry.width = 10;
  info->geometry.height = 7;
  info->geometry.raw_width = 12;
  info->geometry.raw_height = 8;
}

class LoadBuffers : public testing::TestWithParam<BufferCase> {};

TEST_P(LoadBuffers, AreSizedForTheRecordsKindOfData) {
  const BufferCase& c = GetParam();
  auto info = std::make_unique<_QVImageInfo>();
  clear_image_info(info.get());
  frame(info.get());
  // Runs after frame() so that a row can replace the dimensions, as CfaLarge does.
  c.setup(info.get());
  // What the budget of a develop counts is what is attached, no more and no less.
  constexpr uint64_t kImageBytes = 10 * 7 * 4 * 2;
  const std::optional<uint64_t> counted = load_buffer_bytes(*info);
  if (c.result == 0) {
    // CfaDualPixel, for example, counts 4096 * 2 + 0 + 560 = 8752 bytes.
    EXPECT_EQ(counted, c.cfa_pix_size * (c.dual_pixel ? 2 : 1) + c.img_pix_size +
                           (c.image ? kImageBytes : 0));
  } else {
    EXPECT_EQ(counted, std::nullopt);
  }
  ASSERT_EQ(prepare_load_buffers(info.get()), c.result);
  EXPECT_EQ(info->cfa_pix != nullptr, c.cfa_pix_size != 0);
  EXPECT_EQ(info->cfa_pix_size, c.cfa_pix_size);
  EXPECT_EQ(info->img_pix != nullptr, c.img_pix_size != 0);
  EXPECT_EQ(info->img_pix_size, c.img_pix_size);
  EXPECT_EQ(info->image != nullptr, c.image);
  if (c.dual_pixel) {
    // Both frames lie in one block: at 4096 bytes each, the second starts 2048 samples in.
    ASSERT_EQ(info->cfa_pix_canon_dual_pixel, info->cfa_pix + c.cfa_pix_size / 2);
    info->cfa_pix_canon_dual_pixel[c.cfa_pix_size / 2 - 1] = 1;  // the whole second half is there
  } else {
    EXPECT_EQ(info->cfa_pix_canon_dual_pixel, nullptr);
  }
  // Every byte promised is usable (the sanitizers check), and starts zeroed.
  if (info->cfa_pix) {
    // For 4096 bytes this is sample 2047, the last; the increment tries a read and a write at
    // once.
    EXPECT_EQ(info->cfa_pix[c.cfa_pix_size / 2 - 1]++, 0);
  }
  if (info->img_pix) {
    EXPECT_EQ(info->img_pix[c.img_pix_size / 2 - 1]++, 0);
  }
  if (info->image) {
    EXPECT_EQ(info->image[10 * 7 - 1][3]++, 0);
  }
  release_load_buffers(info.get());
  EXPECT_EQ(info->cfa_pix, nullptr);
  EXPECT_EQ(info->img_pix, nullptr);
  EXPECT_EQ(info->image, nullptr);
  EXPECT_EQ(info->cfa_pix_size, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadBuffers,
    testing::ValuesIn(std::vector<BufferCase>{
        // 12 x 8 samples are 192 bytes: one 4096-byte page.
        {"Cfa", [](_QVImageInfo*) {}, 0, 4096, false, 0, true},
        {"CfaForBagInterpolation", [](_QVImageInfo* i) { i->use_bag_interpolation = 1; }, 0, 4096,
         false, 0, false},
        {"CfaDualPixel", [](_QVImageInfo* i) { i->canon.data_length_canon_dual_pixel = 99; }, 0,
         4096, true, 0, true},
        // 3000 x 2000 samples: 12000000 bytes round up to 2930 pages.
        {"CfaLarge",
         [](_QVImageInfo* i) {
           i->geometry.raw_width = 3000;
           i->geometry.raw_height = 2000;
           i->use_bag_interpolation = 1;
         },
         0, 2930 * 4096, false, 0, false},
        {"Foveon",
         [](_QVImageInfo* i) {
           // is_foveon outweighs no_cfa_used, which alone leaves cfa_pix out. Three samples a
           // position make 1400 * 2 * 3 * 2 = 16800 bytes, just over four pages, so five.
           i->sigma.is_foveon = 1;
           i->no_cfa_used = 1;
           i->geometry.raw_width = 1400;
           i->geometry.raw_height = 2;
         },
         0, 5 * 4096, false, 0, false},
        {"NoCfa", [](_QVImageInfo* i) { i->no_cfa_used = 1; }, 0, 0, false, 0, true},
        {"DngFullImage", [](_QVImageInfo* i) { i->dng.is_dng_full_image = 1; }, 0, 0, false,
         10 * 7 * 3 * 2, false},
        {"CanonSraw", [](_QVImageInfo* i) { i->canon.canon_sraw_type = 1; }, 0, 0, false,
         10 * 7 * 4 * 2, false},
        {"HostileCfaSize",
         [](_QVImageInfo* i) { i->geometry.raw_width = i->geometry.raw_height = 0x7FFFFFFF; },
         status_code(kStatusOutOfMemory), 0, false, 0, false},
        {"HostileSrawSize",
         [](_QVImageInfo* i) {
           // At nearly 2^31 each way, four 16-bit samples a pixel come to about 2^65 bytes, more
           // than 64 bits can count; the result is -1, not the out-of-memory code of the row
           // before.
           i->canon.canon_sraw_type = 2;
           i->geometry.width = i->geometry.height = 0x7FFFFFFF;
         },
         -1, 0, false, 0, false},
    }),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
