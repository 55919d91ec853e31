/*
 * Feeds byte vectors built in each test to single raw loaders and compares the decoded samples,
 * levels and error codes. Identification does not run here, so a test first sets the record fields
 * its loader reads: the frame, the data offset and, where needed, the raw width, margins, byte
 * order or dark-frame name. Loaders that produce colour write into a vector owned by the test,
 * whose pointer is cleared from the record after the load. The closing table runs loaders on data
 * too short or frames of an unfit shape and checks that the frame keeps its fill value.
 */
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/casio_loaders.h"
#include "rawdecoder/loaders/minolta_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/loaders/rollei_loaders.h"
#include "rawdecoder/loaders/sinar_loaders.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/record/image_info.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using loader_tests::LoaderRecord;
using older_fixtures::kit_samples;
using older_fixtures::rollei_groups;

constexpr int64_t kDataOffset = 20;

// Puts filler in front of the data, so a loader that started at byte 0 instead of data_offset
// would decode 0x5A bytes and fail the comparison. The vector is taken by value, which leaves the
// caller's copy unchanged.
std::vector<uint8_t> with_prefix(std::vector<uint8_t> data, int64_t prefix = kDataOffset) {
  data.insert(data.begin(), size_t(prefix), uint8_t{0x5A});
  return data;
}

void put_le16(std::vector<uint8_t>& out, uint16_t w) {
  out.insert(out.end(), {uint8_t(w), uint8_t(w >> 8)});
}

void put_be16(std::vector<uint8_t>& out, uint16_t w) {
  out.insert(out.end(), {uint8_t(w >> 8), uint8_t(w)});
}

using older_fixtures::put_10bit_group;
using older_fixtures::put_e2100_group;
using older_fixtures::qv5700_file;

// The file always holds rows of 2576 samples. The narrow frame checks that the loader drops the
// rest of a row and still finds the next row at its full stride; 7 is also no multiple of the four
// 10-bit samples that five bytes hold.
TEST(CasioQv5700Loader, KeepsTheFirstWidthSamplesOfEachRow) {
  const std::vector<uint16_t> samples = kit_samples(2576 * 3, 10, 1);
  for (int width : {2576, 7}) {
    SCOPED_TRACE(width);
    LoaderRecord r(with_prefix(qv5700_file(samples, 3)));
    r.set_frame(width, 3);
    r->data_offset = kDataOffset;
    load_casio_qv5700_raw(r.get());
    ASSERT_EQ(r->error_code, 0);
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < width; ++c)
        ASSERT_EQ(r.cfa()[size_t(row * width + c)], samples[size_t(row) * 2576 + c]);
    }
    EXPECT_EQ(r->levels.maximum, 1020);
  }
}

TEST(CasioQv5700Loader, MasksEachSampleToTenBits) {
  // The ten set bits are sample 0, 1023. The top two bits of 0xC0 belong to it as well, so a
  // second sample formed from 0xC0 << 4 without a mask would come out as 3072 instead of 0.
  std::vector<uint8_t> data = {0xFF, 0xC0, 0x00, 0x00, 0x00};
  // A stored row takes 3232 bytes however narrow the frame is, so even four samples need a full
  // row behind them.
  data.resize(3232, 0);
  LoaderRecord r(with_prefix(data));
  r.set_frame(4, 1);
  r->data_offset = kDataOffset;
  load_casio_qv5700_raw(r.get());
  EXPECT_EQ(r.cfa(), (std::vector<uint16_t>{1023, 0, 0, 0}));
}

// Positions 0..15 of a 4 x 4 frame: direct samples fill 0-9, derived ones 10-15.
TEST(RolleiLoader, SpreadsDirectAndDerivedSamplesOverTheFrame) {
  const std::vector<uint16_t> values = kit_samples(16, 10, 2);
  LoaderRecord r(with_prefix(rollei_groups(values)));
  r.set_frame(4, 4);
  r->data_offset = kDataOffset;
  load_rollei_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  EXPECT_EQ(r.cfa(), values);
  EXPECT_EQ(r->levels.maximum, 1023);
}

