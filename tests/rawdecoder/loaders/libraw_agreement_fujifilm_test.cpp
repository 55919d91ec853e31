// RAF files of Fujifilm cameras' models and storage layouts against LibRaw.
#include <algorithm>
#include <utility>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/loaders/libraw_agreement.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/temp_file.h"

namespace loader_tests {
namespace {

using fuji_fixtures::RafCoding;
using fuji_fixtures::RafSpec;

RafSpec raf_spec(const char* model, RafCoding coding, int32_t width, int32_t height, bool xtrans) {
  RafSpec spec;
  spec.model = model;
  spec.coding = coding;
  spec.raw_width = width;
  spec.raw_height = height;
  spec.xtrans = xtrans;
  if (coding == RafCoding::kPacked12 || coding == RafCoding::kExr12 ||
      coding == RafCoding::kPackedDword) {
    spec.bits = 12;
  }
  return spec;
}

AgreementFile raf(const RafSpec& spec) {
  return {fuji_fixtures::write_raf(spec), ".RAF",
          fuji_fixtures::raf_values(spec, fuji_fixtures::frames_of(spec)), spec.raw_width,
          spec.raw_height * fuji_fixtures::frames_of(spec)};
}

// An EXR file with its second frame (marked, and the file past 18 MB) in `mode`.
RafSpec exr_pair(const char* model, RafCoding coding, int32_t width, int32_t height,
                 uint16_t mode) {
  RafSpec spec = raf_spec(model, coding, width, height, false);
  spec.second_frame = true;
  spec.pad_to = 18000001;
  spec.exr_mode = mode;
  return spec;
}

// The kit file of a two-frame merge and, as its samples, `merge` of each site's two values.
template <typename Merge>
AgreementFile merged(const RafSpec& spec, Merge merge) {
  AgreementFile file = raf(spec);
  const size_t frame = file.samples.size() / 2;
  std::vector<uint16_t> out(frame);
  for (size_t i = 0; i < frame; ++i) out[i] = merge(file.samples[i], file.samples[frame + i]);
  file.samples = out;
  file.height /= 2;
  return file;
}

uint16_t as_stored(uint16_t sample) { return sample; }

// Where stored sample k of row r lands in a rotated plane.
struct PlanePlace {
  int64_t row, column;
};

// The start of a rotated plane of `pitch` samples a row, as many samples as the kit's frame
// holds: `value` of each of the first `placed` samples of each stored row (`stored`, rows of
// spec.raw_width) at `place` of it, 0 elsewhere.
template <typename Place, typename Value>
std::vector<uint16_t> rotated_plane(const RafSpec& spec, const uint16_t* stored, int64_t placed,
                                    int64_t pitch, Place place, Value value) {
  std::vector<uint16_t> plane(size_t(spec.raw_width) * size_t(spec.raw_height), 0);
  for (int64_t r = 0; r < spec.raw_height; ++r) {
    for (int64_t k = 0; k < placed; ++k) {
      const PlanePlace p = place(r, k);
      const uint64_t at = uint64_t(p.row * pitch + p.column);
      if (at < plane.size()) plane[at] = value(stored[uint64_t(r * spec.raw_width + k)]);
    }
  }
  return plane;
}

// A SuperCCD file of full rows, and as its samples the start of the plane the rotated loaders
// fill: sample k of row r at (fuji_width - 1 + r - k / 2, r + (k + 1) / 2), fuji_width half
// the row.
template <typename Value>
AgreementFile superccd(const RafSpec& spec, Value value) {
  AgreementFile file = raf(spec);
  const int64_t fuji_width = spec.raw_width / 2;
  file.samples = rotated_plane(
      spec, file.samples.data(), spec.raw_width, fuji_width + spec.raw_height,
      [&](int64_t r, int64_t k) {
        return PlanePlace{fuji_width - 1 + r - k / 2, r + (k + 1) / 2};
      },
      value);
  file.height = spec.raw_height;
  return file;
}

// The S2 Pro's data start 141376 bytes into the raw section's (its 2144 rows of 2944 samples
// follow what the camera writes there), and 2880 of each row go to the 3584 x 3583 plane at
// (r + (k + 1) / 2, 2143 - r + k / 2).
constexpr int32_t kS2LeadingSamples = 141376 / 2;

RafSpec s2_pro_spec() {
  RafSpec spec = raf_spec("FinePixS2Pro", RafCoding::kRotated, 2944, 2144, false);
  spec.bits = 16;
  RafSpec all = spec;
  all.raw_height += kS2LeadingSamples / spec.raw_width + 1;
  spec.samples = fuji_fixtures::raf_values(all);
  spec.samples.resize(size_t(kS2LeadingSamples) + size_t(spec.raw_width) * size_t(spec.raw_height));
  return spec;
}

AgreementFile s2_pro() {
  const RafSpec spec = s2_pro_spec();
  AgreementFile file = raf(spec);
  file.samples = rotated_plane(
      spec, spec.samples.data() + kS2LeadingSamples, 2880, 3583,
      [](int64_t r, int64_t k) {
        return PlanePlace{r + (k + 1) / 2, 2143 - r + k / 2};
      },
      as_stored);
  file.height = spec.raw_height;
  return file;
}

// Rotated frames open only at the plane sizes of the cameras' own; 1472-sample rows and 1764
// of them make the 2500 x 2499 plane of the S5000.
RafSpec superccd_spec(const char* model) {
  RafSpec spec = raf_spec(model, RafCoding::kRotated, 1472, 1764, false);
  spec.bits = 16;
  return spec;
}

// A SuperCCD SR file: the primary frame's rows, then the secondary's, each sample below 8192,
// which the merge halves and takes without the secondary.
RafSpec superccd_pair(const char* model) {
  RafSpec spec = superccd_spec(model);
  spec.bits = 13;
  spec.samples = fuji_fixtures::raf_values(spec, 2);
  spec.second_frame = true;
  spec.pad_to = 18000001;
  return spec;
}

// The F700's rows of 2944 samples: a primary half from sample 16 and a secondary half from
// sample 1488, 1440 of each merged (0.4 of the primary over its full scale 15874, 0.6 of the
// secondary over 11239, to 49152, clipped at 0x6000) onto the 2524 x 2523 plane at
// (1439 + r / 2 - k, k + (r + 1) / 2). Each half holds 0 or its full scale, so the merge gives
// 0, 19660 (the primary alone) or the clip.
constexpr int64_t kF700Placed = 1440;

// The F700 kit file and, for each stored site, the merge of the halves' samples it stands for.
std::pair<RafSpec, std::vector<uint16_t>> f700_halves() {
  constexpr uint16_t kPrimaryFull = 15874, kSecondaryFull = 11239, kClip = 0x6000;
  constexpr int64_t kPlaced = kF700Placed, kPrimaryAt = 16, kSecondaryAt = 1488;
  RafSpec spec = raf_spec("FinePix F700", RafCoding::kRotated, 2944, 2168, false);
  spec.bits = 16;
  spec.samples.assign(size_t(spec.raw_width) * size_t(spec.raw_height), 0);
  std::vector<uint16_t> merged(spec.samples.size());
  for (size_t i = 0; i < spec.samples.size(); ++i) {
    const size_t k = i % size_t(spec.raw_width);
    const bool on = (i * 7 + i / 5) % 3 != 0;
    if (k >= kPrimaryAt && k < kPrimaryAt + kPlaced && on) spec.samples[i] = kPrimaryFull;
    if (k >= kSecondaryAt && k < kSecondaryAt + kPlaced && on) spec.samples[i] = kSecondaryFull;
  }
  for (size_t i = 0; i < merged.size(); ++i) {
    const size_t k = i % size_t(spec.raw_width);
    if (k >= kPlaced) continue;
    const bool primary = spec.samples[i + kPrimaryAt] != 0;
    const bool secondary = spec.samples[i + kSecondaryAt] != 0;
    merged[i] = secondary ? kClip : primary ? 19660 : 0;
  }
  return {spec, merged};
}

AgreementFile f700_clip() {
  const auto [spec, merged] = f700_halves();
  AgreementFile file = raf(spec);
  file.samples = rotated_plane(
      spec, merged.data(), kF700Placed, 2524,
      [](int64_t r, int64_t k) {
        return PlanePlace{1439 + r / 2 - k, k + (r + 1) / 2};
      },
      as_stored);
  return file;
}

// The maker note's EXR modes: low noise (two frames of the same scene) and dynamic range (a
// second, shorter exposure for the highlights).
constexpr uint16_t kExrLowNoise = 0x200;
constexpr uint16_t kExrRange = 0x300;

// A range-mode pair whose second frame is black throughout: the merge keeps the first frame's
// samples above the black level, less it.
AgreementFile exr_range_first_frame_only() {
  constexpr uint16_t kBlack = 256;
  RafSpec spec = exr_pair("FinePix F550EXR", RafCoding::kExr12, 1200, 450, kExrRange);
  spec.development_dr = 400;
  spec.blacks = {kBlack, kBlack, kBlack, kBlack};
  spec.samples = fuji_fixtures::raf_values(spec);
  spec.samples.resize(spec.samples.size() * 2, 0);
  return merged(
      spec, [](uint16_t first, uint16_t) { return uint16_t(first > kBlack ? first - kBlack : 0); });
}

constexpr const char* kOneFrameAsWords =
    "LibRaw 0.20 reads one frame's bytes as 16-bit words (raw-identify -u: unpacked_load_raw), "
    "as for the halves above; it merges no frames";

constexpr const char* kPackedAsWords =
    "LibRaw 0.20 reads the packed 12-bit rows as 16-bit words (raw-identify -u: "
    "unpacked_load_raw) and runs out of data; what in a real packed RAF steers it to a packed "
    "reading is not known without one";

constexpr const char* kFirstFrameOnly =
    "LibRaw 0.20 unpacks the first of the two 16-bit frames only (raw-identify -u: "
    "unpacked_load_raw), equal to the kit's first frame (checked below); ours stacks or merges "
    "both as the S200EXR rules say";

const AgreementCase kFujifilmCases[] = {
    {"XTransUnpackedXt1", "load_unpacked_16bit_raw", load_unpacked_16bit_raw, "X-T1 (a quarter)",
     [] { return raf(raf_spec("X-T1", RafCoding::kUnpacked16, 1248, 824, true)); },
     LibRawOutcome::kAgrees, ""},
    {"BayerUnpackedGfx50s", "load_unpacked_16bit_raw", load_unpacked_16bit_raw,
     "GFX 50S (a quarter)",
     [] { return raf(raf_spec("GFX 50S", RafCoding::kUnpacked16, 2070, 1552, false)); },
     LibRawOutcome::kAgrees, ""},
    {"BayerPacked12Xa1", "load_packed_12bit_24le_swapped_raw", load_packed_12bit_24le_swapped_raw,
     "X-A1 (a quarter)",
     [] { return raf(raf_spec("X-A1", RafCoding::kPacked12, 1248, 824, false)); },
     LibRawOutcome::kCannotRead, kPackedAsWords},
    {"BayerPacked12X100", "load_packed_12bit_24le_swapped_raw", load_packed_12bit_24le_swapped_raw,
     "FinePix X100 (a quarter)",
     [] { return raf(raf_spec("FinePix X100", RafCoding::kPacked12, 1008, 672, false)); },
     LibRawOutcome::kCannotRead, kPackedAsWords},
    {"ExrHalvesF550", "load_fuji_exr_halves_raw", load_fuji_exr_halves_raw,
     "FinePix F550EXR (a quarter)",
     [] {
       RafSpec spec = raf_spec("FinePix F550EXR", RafCoding::kExr12, 1200, 450, false);
       spec.second_frame = true;
       spec.pad_to = 18000001;
       return raf(spec);
     },
     LibRawOutcome::kDiffers,
     "LibRaw 0.20 takes one 1200 x 450 frame and reads it as 16-bit words (raw-identify -u: "
     "unpacked_load_raw); our EXR rules read two packed 12-bit frames, as the kit wrote them; "
     "which real F550EXR files hold is not known without one, so the fault is not placed"},
    {"ExrAverageF550", "load_fuji_exr_average_raw", load_fuji_exr_average_raw,
     "FinePix F550EXR (a quarter)",
     [] {
       return merged(exr_pair("FinePix F550EXR", RafCoding::kExr12, 1200, 450, kExrLowNoise),
                     [](uint16_t a, uint16_t b) { return uint16_t((a + b) >> 1); });
     },
     LibRawOutcome::kDiffers, kOneFrameAsWords},
    {"ExrRangeF550", "load_fuji_exr_dr_raw", load_fuji_exr_dr_raw, "FinePix F550EXR (a quarter)",
     exr_range_first_frame_only, LibRawOutcome::kDiffers, kOneFrameAsWords},
    {"ExrUnpackedS200", "load_fuji_exr_unpacked_raw", load_fuji_exr_unpacked_raw,
     "FinePix S200EXR (a quarter)",
     [] { return raf(exr_pair("FinePix S200EXR", RafCoding::kExr16, 1024, 772, 0)); },
     LibRawOutcome::kDiffers, kFirstFrameOnly},
    {"ExrDrMergeS200", "load_fuji_exr_dr_merge_raw", load_fuji_exr_dr_merge_raw,
     "FinePix S200EXR (a quarter)",
     [] {
       return merged(exr_pair("FinePix S200EXR", RafCoding::kExr16, 1024, 772, kExrLowNoise),
                     [](uint16_t a, uint16_t b) { return uint16_t(std::min(a + b, 0xFFFF)); });
     },
     LibRawOutcome::kDiffers, kFirstFrameOnly},
    {"RotatedS5000", "load_fuji_rotated_raw", load_fuji_rotated_raw, "FinePix S5000",
     [] { return superccd(superccd_spec("FinePix S5000"), as_stored); }, LibRawOutcome::kDiffers,
     "LibRaw's unpacked frame is the stored rows (raw_image raw_width x raw_height, checked "
     "below; it turns them only when it builds its image); ours places them along the "
     "diagonals of the plane as the loader does"},
    {"RotatedS2Pro", "load_fuji_s2_raw", load_fuji_s2_raw, "FinePixS2Pro", s2_pro,
     LibRawOutcome::kDiffers,
     "LibRaw unpacks 2144 rows of 2944 from the raw data's start (checked below), unturned; the "
     "S2 Pro rule skips 141376 bytes first. What real S2 Pro files hold there is not known "
     "without one"},
    {"RotatedClipF700", "load_fuji_rotated_clip_raw", load_fuji_rotated_clip_raw, "FinePix F700",
     f700_clip, LibRawOutcome::kDiffers,
     "LibRaw's frame is the first 1472 samples of each stored row (checked below), unmerged "
     "and unturned; ours merges the half from sample 16 with the one from 1488 on the plane"},
    {"RotatedSecondaryS5Pro", "load_fuji_rotated_secondary_raw", load_fuji_rotated_secondary_raw,
     "FinePix S5Pro (the S5000's plane)",
     [] {
       return superccd(superccd_pair("FinePix S5Pro"),
                       [](uint16_t sample) { return uint16_t(sample >> 1); });
     },
     LibRawOutcome::kDiffers,
     "LibRaw unpacks the primary frame's stored rows alone (checked below), neither turned nor "
     "merged with the secondary frame"},
    {"PackedDwordHs10", "load_packed_12bit_dword_le_raw", load_packed_12bit_dword_le_raw,
     "FinePix HS10 HS11 (a quarter)",
     [] { return raf(raf_spec("FinePix HS10 HS11", RafCoding::kPackedDword, 920, 690, false)); },
     LibRawOutcome::kCannotRead, kPackedAsWords},
    {"PackedDwordSl1000", "load_packed_12bit_dword_le_raw", load_packed_12bit_dword_le_raw,
     "FinePix SL1000 (a quarter)",
     [] { return raf(raf_spec("FinePix SL1000", RafCoding::kPackedDword, 1160, 870, false)); },
     LibRawOutcome::kCannotRead, kPackedAsWords},
    {"PackedDwordXa10", "load_packed_12bit_dword_le_raw_raw", load_packed_12bit_dword_le_raw_raw,
     "X-A10 (a quarter)",
     [] { return raf(raf_spec("X-A10", RafCoding::kPackedDword, 1224, 816, false)); },
     LibRawOutcome::kCannotRead,
     "LibRaw 0.20 opens or unpacks the kit file with a failure, as it does the HS10's of the "
     "same packing; what in a real X-A10 file steers it to a packed reading is not known without "
     "one"},
    {"PackedDword14Xt200", "load_packed_14bit_dword_le_raw", load_packed_14bit_dword_le_raw,
     "X-T200 (a quarter)",
     // Real rows end on a whole 32-bit word (6384 samples); so do these.
     [] { return raf(raf_spec("X-T200", RafCoding::kPackedDword14, 1600, 1040, false)); },
     LibRawOutcome::kAgrees, ""},
};

TEST(FujifilmS200ExrAgainstLibRaw, UnpacksTheFirstFrame) {
  const AgreementFile kit =
      raf(exr_pair("FinePix S200EXR", RafCoding::kExr16, 64, 24, kExrLowNoise));
  const test_support::TempFile file(kit.bytes, kit.suffix);
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  const std::vector<uint16_t> first(kit.samples.begin(),
                                    kit.samples.begin() + int64_t(kit.samples.size() / 2));
  EXPECT_TRUE(libraw.samples == first);
}

// LibRaw's frame of a SuperCCD file, with and without a secondary frame: the primary frame's
// stored rows.
TEST(FujifilmSuperCcdAgainstLibRaw, UnpacksThePrimaryStoredRows) {
  for (RafSpec spec : {superccd_spec("FinePix S5000"), superccd_pair("FinePix S5Pro")}) {
    spec.raw_width = 64;
    spec.raw_height = 40;
    if (spec.second_frame) {
      spec.samples.clear();
      spec.samples = fuji_fixtures::raf_values(spec, 2);
    }
    const AgreementFile kit = raf(spec);
    const test_support::TempFile file(kit.bytes, kit.suffix);
    const LibRawFrame libraw = unpack_with_libraw(file.path());
    ASSERT_TRUE(libraw.unpacked) << spec.model;
    const std::vector<uint16_t> primary(kit.samples.begin(),
                                        kit.samples.begin() + int64_t(64 * 40));
    EXPECT_TRUE(libraw.samples == primary) << spec.model;
  }
}

// LibRaw keeps one half of each F700 row.
TEST(FujifilmF700AgainstLibRaw, UnpacksOneHalfOfEachRow) {
  const RafSpec spec = f700_halves().first;
  const test_support::TempFile file(fuji_fixtures::write_raf(spec), ".RAF");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.width, spec.raw_width / 2);
  for (size_t half = 0; half < 2; ++half) {
    std::vector<uint16_t> kept;
    for (size_t r = 0; r < size_t(spec.raw_height); ++r) {
      const auto row =
          spec.samples.begin() + int64_t(r * size_t(spec.raw_width) + half * size_t(libraw.width));
      kept.insert(kept.end(), row, row + libraw.width);
    }
    EXPECT_EQ(libraw.samples == kept, half == 0) << half;
  }
}

// LibRaw reads the S2 Pro's rows from the data's start.
TEST(FujifilmS2ProAgainstLibRaw, UnpacksRowsFromTheDataStart) {
  const RafSpec spec = s2_pro_spec();
  const test_support::TempFile file(fuji_fixtures::write_raf(spec), ".RAF");
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.width, spec.raw_width);
  ASSERT_EQ(libraw.height, spec.raw_height);
  EXPECT_TRUE(std::equal(libraw.samples.begin(), libraw.samples.end(), spec.samples.begin()));
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(FujifilmKitFiles, LibRawAgreement, ::testing::ValuesIn(kFujifilmCases),
                         agreement_case_name);

}  // namespace loader_tests
