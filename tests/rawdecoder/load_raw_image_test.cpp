/*
 * Loads small files written on the spot and checks the samples, levels and status that
 * load_raw_image leaves in the record. Most tests build the record by hand with identified_record,
 * adjust it, attach buffers and then load; the adjustments come before attach_buffers because the
 * buffers are sized from the record. After the loader has run, the load may repair black levels or
 * X-Trans corners and then shifts the samples toward 16 bits, so many expected values are the
 * stored ones times a power of two. Loaders written for the tests talk to them through globals,
 * which are set before the load and read after it.
 */
#include "rawdecoder/load_raw_image.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/byte_order.h"
#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/support/temp_file.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::StripLayout;
using test_support::TempFile;
using test_support::TiffBuilder;
using test_support::TiffType;

// Shared by the TIFF writer and the record's data_offset: if the two differed, the loader would
// read from the wrong place.
constexpr uint64_t kStripOffset = 512;

// A little CFA TIFF made with the kit: one strip of 16-bit samples in the file's byte order.
std::vector<uint8_t> cfa_tiff(const std::vector<uint16_t>& samples, int width, int height,
                              ByteOrder order) {
  std::vector<uint8_t> strip;
  for (uint16_t s : samples) {
    if (order == ByteOrder::little) {
      strip.insert(strip.end(), {uint8_t(s), uint8_t(s >> 8)});
    } else {
      strip.insert(strip.end(), {uint8_t(s >> 8), uint8_t(s)});
    }
  }
  TiffBuilder builder(order);
  auto& ifd = builder.add_ifd();
  ifd.set(256, TiffType::u32, {width});
  ifd.set(257, TiffType::u32, {height});
  ifd.set(258, TiffType::u16, {16});
  ifd.set(262, TiffType::u16, {32803});  // CFA
  // As many rows per strip as the image has, so that the single strip holds the whole picture.
  ifd.set(278, TiffType::u32, {height});
  ifd.set_strips({strip}, StripLayout{.at = kStripOffset});
  return builder.bytes();
}

// The record as identification leaves it for that file (a plain CFA raw of the stored size,
// read by the cropped 16-bit loader), with the processor's buffers attached.
struct RecordDeleter {
  // The record holds the only pointers to its buffers and other owned data, so both releases come
  // before the delete.
  void operator()(_QVImageInfo* info) const {
    release_load_buffers(info);
    release_image_info(info);
    delete info;
  }
};
using Record = std::unique_ptr<_QVImageInfo, RecordDeleter>;

// Returns a record without pixel buffers: a test changes geometry or flags first and calls
// attach_buffers afterwards.
Record identified_record(int raw_width, int raw_height, ByteOrder order) {
  Record info(new _QVImageInfo);
  // A plain new need not zero the members, so clearing comes first, then the two sets of defaults,
  // and last the values of this file, which the defaults would otherwise overwrite.
  clear_image_info(info.get());
  set_opening_defaults(info.get());
  set_identification_defaults(info.get());
  info->order = order == ByteOrder::little ? kByteOrderIntel : kByteOrderMotorola;
  info->data_offset = kStripOffset;
  // Image and stored frame start out equal; a test that crops sets the smaller size and the
  // margins itself.
  info->geometry.raw_width = info->geometry.width = raw_width;
  info->geometry.raw_height = info->geometry.height = raw_height;
  info->filters = kFiltersDefaultBayer;
  // Keeps prepare_load_buffers from attaching the four-channel image, which these tests don't look
  // at.
  info->use_bag_interpolation = 1;
  info->load_raw = load_unpacked_16bit_raw;
  return info;
}

// A function of its own returning void, as ASSERT_EQ requires; a failure ends this helper, not the
// test that called it.
void attach_buffers(_QVImageInfo* info) { ASSERT_EQ(prepare_load_buffers(info), 0); }

// Reads width * height samples without gaps, since rows are packed at the image's width and not at
// the stored one.
std::vector<uint16_t> image_samples(const _QVImageInfo* info) {
  return std::vector<uint16_t>(info->cfa_pix,
                               info->cfa_pix + info->geometry.width * info->geometry.height);
}