// 10-bit rows of 4 samples raw_width (8) bytes apart; the odd rows from byte 4096.
TEST(PackedTenBitInterlacedLoader, ReadsTheEvenFieldThenTheOddOne) {
  const std::vector<uint16_t> samples = kit_samples(5 * 4, 10, 3);
  // The odd field holds two rows of 8 bytes, so the file ends at 4112. Each row fills only five of
  // its 8 bytes; the 0x33 left in the others shows up if the loader packs rows without the stride.
  std::vector<uint8_t> file(4096 + 2 * 8, 0x33);
  // File positions by frame row: rows 0, 2 and 4 stand at 0, 8 and 16, rows 1 and 3 at 4096 and
  // 4104.
  const size_t stored_at[5] = {0, 4096, 8, 4104, 16};
  for (int row = 0; row < 5; ++row) {
    std::vector<uint8_t> group;
    put_10bit_group(group, &samples[size_t(row) * 4]);
    std::copy(group.begin(), group.end(), file.begin() + int64_t(stored_at[row]));
  }
  LoaderRecord r(file);
  r.set_frame(4, 5);
  r->geometry.raw_width = 8;
  r->data_offset = 1000;  // not used: rows are addressed from the file's start
  load_packed_10bit_interlaced_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  EXPECT_EQ(r.cfa(), samples);
}

// Splits a 16 x 4 frame into two fields, each row made of two groups of eight samples, and expects
// the loader to weave the fields together again.
TEST(NikonE2100Loader, ReadsTheOddRowsFromTheFilesMiddle) {
  const std::vector<uint16_t> samples = kit_samples(4 * 16, 12, 4);
  std::vector<uint8_t> even, odd;
  for (int row = 0; row < 4; ++row) {
    for (int g = 0; g < 2; ++g)
      put_e2100_group(row % 2 ? odd : even, &samples[size_t(row) * 16 + 8 * g]);
  }
  // First field at data_offset; the file's second half starts with the second field.
  std::vector<uint8_t> file = with_prefix(even);
  // The gap keeps the second field from following the first directly, so a loader that simply read
  // on would get 0x11 filler.
  file.resize(file.size() + 8, 0x11);
  const size_t half = file.size();
  file.insert(file.end(), odd.begin(), odd.end());
  // Doubling the length puts the middle of the file exactly where the odd rows begin; the loader
  // has no other field here that tells it this position.
  file.resize(2 * half, 0x22);
  LoaderRecord r(file);
  r.set_frame(16, 4);
  r->data_offset = kDataOffset;
  load_nikon_e2100_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  EXPECT_EQ(r.cfa(), samples);
}

TEST(HalfInterleavedLoader, PutsStoredRowsIntoTheTopAndBottomHalves) {
  const std::vector<uint16_t> stored = kit_samples(6 * 3, 16, 5);
  std::vector<uint8_t> data;
  for (uint16_t w : stored) data.insert(data.end(), {uint8_t(w >> 8), uint8_t(w)});
  LoaderRecord r(with_prefix(data));
  r.set_frame(3, 6);
  r->data_offset = kDataOffset;
  // Must agree with the high-byte-first words written above.
  r->order = kByteOrderMotorola;
  load_half_interleaved_16bit_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  // Even stored rows fill the top half and odd ones the bottom half: stored row i goes to i / 2,
  // plus 3 when i is odd. Stored row 3 thus lands in row 3 / 2 + 3 = 4.
  const int row_of_stored[6] = {0, 3, 1, 4, 2, 5};
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(r.cfa()[size_t(row_of_stored[i] * 3 + c)], stored[size_t(i * 3 + c)]);
    }
  }
}

