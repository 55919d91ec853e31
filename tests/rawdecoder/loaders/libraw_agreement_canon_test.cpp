// CR2 and CRW files of Canon cameras' sizes and storage layouts against LibRaw.
#include <algorithm>

#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/ciff_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/support/bit_writer.h"
#include "tests/support/temp_file.h"

namespace loader_tests {
namespace {

using canon_fixtures::CanonSlices;
using canon_fixtures::Cr2Spec;
using canon_fixtures::SrawConversion;
using canon_fixtures::SrawFrame;

// A CR2 of a camera's model identifier, stored frame, sample precision, JPEG components and
// slices; the image area leaves the left columns masked, as the cameras do.
Cr2Spec cr2_spec(const char* model, uint32_t model_id, int32_t raw_width, int32_t raw_height,
                 int precision, int components, CanonSlices slices) {
  Cr2Spec spec;
  spec.model = model;
  spec.model_id = model_id;
  spec.raw_width = raw_width;
  spec.raw_height = raw_height;
  spec.precision = precision;
  spec.components = components;
  spec.slices = slices;
  spec.image_area = {uint16_t(raw_width / 32 * 2), uint16_t(raw_height / 64 * 2),
                     uint16_t(raw_width - 1), uint16_t(raw_height - 1)};
  spec.black = precision == 14 ? 2048 : 256;
  spec.white = uint16_t((1u << precision) - 1);
  return spec;
}

AgreementFile cr2(const Cr2Spec& spec) {
  const std::vector<uint16_t> picture = canon_fixtures::cr2_picture(spec);
  return {canon_fixtures::write_canon_cr2(spec, picture), ".CR2", picture, spec.raw_width,
          spec.raw_height};
}

// A reduced-size CR2 of the 5D Mark II: `quality` 1 (mRAW, 4:2:0) or 2 (sRAW, 4:2:2) in the
// camera settings, the colour data's levels and a firmware late enough for the newer hue.
AgreementFile sraw_cr2(uint16_t quality, const SrawFrame& frame) {
  constexpr uint32_t k5dMarkIIId = 0x80000218;
  Cr2Spec spec;
  spec.model = "Canon EOS 5D Mark II";
  spec.model_id = k5dMarkIIId;
  spec.firmware = "Firmware Version 2.1.2";
  spec.raw_width = frame.width;
  spec.raw_height = frame.height;
  spec.slices = frame.slices;
  spec.image_area = {0, 0, uint16_t(frame.width - 1), uint16_t(frame.height - 1)};
  spec.sraw_quality = quality;
  spec.sraw_levels = {1901, 1170, 1170, 1585};
  // The stream's subsampling code less one (1 for 4:2:2, 3 for 4:2:0), doubled.
  const int hue = frame.luma_rows == 2 ? 6 : 2;
  const SrawConversion conversion{.model_id = k5dMarkIIId, .hue = hue, .mul = {1901, 1170, 1585}};
  return {canon_fixtures::write_canon_cr2_stream(spec, canon_fixtures::sraw_stream(frame)), ".CR2",
          canon_fixtures::sraw_rgb(frame, conversion), frame.width, frame.height};
}

// CRW coded data of blocks whose DC difference is zero (table set 0's first-tree code 11110)
// and that end at once (its other-tree code 111111011): every high part stays at the row start
// level 512, so a sample is 2048 plus the two low bits the file keeps for it.
constexpr uint64_t kCrwLowBitsStart = 26;
constexpr uint64_t kCrwCodedDataStart = 540;
constexpr uint16_t kCrwFlatLevel = 512 << 2;
constexpr uint64_t kCrwBlockSamples = 64;

// A CRW of a camera's names and stored frame, its image area `border` samples in from each
// edge: the low bits of sample i are (i * 7 + i / width) mod 4, four to a byte from bit 0.
AgreementFile crw(const char* model, uint32_t raw_width, uint32_t raw_height, uint32_t border) {
  const uint64_t count = uint64_t(raw_width) * raw_height;
  std::vector<uint16_t> samples(count);
  std::vector<uint8_t> low(count / 4, 0);
  for (uint64_t i = 0; i < count; ++i) {
    const uint16_t bits = uint16_t((i * 7 + i / raw_width) % 4);
    samples[i] = uint16_t(kCrwFlatLevel | bits);
    low[i / 4] = uint8_t(low[i / 4] | bits << (2 * (i % 4)));
  }
  test_support::BitWriter coded(test_support::BitOrder::msb_first, true);
  for (uint64_t block = 0; block < count / kCrwBlockSamples; ++block) {
    coded.put(0b11110, 5);
    coded.put(0b111111011, 9);
  }
  // The raw data entry is the heap's first, so it starts at the header's end: its low bits,
  // the rest of the container's first 540 bytes, then the coded blocks.
  std::vector<uint8_t> raw = low;
  raw.resize(low.size() + kCrwCodedDataStart - kCrwLowBitsStart, 0);
  const std::vector<uint8_t> blocks = coded.take();
  raw.insert(raw.end(), blocks.begin(), blocks.end());
  raw.resize(raw.size() + 16, 0);
  const std::vector<uint8_t> bytes = ciff_fixtures::file({
      {0x2005, raw, 0},
      ciff_fixtures::nested(0x300A,
                            {ciff_fixtures::names("Canon", model),
                             ciff_fixtures::sensor(raw_width, raw_height, border, border,
                                                   raw_width - 1 - border, raw_height - 1 - border),
                             {0x1835, ciff_fixtures::words({0, 0}), 0}}),
  });
  return {bytes, ".CRW", samples, int(raw_width), int(raw_height)};
}

// The PowerShot 600's frame: 854 columns seen of the 896 stored, 613 rows. The masked columns'
// levels run from 30 to 42 in a pattern, so black depends on every one of them.
constexpr int kPowerShot600Width = 854, kPowerShot600RawWidth = 896, kPowerShot600Height = 613;
constexpr uint16_t kPowerShot600MaskedFloor = 30;
constexpr size_t kPowerShot600MaskedLevels = 13;
constexpr uint32_t kTenBits = 10;
// The gains the body applies by row (mod 4) and column (mod 2), over 512.
constexpr int32_t kPowerShot600Gain[4][2] = {
    {1141, 1145}, {1128, 1109}, {1178, 1149}, {1128, 1109}};
constexpr int kPowerShot600GainShift = 9;
// Black is the masked columns' mean less this bias.
constexpr int64_t kPowerShot600BlackBias = 4;

// The PowerShot 600's rows as the sensor gives them, in frame order: the seen columns, then the
// masked ones.
std::vector<uint16_t> powershot_600_rows() {
  constexpr size_t kWidth = kPowerShot600Width, kHeight = kPowerShot600Height;
  const std::vector<uint16_t> seen = older_fixtures::kit_samples(kWidth * kHeight, kTenBits, 28);
  std::vector<uint16_t> rows;
  for (size_t row = 0; row < kHeight; ++row) {
    rows.insert(rows.end(), seen.begin() + int64_t(row * kWidth),
                seen.begin() + int64_t((row + 1) * kWidth));
    for (size_t column = kWidth; column < size_t(kPowerShot600RawWidth); ++column) {
      rows.push_back(
          uint16_t(kPowerShot600MaskedFloor + (row * 7 + column) % kPowerShot600MaskedLevels));
    }
  }
  return rows;
}

int32_t powershot_600_black(const std::vector<uint16_t>& rows) {
  int64_t sum = 0, count = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % kPowerShot600RawWidth < size_t(kPowerShot600Width)) continue;
    sum += rows[i];
    ++count;
  }
  return int32_t(sum / count - kPowerShot600BlackBias);
}

