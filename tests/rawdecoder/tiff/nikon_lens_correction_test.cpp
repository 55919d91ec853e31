/*
 * Builds Nikon lens-correction blocks byte by byte, converts them with fit_nikon_lens_block and
 * checks the DNG-style warp and vignette data attached to the image record. Two layouts are
 * covered: a 764-byte block of sampled curves, which are fitted with polynomials, and a marker
 * layout whose sections hold coefficients directly. Most tests call the converter without a TIFF
 * around the block, while the last one goes through the IFD reader to check which entries reach
 * it. Blocks that are refused leave the record's pointers null.
 */
#include "rawdecoder/tiff/nikon_lens_correction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffType;

// One in fixed point with 20 fractional bits. Marker sections pair it with itself for 1.0, or
// halve it for 0.5.
constexpr int32_t kUnit = 1 << 20;

// A block of `size` bytes with the "nikon" text and the data's byte-order mark.
class LensBlock {
 public:
  // The size must be at least 12, since the byte-order mark fills bytes 10 and 11. Exactly five
  // characters of the text are copied, without a terminator, and everything else starts as zero.
  LensBlock(size_t size, ByteOrder order, const char* text = "nikon")
      : bytes_(size, 0), order_(order) {
    std::memcpy(bytes_.data(), text, 5);
    const uint8_t mark = order == ByteOrder::little ? 'I' : 'M';
    bytes_[10] = bytes_[11] = mark;
  }
  void put16(size_t at, uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_[at + size_t(i)] = byte_of(v, i, 2);
  }
  void put32(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = byte_of(uint32_t(v), i, 4);
  }
  // Stores a fraction in eight bytes. A pair that is never written keeps a denominator of 0, which
  // is how tests leave samples out.
  void pair(size_t at, int32_t value, int32_t denominator) {
    put32(at, value);
    put32(at + 4, denominator);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // Returns the i-th byte as it is stored in the block's order. For 0x1234 and a width of 2, byte
  // 0 is 0x34 in little-endian order (shift 0) and 0x12 in big-endian order (shift 8).
  uint8_t byte_of(uint32_t v, int i, int width) const {
    const int shift = order_ == ByteOrder::little ? 8 * i : 8 * (width - 1 - i);
    return uint8_t(v >> shift);
  }
  std::vector<uint8_t> bytes_;
  ByteOrder order_;
};

// Distortion samples of a curve t + c t^3 at t = i / 16 (17 samples): v = -100 i^2 in the
// 764-byte layout gives c = -100 x 256 / 11000000.
LensBlock sampled_764(ByteOrder order, int samples = 17, int32_t aberration_denominator = 0) {
  LensBlock block(764, order);
  // With i = 16t, the stored fraction -100 i^2 / 100000 equals -0.256 t^2, and the expected
  // coefficient is that factor divided by 110.
  for (int i = 0; i < samples; ++i) block.pair(104 + 8 * size_t(i), -100 * i * i, 100000);
  if (aberration_denominator != 0) {
    for (int i = 0; i < samples; ++i) {
      // The two aberration arrays start at 252 and 388, exactly 17 pairs of eight bytes apart, so
      // more than 17 samples would make them overlap. Only the first takes its denominator from
      // the parameter; the second stays at 100.
      block.pair(252 + 8 * size_t(i), 3 * i, aberration_denominator);
      block.pair(388 + 8 * size_t(i), -2 * i, 100);
    }
  }
  return block;
}

// Clears the record before use and releases what the converter attached to it, even when a failed
// ASSERT leaves the test early.
struct Record {
  Record() { clear_image_info(&info); }
  ~Record() { release_image_info(&info); }
  _QVImageInfo info;
};

class NikonLensBlock : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(NikonLensBlock, SampledDistortionFitsItsOddPolynomial) {
  Record r;
  fit_nikon_lens_block(sampled_764(GetParam()).bytes(), &r.info);
  ASSERT_NE(r.info.dng.dng_warp_data, nullptr);
  const _DNG_WarpData& w = *r.info.dng.dng_warp_data;
  EXPECT_EQ(w.warp_model, kWarpModelRectilinear);
  EXPECT_EQ(w.plane_count, 1);
  // Index k holds the coefficient of t^(2k+1), so the cubic term is at index 1. The samples are
  // purely cubic, and the higher terms must therefore vanish.
  EXPECT_NEAR(w.radial_coefficients[0][1], -100.0 * 256 / 11000000, 1e-9);
  EXPECT_NEAR(w.radial_coefficients[0][2], 0.0, 1e-9);
  EXPECT_NEAR(w.radial_coefficients[0][3], 0.0, 1e-9);
  // The largest scale that keeps the curve under the identity: 1, to the bisection's tolerance.
  EXPECT_NEAR(w.radial_coefficients[0][0], 1.0, 0.00029);
  // Near t = 0 the cubic term fades away, so any scale above 1 would lift the curve over the
  // identity. The bisection may only end at or below 1.
  EXPECT_LE(w.radial_coefficients[0][0], 1.0);
  EXPECT_EQ(w.optical_center[0], 0.5);
  EXPECT_EQ(w.optical_center[1], 0.5);
  EXPECT_FALSE(r.info.dng.dng_warp_data_post_trim);
  EXPECT_EQ(r.info.dng.dng_vignette_data, nullptr);
}

TEST_P(NikonLensBlock, AberrationGivesThreePlanesOnlyWithItsDenominators) {
  Record with, without;
  // The two blocks differ only in the denominator of the first aberration array. With 100 the
  // aberration is used; with 10 it is dropped and the distortion remains as a single plane.
  fit_nikon_lens_block(sampled_764(GetParam(), 17, 100).bytes(), &with.info);
  fit_nikon_lens_block(sampled_764(GetParam(), 17, 10).bytes(), &without.info);
  ASSERT_NE(with.info.dng.dng_warp_data, nullptr);
  ASSERT_NE(without.info.dng.dng_warp_data, nullptr);
  EXPECT_EQ(with.info.dng.dng_warp_data->plane_count, 3);
  EXPECT_EQ(without.info.dng.dng_warp_data->plane_count, 1);
  // The green plane is the plain distortion fit; red and blue are shifted from it.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(with.info.dng.dng_warp_data->radial_coefficients[1][k],
              without.info.dng.dng_warp_data->radial_coefficients[0][k]);
  }
  EXPECT_NE(with.info.dng.dng_warp_data->radial_coefficients[0][1],
            with.info.dng.dng_warp_data->radial_coefficients[1][1]);
}

