// The Pentax, Ricoh and Samsung maker note, reached from the EXIF IFD: the header scan, the
// Pentax tags, the Huffman code, the level block and the Samsung tags with their masking table
// and lens data.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/makernotes/maker_note_fixture.h"

namespace {

using makernote_test::read_first_ifd_as_exif;
using test_support::ByteOrder;
using test_support::MakerNoteLayout;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::RecordOnBytes;

using FillNote = std::function<void(TiffIfd&)>;

struct NoteFile {
  std::string make = "PENTAX";
  std::string model = "PENTAX K-5";
  ByteOrder file_order = ByteOrder::little;
  ByteOrder note_order = ByteOrder::big;
  std::vector<uint8_t> prefix = {'A', 'O', 'C', 0, 'M', 'M'};
  bool note_relative = false;
};

// A file whose first IFD is read as the EXIF IFD, its maker note filled by `fill` (a dozen
// unread tags first, as cameras write many).
std::unique_ptr<RecordOnBytes> read_note(const NoteFile& f, const FillNote& fill,
                                         const makernote_test::Prepare& prepare = {}) {
  TiffBuilder tiff(f.file_order);
  MakerNoteLayout layout;
  layout.prefix = f.prefix;
  layout.order = f.note_order;
  if (f.note_relative) layout.offsets_from = 0;
  TiffIfd& note = tiff.add_ifd().set_maker_note_ifd(layout);
  for (uint16_t tag = 0x0100; tag < 0x010D; ++tag) note.set(tag, TiffType::u16, {0});
  fill(note);
  return read_first_ifd_as_exif(tiff, [&](_QVImageInfo* info) {
    copy_text(info->metadata.make, f.make);
    copy_text(info->metadata.model, f.model);
    if (prepare) prepare(info);
  });
}

const FillNote kWhiteLevel = [](TiffIfd& note) { note.set(0x007E, TiffType::u32, {12345}); };

// The scan steps over the header words and follows its byte-order marks, whatever the file's
// own order.
TEST(PentaxNoteHeader, IsFoundBehindEachHeader) {
  struct Case {
    const char* name;
    ByteOrder file, note;
    std::vector<uint8_t> prefix;
  };
  const Case cases[] = {
      {"AocMmInIiFile", ByteOrder::little, ByteOrder::big, {'A', 'O', 'C', 0, 'M', 'M'}},
      {"AocIiInMmFile", ByteOrder::big, ByteOrder::little, {'A', 'O', 'C', 0, 'I', 'I'}},
      {"AocMmInMmFile", ByteOrder::big, ByteOrder::big, {'A', 'O', 'C', 0, 'M', 'M'}},
      {"PentaxIi",
       ByteOrder::big,
       ByteOrder::little,
       {'P', 'E', 'N', 'T', 'A', 'X', ' ', 0, 'I', 'I'}},
      {"BareInFileOrder", ByteOrder::little, ByteOrder::little, {}},
  };
  for (const Case& c : cases) {
    NoteFile f;
    f.file_order = c.file;
    f.note_order = c.note;
    f.prefix = c.prefix;
    const auto record = read_note(f, kWhiteLevel);
    EXPECT_EQ(record->info()->levels.maximum, 12345) << c.name;
    EXPECT_EQ(record->info()->samsung_raw_w, 65535) << c.name;
  }
}

TEST(PentaxNoteHeader, NoCountInFortyWordsChangesNothing) {
  TiffBuilder tiff(ByteOrder::little);
  tiff.add_ifd().set_bytes(TiffTag::kMakerNote, TiffType::undefined,
                           std::vector<uint8_t>(120, 0x41));
  const auto record = read_first_ifd_as_exif(tiff, [](_QVImageInfo* info) {
    copy_text(info->metadata.make, "PENTAX");
    info->samsung_raw_w = 7;
  });
  EXPECT_EQ(record->info()->samsung_raw_w, 7);
}

TEST(PentaxNote, IsoCodes) {
  struct Case {
    uint16_t code;
    uint32_t iso;
  };
  const Case cases[] = {{3, 50},      {21, 3200},    {39, 204800}, {41, 409600},
                        {44, 819200}, {48, 1600000}, {49, 99},     {258, 50},
                        {278, 51200}, {3200, 3200},  {100, 100},   {279, 99}};
  for (const Case& c : cases) {
    const auto record = read_note(
        {}, [&](TiffIfd& note) { note.set(0x0014, TiffType::u16, {c.code}); },
        [](_QVImageInfo* info) { info->metadata.iso_speed[0] = 99; });
    EXPECT_EQ(record->info()->metadata.iso_speed[0], c.iso) << c.code;
  }
}

// Times fill the three slots in file order; a fourth replaces the last.
TEST(PentaxNote, HdrExposureTimes) {
  const auto record = read_note({}, [](TiffIfd& note) {
    for (uint32_t time : {250u, 1000u, 4000u, 8000u}) note.add_raw(0x0012, 4, 1, time);
  });
  const uint32_t* times = record->info()->pentax.pentax_hdr_exp_times;
  EXPECT_EQ(times[0], 250u);
  EXPECT_EQ(times[1], 1000u);
  EXPECT_EQ(times[2], 8000u);
}

// Listed multi-shot bodies with an image type of a set get it as their raw type, once.
TEST(PentaxNote, MultiShotType) {
  struct Case {
    uint32_t model_number;
    uint16_t image_type;
    int32_t before, after;
  };
  const Case cases[] = {{78400, 7, 0, 7}, {78400, 5, 0, 0}, {78400, 6, 8, 8}, {12345, 7, 0, 0}};
  for (const Case& c : cases) {
    const auto record = read_note(
        {},
        [&](TiffIfd& note) {
          note.set(0x0005, TiffType::u32, {c.model_number});
          note.set(0x0008, TiffType::u16, {c.image_type});
        },
        [&](_QVImageInfo* info) { info->pentax.pentax_raw_type = c.before; });
    EXPECT_EQ(record->info()->pentax.pentax_raw_type, c.after)
        << c.model_number << " " << c.image_type;
  }
}

// In a DNG the DNG's own crop, size and levels stand; balance and the table position do not.
TEST(PentaxNote, DngKeepsItsOwnValues) {
  const auto record = read_note(
      {},
      [](TiffIfd& note) {
        note.set(0x0038, TiffType::u16, {10, 12});
        note.set(0x0039, TiffType::u16, {3008, 2000});
        note.set(0x007E, TiffType::u32, {12345});
        note.set(0x0200, TiffType::u16, {100, 100, 100, 100});
        note.set(0x0201, TiffType::u16, {8000, 4000, 4000, 6000});
        note.set_bytes(0x0220, TiffType::undefined, std::vector<uint8_t>(59, 0));
      },
      [](_QVImageInfo* info) {
        info->dng.dng_img_data = create_dng_image_data().release();
        info->metadata.iso_speed[0] = 400;
      });
  const _QVImageInfo* info = record->info();
  EXPECT_EQ(info->geometry.left_trim, kDefaultTrim);
  EXPECT_EQ(info->geometry.width, 0);
  EXPECT_NE(info->levels.maximum, 12345);
  EXPECT_NE(info->levels.black, 100);
  EXPECT_EQ(info->pentax.first_decode, nullptr);
  EXPECT_NE(info->meta_offset, 0);
  EXPECT_FLOAT_EQ(info->colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(info->levels.camera_iso_exp, 0.5f);  // the raw width of 3008 still counts
}

// Levels with a zero green would give an infinite multiplier: the preset stays absent.
TEST(PentaxNote, ZeroGreenLeavesPresetAbsent) {
  const auto record = read_note({}, [](TiffIfd& note) {
    note.set(0x0201, TiffType::u16, {8000, 0, 4000, 6000});
    note.set(0x0210, TiffType::u16, {8000, 4000, 0, 6000});
  });
  EXPECT_EQ(record->info()->colour.camera_red, 0.0f);
  EXPECT_EQ(record->info()->colour.camera_blue, 0.0f);
  EXPECT_EQ(record->info()->colour.tungsten_red, 0.0f);
  EXPECT_FLOAT_EQ(record->info()->colour.tungsten_temperature, 2800.0f);
}

// Tag 0x0220: 14 bytes, N codes left-aligned in 12 bits, N lengths.
std::vector<uint8_t> huffman_block(const std::vector<uint16_t>& codes,
                                   const std::vector<uint8_t>& lengths, bool little) {
  std::vector<uint8_t> block(14, 0);
  for (uint16_t code : codes) {
    block.push_back(uint8_t(little ? code : code >> 8));
    block.push_back(uint8_t(little ? code >> 8 : code));
  }
  block.insert(block.end(), lengths.begin(), lengths.end());
  return block;
}

TEST(PentaxNoteHuffman, BuildsTheLookupOfThirteenCodes) {
  // Symbol 0: 00, symbol 1: 010, symbols 2 to 10: 0110 to 1110; 11 and 12 have no code.
  std::vector<uint16_t> codes = {0x000, 0x400};
  std::vector<uint8_t> lengths = {2, 3};
  for (uint16_t i = 0; i < 11; ++i) {
    codes.push_back(uint16_t(((6 + i) & 15) << 8));
    lengths.push_back(i < 9 ? 0xF4 : 0);  // the high four bits are not part of the length
  }
  const auto record = read_note({}, [&](TiffIfd& note) {
    note.set_bytes(0x0220, TiffType::undefined, huffman_block(codes, lengths, true));
  });
  const uint16_t* lookup = record->info()->pentax.first_decode;
  ASSERT_NE(lookup, nullptr);
  EXPECT_EQ(lookup[0x000], (2 << 8) | 0);
  EXPECT_EQ(lookup[0x3FF], (2 << 8) | 0);
  EXPECT_EQ(lookup[0x400], (3 << 8) | 1);
  EXPECT_EQ(lookup[0x600], (4 << 8) | 2);
  EXPECT_EQ(lookup[0xEFF], (4 << 8) | 10);
  EXPECT_EQ(lookup[0xF00], 0);  // 1111 starts no code
}

// A length above 12 cannot be looked up in 12 bits (it would shift by a negative count), and
// overlapping codes cannot both decode: such tables are refused.
TEST(PentaxNoteHuffman, RefusesLongOrOverlappingCodes) {
  const std::vector<std::vector<uint8_t>> refused = {{13, 3}, {2, 1}};
  for (const auto& lengths : refused) {
    const std::vector<uint16_t> codes(13, 0x000);
    std::vector<uint8_t> all(13, 0);
    all[0] = lengths[0];
    all[1] = lengths[1];
    const auto record = read_note({}, [&](TiffIfd& note) {
      note.set_bytes(0x0220, TiffType::undefined, huffman_block(codes, all, true));
    });
    EXPECT_EQ(record->info()->pentax.first_decode, nullptr) << int(lengths[0]);
  }
}

// The level block: daylight from its head, then shade, cloudy, ... from records whose greens are
// 8192; cloudy ends the warmer of cloudy and shade.
TEST(PentaxNote, LevelBlockPresetsAndCloudyShadeOrder) {
  std::vector<uint8_t> block(2, 0);
  const auto put = [&](std::vector<uint16_t> values) {
    for (uint16_t v : values) {
      block.push_back(uint8_t(v >> 8));
      block.push_back(uint8_t(v));
    }
  };
  put({16384, 8192, 8192, 12288});  // daylight 2.0, 1.5
  for (int i = 0; i < 6; ++i) {
    block.insert(block.end(), 10, 0);
    if (i == 0) put({8192, 8192, 8192, 16384});  // shade 1.0 / 2.0
    if (i == 1) put({24576, 8192, 8192, 8192});  // cloudy 3.0 / 1.0: redder, swapped
    if (i >= 2) put({4096, 8192, 8000, 4096});   // green not at the unit: ignored
  }
  const uint32_t count = 10 + 18 * 6;
  block.resize(2 + count);
  const auto record = read_note({}, [&](TiffIfd& note) {
    note.set_bytes(0x022D, TiffType::undefined, block).claim_count(count);
  });
  const _QVImageInfo* info = record->info();
  EXPECT_FLOAT_EQ(info->colour.daylight_red, 2.0f);
  EXPECT_FLOAT_EQ(info->colour.daylight_blue, 1.5f);
  EXPECT_FLOAT_EQ(info->colour.cloudy_red, 1.0f);
  EXPECT_FLOAT_EQ(info->colour.cloudy_blue, 2.0f);
  EXPECT_FLOAT_EQ(info->colour.shade_red, 3.0f);
  EXPECT_FLOAT_EQ(info->colour.shade_blue, 1.0f);
  EXPECT_EQ(info->colour.flourescent_red, 0.0f);
}

// --- Samsung ---

NoteFile samsung(const std::string& model = "NX1") {
  NoteFile f;
  f.make = "SAMSUNG";
  f.model = model;
  f.prefix = {};
  f.note_order = f.file_order;
  f.note_relative = true;
  return f;
}

const std::vector<int64_t> kMask = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};

TEST(SamsungNote, LevelPresetsNeedGreensBelowRedAndBlue) {
  const auto record = read_note(samsung(), [](TiffIfd& note) {
    note.set(0xA020, TiffType::u32, kMask);
    // Tungsten (start 8: m8, m9, m10, m0): R equals G1 once unmasked, so nothing is set.
    note.set(0xA023, TiffType::u32, {1000 + 5, 1000 + 3, 500 + 5, 2000 + 3});
    // Daylight (start 1: m1 to m4): 2000 / 1000 and 1500 / 1000.
    note.set(0xA024, TiffType::u32, {2000 + 1, 1000 + 4, 1000 + 1, 1500 + 5});
  });
  const _QVImageInfo* info = record->info();
  EXPECT_EQ(info->colour.tungsten_red, 0.0f);
  EXPECT_EQ(info->colour.tungsten_temperature, 0.0f);
  EXPECT_FLOAT_EQ(info->colour.daylight_red, 2.0f);
  EXPECT_FLOAT_EQ(info->colour.daylight_blue, 1.5f);
  EXPECT_FLOAT_EQ(info->colour.daylight_temperature, 5500.0f);
}

// Colour matrices are stored less their masking entries (from m0); unmasked and over 256 they
// are kept for the profiles built after opening, 0xA032 as the wide-gamut (Adobe RGB) one. A
// DNG's note keeps none, and a short or mistyped entry is skipped.
TEST(SamsungNote, ColourMatricesAreKeptUnmasked) {
  const std::vector<int64_t> matrix = {512, -128, -128, -64, 384, -64, 0, -256, 512};
  std::vector<int64_t> masked;
  for (size_t j = 0; j < matrix.size(); ++j) masked.push_back(matrix[j] - kMask[j]);
  const FillNote fill = [&](TiffIfd& note) {
    note.set(0xA020, TiffType::u32, kMask);
    note.set(0xA030, TiffType::s32, masked);
    note.set(0xA032, TiffType::s32, masked);
  };
  const auto record = read_note(samsung(), fill);
  for (MakerMatrixProfile kind :
       {MakerMatrixProfile::kSamsungColour, MakerMatrixProfile::kSamsungWideGamut}) {
    const MakerColourMatrix& kept = record->info()->colour.maker_colour_matrices[size_t(kind)];
    ASSERT_TRUE(kept.present);
    EXPECT_EQ(kept.adobe_rgb, kind == MakerMatrixProfile::kSamsungWideGamut);
    for (size_t j = 0; j < matrix.size(); ++j) EXPECT_FLOAT_EQ(kept.m[j], matrix[j] / 256.0f);
  }

  const auto dng = read_note(samsung(), fill, [](_QVImageInfo* info) {
    info->dng.dng_img_data = create_dng_image_data().release();
  });
  const auto mistyped = read_note(samsung(), [&](TiffIfd& note) {
    note.set(0xA030, TiffType::s16, masked);
    note.set(0xA032, TiffType::s32, std::vector<int64_t>(masked.begin(), masked.end() - 1));
  });
  for (const auto* info : {dng->info(), mistyped->info()}) {
    for (const MakerColourMatrix& kept : info->colour.maker_colour_matrices)
      EXPECT_FALSE(kept.present);
  }
}

TEST(SamsungNote, EarlyBodiesGetFixedPresetsUnlessTheNoteHasSome) {
  const auto fixed =
      read_note(samsung("nx100"), [](TiffIfd& note) { note.set(0xA003, TiffType::u16, {9}); });
  EXPECT_FLOAT_EQ(fixed->info()->colour.shade_blue, 0.952271f);
  EXPECT_FLOAT_EQ(fixed->info()->colour.tungsten_red, 1.07251f);
  EXPECT_STREQ(fixed->info()->metadata.lens_name_str, "");

  const auto own = read_note(samsung("NX100"), [](TiffIfd& note) {
    note.set(0xA024, TiffType::u32, {2000, 1000, 1000, 1500});
  });
  EXPECT_FLOAT_EQ(own->info()->colour.daylight_red, 2.0f);
  EXPECT_EQ(own->info()->colour.shade_red, 0.0f);
}

// The lens data: distortion (values at exponents -11 and -19 per radius) and lateral colour
// scales give one or three planes; a radius term of 0 would divide by zero and gives none.
TEST(SamsungNote, LensDataToWarp) {
  struct Case {
    const char* name;
    bool distortion;
    std::vector<int64_t> distortion_values;
    bool aberration;
    uint16_t blue_scale, red_scale, radius;
    int planes;  // -1: no record at all
    double k1, k2, red;
  };
  const Case cases[] = {
      {"FlatLensGivesNone", true, {0, 0, 0, -11, 0, -19, 0, 0}, false, 0, 0, 0, -1, 0, 0, 0},
      {"DistortionOnePlane",
       true,
       {0, 0, 950, -11, 950, -19, 0, 0},
       true,
       10000,
       10000,
       1000,
       1,
       1.0,
       950.0 / (0.95 * 0.95 * 1000),
       1.0},
      {"ExponentOutOfRange",
       true,
       {0, 0, 950, -14, 950, -20, 0, 0},
       true,
       10000,
       10000,
       1000,
       1,
       0.0,
       950.0 / (0.95 * 0.95 * 10000),
       1.0},
      {"ScalesOnly", false, {}, true, 12000, 14000, 500, 3, 0.0, 0.0, 1.2},
      {"ZeroRadius", true, {0, 0, 950, -11, 0, 0, 0, 0}, true, 10000, 10000, 0, -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto record = read_note(samsung(), [&](TiffIfd& note) {
      if (c.distortion) note.set(0xA050, TiffType::s32, c.distortion_values);
      if (c.aberration) {
        std::vector<int64_t> values(22, 0);
        values[8] = c.blue_scale;
        values[15] = c.red_scale;
        values[21] = c.radius;
        note.set(0xA051, TiffType::u16, values);
      }
    });
    const _QVImageInfo* info = record->info();
    if (c.planes < 0) {
      EXPECT_EQ(info->dng.dng_warp_data, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(info->dng.dng_warp_data, nullptr) << c.name;
    EXPECT_TRUE(info->dng.dng_warp_data_post_trim);
    EXPECT_EQ(info->dng.dng_warp_data->plane_count, c.planes) << c.name;
    EXPECT_NEAR(info->dng.dng_warp_data->radial_coefficients[0][1], c.k1, 1e-9) << c.name;
    EXPECT_NEAR(info->dng.dng_warp_data->radial_coefficients[0][2], c.k2, 1e-9) << c.name;
    EXPECT_NEAR(info->dng.dng_warp_data->radial_coefficients[0][0], c.red, 1e-9) << c.name;
  }
}

// Levels and blacks from opposite ends of the 32-bit range are subtracted without overflow.
TEST(SamsungNote, AsShotLevelsFarFromTheirBlacks) {
  const auto record = read_note(samsung(), [](TiffIfd& note) {
    note.set(0xA021, TiffType::u32, {0x80000000u, 1000, 1000, 3000});
    note.set(0xA028, TiffType::s32, {1000000000, 0, 0, 1000});
  });
  EXPECT_FLOAT_EQ(record->info()->colour.camera_red, -3147483648.0f / 1000.0f);
  EXPECT_FLOAT_EQ(record->info()->colour.camera_blue, 2.0f);
}

// A full area without width would give a size of 0 and an infinite centre: it is refused.
TEST(SamsungNote, SensorAreaWithoutWidthIsRefused) {
  const auto record = read_note(samsung(), [](TiffIfd& note) {
    note.set(0xA010, TiffType::u32, {100, 0, 100, 4000, 4, 4, 0, 3996});
  });
  EXPECT_EQ(record->info()->samsung_raw_w, 65535);
  EXPECT_EQ(record->info()->geometry.left_trim, kDefaultTrim);
}

}  // namespace