TEST(BandedRgbLoader, ReadsEveryWholeBandIntoItsColour) {
  constexpr int kWidth = 2, kRawWidth = 3, kHeight = 70;  // two whole bands, six rows left
  // Each band stores 32 rows of one colour, then 32 of the next, then 32 of the third. Two bands
  // of three-word rows make 2 * 3 * 32 * 3 = 576 words; the third word of each row lies outside
  // the frame and must be skipped.
  const std::vector<uint16_t> stored = kit_samples(2 * 3 * 32 * kRawWidth, 16, 6);
  std::vector<uint8_t> data;
  for (uint16_t w : stored) put_le16(data, w);
  LoaderRecord r(with_prefix(data));
  r.set_frame(kWidth, kHeight);
  r->geometry.raw_width = kRawWidth;
  r->data_offset = kDataOffset;
  std::vector<uint16_t> image(size_t(kWidth) * kHeight * 4, 0);
  // The image has four values a pixel, of which the first three are compared.
  r->image = reinterpret_cast<uint16_t(*)[4]>(image.data());
  load_banded_rgb_16bit_raw(r.get());
  // The vector owns this memory, so the record must not keep the pointer beyond the test's use of
  // it.
  r->image = nullptr;
  ASSERT_EQ(r->error_code, 0);
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      for (int k = 0; k < 3; ++k) {
        const size_t band = size_t(row / 32), j = size_t(row % 32);
        const uint16_t want =
            row < 64 ? stored[((band * 3 + size_t(k)) * 32 + j) * kRawWidth + size_t(x)] : 0;
        ASSERT_EQ(image[(size_t(row) * kWidth + size_t(x)) * 4 + size_t(k)], want)
            << row << " " << x << " " << k;
      }
    }
  }
}

// A scanner's 16-bit RGB in either byte order lands in img_pix as stored; a file cut short or a
// missing buffer is refused with nothing written.
TEST(Rgb16Loader, ReadsTheWholeFrameOrNothing) {
  constexpr int kWidth = 3, kHeight = 2;
  constexpr size_t kSamples = size_t(kWidth) * kHeight * 3;
  const std::vector<uint16_t> stored = kit_samples(kSamples, 16, 7);
  for (const int16_t order : {kByteOrderIntel, kByteOrderMotorola}) {
    // The two halves of this loop also use different loaders: the whole file goes through
    // load_interleaved_rgb_raw, the cut one through load_rgb16_raw with a bits_per_sample of 12.
    for (const bool cut : {false, true}) {
      SCOPED_TRACE(std::to_string(order) + (cut ? " cut" : " whole"));
      std::vector<uint8_t> data;
      for (uint16_t w : stored) order == kByteOrderIntel ? put_le16(data, w) : put_be16(data, w);
      // One missing byte is enough to refuse the load.
      if (cut) data.pop_back();
      LoaderRecord r(with_prefix(data));
      r.set_frame(kWidth, kHeight);
      r->order = order;
      r->data_offset = kDataOffset;
      // The fill value reveals any write: after a refused load all 18 samples must still be
      // 0xBEEF.
      std::vector<uint16_t> pixels(kSamples, 0xBEEF);
      r->img_pix = pixels.data();
      // The size is in bytes, not samples.
      r->img_pix_size = pixels.size() * sizeof(uint16_t);
      // 16 bits as the interleaved loader reads them, and whatever the record says.
      r->bits_per_sample = cut ? 12 : 16;
      (cut ? load_rgb16_raw : load_interleaved_rgb_raw)(r.get());
      r->img_pix = nullptr;
      EXPECT_EQ(r->error_code, cut ? status_code(kLoaderDataError) : 0);
      EXPECT_EQ(pixels, cut ? std::vector<uint16_t>(kSamples, 0xBEEF) : stored);
    }
  }
  // The data are complete this time and img_pix is left unset, so the missing buffer is the only
  // reason to refuse.
  LoaderRecord r(with_prefix(std::vector<uint8_t>(kSamples * 2, 0)));
  r.set_frame(kWidth, kHeight);
  r->data_offset = kDataOffset;
  load_rgb16_raw(r.get());
  EXPECT_EQ(r->error_code, kDngMissingInput);
}