TEST_P(NikonLensBlock, BlocksThatFailTheirTestsLeaveTheRecords) {
  Record few, text;
  // Six samples are too few for a fit. The other eleven pairs are zero, denominators included.
  fit_nikon_lens_block(sampled_764(GetParam(), 6).bytes(), &few.info);
  EXPECT_EQ(few.info.dng.dng_warp_data, nullptr);
  LensBlock wrong_text(764, GetParam(), "nikoX");
  fit_nikon_lens_block(wrong_text.bytes(), &text.info);
  EXPECT_EQ(text.info.dng.dng_warp_data, nullptr);
  Record upper;
  LensBlock capitals = sampled_764(GetParam());
  std::vector<uint8_t> bytes = capitals.bytes();
  // The same block with its text in capitals is accepted, so the comparison ignores case, while
  // "nikoX" above is refused.
  std::memcpy(bytes.data(), "NIKON", 5);
  fit_nikon_lens_block(bytes, &upper.info);
  EXPECT_NE(upper.info.dng.dng_warp_data, nullptr);
}

TEST_P(NikonLensBlock, VignettingNeedsNineSamples) {
  for (int samples : {8, 9}) {
    Record r;
    LensBlock block = sampled_764(GetParam());
    // The samples fall from 9.0 in steps of 0.3. With eight of them the ninth pair keeps a zero
    // denominator, and no vignette data may appear.
    for (int j = 0; j < samples; ++j) block.pair(536 + 8 * size_t(j), 9000 - 300 * j, 1000);
    fit_nikon_lens_block(block.bytes(), &r.info);
    EXPECT_EQ(r.info.dng.dng_vignette_data != nullptr, samples == 9) << samples;
  }
}