// A PowerShot 600 CRW of `rows`: the raw data first in the heap, the even rows and then the odd
// ones.
std::vector<uint8_t> powershot_600_crw(const std::vector<uint16_t>& rows) {
  constexpr size_t kRawWidth = kPowerShot600RawWidth;
  std::vector<uint16_t> stored;
  for (size_t field = 0; field < 2; ++field) {
    for (size_t row = field; row < kPowerShot600Height; row += 2) {
      stored.insert(stored.end(), rows.begin() + int64_t(row * kRawWidth),
                    rows.begin() + int64_t((row + 1) * kRawWidth));
    }
  }
  return ciff_fixtures::file({
      {0x2005, ciff_fixtures::ten_bit_groups(stored), 0},
      ciff_fixtures::nested(0x300A, {ciff_fixtures::names("Canon", "Canon PowerShot 600")}),
  });
}

// The kit file with the seen samples less black, the gains applied.
AgreementFile powershot_600_kit() {
  const std::vector<uint16_t> rows = powershot_600_rows();
  const int32_t black = powershot_600_black(rows);
  std::vector<uint16_t> developed;
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t row = i / kPowerShot600RawWidth, column = i % kPowerShot600RawWidth;
    if (column >= size_t(kPowerShot600Width)) continue;
    const int32_t gain = kPowerShot600Gain[row % 4][column % 2];
    developed.push_back(
        uint16_t(std::max(((int32_t(rows[i]) - black) * gain) >> kPowerShot600GainShift, 0)));
  }
  return {powershot_600_crw(rows), ".CRW", developed, kPowerShot600Width, kPowerShot600Height};
}

