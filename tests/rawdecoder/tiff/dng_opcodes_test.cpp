/*
 * Tests how DNG opcode lists are stored and how the lens corrections in them become warp and
 * vignette records. OpcodeList builds the bytes of a list, with wrong sizes or counts where a test
 * wants them. The DngOpcodeTags tests put such lists into a TIFF file and read it in both byte
 * orders, while the LensOpcodeWalk tests hand them straight to read_lens_opcodes() on a record
 * that already has a warp and a vignette.
 */
#include "rawdecoder/tiff/dng_opcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "tests/rawdecoder/record_fixture.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;

constexpr uint16_t kNewSubfileType = 0x00FE, kDngVersion = 0xC612;

// An opcode list as the DNG specification lays it out: big-endian whatever the file's order.
class OpcodeList {
 public:
  // Writes the parameters as big-endian doubles, after a plane count if planes is not 0; the
  // vignette opcode has none. The claimed size is the true one: three rectilinear planes give 4 +
  // 20 * 8 = 164 bytes.
  OpcodeList& add(uint32_t opcode, const std::vector<double>& params, uint32_t planes = 0) {
    std::vector<uint8_t> bytes;
    if (planes != 0) put32(bytes, planes);
    for (double value : params) {
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      for (int shift = 56; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
    return add_raw(opcode, bytes, static_cast<uint32_t>(bytes.size()));
  }
  // Parameters as given, with a parameter byte count that may claim otherwise.
  OpcodeList& add_raw(uint32_t opcode, const std::vector<uint8_t>& params, uint32_t claimed) {
    put32(body_, opcode);
    put32(body_, 0x01030000);  // DNG version
    put32(body_, 0);           // flags
    put32(body_, claimed);
    body_.insert(body_.end(), params.begin(), params.end());
    ++count_;
    return *this;
  }
  // Overrides the count at the head of the list without changing the opcodes in it.
  OpcodeList& claim_count(uint32_t count) {
    claimed_count_ = count;
    return *this;
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> bytes;
    put32(bytes, claimed_count_ ? *claimed_count_ : count_);
    bytes.insert(bytes.end(), body_.begin(), body_.end());
    return bytes;
  }

 private:
  static void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>(value >> shift));
  }
  std::vector<uint8_t> body_;
  uint32_t count_ = 0;
  // Optional, because a claimed count of 0 must differ from no claim at all.
  std::optional<uint32_t> claimed_count_;
};

// Per plane: kr0..kr3, kt0, kt1; then the centre.
std::vector<double> rectilinear_params(int planes) {
  std::vector<double> params;
  for (int p = 0; p < planes; ++p) {
    // Each value tells its plane and place: kt0 (k = 4) of plane 2 is 1 + 2 + 0.4 = 3.4.
    for (int k = 0; k < 6; ++k) params.push_back(1.0 + p + k / 10.0);
  }
  params.push_back(0.25);
  params.push_back(0.75);
  return params;
}

// Five coefficients, then the two centre coordinates. All are sums of powers of two and thus exact
// as doubles.
const std::vector<double> kVignette = {-0.5, 0.25, -0.125, 0.0625, -0.03125, 0.5, 0.5};

// Both tags matter: the tests below that leave out the DNG version or mark the IFD as a preview
// expect no list from it.
void mark_dng_main_image(TiffIfd& ifd) {
  const uint8_t version[4] = {1, 4, 0, 0};
  ifd.set_bytes(kDngVersion, TiffType::u8, version);
  ifd.set(kNewSubfileType, TiffType::u32, {0});
}

