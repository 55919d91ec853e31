// Real and kit-made raw files through the open and load entries, pinned by a hash of every
// decoded plane and the record's key fields. The values were recorded from the decoder as it
// stood; a change in any of them means a loader or reader no longer decodes as it did.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

// 64-bit FNV-1a over the bytes of a plane; a missing plane hashes to 0.
uint64_t plane_hash(const void* data, uint64_t bytes) {
  if (!data) return 0;
  // A plane that exists but has zero bytes hashes to this starting value, not to 0, so a missing
  // plane and an empty one stay distinguishable in the tables.
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}

// The expected tables fill this struct by position and PrintTo writes it in the same order, so a
// field that is added or moved has to change in all three places. A load_status of 0 also appears
// when the open failed, because the load is then not attempted; read open_status first.
struct Decoded {
  int open_status = 0;
  int32_t load_status = 0;
  int32_t raw_width = 0, raw_height = 0, width = 0, height = 0;
  // The final levels are recorded separately because they can differ from the first pair:
  // colorchart.dng has 2056 and 15000 become 4112 and 30000, while the blackmagic file keeps 512
  // and 65535. Canon-R6-pruned.CR3, whose load returns -1, has maximum 4095 but final_maximum 0.
  int32_t black = 0, maximum = 0, final_black = 0, final_maximum = 0;
  uint32_t filters = 0;
  // In the tables below, rows with nonzero filters have a cfa_hash and rows with filters 0 have an
  // img_hash instead.
  uint64_t cfa_hash = 0, dual_pixel_hash = 0, img_hash = 0, image_hash = 0;

  // The defaulted comparison covers every field, so a new one takes part in the tests without
  // further code.
  bool operator==(const Decoded&) const = default;
};

// GoogleTest finds this overload by argument lookup when a comparison fails. The text has the form
// of a table entry, hex and ull suffixes included, so an actual result can be set beside the
// recorded one.
void PrintTo(const Decoded& d, std::ostream* os) {
  // The longest text is under 240 characters: ten integers of up to 11, one 32-bit and four 64-bit
  // hex values, and the separators.
  char text[480];
  std::snprintf(text, sizeof text,
                "{%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, 0x%08x, 0x%016llxull, 0x%016llxull, "
                "0x%016llxull, 0x%016llxull}",
                d.open_status, d.load_status, d.raw_width, d.raw_height, d.width, d.height,
                d.black, d.maximum, d.final_black, d.final_maximum, d.filters,
                static_cast<unsigned long long>(d.cfa_hash),
                static_cast<unsigned long long>(d.dual_pixel_hash),
                static_cast<unsigned long long>(d.img_hash),
                static_cast<unsigned long long>(d.image_hash));
  *os << text;
}

// Opens, prepares buffers and loads in that order, stopping at the first failure. The record is
// copied and hashed whatever the outcome, so failing files such as IMG_1361.dng are pinned along
// with their partial results.
Decoded decode_planes(const std::string& path) {
  Decoded d;
  _QVImageInfo info;
  // The fields and plane pointers are read further down even when the open fails, so the record
  // must start in a known state.
  clear_image_info(&info);
  d.open_status = open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0);
  if (d.open_status == kStatusSuccess) {
    d.load_status = prepare_load_buffers(&info);
    // A failed preparation skips the load and leaves its own code in load_status, so that field
    // can come from either call.
    if (d.load_status == kStatusSuccess) d.load_status = load_raw_image(path.c_str(), &info);
  }
  d.raw_width = info.geometry.raw_width;
  d.raw_height = info.geometry.raw_height;
  d.width = info.geometry.width;
  d.height = info.geometry.height;
  d.black = info.levels.black;
  d.maximum = info.levels.maximum;
  d.final_black = info.levels.final_black;
  d.final_maximum = info.levels.final_maximum;
  d.filters = info.filters;
  // Hashing has to come before the release calls, since these pointers refer to buffers held by
  // the record.
  d.cfa_hash = plane_hash(info.cfa_pix, info.cfa_pix_size);
  // The second frame of a dual-pixel file sits in the same block, after cfa_pix_size bytes.
  d.dual_pixel_hash = plane_hash(info.cfa_pix_canon_dual_pixel, info.cfa_pix_size);
  d.img_hash = plane_hash(info.img_pix, info.img_pix_size);
  // This plane is sized from the geometry at 8 bytes a pixel. The check keeps a negative dimension
  // from turning into a huge unsigned length, and widening before the multiplication avoids 32-bit
  // overflow.
  if (info.image && info.geometry.width > 0 && info.geometry.height > 0) {
    d.image_hash =
        plane_hash(info.image, uint64_t(info.geometry.width) * uint64_t(info.geometry.height) * 8);
  }
  release_load_buffers(&info);
  release_image_info(&info);
  return d;
}