TEST(LoadRawImage, ReadsTheKitFileInBothByteOrdersWithMargins) {
  const std::vector<uint16_t> stored = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 4 x 3
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    TempFile file(cfa_tiff(stored, 4, 3, order), ".tif");
    Record info = identified_record(4, 3, order);
    info->levels.maximum = 65535;  // not scaled, so the stored values show
    // A 2 x 2 image one row down and one column in: of the rows 1-4, 5-8 and 9-12 it keeps 6, 7
    // and 10, 11.
    info->geometry.width = info->geometry.height = 2;
    info->geometry.top_margin = info->geometry.left_margin = 1;
    attach_buffers(info.get());
    EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), 0);
    EXPECT_EQ(image_samples(info.get()), (std::vector<uint16_t>{6, 7, 10, 11}));
    EXPECT_EQ(info->file_bytes, nullptr);
    EXPECT_EQ(info->file_path_weak_ptr, nullptr);
  }
}

// The first levels and the sample are what goes in; the final ones are what the load must leave
// behind.
struct LevelCase {
  std::string name;
  int32_t maximum, black;
  uint16_t sample;
  int32_t final_maximum, final_black;
  uint16_t final_sample;
  // Extra change for rows whose kind of record must not be scaled; null when the levels alone
  // decide.
  void (*adjust)(_QVImageInfo*) = nullptr;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LoadRawImageLevels : public testing::TestWithParam<LevelCase> {};

TEST_P(LoadRawImageLevels, ShiftTowardSixteenBits) {
  const LevelCase& c = GetParam();
  // Four equal samples, so a single expected value covers the whole 2 x 2 image.
  TempFile file(cfa_tiff(std::vector<uint16_t>(4, c.sample), 2, 2, ByteOrder::little), ".tif");
  Record info = identified_record(2, 2, ByteOrder::little);
  info->levels.maximum = c.maximum;
  info->levels.black = c.black;
  // Before the buffers are attached, since a flag such as is_foveon can change how large they must
  // be.
  if (c.adjust) c.adjust(info.get());
  attach_buffers(info.get());
  EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), 0);
  EXPECT_EQ(info->levels.final_maximum, c.final_maximum);
  EXPECT_EQ(info->levels.final_black, c.final_black);
  EXPECT_EQ(image_samples(info.get()), std::vector<uint16_t>(4, c.final_sample));
}

// The maximum picks the shift, and the rows stand at both ends of each step: 255 shifts by 7, 256
// and 1023 by 5, 1024 and 4095 by 3, 4096 and 16383 by 1, 32767 and 65535 not at all. Black moves
// along with it: in TwelveBits 256 << 3 = 2048 and 4095 << 3 = 32760. The last three rows would
// shift by 3 too if their colour count or flag did not prevent it.
INSTANTIATE_TEST_SUITE_P(Table, LoadRawImageLevels,
                         testing::ValuesIn(std::vector<LevelCase>{
                             {"TwelveBits", 4095, 256, 4095, 32760, 2048, 32760},
                             {"FourteenBits", 16383, 0, 16383, 32766, 0, 32766},
                             {"Max32767NotScaled", 32767, 100, 1234, 32767, 100, 1234},
                             {"Max65535NotScaled", 65535, 0, 1234, 65535, 0, 1234},
                             {"EightBits", 255, 0, 255, 32640, 0, 32640},
                             {"Max256", 256, 0, 256, 8192, 0, 8192},
                             {"TenBits", 1023, 0, 1023, 32736, 0, 32736},
                             {"Max1024", 1024, 0, 1024, 8192, 0, 8192},
                             {"Max4096", 4096, 0, 4096, 8192, 0, 8192},
                             // 9000 << 3 would wrap to 6464, a dark value in a bright area.
                             {"AboveWhiteSaturates", 4095, 0, 9000, 32760, 0, 65535},
                             {"FourColoursNotScaled", 4095, 256, 4095, 4095, 256, 4095,
                              [](_QVImageInfo* i) { i->colors = 4; }},
                             {"FoveonNotScaled", 4095, 256, 4095, 4095, 256, 4095,
                              [](_QVImageInfo* i) { i->sigma.is_foveon = 1; }},
                             {"FujiSecondaryNotScaled", 4095, 256, 4095, 4095, 256, 4095,
                              [](_QVImageInfo* i) { i->fuji.has_fuji_secondary = 1; }},
                         }),
                         [](const auto& param_info) { return param_info.param.name; });

