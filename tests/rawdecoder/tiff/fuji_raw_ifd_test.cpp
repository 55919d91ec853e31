// Fuji's raw IFD from hand-made directories: black levels, data length, white balance.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/tiff/fuji_raw_ifd.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// A little-endian raw IFD at position 0 whose values at offsets follow the entries.
class RawIfd {
 public:
  // Adds an entry whose value sits in the entry itself. Returning the object lets calls be
  // chained, and entries keep the order of the calls.
  RawIfd& value(uint16_t tag, uint16_t type, uint32_t count, uint32_t v) {
    entries_.push_back({tag, type, count, v, {}});
    return *this;
  }
  // Adds an entry whose values are stored after the directory, even when they would fit in the
  // entry.
  RawIfd& values(uint16_t tag, uint16_t type, const std::vector<uint32_t>& vs) {
    entries_.push_back({tag, type, uint32_t(vs.size()), 0, vs});
    return *this;
  }
  // Signed rationals: numerator and denominator in turn.
  RawIfd& rationals(uint16_t tag, const std::vector<uint32_t>& parts) {
    // Each rational takes two parts, so the count is half the number of parts.
    entries_.push_back({tag, kTiffSignedRational, uint32_t(parts.size() / 2), 0, parts});
    return *this;
  }
  // Lays the file out as a two-byte entry count, 12 bytes per entry, and then the values of all
  // entries in turn.
  std::vector<uint8_t> file() const {
    std::vector<uint8_t> f;
    put(f, uint16_t(entries_.size()), 2);
    // With two entries the values start at 2 + 12 x 2 = 26.
    uint32_t data_at = uint32_t(2 + 12 * entries_.size());
    std::vector<uint8_t> data;
    for (const Entry& e : entries_) {
      put(f, e.tag, 2);
      put(f, e.type, 2);
      put(f, e.count, 4);
      // The offset must be taken before this entry's values are appended. If the first of two
      // entries has four values, it points to 26 and the second to 26 + 16 = 42.
      put(f, e.data.empty() ? e.v : data_at + uint32_t(data.size()), 4);
      for (uint32_t v : e.data) put(data, v, 4);
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
  }

 private:
  // v counts only while data is empty; otherwise the entry holds an offset in its place.
  struct Entry {
    uint16_t tag, type;
    uint32_t count, v;
    std::vector<uint32_t> data;
  };
  static void put(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  std::vector<Entry> entries_;
};

// Builds the directory's bytes and reads them in the constructor, so a test only has to check the
// finished record.
struct RawIfdRecord : DefaultedRecord {
  explicit RawIfdRecord(const RawIfd& ifd, int64_t data_offset = 100000,
                        uint32_t section_size = 1000000)
      : bytes(ifd.file()) {
    lend_file_bytes(&info, bytes);
    info.order = kByteOrderIntel;
    // The offset and the section size must be set before the read, which works from them.
    info.data_offset = data_offset;
    info.fuji.RAF_raw_ifd_size = section_size;
    read_raf_raw_ifd(0, 0, &info);
  }
  // Kept as a member so that the bytes lent to the record outlive the constructor.
  std::vector<uint8_t> bytes;
};

TEST(RafRawIfd, SizeBitsAndWhereTheSamplesAre) {
  RawIfdRecord r(RawIfd()
                     .value(0xF001, kTiffLong, 1, 6160)
                     .value(0xF002, kTiffLong, 1, 4032)
                     .value(0xF003, kTiffLong, 1, 16)
                     .value(0xF007, kTiffLong, 1, 2048)
                     .value(0xF008, kTiffLong, 1, 1234));
  EXPECT_EQ(r.info.geometry.raw_width, 6160);
  EXPECT_EQ(r.info.geometry.raw_height, 4032);
  EXPECT_EQ(r.info.fuji.fuji_bits_per_sample, 16u);
  // The entry is relative to the data offset the record already had, and is added to it.
  EXPECT_EQ(r.info.data_offset, 100000 + 2048);
  EXPECT_EQ(r.info.data_length, 1000000u - 2048u);  // the section's end, not the entry's value
  RawIfdRecord without_offset(RawIfd().value(0xF008, kTiffLong, 1, 1234).value(0xF003, 3, 1, 16));
  // With no 0xF007 entry, the length is taken from 0xF008.
  EXPECT_EQ(without_offset.info.data_length, 1234u);
  EXPECT_EQ(without_offset.info.fuji.fuji_bits_per_sample, 14u);  // not a LONG: the default
}

TEST(RafRawIfd, BlackLevels) {
  struct Case {
    std::string name;
    uint16_t type;
    std::vector<uint32_t> levels;
    int32_t black;
    bool fix;
  };
  // Unequal levels give their largest, 1025, and ask for a fix per position. Equal pairs give the
  // mean cut to a whole number, 4094 / 4 = 1023. Other counts average the values that are not
  // zero, (510 + 512 + 514) / 3 = 512, and give 65535 if there are none. Huge levels are held to
  // the largest signed 32-bit number.
  const Case cases[] = {
      {"equal", kTiffLong, {1024, 1024, 1024, 1024}, 1024, false},
      {"per position", kTiffLong, {1022, 1024, 1023, 1025}, 1025, true},
      {"pairs equal", kTiffLong, {1022, 1022, 1025, 1025}, 1023, false},
      {"one zero", 3, {1024, 1024, 0, 1024}, 1024, false},
      {"all zero", kTiffLong, {0, 0, 0, 0}, 0, false},
      {"huge", kTiffLong, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0x7FFFFFFF, false},
      {"other count", kTiffLong, {510, 512, 0, 514, 0, 0}, 512, false},
      {"other count zero", kTiffLong, {0, 0, 0}, 65535, false},
  };
  for (const Case& c : cases) {
    RawIfdRecord r(RawIfd().values(0xF00A, c.type, c.levels));
    EXPECT_EQ(r.info.levels.black, c.black) << c.name;
    // This copy has 16 bits, so the huge case keeps only the low half, 0xFFFF.
    EXPECT_EQ(r.info.fuji.fuji_dr_black, uint16_t(c.black)) << c.name;
    EXPECT_EQ(r.info.fuji.fuji_needs_black_fix, c.fix) << c.name;
    if (c.fix) {
      // The four levels are kept in the file's order, since each belongs to one position.
      for (size_t k = 0; k < 4; ++k) EXPECT_EQ(r.info.fuji.fuji_blacks[k], c.levels[k]);
    }
  }
}

TEST(RafRawIfd, StandardWhiteBalance) {
  // Standard light A, then D65: tungsten, cloudy, the D65 whites and daylight (27 % / 73 %).
  RawIfdRecord both(RawIfd().values(0xF00C, kTiffLong, {300, 450, 900, 17, 300, 600, 600, 21}));
  EXPECT_EQ(both.info.colour.tungsten_temperature, 2800.0f);
  // Each group is green, red, blue and a light source code, and gains are relative to green: 450 /
  // 300 = 1.5 and 900 / 300 = 3.
  EXPECT_FLOAT_EQ(both.info.colour.tungsten_red, 1.5f);
  EXPECT_FLOAT_EQ(both.info.colour.tungsten_blue, 3.0f);
  EXPECT_FLOAT_EQ(both.info.colour.cloudy_red, 2.0f);
  EXPECT_FLOAT_EQ(both.info.colour.cloudy_blue, 2.0f);
  // The whites are the raw numbers, red first and then green, not gains.
  EXPECT_EQ(both.info.fuji.fuji_D65_whites[0], 600);
  EXPECT_EQ(both.info.fuji.fuji_D65_whites[1], 300);
  EXPECT_EQ(both.info.colour.daylight_temperature, 5500.0f);
  // R = 0.27 x 450 + 0.73 x 600 = 559, G = 300, B = (0.27 x 900 + 0.73 x 600) x 0.8555 = 582
  EXPECT_FLOAT_EQ(both.info.colour.daylight_red, 559.0f / 300.0f);
  // Both mixtures are cut to whole numbers before the division: 559.5 becomes 559 and 582.6
  // becomes 582.
  EXPECT_FLOAT_EQ(both.info.colour.daylight_blue, 582.0f / 300.0f);

  // A tungsten preset an earlier source filled stays as it was.
  const std::vector<uint8_t> bytes =
      RawIfd().values(0xF00C, kTiffLong, {300, 450, 900, 17, 300, 600, 600, 21}).file();
  // Built by hand because the preset has to be in the record before the directory is read.
  DefaultedRecord earlier;
  lend_file_bytes(&earlier.info, bytes);
  earlier.info.order = kByteOrderIntel;
  earlier.info.colour.tungsten_red = 0.9f;
  earlier.info.colour.tungsten_green = 1.0f;
  read_raf_raw_ifd(0, 0, &earlier.info);
  EXPECT_EQ(earlier.info.colour.tungsten_red, 0.9f);
  // Only the gains are kept from the earlier source; the temperature is still filled in.
  EXPECT_EQ(earlier.info.colour.tungsten_temperature, 2800.0f);

  // A zero green leaves its preset unset rather than infinite.
  RawIfdRecord zero_green(RawIfd().values(0xF00C, kTiffLong, {0, 450, 900, 17, 0, 600, 600, 21}));
  EXPECT_EQ(zero_green.info.colour.tungsten_temperature, 2800.0f);
  EXPECT_EQ(zero_green.info.colour.tungsten_red, 0.0f);
  EXPECT_EQ(zero_green.info.colour.cloudy_red, 0.0f);
  EXPECT_EQ(zero_green.info.colour.daylight_red, 0.0f);

  // Only the second group at D65: cloudy and the D65 whites.
  RawIfdRecord d65(RawIfd().values(0xF00C, kTiffLong, {300, 450, 900, 0, 300, 600, 600, 21}));
  EXPECT_EQ(d65.info.colour.tungsten_red, 0.0f);
  EXPECT_FLOAT_EQ(d65.info.colour.cloudy_red, 2.0f);
  // Daylight is mixed from both groups, so it stays unset when the first is not standard light A.
  EXPECT_EQ(d65.info.colour.daylight_red, 0.0f);
}

TEST(RafRawIfd, GainsAndCounts) {
  RawIfdRecord r(RawIfd()
                     .values(0xF00E, kTiffSignedLong, {302, 604, 453})
                     .values(0xF00D, kTiffSignedLong, {0, 604, 453})    // zero green: left unset
                     .values(0xF00C, kTiffLong, {300, 450, 900, 17}));  // wrong count: passed over
  // Green comes first here too: 604 / 302 = 2 and 453 / 302 = 1.5.
  EXPECT_FLOAT_EQ(r.info.colour.camera_red, 2.0f);
  EXPECT_FLOAT_EQ(r.info.colour.camera_blue, 1.5f);
  EXPECT_EQ(r.info.colour.auto_red, 0.0f);
  EXPECT_EQ(r.info.colour.tungsten_red, 0.0f);
}

// The lens tables reach the fits: a vignetting table of 8 knots gives a record.
TEST(RafRawIfd, LensTablesAreFitted) {
  // The table is a header, 8 knots at i / 8, and 8 brightness values of 100 - i x i percent,
  // falling from 99 to 36.
  std::vector<uint32_t> table = {1000, 8};
  for (uint32_t i = 1; i <= 8; ++i) table.insert(table.end(), {i, 8});
  for (uint32_t i = 1; i <= 8; ++i) table.insert(table.end(), {100 - i * i, 1});
  RawIfdRecord r(RawIfd().rationals(0xF010, table));
  ASSERT_NE(r.info.dng.dng_vignette_data, nullptr);
  // Brightness falls towards the corner, so the correction has to grow with the radius and its
  // first term is positive.
  EXPECT_GT(r.info.dng.dng_vignette_data->vignette_coefficients[0], 0.0);
}

TEST(RafRawIfd, EmptyOrHugeDirectoriesAreNotRead) {
  // The braces matter: with parentheses this line would declare a function.
  RawIfdRecord empty{RawIfd()};
  EXPECT_EQ(empty.info.fuji.fuji_bits_per_sample, 14u);
  EXPECT_EQ(empty.info.data_offset, 100000);
  // The file ends after the count, so none of the entries it announces are there.
  std::vector<uint8_t> huge = {0x01, 0x02};  // 513 entries
  DefaultedRecord r;
  lend_file_bytes(&r.info, huge);
  // A preset of 7 shows that the read leaves the record alone.
  r.info.geometry.raw_width = 7;
  read_raf_raw_ifd(0, 0, &r.info);
  EXPECT_EQ(r.info.geometry.raw_width, 7);
}

}  // namespace