// Measured on these files: LibRaw's unpack leaves the sRAW frame converted to camera RGB.
constexpr const char* kSrawClip =
    "LibRaw limits the converted sRAW samples to 0..32767 where we keep 0..65535: every sample "
    "that differs is one of ours above 32767 that LibRaw gives as 32767, all other samples agree. "
    "Both lie above the white level 16383 the loader sets, so the developed image is the same";

constexpr const char* kPowerShot600Stage =
    "LibRaw 0.20's unpack keeps the stored 10-bit samples (rows in frame order, masked columns "
    "kept) and measures black as we do; it subtracts black and applies the gains when it builds "
    "its image (raw2image), where every site and the white level equal ours (checked below). "
    "Our loader does both as it loads";

const AgreementCase kCanonCases[] = {
    {"Cr2550dSliced", "load_canon_cr2_raw", load_canon_cr2_raw, "Canon EOS 550D (a quarter)",
     [] {
       return cr2(cr2_spec("Canon EOS 550D", 0x80000270, 2672, 1758, 14, 4, {2, 888, 896}));
     },
     LibRawOutcome::kAgrees, ""},
    {"Cr25dMarkIISliced", "load_canon_cr2_raw", load_canon_cr2_raw, "Canon EOS 5D Mark II (1/16)",
     [] {
       return cr2(cr2_spec("Canon EOS 5D Mark II", 0x80000218, 1448, 950, 14, 2, {1, 724, 724}));
     },
     LibRawOutcome::kAgrees, ""},
    {"Cr220dOneSlice", "load_canon_cr2_raw", load_canon_cr2_raw, "Canon EOS 20D (a quarter)",
     [] {
       return cr2(cr2_spec("Canon EOS 20D", 0x80000175, 1798, 1180, 12, 2, {0, 0, 0}));
     },
     LibRawOutcome::kAgrees, ""},
    {"SrawFiveDMarkIISliced", "load_canon_sraw_raw", load_canon_sraw_raw,
     "Canon EOS 5D Mark II sRAW (1/8)",
     [] {
       return sraw_cr2(2, {.width = 348, .height = 232, .slices = {1, 352, 344}});
     },
     LibRawOutcome::kDiffers, kSrawClip},
    {"MrawFiveDMarkII", "load_canon_sraw_raw", load_canon_sraw_raw,
     "Canon EOS 5D Mark II mRAW (1/8)",
     [] { return sraw_cr2(1, {.width = 484, .height = 324, .luma_rows = 2}); },
     LibRawOutcome::kDiffers, kSrawClip},
    {"CrwG2LowBits", "load_canon_crw_raw", load_canon_crw_raw, "Canon PowerShot G2",
     [] { return crw("Canon PowerShot G2", 2376, 1728, 12); }, LibRawOutcome::kAgrees, ""},
    {"Crw600TenBitFields", "load_canon_600_raw", load_canon_600_raw, "Canon PowerShot 600",
     powershot_600_kit, LibRawOutcome::kDiffers, kPowerShot600Stage},
};

// LibRaw's unpack keeps the stored samples, the rows put in frame order, and only measures
// black; the image it builds from them has black subtracted and the gains applied, site for site
// as our loader leaves the frame, with our white level.
TEST(PowerShot600AgainstLibRaw, CorrectsTheSamplesWhenItBuildsTheImage) {
  const std::vector<uint16_t> rows = powershot_600_rows();
  const test_support::TempFile file(powershot_600_crw(rows), ".CRW");
  const LibRawFrame unpacked = unpack_with_libraw(file.path());
  ASSERT_TRUE(unpacked.unpacked);
  EXPECT_TRUE(unpacked.samples == rows);
  EXPECT_EQ(unpacked.black, unsigned(powershot_600_black(rows)));
  IdentifiedDng ours(file.path());
  ASSERT_TRUE(ours.opened());
  ASSERT_TRUE(ours.load(ours->load_raw));
  std::vector<uint16_t> frame = ours.cfa();
  frame.resize(size_t(kPowerShot600Width) * kPowerShot600Height);
  const LibRawFrame image = image_with_libraw(file.path());
  ASSERT_TRUE(image.unpacked);
  EXPECT_EQ(image.width, kPowerShot600Width);
  EXPECT_TRUE(image.samples == frame);
  EXPECT_EQ(image.black, 0u);
  EXPECT_EQ(image.maximum, unsigned(ours->levels.maximum));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(CanonKitFiles, LibRawAgreement, ::testing::ValuesIn(kCanonCases),
                         agreement_case_name);

}  // namespace loader_tests