// The shift runs in bands of rows: on one processor and on eight every sample is shifted once.
TEST(LoadRawImage, ShiftsEverySampleOnOneAndEightProcessors) {
  constexpr int kWidth = 6, kHeight = 40;
  std::vector<uint16_t> stored(kWidth * kHeight), expected;
  for (size_t i = 0; i < stored.size(); ++i) {
    // 37 is odd, so the 240 values are all different and stay below 4096; a sample skipped,
    // shifted twice or put in another place shows up. None saturates, as 4095 << 3 is 32760.
    stored[i] = uint16_t(i * 37 % 4096);
    expected.push_back(uint16_t(stored[i] << 3));
  }
  const TempFile file(cfa_tiff(stored, kWidth, kHeight, ByteOrder::little), ".tif");
  for (const int64_t cpus : {1, 8}) {
    // Lives until the end of the pass, so the count holds during the load.
    const dispatch::ScopedCpuCount processors(cpus);
    Record info = identified_record(kWidth, kHeight, ByteOrder::little);
    info->levels.maximum = 4095;
    attach_buffers(info.get());
    ASSERT_EQ(load_raw_image(file.path().c_str(), info.get()), 0) << cpus;
    EXPECT_EQ(image_samples(info.get()), expected) << cpus;
  }
}

struct FujiBlackCase {
  std::string name;
  // Colour pattern, which decides which of the four blacks applies to which position of the 2 x 2
  // square.
  uint32_t filters;
  // In the rows made of red, green and blue, entry 0 goes with red and 3 with blue wherever they
  // lie, 1 with the green of the even row and 2 with the green of the odd row. In GreenThenRed the
  // first sample is therefore green with black 1010: 2000 + (1100 - 1010) = 2090, shifted to 4180.
  uint16_t blacks[4];
  int32_t black;
  std::vector<uint16_t> samples;   // (even, even), (even, odd), (odd, even), (odd, odd)
  std::vector<uint16_t> expected;  // after the black fix and the shift by 1
};

void PrintTo(const FujiBlackCase& c, std::ostream* os) { *os << c.name; }

class LoadRawImageFujiBlacks : public testing::TestWithParam<FujiBlackCase> {};

// The fix adds the common black less the position's own black to each sample, and must do so
// before the shift, because the blacks are given on the unshifted scale.
TEST_P(LoadRawImageFujiBlacks, MoveEachPositionOntoTheCommonBlack) {
  const FujiBlackCase& c = GetParam();
  TempFile file(cfa_tiff(c.samples, 2, 2, ByteOrder::little), ".tif");
  Record info = identified_record(2, 2, ByteOrder::little);
  // Gives a shift of 1, so each expected value is twice the corrected sample.
  info->levels.maximum = 16383;
  info->levels.black = c.black;
  info->filters = c.filters;
  info->fuji.fuji_needs_black_fix = true;
  // The record keeps an array of exactly four blacks, the size of the table's own.
  std::copy(c.blacks, c.blacks + 4, info->fuji.fuji_blacks);
  attach_buffers(info.get());
  EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), 0);
  EXPECT_EQ(image_samples(info.get()), c.expected);
}

// Blacks 1000, 1010, 1020, 1030 below a common 1100 add 100, 90, 80 and 70.
INSTANTIATE_TEST_SUITE_P(Table, LoadRawImageFujiBlacks,
                         testing::ValuesIn(std::vector<FujiBlackCase>{
                             {"RedFirst",
                              0x94949494,
                              {1000, 1010, 1020, 1030},
                              1100,
                              {2000, 2000, 2000, 2000},
                              {4200, 4180, 4160, 4140}},
                             {"GreenThenRed",
                              0x61616161,
                              {1000, 1010, 1020, 1030},
                              1100,
                              {2000, 2000, 2000, 2000},
                              {4180, 4200, 4140, 4160}},
                             {"GreenThenBlue",
                              0x49494949,
                              {1000, 1010, 1020, 1030},
                              1100,
                              {2000, 2000, 2000, 2000},
                              {4180, 4140, 4200, 4160}},
                             {"BlueFirst",
                              0x16161616,
                              {1000, 1010, 1020, 1030},
                              1100,
                              {2000, 2000, 2000, 2000},
                              {4140, 4180, 4160, 4200}},
                             {"FourthThenRed",
                              0x03030303,
                              {1000, 1010, 1020, 1030},
                              1100,
                              {2000, 2000, 2000, 2000},
                              {4160, 4200, 4140, 4180}},
                             {"FourthThenGreen",
                              0x07070707,
                              {1000, 1010, 1020, 1030},
                              1100,
                              {2000, 2000, 2000, 2000},
                              {4160, 4140, 4200, 4180}},
                             // 2 - 4 stops at 0 instead of wrapping to 65534.
                             {"SaturatesAtZero",
                              0x94949494,
                              {1020, 1024, 1028, 1024},
                              1024,
                              {2000, 2000, 2, 2000},
                              {4008, 4000, 0, 4000}},
                         }),
                         [](const auto& param_info) { return param_info.param.name; });