class DngOpcodeTags : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(DngOpcodeTags, ListThreeGivesTheWarpAndVignetteRecordsBigEndianInEitherOrder) {
  const std::vector<uint8_t> list =
      OpcodeList().add(1, rectilinear_params(3), 3).add(3, kVignette).bytes();
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  mark_dng_main_image(ifd);
  ifd.set_bytes(TiffTag::kOpcodeList3, TiffType::undefined, list);
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  const _QVImageInfo* info = record.info();
  // The list is also kept as raw bytes, beside the records decoded from it.
  ASSERT_EQ(info->dng.dng_opcode_list3_length, list.size());
  EXPECT_EQ(std::memcmp(info->dng.dng_opcode_list3, list.data(), list.size()), 0);
  ASSERT_NE(info->dng.dng_warp_data, nullptr);
  const _DNG_WarpData& warp = *info->dng.dng_warp_data;
  EXPECT_EQ(warp.warp_model, kWarpModelRectilinear);
  EXPECT_EQ(warp.plane_count, 3);
  for (int p = 0; p < 3; ++p) {
    // Exact comparison works because the expected value is computed by the same expression that
    // built the list.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(warp.radial_coefficients[p][k], 1.0 + p + k / 10.0);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(warp.tangential_coefficients[p][k], 1.0 + p + (4 + k) / 10.0);
    }
  }
  EXPECT_EQ(warp.optical_center[0], 0.25);
  EXPECT_EQ(warp.optical_center[1], 0.75);
  ASSERT_NE(info->dng.dng_vignette_data, nullptr);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(info->dng.dng_vignette_data->vignette_coefficients[k], kVignette[k]);
  EXPECT_EQ(info->dng.dng_vignette_data->optical_center[1], 0.5);
}

TEST_P(DngOpcodeTags, OnlyMainImagesOfDngsGiveLists) {
  // Opcode 2 with one plane: four radial coefficients, then the centre, and no tangential terms.
  const std::vector<uint8_t> list = OpcodeList().add(2, {1, 0.5, 0.25, 0.125, 0.5, 0.5}, 1).bytes();
  TiffBuilder tiff(GetParam());
  TiffIfd& preview = tiff.add_ifd();
  const uint8_t version[4] = {1, 4, 0, 0};
  preview.set_bytes(kDngVersion, TiffType::u8, version);
  // Subfile type 1 marks a reduced image. The preview's list holds a valid vignette, so the null
  // vignette below shows that it was never walked.
  preview.set(kNewSubfileType, TiffType::u32, {1});
  preview.set_bytes(TiffTag::kOpcodeList3, TiffType::undefined, OpcodeList().add(3, kVignette).bytes());
  TiffIfd& raw = preview.add_sub_ifd();
  raw.set(kNewSubfileType, TiffType::u32, {0});
  // The sub-IFD is walked before IFD0's DNGVersion: its own DNG tags make the record.
  raw.set(TiffTag::kWhiteLevel, TiffType::u16, {4095});
  raw.set_bytes(TiffTag::kOpcodeList2, TiffType::undefined, list);
  RecordOnBytes record(tiff);
  read_tiff_ifd_chain(0, record.first_ifd_offset(), record.info());
  const _QVImageInfo* info = record.info();
  EXPECT_EQ(info->dng.dng_opcode_list3, nullptr) << "the preview's list";
  EXPECT_EQ(info->dng.dng_vignette_data, nullptr);
  ASSERT_EQ(info->dng.dng_opcode_list2_length, list.size());
  ASSERT_NE(info->dng.dng_warp_data, nullptr);
  EXPECT_EQ(info->dng.dng_warp_data->warp_model, kWarpModelFisheye);
  EXPECT_EQ(info->dng.dng_warp_data->plane_count, 1);
  EXPECT_EQ(info->dng.dng_warp_data->radial_coefficients[0][3], 0.125);
  EXPECT_EQ(info->dng.dng_warp_data->optical_center[0], 0.5);
}