struct SampleCase {
  const char* file;
  Decoded expected;
};

// Without this overload GoogleTest would describe the parameter by its raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.file; }

class DecodedSamples : public testing::TestWithParam<SampleCase> {};

TEST_P(DecodedSamples, DecodeAsRecorded) {
  const SampleCase& c = GetParam();
  OR_REQUIRE_SAMPLE(path, c.file);
  EXPECT_EQ(decode_planes(path.string()), c.expected);
}

// clang-format off
const SampleCase kSamples[] = {
    {"colorchart.dng",
     {0, 0, 1888, 1182, 1888, 1182, 2056, 15000, 4112, 30000, 0x94949494, 0x247a66a7b2b48e29ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}},
    {"IMG_1361.dng",
     {0, -9292, 4032, 3024, 4032, 3024, 0, 0, 0, 0, 0x00000000, 0x0000000000000000ull, 0x0000000000000000ull, 0xb540ca68e8c3c325ull, 0x0000000000000000ull}},
    {"camera/blackmagic_pocket4k_ljpeg.dng",
     {0, 0, 4128, 2176, 4128, 2176, 512, 65535, 512, 65535, 0x94949494, 0x225a4b79d2b4ee01ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}},
    {"camera/canon_eos6d_lossy_linear.dng",
     {0, 0, 1224, 816, 1224, 816, 0, 65535, 0, 65535, 0x00000000, 0x0000000000000000ull, 0x0000000000000000ull, 0xd0a6da73a182baf1ull, 0x0000000000000000ull}},
    {"camera/nikon_d90_linearraw_ljpeg.dng",
     {0, 0, 1328, 2000, 1328, 2000, 0, 65535, 0, 65535, 0x00000000, 0x0000000000000000ull, 0x0000000000000000ull, 0x45df5bec91615d70ull, 0x0000000000000000ull}},
    {"Canon-R6-pruned.CR3",
     {0, -1, 3584, 2386, 3584, 2386, 0, 4095, 0, 0, 0x94949494, 0x90bbdf98c0062325ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(RealFiles, DecodedSamples, testing::ValuesIn(kSamples));

// The name becomes part of the test's name, so it must be unique in the table and made of letters,
// digits and underscores.
struct KitCr2Case {
  const char* name;
  canon_fixtures::Cr2Spec spec;
  Decoded expected;
};

void PrintTo(const KitCr2Case& c, std::ostream* os) { *os << c.name; }

class DecodedKitCr2 : public testing::TestWithParam<KitCr2Case> {};

TEST_P(DecodedKitCr2, DecodeAsRecorded) {
  const KitCr2Case& c = GetParam();
  // The file object lives until the end of the test, because decode_planes uses the path twice,
  // once to open and once to load.
  const test_support::TempFile file(
      canon_fixtures::write_canon_cr2(c.spec, canon_fixtures::cr2_picture(c.spec)), ".CR2");
  EXPECT_EQ(decode_planes(file.path().string()), c.expected);
}

// The slices add up to the raw width: two of 24 columns and a last one of 16 make 64. Change
// raw_width and slices together.
canon_fixtures::Cr2Spec masked_big_endian() {
  canon_fixtures::Cr2Spec spec;
  spec.order = canon_fixtures::ByteOrder::big;
  spec.raw_width = 64;
  spec.raw_height = 24;
  spec.slices = {2, 24, 16};
  spec.image_area = {12, 2, 63, 23};
  spec.color_data = false;
  return spec;
}

// The recorded cfa_hash equals that of the plain case, so the second frame must leave the first
// one as it was; its own samples show up in dual_pixel_hash.
canon_fixtures::Cr2Spec dual_pixel() {
  canon_fixtures::Cr2Spec spec;
  spec.model = "Canon EOS 5D Mark IV";
  spec.model_id = 0x80000349;
  spec.dual_pixel = true;
  return spec;
}

// clang-format off
const KitCr2Case kKitCr2[] = {
    {"plain", {},
     {0, 0, 24, 6, 24, 6, 0, 15000, 0, 30000, 0x49494949, 0x11d5e3187454cfadull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}},
    {"masked_big_endian", masked_big_endian(),
     {0, 0, 64, 24, 64, 24, 7047, 4095, 56376, 32760, 0x49494949, 0x5efa6177f89e811dull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull}},
    {"dual_pixel", dual_pixel(),
     {0, 0, 24, 6, 24, 6, 0, 15000, 0, 30000, 0x94949494, 0x11d5e3187454cfadull, 0x1d0f1b3e918cd4a3ull, 0x0000000000000000ull, 0x0000000000000000ull}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(KitFiles, DecodedKitCr2, testing::ValuesIn(kKitCr2),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