// A 3 x 3 X-Trans cell: a corner far above a dark centre takes the centre's value.
TEST(LoadRawImage, RepairsHotCornersOfDarkXTransCells) {
  // One centre below the threshold of 400 and one exactly on it: only a centre strictly below
  // counts as dark.
  for (uint16_t centre : {uint16_t{100}, uint16_t{400}}) {
    const std::vector<uint16_t> cell = {3000, 100, 100, 100, centre, 100, 100, 100, 100};
    TempFile file(cfa_tiff(cell, 3, 3, ByteOrder::little), ".tif");
    Record info = identified_record(3, 3, ByteOrder::little);
    info->levels.maximum = 4800;  // threshold 4800 / 12 + 0 = 400; shift 1 afterwards
    info->filters = kFiltersXTrans;
    info->fuji.is_fuji_xtrans = true;
    info->xtrans[0][0] = 1;  // green: the cells start on row 0
    info->xtrans[1][0] = 0;
    attach_buffers(info.get());
    EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), 0);
    // Repaired, the corner takes the centre's 100 and shifts to 200; left alone, its 3000 becomes
    // 6000.
    const uint16_t corner = centre < 400 ? 200 : 6000;
    EXPECT_EQ(
        image_samples(info.get()),
        (std::vector<uint16_t>{corner, 200, 200, 200, uint16_t(centre * 2), 200, 200, 200, 200}))
        << "centre " << centre;
  }
}

// A cell of an image narrower than its stored rows: the loader writes rows at the image's
// width, and the repair finds the cell there (not at the stored row length).
TEST(LoadRawImage, RepairsXTransCellsAtTheImagesRowLength) {
  // At the stored row length the cell's centre would be the bright 1000, and nothing repaired.
  const std::vector<uint16_t> stored = {100, 1000, 100, 9, 100, 100, 1000, 9, 100, 100, 3000, 9};
  TempFile file(cfa_tiff(stored, 4, 3, ByteOrder::little), ".tif");
  Record info = identified_record(4, 3, ByteOrder::little);
  // raw_width stays 4, so the loader drops the fourth column, the 9s, and packs the rows three
  // samples apart.
  info->geometry.width = 3;
  info->levels.maximum = 4800;
  info->filters = kFiltersXTrans;
  info->fuji.is_fuji_xtrans = true;
  info->xtrans[0][0] = 1;
  info->xtrans[1][0] = 0;
  attach_buffers(info.get());
  EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), 0);
  // The centre is 100, so the corner 3000 falls to 100 and then shifts to 200. Both samples of
  // 1000 lie on the cell's edges, not its corners, and only shift to 2000.
  EXPECT_EQ(image_samples(info.get()),
            (std::vector<uint16_t>{200, 2000, 200, 200, 200, 2000, 200, 200, 200}));
}

// What a probing loader saw, and what it does: loaders are plain function pointers.
struct Probe {
  // The first five fields are filled in by the loader, the last two tell it what to do.
  int calls = 0;
  uint64_t view_size = 0;
  // Borrowed from the record, so the string behind it must still be alive when a test compares it.
  const char* path = nullptr;
  // This and the true below are values a correct load can't produce here, so the 0 and false that
  // tests expect prove that the loader was reached and the record reset before it.
  int32_t error_code = -7;
  bool cancelled = true;
  bool cancel_while_loading = false;
  uint16_t write = 0;
};
Probe probe;