// 8-bit RGB is spread over the 16-bit range: 0, 1 and 255 become 0, 257 and 65535.
TEST(InterleavedRgbLoader, BytesBecomeWords) {
  const std::vector<uint8_t> stored = {0, 1, 255, 128, 17, 200};
  LoaderRecord r(with_prefix(stored));
  r.set_frame(2, 1);
  r->data_offset = kDataOffset;
  r->bits_per_sample = 8;
  std::vector<uint16_t> pixels(stored.size(), 0xBEEF);
  r->img_pix = pixels.data();
  r->img_pix_size = pixels.size() * sizeof(uint16_t);
  load_interleaved_rgb_raw(r.get());
  r->img_pix = nullptr;
  EXPECT_EQ(r->error_code, 0);
  // Multiplying by 257 repeats the byte in both halves of the word: 128 is 0x80 and becomes
  // 0x8080, 32896. A plain shift by 8 would stop at 65280 for 255.
  EXPECT_EQ(pixels, (std::vector<uint16_t>{0, 257, 65535, 32896, 4369, 51400}));
}

// Little-endian words holding 10-bit samples most significant bit first.
std::vector<uint8_t> canon_10bit_words(const std::vector<uint16_t>& samples) {
  std::vector<uint8_t> out;
  // Holds the bits not yet written in its low end. Bits already written stay above them and are
  // cut off by the cast to 16 bits, so the accumulator needs no clearing.
  uint64_t bits = 0;
  int held = 0;
  for (uint16_t s : samples) {
    bits = bits << 10 | s;
    held += 10;
    // After two samples 20 bits are held: the top 16 go out, sample 0 and six bits of sample 1,
    // and 4 remain. A remainder below 16 bits at the end is not written, so the sample count
    // should be a multiple of 8 (80 bits, five words).
    while (held >= 16) {
      held -= 16;
      put_le16(out, uint16_t(bits >> held));
    }
  }
  return out;
}

TEST(Canon10BitLoader, CropsTheImageAndAveragesTheMaskedBorder) {
  constexpr int kRawWidth = 16, kRawHeight = 4, kWidth = 10, kHeight = 2, kTop = 1, kLeft = 3;
  // Everything outside the 10 x 2 image is 100, so the average of the border is 100 whichever of
  // its samples are used, while image samples mixed into it would generally shift the result.
  std::vector<uint16_t> stored(kRawWidth * kRawHeight, 100);
  const std::vector<uint16_t> image = kit_samples(kWidth * kHeight, 10, 7);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      stored[size_t((y + kTop) * kRawWidth + x + kLeft)] = image[size_t(y * kWidth + x)];
  }
  LoaderRecord r(with_prefix(canon_10bit_words(stored)));
  r.set_frame(kWidth, kHeight);
  r->geometry.raw_width = kRawWidth;
  r->geometry.raw_height = kRawHeight;
  r->geometry.top_margin = kTop;
  r->geometry.left_margin = kLeft;
  r->data_offset = kDataOffset;
  // The second load on the same record checks that the black level is computed afresh; adding to
  // the first result would give 200.
  for (int load = 0; load < 2; ++load) {
    load_canon_10bit_raw(r.get());
    ASSERT_EQ(r->error_code, 0);
    EXPECT_EQ(r.cfa(), image);
    EXPECT_EQ(r->levels.black, 100) << "load " << load;
    EXPECT_EQ(r->levels.maximum, 1023);
  }
}

TEST(MinoltaRd175Loader, PlacesTheStoredRowsOfEachSensor) {
  std::vector<uint8_t> data(1481 * 768);
  // The i / 768 term makes stored rows differ. Without it they would all be alike, because 768 * 7
  // = 5376 is a multiple of 256, and a loader that picked the wrong row could pass.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 768);
  LoaderRecord r(with_prefix(data));
  r.set_frame(1534, 986);
  r->data_offset = kDataOffset;
  load_minolta_rd175_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  const auto at = [&](size_t row, size_t col) { return r.cfa()[row * 1534 + col]; };
  const uint8_t* row984 = data.data() + 984 * 768;  // box 12: the even columns of row 0
  for (size_t c = 0; c < 1534; c += 2) ASSERT_EQ(at(0, c), row984[c / 2] * 2);
  const uint8_t* row83 = data.data() + 83 * 768;  // box 1: rows 13 and 12, interpolated
  // In this stored row the even columns go to frame row 13 and the odd ones to row 12. A stored
  // byte counts double, which gives the maximum of 2 * 255 = 510.
  EXPECT_EQ(at(13, 0), row83[0] * 2);
  EXPECT_EQ(at(12, 1), row83[1] * 2);
  // Column 2 lies between columns 0 and 4, which hold twice bytes 0 and 2; their mean is the plain
  // sum of the two bytes. Column 5 is filled the same way from bytes 1 and 3.
  EXPECT_EQ(at(13, 2), row83[0] + row83[2]);
  EXPECT_EQ(at(12, 3), row83[1] * 2);
  EXPECT_EQ(at(13, 4), row83[2] * 2);
  EXPECT_EQ(at(12, 5), row83[1] + row83[3]);
  // The last column takes one doubled byte instead of a sum of two neighbours.
  EXPECT_EQ(at(12, 1533), row83[765] * 2);
  EXPECT_EQ(r->levels.maximum, 510);
}

