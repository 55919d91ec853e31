#include "engine/develop_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace engine_test {
namespace {

using foundation::MemoryBound;
using foundation::MemoryCeiling;

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;
// What a computer sold with that much memory shows of it.
constexpr uint64_t kLaptop8 = 7800 * kMiB;
constexpr uint64_t kDesktop16 = 15600 * kMiB;
constexpr uint64_t kWorkstation32 = 31300 * kMiB;
// Scratch a pixel of the default noise reduction's restoration: two sets of three float
// planes and four more.
constexpr uint64_t kNoiseScratch = 40;

enum class Kind { kCfa, kFullColourDng, kStandard8Bit };

_QVImageInfo record(Kind kind, int32_t width, int32_t height) {
  _QVImageInfo info;
  clear_image_info(&info);
  info.geometry.width = info.geometry.raw_width = width;
  info.geometry.height = info.geometry.raw_height = height;
  info.filters = kFiltersDefaultBayer;
  info.colors = 3;
  switch (kind) {
    case Kind::kCfa:
      info.use_bag_interpolation = 1;
      break;
    case Kind::kFullColourDng:
      info.dng.is_dng_full_image = 1;
      break;
    case Kind::kStandard8Bit:
      info.is_standard_image = true;
      info.standard_image_bps = 8;
      break;
  }
  return info;
}

// Real large images develop where the machine holds them, and a small file declaring a huge
// frame is refused everywhere, without a fixed pixel count: the same image may be refused on
// one machine and develop on the next.
TEST(DevelopMemory, LargeRealImagesDevelopWhereTheMachineHoldsThem) {
  struct Case {
    const char* name;
    Kind kind;
    int32_t width, height;
    uint64_t scratch;
    uint64_t machine;
    bool develops;
  };
  const Case cases[] = {
      {"a 240 MP stitched panorama on 8 GB", Kind::kStandard8Bit, 20000, 12000, 0, kLaptop8, true},
      {"a 150 MP medium-format back on 16 GB", Kind::kCfa, 14204, 10652, kNoiseScratch, kDesktop16,
       true},
      {"a 16-shot pixel-shift composite (241 MP) on 16 GB", Kind::kFullColourDng, 19008, 12672,
       kNoiseScratch, kDesktop16, true},
      {"the composite on 8 GB", Kind::kFullColourDng, 19008, 12672, kNoiseScratch, kLaptop8, false},
      // Past the 2 GB a raw allocation library allows by default, and its 268 MP of
      // four-sample pixels.
      {"a 300 MP raw on 32 GB", Kind::kCfa, 20000, 15000, kNoiseScratch, kWorkstation32, true},
      {"a 24 MP raw on 4 GB of address space", Kind::kCfa, 6000, 4000, kNoiseScratch, 4 * kGiB,
       true},
      {"a small file declaring 60000 x 40000 on 32 GB", Kind::kCfa, 60000, 40000, kNoiseScratch,
       kWorkstation32, false},
      {"the same without noise reduction on 24 GB", Kind::kCfa, 60000, 40000, 0, 24 * kGiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<uint64_t> needed =
        developMemoryNeeded(record(c.kind, c.width, c.height), c.scratch);
    ASSERT_TRUE(needed);
    const auto refusal = developMemoryRefusal(*needed, {c.machine, MemoryBound::kPhysical});
    EXPECT_EQ(!refusal, c.develops) << *needed / kMiB << " MB";
    if (refusal) {
      EXPECT_EQ(refusal->reason, RefusalReason::kOutOfMemory);
      EXPECT_EQ(refusal->needed_bytes, *needed);
    }
  }
}

// Each byte a pixel that the render's scratch asks for counts once a pixel; a standard image of
// floats needs more than one of bytes while it is decoded.
TEST(DevelopMemory, TheNeedGrowsWithTheRendersScratchAndTheDecodedDepth) {
  const _QVImageInfo raw = record(Kind::kCfa, 4000, 3000);
  EXPECT_EQ(*developMemoryNeeded(raw, kNoiseScratch + 1) - *developMemoryNeeded(raw, kNoiseScratch),
            4000u * 3000u);
  _QVImageInfo floats = record(Kind::kStandard8Bit, 4000, 3000);
  const uint64_t eightBit = *developMemoryNeeded(floats, 0);
  floats.standard_image_bps = 32;
  EXPECT_GT(*developMemoryNeeded(floats, 0), eightBit);
  // A frame whose size no buffer can have is left to the load, which refuses it.
  EXPECT_FALSE(developMemoryNeeded(record(Kind::kCfa, 0x7FFFFFFF, 0x7FFFFFFF), 0));
  EXPECT_FALSE(developMemoryRefusal(100 * kGiB, {0, MemoryBound::kPhysical}));
  EXPECT_FALSE(developMemoryRefusal(kGiB, {kGiB, MemoryBound::kPhysical}));
}

// What a standard image's decoder holds beside the decoded image counts while it decodes: past
// what the develop after the load takes, it adds to the need.
TEST(DevelopMemory, ADecodersOwnMemoryCountsBesideTheDecodedImage) {
  constexpr uint64_t kPixels = 1000 * 1000;
  // 8-bit RGBA decoded, against the source and a second image after the load.
  constexpr uint64_t kDecodedPerPixel = 4, kAfterLoadPerPixel = 12;
  const struct {
    uint64_t decoder;
    uint64_t added;
  } cases[] = {
      {(kAfterLoadPerPixel - kDecodedPerPixel) * kPixels, 0},
      {kGiB, kGiB - (kAfterLoadPerPixel - kDecodedPerPixel) * kPixels},
  };
  _QVImageInfo info = record(Kind::kStandard8Bit, 1000, 1000);
  const uint64_t without = *developMemoryNeeded(info, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decoder);
    info.standard_image_decoder_bytes = c.decoder;
    EXPECT_EQ(*developMemoryNeeded(info, 0) - without, c.added);
  }
}

TEST(DevelopMemory, TheSentenceNamesBothSizesAndWhatHoldsTheMemoryBack) {
  struct Case {
    uint64_t needed;
    MemoryCeiling ceiling;
    const char* sentence;
  };
  const Case cases[] = {
      {12938588979,
       {8428873318, MemoryBound::kPhysical},
       "the image needs about 12.1 GB to develop, more than the 7.8 GB of this computer"},
      {12938588979,
       {4026531840, MemoryBound::kControlGroup},
       "the image needs about 12.1 GB to develop, more than the 3.7 GB the memory limit of this "
       "program's control group allows"},
      {460 * kMiB + 1,
       {300 * kMiB + kMiB / 2, MemoryBound::kAddressSpace},
       "the image needs about 461 MB to develop, more than the 300 MB this program's "
       "address-space limit leaves it"},
  };
  for (const Case& c : cases) EXPECT_EQ(developMemorySentence(c.needed, c.ceiling), c.sentence);
}

}  // namespace
}  // namespace engine_test