// Notes the record's state on entry, then fills each attached frame with one value in place of
// decoding the file.
void probing_loader(_QVImageInfo* info) {
  ++probe.calls;
  probe.view_size = info->file_bytes ? info->file_bytes_size : 0;
  probe.path = info->file_path_weak_ptr;
  probe.error_code = info->error_code;
  probe.cancelled = loading_cancelled(info);
  // Widened before multiplying, so the product is computed in 64 bits.
  const uint64_t count = uint64_t(info->geometry.width) * info->geometry.height;
  std::fill(info->cfa_pix, info->cfa_pix + count, probe.write);
  // Attached only when the record has dual-pixel data; otherwise the pointer is null and there is
  // nothing to fill.
  if (info->cfa_pix_canon_dual_pixel) {
    std::fill(info->cfa_pix_canon_dual_pixel, info->cfa_pix_canon_dual_pixel + count, probe.write);
  }
  // Comes last, so that probe.cancelled shows the state on entry and the samples are already
  // written when the request is made.
  if (probe.cancel_while_loading) request_cancel_loading(info);
}

// Gives each test a fresh probe and a 2 x 2 record that loads through probing_loader. Buffers are
// left to the tests, since some change the record first and others must fail before buffers
// matter.
class LoadRawImageEntry : public testing::Test {
 protected:
  void SetUp() override {
    probe = Probe{};
    info_ = identified_record(2, 2, ByteOrder::little);
    info_->load_raw = probing_loader;
    // With this maximum the shift is 3: a written 1000 comes out as 8000.
    info_->levels.maximum = 4095;
    info_->levels.black = 256;
  }
  Record info_;
  // Its samples 1 to 4 differ from what the probing loader writes, so they can't be mistaken for
  // its output.
  TempFile file_{cfa_tiff({1, 2, 3, 4}, 2, 2, ByteOrder::little), ".tif"};
};

TEST_F(LoadRawImageEntry, LendsTheLoaderTheFilesBytesAndCleansUpAfter) {
  attach_buffers(info_.get());
  request_cancel_loading(info_.get());  // a stale request from an earlier load
  info_->error_code = 55;
  probe.write = 1000;
  EXPECT_EQ(load_raw_image(file_.path().c_str(), info_.get()), 0);
  EXPECT_EQ(probe.calls, 1);
  // The loader is lent the whole file from byte 0, not just the part from data_offset on.
  EXPECT_EQ(probe.view_size, std::filesystem::file_size(file_.path()));
  EXPECT_STREQ(probe.path, file_.path().c_str());
  EXPECT_EQ(probe.error_code, 0);
  EXPECT_FALSE(probe.cancelled);
  EXPECT_EQ(info_->file_bytes, nullptr);
  EXPECT_EQ(info_->file_path_weak_ptr, nullptr);
  EXPECT_EQ(image_samples(info_.get()), std::vector<uint16_t>(4, 8000));
}

// A cancelled load keeps a status of its own, so the partial image is never cached; the
// samples are left unshifted and the final levels unchanged.
TEST_F(LoadRawImageEntry, ACancelledLoadIsNotReportedAsSuccess) {
  attach_buffers(info_.get());
  probe.write = 1000;
  probe.cancel_while_loading = true;
  EXPECT_EQ(load_raw_image(file_.path().c_str(), info_.get()), kLoaderCancelled);
  // The final levels are the plain maximum and black; shifted by 3 they would be 32760 and 2048,
  // which would not fit the unshifted samples.
  EXPECT_EQ(info_->levels.final_maximum, 4095);
  EXPECT_EQ(info_->levels.final_black, 256);
  EXPECT_EQ(image_samples(info_.get()), std::vector<uint16_t>(4, 1000));
}

TEST_F(LoadRawImageEntry, ShiftsTheDualPixelFrameToo) {
  // Being nonzero is enough for a second frame to be attached, so it has to be set before
  // attach_buffers.
  info_->canon.data_length_canon_dual_pixel = 1;
  attach_buffers(info_.get());
  probe.write = 100;
  EXPECT_EQ(load_raw_image(file_.path().c_str(), info_.get()), 0);
  // First and last sample of the second frame: 100 << 3 = 800.
  EXPECT_EQ(info_->cfa_pix_canon_dual_pixel[0], 800);
  EXPECT_EQ(info_->cfa_pix_canon_dual_pixel[3], 800);
}