// A black-reference file whose directory lists one other block, then BLACK0.
void write_reference(const std::string& path, const std::vector<uint8_t>& dark) {
  // The 16-byte header gives the number of entries, 2, at byte 4 and the start of the directory,
  // 16, at byte 8. The high bytes of both numbers stay zero.
  std::vector<uint8_t> file(16, 0);
  file[4] = 2;
  file[8] = 16;
  // The blocks begin after the header and two entries of 16 bytes each, at byte 48.
  const uint32_t block = 16 + 32;
  const auto entry = [&](uint32_t offset, uint32_t length, const char* name) {
    for (int b = 0; b < 4; ++b) file.push_back(uint8_t(offset >> (8 * b)));
    for (int b = 0; b < 4; ++b) file.push_back(uint8_t(length >> (8 * b)));
    // Exactly eight characters are copied, so the names passed in are padded with zeros to that
    // length.
    for (int b = 0; b < 8; ++b) file.push_back(uint8_t(name[b]));
  };
  // Both entries point at the same block, but this one is only 4 bytes long; the dark frame has to
  // be found by its name, not by its place in the directory.
  entry(block, 4, "OTHER\0\0\0");
  entry(block, uint32_t(dark.size()), "BLACK0\0\0");
  file.insert(file.end(), dark.begin(), dark.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), int64_t(file.size()));
}

// Loads the same six bytes without and with a dark frame. Alone they are scaled by 64, so 255
// gives 16320, and black is 2048; with the dark frame taken off, black becomes 0.
TEST(SinarIaLoaders, ScaleBytesAndSubtractTheDarkFrame) {
  test_support::ScratchDir dir;
  const std::vector<uint8_t> bytes = {255, 10, 3, 40, 0, 7};
  const std::vector<uint8_t> dark = {5, 10, 4, 1, 0, 2};
  {
    LoaderRecord r(with_prefix(bytes));
    r.set_frame(3, 2);
    r->data_offset = kDataOffset;
    load_sinar_ia_8bit_raw(r.get());
    EXPECT_EQ(r.cfa(), (std::vector<uint16_t>{16320, 640, 192, 2560, 0, 448}));
    EXPECT_EQ(r->levels.black, 2048);
    EXPECT_EQ(r->levels.maximum, 16320);
  }
  const std::string reference = dir / "Black0001";
  write_reference(reference, dark);
  LoaderRecord r(with_prefix(bytes));
  r.set_frame(3, 2);
  r->data_offset = kDataOffset;
  replace_text(r->sinar_br_file_name, reference);
  load_sinar_ia_8bit_raw(r.get());
  // Bytes that do not exceed the dark frame become 0.
  EXPECT_EQ(r.cfa(), (std::vector<uint16_t>{250 * 64, 0, 0, 39 * 64, 0, 5 * 64}));
  EXPECT_EQ(r->levels.black, 0);
}