// The marker layout: sections of distortion (scale 1 / (1 + 1) = 0.5), vignetting (g3 = 0.5,
// ratio 1) and an aberration section of zeros with an optical centre.
TEST_P(NikonLensBlock, MarkerLayoutConvertsItsCoefficients) {
  LensBlock block(600, GetParam());
  // Writes a section header. The section's values start 10 bytes after the marker, which is why
  // those below are placed from 110, 210 and 330. Kind 4 is distortion, 8 is vignetting and 3 is
  // aberration.
  const auto marker = [&](size_t at, uint16_t kind) {
    block.put16(at, 0x599A);
    block.put16(at + 2, 1);
    block.put16(at + 4, 0x1000);
    block.put16(at + 8, kind);
  };
  marker(100, 4);
  block.pair(110 + 44, kUnit, kUnit);
  marker(200, 8);
  block.pair(210, kUnit / 2, kUnit);
  block.pair(210 + 76, 1, 1);
  marker(320, 3);
  // The centre is stored as an offset from the middle: 212237/2122370 + 0.5 = 0.6 across and about
  // 0.4 down. The aberration values themselves stay zero, so one plane is enough.
  block.put32(330 + 88, 212237);
  block.put32(330 + 92, -141406);
  Record r;
  fit_nikon_lens_block(block.bytes(), &r.info);
  ASSERT_NE(r.info.dng.dng_warp_data, nullptr);
  const _DNG_WarpData& w = *r.info.dng.dng_warp_data;
  EXPECT_EQ(w.plane_count, 1);
  EXPECT_DOUBLE_EQ(w.radial_coefficients[0][0], 0.5);
  EXPECT_DOUBLE_EQ(w.radial_coefficients[0][1], 0.0);
  EXPECT_DOUBLE_EQ(w.optical_center[0], 212237 / 2122370.0 + 0.5);
  EXPECT_DOUBLE_EQ(w.optical_center[1], -141406 / 1414062.0 + 0.5);
  // Unlike the sampled layout, this one marks its warp as applying after the trim.
  EXPECT_TRUE(r.info.dng.dng_warp_data_post_trim);
  ASSERT_NE(r.info.dng.dng_vignette_data, nullptr);
  EXPECT_DOUBLE_EQ(r.info.dng.dng_vignette_data->vignette_coefficients[3], 0.5);
  EXPECT_DOUBLE_EQ(r.info.dng.dng_vignette_data->vignette_coefficients[0], 0.0);
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, NikonLensBlock,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

// Through the IFD reader: only an UNDEFINED entry of at least 448 bytes is read.
TEST(NikonLensBlockEntry, TypeAndCountDecide) {
  struct Case {
    TiffType type;
    size_t size;
    bool read;
  };
  for (const Case& c : {Case{TiffType::undefined, 764, true}, Case{TiffType::u8, 764, false},
                        Case{TiffType::undefined, 400, false}}) {
    TiffBuilder tiff(ByteOrder::little);
    std::vector<uint8_t> bytes = sampled_764(ByteOrder::little).bytes();
    // Cutting to 400 bytes still leaves all 17 distortion samples, which end at byte 240, so it is
    // the length alone that gets the entry refused.
    bytes.resize(c.size);
    tiff.add_ifd().set_bytes(0xC7D5, c.type, bytes);
    tiff_test::RecordOnBytes record(tiff);
    record.read_first_ifd();
    EXPECT_EQ(record.info()->dng.dng_warp_data != nullptr, c.read) << c.size;
  }
}

}  // namespace