// The bytes the open read serve the load: the path only names the file and is not opened.
TEST_F(LoadRawImageEntry, LoadsTheBytesItIsHandedWithoutOpeningThePath) {
  const std::vector<uint8_t> bytes = test_support::read_file_bytes(file_.path());
  // No file has this name, so a load that tried to open it would fail.
  const std::string elsewhere = file_.path().string() + ".gone";
  attach_buffers(info_.get());
  request_cancel_loading(info_.get());  // a stale request from an earlier load
  probe.write = 1000;
  EXPECT_EQ(load_raw_image_on_bytes(bytes, elsewhere.c_str(), info_.get()), 0);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.view_size, bytes.size());
  EXPECT_STREQ(probe.path, elsewhere.c_str());
  EXPECT_FALSE(probe.cancelled);
  EXPECT_EQ(info_->file_bytes, nullptr);
  EXPECT_EQ(image_samples(info_.get()), std::vector<uint16_t>(4, 8000));
  // The path is required even though the bytes are at hand.
  EXPECT_EQ(load_raw_image_on_bytes(bytes, nullptr, info_.get()), kStatusUnusableInput);
}

TEST_F(LoadRawImageEntry, RefusesMissingArguments) {
  // No buffers are attached yet: missing arguments are refused before the load would need them.
  EXPECT_EQ(load_raw_image(nullptr, info_.get()), kStatusUnusableInput);
  EXPECT_EQ(load_raw_image(file_.path().c_str(), nullptr), kStatusUnusableInput);
  info_->load_raw = nullptr;
  // With buffers in place, the missing loader is the only thing left to refuse.
  attach_buffers(info_.get());
  EXPECT_EQ(load_raw_image(file_.path().c_str(), info_.get()), kStatusUnusableInput);
  EXPECT_EQ(info_->file_bytes, nullptr);
}

TEST_F(LoadRawImageEntry, AFileThatCannotBeOpenedGives1002) {
  const std::string missing = file_.path().string() + ".missing";
  EXPECT_EQ(load_raw_image(missing.c_str(), info_.get()), kStatusCannotOpenFile);
  // The status is both returned and kept in the record, unlike a failed seek, where the two
  // differ.
  EXPECT_EQ(info_->error_code, kStatusCannotOpenFile);
  EXPECT_EQ(info_->file_bytes, nullptr);
  EXPECT_EQ(probe.calls, 0);
}

// The load shows the plain -1 of a failed step; the record names the seek, apart from a data
// error.
TEST_F(LoadRawImageEntry, DataBeyondTheFileEndFailsTheSeekWithoutCallingTheLoader) {
  attach_buffers(info_.get());
  // One mebibyte, far past the end of a file of a few hundred bytes.
  info_->data_offset = 1 << 20;
  EXPECT_EQ(load_raw_image(file_.path().c_str(), info_.get()), kLoadStepFailed);
  // Ties the two codes together: the record keeps the precise one, which load_result_code turns
  // into the -1 that callers get.
  EXPECT_EQ(load_result_code(status_code(kStatusSeekFailed)), -1);
  EXPECT_EQ(info_->error_code, kStatusSeekFailed);
  EXPECT_NE(info_->error_code, status_code(kLoaderDataError));
  EXPECT_EQ(probe.calls, 0);
  EXPECT_EQ(info_->file_bytes, nullptr);
}

TEST_F(LoadRawImageEntry, ALoaderFailureIsTheResult) {
  info_->load_raw = load_unpacked_16bit_raw;
  // Three rows of two samples need 12 bytes and the strip has 8. The buffers are attached
  // afterwards, so they have room for the third row and only the file is short.
  info_->geometry.raw_height = info_->geometry.height = 3;  // the strip holds two rows
  attach_buffers(info_.get());
  EXPECT_EQ(load_raw_image(file_.path().c_str(), info_.get()), kLoaderDataError);
}

// An EIP member is a file of its own: offsets count from its first byte and it ends where
// the member ends, even when the package goes on.
TEST(LoadRawImage, ReadsAnEipMemberThroughItsWindow) {
  const std::vector<uint8_t> member = cfa_tiff({11, 12, 13, 14}, 2, 2, ByteOrder::big);
  // Filler of one value before the member and another after it, so reading outside the window
  // can't give the expected samples.
  std::vector<uint8_t> package(300, 0x50);
  package.insert(package.end(), member.begin(), member.end());
  package.insert(package.end(), 100, 0x7A);
  TempFile file(package, ".eip");

  Record info = identified_record(2, 2, ByteOrder::big);
  info->levels.maximum = 65535;
  // data_offset stays 512 and counts from the member's start, so the samples lie at byte 812 of
  // the package.
  info->phase_one.phase_one_eip_offset = 300;
  info->phase_one.phase_one_eip_subfile_length = uint32_t(member.size());
  attach_buffers(info.get());
  EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), 0);
  EXPECT_EQ(image_samples(info.get()), (std::vector<uint16_t>{11, 12, 13, 14}));

  // The fourth sample's bytes are still in the package, so the failure shows that the window's end
  // is what stops the loader.
  info->phase_one.phase_one_eip_subfile_length = uint32_t(kStripOffset + 6);  // one sample short
  EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), kLoaderDataError);
  // The window now ends one byte before the strip starts, so the load fails at the seek and not in
  // the loader.
  info->phase_one.phase_one_eip_subfile_length = uint32_t(kStripOffset - 1);
  EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), kLoadStepFailed);
}