TEST(SinarIaLoaders, SubtractTheDarkFrameFromWords) {
  test_support::ScratchDir dir;
  std::vector<uint8_t> words, dark;
  for (uint16_t w : {1000, 20, 300, 5}) words.insert(words.end(), {uint8_t(w >> 8), uint8_t(w)});
  // The dark words use the same byte order as the image. The third pair, 300 - 400, must stop at 0
  // rather than wrap round to 65436.
  for (uint16_t w : {100, 20, 400, 1}) dark.insert(dark.end(), {uint8_t(w >> 8), uint8_t(w)});
  const std::string reference = dir / "Black0001";
  write_reference(reference, dark);
  for (bool with_reference : {false, true}) {
    LoaderRecord r(with_prefix(words));
    r.set_frame(2, 2);
    r->order = kByteOrderMotorola;
    r->data_offset = kDataOffset;
    if (with_reference) replace_text(r->sinar_br_file_name, reference);
    load_sinar_ia_16bit_raw(r.get());
    const std::vector<uint16_t> want = with_reference ? std::vector<uint16_t>{900, 0, 0, 4}
                                                      : std::vector<uint16_t>{1000, 20, 300, 5};
    EXPECT_EQ(r.cfa(), want);
    // Subtracting the dark frame already removes the black level, so 64 remains only when no
    // reference is named.
    EXPECT_EQ(r->levels.black, with_reference ? 0 : 64);
  }
}

// Every loader refuses a file cut short of its data, and layouts whose fields cannot hold
// every row, without writing a sample.
struct RefusedCase {
  std::string name;
  LoadRawFn loader;
  int32_t width, height, raw_width;
  // Counts the data alone; the file is 20 bytes longer because of the prefix.
  uint64_t bytes;
};

TEST(OlderCameraLoaders, RefuseShortFilesAndUnsplittableHeights) {
  // The short cases hold less than their frame needs, such as 15 bytes for 4 x 4 one-byte samples
  // or 70 where 64 samples of 10 bits take 80. The others have enough bytes and fail by shape: 12
  // samples of 10 bits, for instance, are 120 bits and end in the middle of a 16-bit word.
  const RefusedCase cases[] = {
      {"qv5700_short", load_casio_qv5700_raw, 8, 2, 8, 3232 + 100},
      {"rollei_short", load_rollei_raw, 4, 4, 4, 15},
      {"interlaced_short", load_packed_10bit_interlaced_raw, 4, 5, 8, 4080},
      {"interlaced_even_height", load_packed_10bit_interlaced_raw, 4, 4, 8, 10000},
      {"e2100_short", load_nikon_e2100_raw, 16, 4, 16, 40},
      {"e2100_odd_height", load_nikon_e2100_raw, 16, 3, 16, 1000},
      {"e2100_too_wide", load_nikon_e2100_raw, 3080, 2, 3080, 100000},
      {"half_interleaved_short", load_half_interleaved_16bit_raw, 3, 6, 3, 30},
      {"half_interleaved_odd_height", load_half_interleaved_16bit_raw, 3, 5, 3, 1000},
      {"canon10_short", load_canon_10bit_raw, 16, 4, 16, 70},
      {"canon10_partial_word_rows", load_canon_10bit_raw, 12, 2, 12, 1000},
      {"rd175_short", load_minolta_rd175_raw, 1534, 986, 1534, 1481 * 768 - 1},
      {"rd175_narrow", load_minolta_rd175_raw, 1000, 986, 1000, 1481 * 768},
      {"sinar8_short", load_sinar_ia_8bit_raw, 4, 4, 4, 15},
      {"sinar16_short", load_sinar_ia_16bit_raw, 4, 4, 4, 31},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoaderRecord r(with_prefix(std::vector<uint8_t>(c.bytes, 0x42)));
    // The frame is filled with 0xBEEF beforehand, a value the 0x42 data bytes do not decode to, so
    // the check after the load catches even a partial write.
    r.set_frame(c.width, c.height, -1, 0xBEEF);
    // Differs from the width only in the interlaced cases, where it is the distance between rows
    // in bytes.
    r->geometry.raw_width = c.raw_width;
    r->data_offset = kDataOffset;
    c.loader(r.get());
    EXPECT_EQ(r->error_code, kLoaderDataError);
    for (uint16_t s : r.cfa()) ASSERT_EQ(s, 0xBEEF);
  }
}

}  // namespace
