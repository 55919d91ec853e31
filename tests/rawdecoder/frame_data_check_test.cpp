// The opening's check of the declared frame against the file's bytes, on kit-made DNG files
// whose frame size tags were set larger than their data: the floor of each coding, the tile
// tables that must cover the frame, a cut file, and a coding without a floor.
#include "rawdecoder/frame_data_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/dng_kit_fixture.h"
#include "tests/support/tiff_frame_sizes.h"

namespace {

using dng_kit_fixtures::DngKitLayout;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWide = 60000, kTall = 40000;

const DngKitLayout kLosslessTiles{.linear_raw = false,
                                  .samples_per_pixel = 1,
                                  .bits = 12,
                                  .big_endian = false,
                                  .tiles = true,
                                  .block_width = 16,
                                  .block_height = 16,
                                  .lossless_jpeg = true};
const DngKitLayout kLossyTiles{.linear_raw = true,
                               .samples_per_pixel = 3,
                               .bits = 8,
                               .big_endian = false,
                               .tiles = true,
                               .block_width = 16,
                               .block_height = 16,
                               .lossy_jpeg = true};
const DngKitLayout kStrips{.linear_raw = false,
                           .samples_per_pixel = 1,
                           .bits = 16,
                           .big_endian = true,
                           .tiles = false,
                           .block_width = 0,
                           .block_height = 5};

Bytes kit(const DngKitLayout& layout) {
  return dng_kit_fixtures::kit_dng(layout, dng_kit_fixtures::kit_picture(layout));
}

Bytes framed(Bytes bytes, uint32_t width, uint32_t height) {
  test_support::set_tiff_frame(bytes, 0, test_support::tiff_frame_entries(), width, height);
  return bytes;
}

// The record the opening leaves; its heap members are released with it.
class Opened {
 public:
  explicit Opened(const Bytes& bytes) {
    clear_image_info(&info_);
    status_ = open_raw_image_on_bytes(bytes, "/nonexistent/kit.dng", &info_, 0, false, 0, 0, 0, 0);
  }
  ~Opened() { release_image_info(&info_); }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;
  const _QVImageInfo* operator->() const { return &info_; }
  int status() const { return status_; }

 private:
  _QVImageInfo info_;
  int status_;
};

// The first tile's frame marked arithmetic-coded (its SOF0 made SOF9).
Bytes arithmetic_coded(Bytes bytes) {
  const Opened opened(bytes);
  if (opened->tile_count < 1) return {};
  for (uint64_t at = uint64_t(opened->tile_offsets[0]); at + 1 < bytes.size(); ++at) {
    if (bytes[at] == 0xFF && bytes[at + 1] == 0xC0) {
      bytes[at + 1] = 0xC9;
      return bytes;
    }
  }
  return {};
}

// The file cut a few bytes into its first tile.
Bytes cut_in_first_tile(const Bytes& bytes) {
  const Opened opened(bytes);
  if (opened->tile_count < 1) return {};
  return Bytes(bytes.begin(), bytes.begin() + opened->tile_offsets[0] + 10);
}

constexpr const char* kTooSmall = "whose data is too small for the frame its header declares";
constexpr const char* kPartCovered =
    "whose strips or tiles cover only part of the frame its header declares";
constexpr const char* kCut = "whose raw data is cut off";

struct FrameDataCase {
  const char* name;
  std::function<Bytes()> bytes;
  RefusalReason reason;
  const char* detail;     // when refused
  uint64_t needed_bytes;  // when too small
};

TEST(FrameDataCheck, RefusesWhatTheDataCannotHold) {
  // A lossless-JPEG or lossy tile spends at least a bit on every 8 x 8 block; 16-bit strips
  // need two bytes a pixel.
  const uint64_t dct_floor = uint64_t{kWide} * kTall / 64 / 8;
  const uint64_t strip_floor = uint64_t{kWide} * kTall * 2;
  const FrameDataCase cases[] = {
      {"lossless-JPEG tiles as written", [] { return kit(kLosslessTiles); }, RefusalReason::kNone,
       nullptr, 0},
      {"uncompressed strips as written", [] { return kit(kStrips); }, RefusalReason::kNone, nullptr,
       0},
      // The floor is met, but two of the four tiles the frame needs are missing.
      {"lossless-JPEG tiles, twice as tall",
       [] { return framed(kit(kLosslessTiles), kLosslessTiles.width, 2 * kLosslessTiles.height); },
       RefusalReason::kDamaged, kPartCovered, 0},
      {"lossless-JPEG tiles, 60000 x 40000",
       [] { return framed(kit(kLosslessTiles), kWide, kTall); }, RefusalReason::kDamaged, kTooSmall,
       dct_floor},
      {"lossy tiles, 60000 x 40000", [] { return framed(kit(kLossyTiles), kWide, kTall); },
       RefusalReason::kDamaged, kTooSmall, dct_floor},
      {"uncompressed strips, 60000 x 40000", [] { return framed(kit(kStrips), kWide, kTall); },
       RefusalReason::kDamaged, kTooSmall, strip_floor},
      {"lossless-JPEG tiles, 60000 x 40000, cut in the first tile",
       [] { return cut_in_first_tile(framed(kit(kLosslessTiles), kWide, kTall)); },
       RefusalReason::kTruncated, kCut, 0},
      // An arithmetic coder codes a flat block in next to nothing: no floor, only the tiles.
      {"arithmetic-coded lossy tiles, 60000 x 40000",
       [] { return arithmetic_coded(framed(kit(kLossyTiles), kWide, kTall)); },
       RefusalReason::kDamaged, kPartCovered, 0},
  };
  for (const FrameDataCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.bytes();
    ASSERT_FALSE(bytes.empty());
    const Opened opened(bytes);
    ASSERT_EQ(opened.status(), kStatusSuccess);
    ASSERT_NE(opened->load_raw, nullptr);
    EXPECT_EQ(opened->refusal.reason, c.reason);
    if (c.reason == RefusalReason::kNone) continue;
    EXPECT_STREQ(opened->refusal.format, "a DNG file");
    EXPECT_STREQ(opened->refusal.detail, c.detail);
    if (c.reason == RefusalReason::kDamaged) {
      EXPECT_EQ(opened->refusal.needed_bytes, c.needed_bytes);
    }
  }
}

// A refusal the opening recorded already is the one kept.
TEST(FrameDataCheck, KeepsAnEarlierRefusal) {
  const Bytes bytes = framed(kit(kStrips), kWide, kTall);
  _QVImageInfo info;
  clear_image_info(&info);
  ASSERT_EQ(open_raw_image_on_bytes(bytes, "/nonexistent/kit.dng", &info, 0, false, 0, 0, 0, 0),
            kStatusSuccess);
  info.refusal = {RefusalReason::kNoImageData, "a DNG file", "whose tables name nothing", 0};
  refuse_frame_beyond_data(&info, bytes);
  EXPECT_EQ(info.refusal.reason, RefusalReason::kNoImageData);
  EXPECT_STREQ(info.refusal.detail, "whose tables name nothing");
  release_image_info(&info);
}

}  // namespace