// Another program shortening the file while it loads: the loader's view of the bytes stays
// whole (a mapped view would fault on the pages that went away).
std::filesystem::path shortened_path;
// Carries the loader's sum back to the test; shortened_path goes the other way and must be set
// before the load.
uint64_t view_sum = 0;

// Empties the file first and only then reads the bytes it was lent from offset 0 on, so the sum is
// right only if they no longer depend on the file.
void shortening_loader(_QVImageInfo* info) {
  std::filesystem::resize_file(shortened_path, 0);
  view_sum = 0;
  const std::optional<std::span<const uint8_t>> bytes = file_bytes_from(info, 0);
  // value() throws when no bytes are available, so an empty result can't pass for a sum of 0.
  for (uint8_t b : bytes.value()) view_sum += b;
  std::fill(info->cfa_pix, info->cfa_pix + uint64_t(info->geometry.width) * info->geometry.height,
            1);
}

TEST_F(LoadRawImageEntry, AFileShortenedDuringTheLoadKeepsTheBytesReadAtTheStart) {
  // Read before the load, because the loader leaves nothing in the file to compare with.
  const std::vector<uint8_t> original = test_support::read_file_bytes(file_.path());
  uint64_t original_sum = 0;
  for (uint8_t b : original) original_sum += b;
  shortened_path = file_.path();
  info_->load_raw = shortening_loader;
  attach_buffers(info_.get());
  EXPECT_EQ(load_raw_image(file_.path().c_str(), info_.get()), 0);
  EXPECT_EQ(view_sum, original_sum);
  // Shows that the file really was emptied; without this the equal sums would prove little.
  EXPECT_EQ(std::filesystem::file_size(file_.path()), 0u);
}

// A file shortened between identification and loading holds less than its tags claim: the
// loader reports it, whether the cut falls inside the coded slices or before them.
TEST(LoadRawImage, ACr2ShorterThanItsTagsClaimFailsWithTheLoadersCode) {
  const canon_fixtures::Cr2Spec spec;
  const test_support::TempFile file(
      canon_fixtures::write_canon_cr2(spec, canon_fixtures::cr2_picture(spec)), ".CR2");
  Record info(new _QVImageInfo);
  clear_image_info(info.get());
  // Identification fills this record instead of identified_record, so offset, sizes and loader
  // come from the file's own tags while it is still whole.
  ASSERT_EQ(open_raw_image(file.path().c_str(), info.get(), 0, false, 0, 0, 0, 0), 0);
  // The statuses below belong to this loader, so another choice ends the test here.
  ASSERT_EQ(info->load_raw, load_canon_cr2_raw);
  attach_buffers(info.get());
  const auto data_offset = static_cast<uintmax_t>(info->data_offset);
  // Losing the last 8 bytes cuts into the coded data and gives a data error; keeping 2 bytes of
  // the data is too little for the frame header; ending 1 byte before the data fails the step
  // ahead of the loader. They run from longest to shortest because resize_file pads with zeros
  // when it makes a file larger.
  const struct {
    uintmax_t size;
    int32_t status;
  } cuts[] = {{std::filesystem::file_size(file.path()) - 8, status_code(kLoaderDataError)},
              {data_offset + 2, kCanonFrameHeader},
              {data_offset - 1, status_code(kLoadStepFailed)}};
  for (const auto& cut : cuts) {
    std::filesystem::resize_file(file.path(), cut.size);
    // The same record and buffers serve the three loads, so a failed load must leave the record
    // fit for another.
    EXPECT_EQ(load_raw_image(file.path().c_str(), info.get()), cut.status) << cut.size;
    EXPECT_EQ(info->file_bytes, nullptr);
  }
}

}  // namespace