TEST_P(DngOpcodeTags, ListsAndMapsBelowTheirSizeOrOfOtherTypesAreIgnored) {
  const std::vector<uint8_t> list1 = OpcodeList().add(3, kVignette).bytes();
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  mark_dng_main_image(ifd);
  ifd.set_bytes(TiffTag::kOpcodeList1, TiffType::undefined, list1);
  ifd.set_bytes(TiffTag::kOpcodeList2, TiffType::undefined, std::vector<uint8_t>(16, 0));
  // The same bytes as list 1; only the type BYTE can be the reason for refusing them.
  ifd.set_bytes(TiffTag::kOpcodeList3, TiffType::u8, list1);
  // Four bytes are too few for a map; the next test shows that five are enough.
  ifd.set_bytes(TiffTag::kProfileGainTableMap, TiffType::undefined, std::vector<uint8_t>(4, 1));
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  const _QVImageInfo* info = record.info();
  EXPECT_EQ(info->dng.dng_opcode_list1_length, list1.size());
  EXPECT_EQ(info->dng.dng_vignette_data, nullptr) << "list 1 is not walked";
  EXPECT_EQ(info->dng.dng_opcode_list2, nullptr);
  EXPECT_EQ(info->dng.dng_opcode_list3, nullptr);
  EXPECT_EQ(info->dng.dng_profile_gain_table_map, nullptr);
}

TEST_P(DngOpcodeTags, GainTableMapOfFiveBytesIsKept) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  mark_dng_main_image(ifd);
  ifd.set_bytes(TiffTag::kProfileGainTableMap, TiffType::undefined, std::vector<uint8_t>{1, 2, 3, 4, 5});
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  ASSERT_EQ(record.info()->dng.dng_profile_gain_table_map_length, 5u);
  EXPECT_EQ(record.info()->dng.dng_profile_gain_table_map[4], 5);
}

// The IFD is a main image with a valid list, so only the lack of DNG tags keeps the list out.
TEST_P(DngOpcodeTags, WithoutDngTagsNoListIsKept) {
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  ifd.set(kNewSubfileType, TiffType::u32, {0});
  ifd.set_bytes(TiffTag::kOpcodeList3, TiffType::undefined, OpcodeList().add(3, kVignette).bytes());
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  EXPECT_EQ(record.info()->dng.dng_opcode_list3, nullptr);
  EXPECT_EQ(record.info()->dng.dng_vignette_data, nullptr);
}

