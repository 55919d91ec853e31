/*
 * Feeds hand-built Nikon maker notes to the reader and checks the record fields they set. For the
 * newer layout, a table row pairs a function that adds tags with one that checks the result; the
 * parameterised test wraps the tags in a note, once per byte order, and reads it into a fresh
 * record. Capture edit data has its own builder because it stays little-endian in a note of either
 * order. The last test reads a bare directory, whose byte order the caller must supply.
 */
#include "rawdecoder/makernotes/nikon_maker_note.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using Bytes = std::vector<uint8_t>;

// A note of the newer layout: "Nikon", version bytes, then a TIFF whose first IFD holds the
// entries `write` adds; offsets count from that TIFF's header.
std::vector<uint8_t> newer_note(ByteOrder order, const std::function<void(TiffIfd&)>& write) {
  TiffBuilder tiff(order);
  write(tiff.add_ifd());
  // This header is ten bytes long, so an offset of 8 inside the TIFF means byte 18 of the note.
  std::vector<uint8_t> bytes = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
  const std::vector<uint8_t> body = tiff.bytes();
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

// Writes in place without growing the vector, so the four bytes at `at` must already exist.
void put_u32le(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Capture edit records (little-endian): an identifier, 14 bytes, a size counting the data and
// the size field itself, and the data; each starts size + 18 bytes after the one before, the
// first at 22.
std::vector<uint8_t> capture_block(
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& records) {
  std::vector<uint8_t> block(22, 0);
  for (const auto& [id, data] : records) {
    // Taken before the block grows, so it is where this record starts. One data byte makes a
    // record of 23 bytes at 22 with a size field of 5; 5 + 18 = 23 puts the next record at 45.
    const size_t at = block.size();
    block.resize(at + 22 + data.size(), 0);
    put_u32le(block, at, id);
    put_u32le(block, at + 18, uint32_t(data.size() + 4));
    std::copy(data.begin(), data.end(), block.begin() + long(at) + 22);
  }
  block.resize(block.size() + 30, 0);  // the last record's head and data stay inside the count
  return block;
}

std::vector<uint8_t> doubles_le(double a, double b) {
  std::vector<uint8_t> out(26, 0);
  std::memcpy(out.data(), &a, 8);
  std::memcpy(out.data() + 8, &b, 8);
  out[24] = 1;  // the balance stays enabled
  return out;
}

// `write` runs once per byte order and must add the same tags each time. `name` becomes part of
// the test's name, so it must be unique and hold only letters, digits or underscores.
struct NikonNoteCase {
  const char* name;
  const char* model;
  std::function<void(TiffIfd&)> write;
  std::function<void(const _QVImageInfo&)> check;
};

const NikonNoteCase kCases[] = {
    {"IsoCodeCountsWholeStops", "NIKON D850",
     [](TiffIfd& n) {
       n.set_bytes(0x0025, TiffType::undefined, Bytes{64, 0, 0, 0, 1, 3, 0, 0});
     },
     [](const _QVImageInfo& i) {
       // Code 64 gives exactly 100, and code 84 in the next case gives 400, two stops more.
       EXPECT_EQ(i.metadata.iso_speed[0], 100u);
       EXPECT_EQ(i.nikon.nikon_iso_tag, 64);
       EXPECT_FLOAT_EQ(i.nikon.nikon_iso_exp, 2.0f / 3);
     }},
    {"IsoCode84Is400", "NIKON D850",
     [](TiffIfd& n) {
       n.set_bytes(0x0025, TiffType::undefined, Bytes{84, 0, 0, 0, 2, 2, 0, 0});
     },
     [](const _QVImageInfo& i) {
       EXPECT_EQ(i.metadata.iso_speed[0], 400u);
       EXPECT_FLOAT_EQ(i.levels.camera_iso_exp, -0.5f);
     }},
    {"SerialCharactersCountModuloTen", "NIKON D850",
     [](TiffIfd& n) { n.set_ascii(0x001D, "12A4"); },
     [](const _QVImageInfo& i) {
       // 'A' is 65 and 65 % 10 = 5. Digits are kept as they are: '1' is 49 and would otherwise
       // become 9.
       ASSERT_NE(i.metadata.serial_number, nullptr);
       EXPECT_STREQ(i.metadata.serial_number, "1254");
     }},
    {"CaptureRotationKeepsFormerOrientation", "NIKON D850",
     [](TiffIfd& n) {
       n.set_bytes(0x0E01, TiffType::undefined, capture_block({{0x76A43207, {90, 0}}}));
     },
     [](const _QVImageInfo& i) {
       // The test below presets orientation 3. The edit's 90 turns it into 6, and the 3 moves to
       // the thumbnail.
       EXPECT_EQ(i.geometry.flip, 90);
       EXPECT_EQ(i.metadata.orientation, 6);
       EXPECT_EQ(i.thumbnail.thumb_orientation, 3);
     }},
    {"CaptureBalanceReplacesAsShot", "NIKON D850",
     [](TiffIfd& n) {
       n.set_bytes(0x0E01, TiffType::undefined,
                   capture_block({{0x76A43204, {1}}, {0xBF3C6C20, doubles_le(2.0, 1.5)}}));
     },
     [](const _QVImageInfo& i) {
       EXPECT_FLOAT_EQ(i.colour.camera_red, 2.0f);
       EXPECT_FLOAT_EQ(i.colour.camera_blue, 1.5f);
     }},
    {"CaptureBalanceOfTheD1IsScaled", "NIKON D1",
     [](TiffIfd& n) {
       n.set_bytes(0x0E01, TiffType::undefined,
                   capture_block({{0x76A43204, {1}}, {0xBF3C6C20, doubles_le(2.0, 1.5)}}));
     },
     [](const _QVImageInfo& i) {
       // Same edit as in the case before, but this model gives 512 / 527, about 0.97, and 384 /
       // 317, about 1.21.
       EXPECT_FLOAT_EQ(i.colour.camera_red, float(2.0 * 256 / 527));
       EXPECT_FLOAT_EQ(i.colour.camera_blue, float(1.5 * 256 / 317));
     }},
    {"CaptureBalanceOfOnesIsIgnored", "NIKON D850",
     [](TiffIfd& n) {
       n.set_bytes(0x0E01, TiffType::undefined,
                   capture_block({{0x76A43204, {1}}, {0xBF3C6C20, doubles_le(1.0, 1.0)}}));
     },
     [](const _QVImageInfo& i) { EXPECT_EQ(i.colour.camera_red, 0.0f); }},
    {"LevelsBecomeAnalogBalanceBesideCamMul", "NIKON D850",
     [](TiffIfd& n) {
       n.set_rationals(0x000C, {{3, 1}, {3, 2}, {1, 1}, {1, 1}});
       n.set_bytes(
           0x0097, TiffType::undefined,
           Bytes{'0', '1', '0', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 0,   0,   0,   0,   0, 2, 2, 1, 1, 3, 3, 2, 2});  // the same in both byte orders
     },
     [](const _QVImageInfo& i) {
       // The levels start at byte 20: 0x0202 / 0x0101 = 2.0 and 0x0303 / 0x0202 = 1.5. Dividing
       // the 0x000C values by them leaves 3 / 2.0 = 1.5 and 1.5 / 1.5 = 1.0 as the analog balance.
       EXPECT_FLOAT_EQ(i.colour.camera_red, 2.0f);
       EXPECT_FLOAT_EQ(i.colour.camera_blue, 1.5f);
       EXPECT_FLOAT_EQ(i.colour.camera_analog_balance_red, 1.5f);
       EXPECT_FLOAT_EQ(i.colour.camera_analog_balance_blue, 1.0f);
     }},
    {"EmptySerialTextAndShortLensDataReadNothing", "NIKON D850",
     [](TiffIfd& n) {
       // Text with a count of 0 must leave the serial number null, not make it an empty string.
       n.add_raw(0x00A0, 2, 0, 0);
       n.add_raw(0x0098, 7, 2, 0);
     },
     [](const _QVImageInfo& i) {
       EXPECT_EQ(i.metadata.serial_number, nullptr);
       EXPECT_EQ(i.metadata.lens_name_str[0], '\0');
     }},
    {"CompressionKindAndCurvePosition", "NIKON D850",
     [](TiffIfd& n) {
       n.set(0x0093, TiffType::u16, {4});
       n.set_bytes(0x0096, TiffType::undefined, std::vector<uint8_t>(16, 0x46));
     },
     [](const _QVImageInfo& i) {
       EXPECT_EQ(i.nikon.nikon_compression_type, 4);
       // Sixteen bytes are stored outside the entry, so their position lies past the ten header
       // bytes.
       EXPECT_GT(i.curve_offset, 10);
     }},
};

class NikonMakerNote : public ::testing::TestWithParam<NikonNoteCase> {};

TEST_P(NikonMakerNote, ReadsItsTags) {
  const NikonNoteCase& c = GetParam();
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    DefaultedRecord r;
    std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "%s", c.model);
    r.info.metadata.orientation = 3;
    // The caller's order is big-endian in both passes. A little-endian note must be read by its
    // own mark, and the caller's order must stand in the record afterwards.
    r.info.order = 0x4D4D;
    const std::vector<uint8_t> bytes = newer_note(order, c.write);
    read_nikon_maker_note(NoteBytes{bytes, 0}, 0, 0, 0x4D4D, &r.info);
    EXPECT_EQ(r.info.order, 0x4D4D);
    EXPECT_EQ(r.info.colour.tungsten_temperature, 3000.0f);
    EXPECT_EQ(r.info.colour.daylight_temperature, 5200.0f);
    c.check(r.info);
  }
}

INSTANTIATE_TEST_SUITE_P(Tags, NikonMakerNote, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The older layout is a bare directory in the caller's order, offsets from the caller's base;
// its levels are the as-shot balance of every model.
TEST(NikonMakerNote, OlderLayoutReadsLevelsAsBalance) {
  TiffBuilder tiff(ByteOrder::big);
  tiff.add_ifd().set_rationals(0x000C, {{5, 2}, {3, 2}, {1, 1}, {1, 1}});
  const std::vector<uint8_t> bytes = tiff.bytes();
  DefaultedRecord r;
  std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "E5400");
  // A bare directory carries no byte-order mark, so 0x4D4D must match the builder's order; the 8
  // steps over the TIFF header. The levels run red, blue, green.
  read_nikon_maker_note(NoteBytes{bytes, 0}, 0, 8, 0x4D4D, &r.info);
  EXPECT_FLOAT_EQ(r.info.colour.camera_red, 2.5f);
  EXPECT_FLOAT_EQ(r.info.colour.camera_green, 1.0f);
  EXPECT_FLOAT_EQ(r.info.colour.camera_blue, 1.5f);
  EXPECT_EQ(r.info.nikon.nikon_compression_type, 2);
}

}  // namespace
