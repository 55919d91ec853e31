/*
 * Builds small TIFF files in memory, runs TIFF identification on them and checks what lands in the
 * image record: the preview, the raw image's size and offset, the Pentax frame offsets and the
 * embedded profile slots. A test describes its IFDs with the builder, sets any record fields that
 * must be known beforehand, calls the fixture's identify and then reads the record. These tests
 * run once for each byte order. A second, table-driven suite needs no file and checks which maker
 * rules a make and model choose.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/identify/tiff_identification.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;

// An IFD of the given kind and size with one strip of `strip_bytes` bytes.
void describe_image(TiffIfd& ifd, int subfile_type, int width, int height, size_t strip_bytes,
                    uint8_t fill = 0x11) {
  ifd.set(TiffTag::kNewSubfileType, TiffType::u32, {subfile_type});
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {width});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {height});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {8});
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  ifd.set_strips({std::vector<uint8_t>(strip_bytes, fill)});
}

class TiffIdentification : public ::testing::TestWithParam<ByteOrder> {
 protected:
  void identify(const TiffBuilder& builder) {
    // The bytes are kept in a member because the record only borrows them, and the tests still
    // look up pixels in them by offset after this returns.
    file_ = builder.bytes();
    lend_file_bytes(&info_, file_);
    identify_tiff_raw(0, &info_);
  }
  // The IFD list is working storage of the identification, so a finished run has to leave a zero
  // count and null slots, whatever it chose.
  void expect_list_released() {
    EXPECT_EQ(info_.ifd_count, 0);
    for (const _TIFF_ImageData* slot : info_.tiff_img_data) EXPECT_EQ(slot, nullptr);
  }

  DefaultedRecord record_;
  // A reference into record_, which therefore has to be declared first.
  _QVImageInfo& info_ = record_.info;
  std::vector<uint8_t> file_;
};

TEST_P(TiffIdentification, DefaultMakePreviewFirstAndLastFullImageAsRaw) {
  TiffBuilder builder(GetParam());
  TiffIfd& preview = builder.add_ifd();
  preview.set_ascii(TiffTag::kMake, "Acme");
  describe_image(preview, 1, 8, 4, 32);
  // This full-size image is neither the first IFD nor the last full image, so it must end up as
  // neither preview nor raw; its 20 x 10 size would show up in the checks below.
  describe_image(preview.add_sub_ifd(), 0, 20, 10, 200);
  describe_image(builder.add_ifd(), 0, 40, 30, 1200);
  identify(builder);
  EXPECT_EQ(info_.order, GetParam() == ByteOrder::little ? kByteOrderIntel : kByteOrderMotorola);
  EXPECT_EQ(info_.thumbnail.thumb_width, 8);
  EXPECT_EQ(info_.thumbnail.thumb_height, 4);
  EXPECT_EQ(info_.thumbnail.thumb_length, 32u);
  // 8 pixels x 1 sample x 8 bits is 8 bytes a row, and 4 such rows make the 32 bytes of the strip.
  EXPECT_EQ(info_.thumbnail.thumb_row_bytes, 8);
  EXPECT_EQ(info_.thumbnail.thumb_bps, 8);
  EXPECT_EQ(info_.thumbnail.thumb_spp, 1);
  EXPECT_EQ(info_.geometry.raw_width, 40);
  EXPECT_EQ(info_.geometry.height, 30);
  EXPECT_EQ(info_.data_length, 1200u);
  ASSERT_GT(info_.data_offset, 0);
  // All three images share the fill 0x11, so this shows only that the offset lands on strip data;
  // the length of 1200 tells which image it is.
  EXPECT_EQ(file_.at(info_.data_offset), 0x11);
  EXPECT_EQ(info_.identification_complete, 0) << "the general camera rules decide the rest";
  EXPECT_EQ(info_.load_raw, nullptr);
  expect_list_released();
}

TEST_P(TiffIdentification, MakesWithoutRulesOfTheirOwnChooseNothing) {
  TiffBuilder builder(GetParam());
  TiffIfd& ifd = builder.add_ifd();
  // This make has its own entry in the maker table further down, so the default choice of the last
  // full image does not apply, although the IFD would qualify for it.
  ifd.set_ascii(TiffTag::kMake, "Minolta");
  describe_image(ifd, 0, 40, 30, 1200);
  identify(builder);
  EXPECT_EQ(info_.geometry.raw_width, 0);
  EXPECT_EQ(info_.data_offset, 0);
  EXPECT_EQ(info_.load_raw, nullptr);
  expect_list_released();
}

TEST_P(TiffIdentification, NoIfdLeavesEverythingUnset) {
  TiffBuilder builder(GetParam());
  // A first offset of zero in the header means that no IFD follows.
  builder.claim_first_ifd_offset(0);
  identify(builder);
  EXPECT_EQ(info_.geometry.raw_width, 0);
  EXPECT_EQ(info_.thumbnail.thumb_offset, 0);
  expect_list_released();
}

TEST_P(TiffIdentification, LoopingChainIsReadOnce) {
  TiffBuilder builder(GetParam());
  TiffIfd& first = builder.add_ifd();
  describe_image(first, 0, 40, 30, 1200);
  TiffIfd& second = first.add_next();
  describe_image(second, 0, 50, 30, 1500);
  // Closes the loop from the second IFD back to the first. Were the first read again after the
  // second, its width of 40 would be the last one seen, not 50.
  second.link_next(first);
  identify(builder);
  EXPECT_EQ(info_.geometry.raw_width, 50) << "the chain ends where it comes back";
  expect_list_released();
}

TEST_P(TiffIdentification, PentaxMultiShotKeepsFirstFourFrames) {
  TiffBuilder builder(GetParam());
  TiffIfd* ifd = &builder.add_ifd();
  ifd->set_ascii(TiffTag::kMake, "PENTAX");
  for (int frame = 0; frame < 5; ++frame) {
    // A fill of its own for each frame, 0x20 to 0x24, lets the byte found at an offset name the
    // frame it belongs to.
    describe_image(*ifd, 0, 4, 4, 16, static_cast<uint8_t>(0x20 + frame));
    if (frame < 4) ifd = &ifd->add_next();
  }
  // The raw type is an input here: no tag in the built file sets it, so it has to be in the record
  // before identify runs.
  info_.pentax.pentax_raw_type = 7;
  identify(builder);
  // The fifth frame, filled with 0x24, must neither take a slot nor push out an earlier frame.
  for (int frame = 0; frame < 4; ++frame) {
    const int64_t offset = info_.pentax.pentax_multi_shot_data_offsets[frame];
    ASSERT_GT(offset, 0);
    EXPECT_EQ(file_.at(offset), 0x20 + frame) << "frames in IFD order";
  }
  expect_list_released();
}

// A frame IFD whose strip offsets lie past the end of the file stands for the frame before it.
TEST_P(TiffIdentification, PentaxFrameWithoutStoredOffsetsRepeatsThePreviousOne) {
  TiffBuilder builder(GetParam());
  TiffIfd* ifd = &builder.add_ifd();
  ifd->set_ascii(TiffTag::kMake, "PENTAX");
  for (int frame = 0; frame < 3; ++frame) {
    describe_image(*ifd, 0, 4, 4, 16, static_cast<uint8_t>(0x20 + frame));
    // Unlike the test above, a next IFD is added on every pass, so after the loop `ifd` is a
    // fourth one that has no image yet.
    ifd = &ifd->add_next();
  }
  ifd->set(TiffTag::kSamplesPerPixel, TiffType::u16, {1});
  // Two 4-byte values do not fit into the entry's 4-byte value field, so the last argument is
  // taken as the place where they are stored, far beyond this small file.
  ifd->add_raw(TiffTag::kStripOffsets, 4, 2, 0x7FFFFFF0);
  info_.pentax.pentax_raw_type = 7;
  identify(builder);
  const int64_t* offsets = info_.pentax.pentax_multi_shot_data_offsets;
  ASSERT_GT(offsets[2], 0);
  EXPECT_EQ(file_.at(offsets[2]), 0x22);
  EXPECT_EQ(offsets[3], offsets[2]);
  expect_list_released();
}

TEST_P(TiffIdentification, LoneSecondProfileMovesToTheFirstSlot) {
  TiffBuilder builder(GetParam());
  describe_image(builder.add_ifd(), 0, 4, 4, 16);
  HeapArray<uint8_t> bytes = heap_array_zeroed<uint8_t>(4);
  // Taken before the move below empties `bytes`, so that the test can tell the same block changing
  // slots from a copy of it.
  uint8_t* bytes_address = bytes.get();
  replace_block(info_.colour.embedded_icc_profile_data2, std::move(bytes));
  replace_block(info_.colour.embedded_pre_profile_matrix2, heap_array_zeroed<float>(9));
  // Both matrix slots are filled while the first profile slot is empty, so the move meets an
  // occupied matrix slot. The checks ask only that one matrix remains in the first slot and none
  // in the second.
  replace_block(info_.colour.embedded_pre_profile_matrix1, heap_array_zeroed<float>(9));
  identify(builder);
  EXPECT_EQ(info_.colour.embedded_icc_profile_data1, bytes_address);
  EXPECT_NE(info_.colour.embedded_pre_profile_matrix1, nullptr);
  EXPECT_EQ(info_.colour.embedded_icc_profile_data2, nullptr);
  EXPECT_EQ(info_.colour.embedded_pre_profile_matrix2, nullptr);
  EXPECT_EQ(info_.colour.embedded_icc_profile2, nullptr);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TiffIdentification,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         [](const auto& param_info) {
                           // The suffixes are the byte-order marks that open a TIFF file.
                           return param_info.param == ByteOrder::little ? "II" : "MM";
                         });

struct RulesCase {
  const char* make;
  const char* model;
  MakerRules rules;
};

class MakerRulesChoice : public ::testing::TestWithParam<RulesCase> {};

// Compares text exactly as given: SONY has its own rules, while Sony falls to the default. The
// model can matter too, as the two Mamiya rows differ in nothing else.
TEST_P(MakerRulesChoice, FirstMatchingMakeTestWins) {
  EXPECT_EQ(choose_maker_rules(GetParam().make, GetParam().model), GetParam().rules)
      << GetParam().make << " / " << GetParam().model;
}

INSTANTIATE_TEST_SUITE_P(Makes, MakerRulesChoice,
                         ::testing::Values(RulesCase{"Canon", "EOS", MakerRules::kCanon},
                                           RulesCase{"Nikon", "D1", MakerRules::kNikon},
                                           RulesCase{"SONY", "", MakerRules::kSony},
                                           RulesCase{"Sony", "", MakerRules::kDefault},
                                           RulesCase{"OM Digital Solutions", "",
                                                     MakerRules::kOlympus},
                                           RulesCase{"FUJIFILM", "", MakerRules::kFuji},
                                           RulesCase{"SEIKO EPSON", "", MakerRules::kEpson},
                                           RulesCase{"RICOH", "", MakerRules::kPentaxSamsung},
                                           RulesCase{"Leaf", "Credo 40", MakerRules::kPhaseOne},
                                           RulesCase{"Mamiya", "Mamiya ZD", MakerRules::kMamiyaZd},
                                           RulesCase{"Mamiya", "RZ", MakerRules::kLeafMamiya},
                                           RulesCase{"Imacon", "", MakerRules::kHasselblad},
                                           RulesCase{"Eastman Kodak", "", MakerRules::kKodak},
                                           RulesCase{"SINAR AG", "", MakerRules::kSinar},
                                           RulesCase{"LEICA", "", MakerRules::kPanasonicLeica},
                                           RulesCase{"Minolta", "", MakerRules::kKonicaMinolta},
                                           RulesCase{"Acme", "", MakerRules::kDefault}));

}  // namespace