TEST_P(DngOpcodeTags, AListCutByTheFileKeepsTheBytesThere) {
  const std::vector<uint8_t> list = OpcodeList().add(3, kVignette).bytes();
  TiffBuilder tiff(GetParam());
  TiffIfd& ifd = tiff.add_ifd();
  mark_dng_main_image(ifd);
  // The claim of 2^30 bytes is cut at the end of the file. The vignette opcode lies wholly before
  // that point and must still be decoded.
  ifd.set_bytes(TiffTag::kOpcodeList3, TiffType::undefined, list).claim_count(1u << 30);
  RecordOnBytes record(tiff);
  record.read_first_ifd();
  // Bytes that follow the list in the file may be included, so only bounds are checked.
  EXPECT_GE(record.info()->dng.dng_opcode_list3_length, list.size());
  EXPECT_LT(record.info()->dng.dng_opcode_list3_length, record.bytes().size());
  EXPECT_NE(record.info()->dng.dng_vignette_data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, DngOpcodeTags,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

// The walk over stored lists, on a record that already holds lens records.
class LensOpcodeWalk : public ::testing::Test {
 protected:
  // Seeds both records with marks that do not occur in the lists below, a warp centre of 0.125 and
  // a first vignette coefficient of 7, so the helpers can tell an untouched record from a replaced
  // one.
  LensOpcodeWalk() {
    HeapObject<_DNG_WarpData> warp = heap_object_zeroed<_DNG_WarpData>();
    warp->warp_model = kWarpModelFisheye;
    warp->optical_center[0] = 0.125;
    replace_block(info_.dng.dng_warp_data, std::move(warp));
    HeapObject<_DNG_VignetteData> vignette = heap_object_zeroed<_DNG_VignetteData>();
    vignette->vignette_coefficients[0] = 7;
    replace_block(info_.dng.dng_vignette_data, std::move(vignette));
  }
  // Limited is true in the tests that claim a false count, where the count field has to bound the
  // walk.
  void walk(const std::vector<uint8_t>& list, bool limited = false) {
    read_lens_opcodes(list, limited, &info_);
  }
  bool earlier_warp_kept() const {
    return info_.dng.dng_warp_data != nullptr &&
           info_.dng.dng_warp_data->optical_center[0] == 0.125;
  }
  bool earlier_vignette_kept() const {
    return info_.dng.dng_vignette_data != nullptr &&
           info_.dng.dng_vignette_data->vignette_coefficients[0] == 7;
  }

  // Declared before info_, which refers into it: members are initialised in the order of
  // declaration.
  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
};

TEST_F(LensOpcodeWalk, AWarpRightAfterOpcode14BelongsToIt) {
  // The warp directly after opcode 14 is skipped, so the seeded record must survive this walk for
  // the next one to mean anything.
  walk(OpcodeList().add(14, {1, 2}).add(1, rectilinear_params(1), 1).bytes());
  EXPECT_TRUE(earlier_warp_kept());
  // Opcode 8 in between breaks the link, and the same warp now replaces the seeded one.
  walk(OpcodeList().add(14, {1, 2}).add(8, {}).add(1, rectilinear_params(1), 1).bytes());
  EXPECT_EQ(info_.dng.dng_warp_data->warp_model, kWarpModelRectilinear) << "one opcode between";
}

TEST_F(LensOpcodeWalk, UnusableWarpsAndVignettesKeepTheEarlierRecords) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> with_nan = rectilinear_params(1);
  with_nan[2] = nan;
  std::vector<double> infinite_vignette = kVignette;
  infinite_vignette[6] = std::numeric_limits<double>::infinity();
  for (const std::vector<uint8_t>& list : {
           // Plane counts of 1 and 3 are accepted in other tests; 2 is not.
           OpcodeList().add(1, rectilinear_params(2), 2).bytes(),  // two planes
           OpcodeList().add(1, with_nan, 1).bytes(),
           OpcodeList().add(3, infinite_vignette).bytes(),
           // Parameters shorter than the model needs.
           OpcodeList().add_raw(1, {0, 0, 0, 1, 0x3F, 0xF0, 0, 0}, 8).add_raw(3, {0x3F}, 1).bytes(),
       }) {
    // The lists run one after another on the same record, so none of them may replace or clear
    // either part.
    walk(list);
    EXPECT_TRUE(earlier_warp_kept());
    EXPECT_TRUE(earlier_vignette_kept());
  }
}

TEST_F(LensOpcodeWalk, TheWalkEndsWhereTheListEnds) {
  // The first opcode claims more parameter bytes than the list holds: nothing after it counts.
  std::vector<uint8_t> list = OpcodeList().add_raw(9, {1, 2, 3}, 1000).add(3, kVignette).bytes();
  // Opcode 9 claims 1000 bytes and has 3. Its end lies beyond the list, so the intact vignette
  // after it must not be found.
  walk(list);
  EXPECT_TRUE(earlier_vignette_kept());
  // A count far above the opcodes present reads the ones there.
  walk(OpcodeList().add(3, kVignette).claim_count(0xFFFFFFFF).bytes(), true);
  EXPECT_EQ(info_.dng.dng_vignette_data->vignette_coefficients[0], kVignette[0]);
  // Both lists are too short to hold the 4-byte count. There is nothing to compare; the walk must
  // simply return without reading past the end.
  walk({}, true);
  walk({0, 0, 0}, false);
}

TEST_F(LensOpcodeWalk, TheCountFieldLimitsTheOpcodesRead) {
  // The count of 1 is used up by opcode 8, so the vignette behind it is left unread.
  walk(OpcodeList().add(8, {}).add(3, kVignette).claim_count(1).bytes(), true);
  EXPECT_TRUE(earlier_vignette_kept());
  walk(OpcodeList().add(3, kVignette).claim_count(0).bytes(), true);
  EXPECT_TRUE(earlier_vignette_kept());
  // With a true count both opcodes are read in one walk, and each replaces its own seeded record.
  walk(OpcodeList().add(3, kVignette).add(1, rectilinear_params(3), 3).bytes());
  EXPECT_FALSE(earlier_vignette_kept());
  EXPECT_EQ(info_.dng.dng_warp_data->plane_count, 3);
}

}  // namespace
