/*
 * Builds small TIFF files in memory, has read_gps_ifd read their first IFD, and compares the
 * results with the values written. One read has two outputs: property-list items stored under
 * ImageIO GPS keys, and raw latitude and longitude values kept in the image record. GpsRead
 * performs the read while it is constructed and then offers typed lookups, so a test must finish
 * its TiffBuilder before creating one. The parameterized tests run in both byte orders.
 */
#include "rawdecoder/tiff/gps_ifd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/rawdecoder/tiff/tiff_record_fixture.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffBuilder;
using test_support::TiffIfd;
using test_support::TiffType;
using tiff_test::bytes_of;
using tiff_test::RecordOnBytes;

// Reads the header's IFD of `tiff` as a GPS IFD into a fresh dictionary.
class GpsRead {
 public:
  // The read happens in the body, once record_ holds the file and dictionary_ exists. The record's
  // own byte order is passed on, so the same code serves little- and big-endian files.
  explicit GpsRead(const TiffBuilder& tiff) : record_(tiff), dictionary_(plist_new_dict()) {
    _QVImageInfo* info = record_.info();
    next_ = read_gps_ifd(info, record_.first_ifd_offset(), info->order, 0, dictionary_);
  }
  // The dictionary belongs to this object, so nodes returned by item() are borrowed and must not
  // be used after it is gone.
  ~GpsRead() { plist_free(dictionary_); }

  const _QVImageInfo* info() const { return record_.info(); }
  int64_t next() const { return next_; }
  plist_t item(const char* key) const { return plist_dict_get_item(dictionary_, key); }
  uint32_t size() const { return plist_dict_get_size(dictionary_); }

  // Uses EXPECT rather than ASSERT because a function that returns a value cannot contain a fatal
  // assertion. If the item is missing or of another type, the key is printed and -1 comes back, so
  // the caller's comparison normally fails too.
  double real(const char* key) const {
    double value = -1;
    plist_t node = item(key);
    EXPECT_EQ(plist_get_node_type(node), PLIST_REAL) << key;
    plist_get_real_val(node, &value);
    return value;
  }
  uint64_t number(const char* key) const {
    uint64_t value = 0;
    plist_t node = item(key);
    EXPECT_EQ(plist_get_node_type(node), PLIST_UINT) << key;
    plist_get_uint_val(node, &value);
    return value;
  }
  // plist_get_string_val hands over an allocated copy, which is freed here after being copied into
  // the result. A missing string becomes "(none)", so a failed comparison prints something
  // readable.
  std::string text(const char* key) const {
    char* value = nullptr;
    plist_t node = item(key);
    EXPECT_EQ(plist_get_node_type(node), PLIST_STRING) << key;
    plist_get_string_val(node, &value);
    std::string result = value ? value : "(none)";
    std::free(value);
    return result;
  }

 private:
  RecordOnBytes record_;
  plist_t dictionary_;
  int64_t next_ = 0;
};

class GpsIfd : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(GpsIfd, PositionIsKeptInTheDictionaryAndTheRecord) {
  TiffBuilder tiff(GetParam());
  TiffIfd& gps = tiff.add_ifd();
  gps.set(0, TiffType::u8, {2, 3, 0, 0});
  gps.set_ascii(1, "N");
  // Degrees, minutes and seconds: 48 + 51/60 + (3000/100)/3600 = 48.858333.
  gps.set_rationals(2, {{48, 1}, {51, 1}, {3000, 100}});
  gps.set_ascii(3, "E");
  // The minutes count as zero instead of spoiling the whole coordinate, which leaves 2 + 40/3600
  // degrees.
  gps.set_rationals(4, {{2, 1}, {17, 0}, {4000, 100}});  // minutes with denominator 0
  gps.set(5, TiffType::u8, {1});
  gps.set_rationals(6, {{355, 10}});
  // The reader returns this link to the following IFD, which is how next() comes to be 0x1234.
  gps.claim_next_offset(0x1234);
  GpsRead read(tiff);

  EXPECT_EQ(read.next(), 0x1234);
  plist_t version = read.item(kCGImagePropertyGPSVersion);
  ASSERT_EQ(plist_array_get_size(version), 4u);
  uint64_t second = 0;
  plist_get_uint_val(plist_array_get_item(version, 1), &second);
  EXPECT_EQ(second, 3u);
  EXPECT_EQ(read.text(kCGImagePropertyGPSLatitudeRef), "N");
  EXPECT_NEAR(read.real(kCGImagePropertyGPSLatitude), 48.858333, 1e-6);
  EXPECT_EQ(read.text(kCGImagePropertyGPSLongitudeRef), "E");
  EXPECT_NEAR(read.real(kCGImagePropertyGPSLongitude), 2.0 + 40.0 / 3600, 1e-9);
  EXPECT_EQ(read.number(kCGImagePropertyGPSAltitudeRef), 1u);
  EXPECT_DOUBLE_EQ(read.real(kCGImagePropertyGPSAltitude), 35.5);

  // The record keeps numerators and denominators exactly as stored, unreduced: 3000/100 stays
  // 3000, 100, and even the unusable 17/0 is preserved.
  const uint32_t latitude[6] = {48, 1, 51, 1, 3000, 100};
  const uint32_t longitude[6] = {2, 1, 17, 0, 4000, 100};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(read.info()->metadata.gps_latitude[i], latitude[i]);
    EXPECT_EQ(read.info()->metadata.gps_longitude[i], longitude[i]);
  }
  EXPECT_EQ(read.info()->metadata.gps_latitude_ref, 'N');
  EXPECT_EQ(read.info()->metadata.gps_longitude_ref, 'E');
}

// Each case pairs a function that writes entries with one that checks the items they produce. Tags
// are given as plain numbers so that the test does not depend on the reader's own constants.
TEST_P(GpsIfd, EveryFieldHasItsKey) {
  struct Case {
    std::function<void(TiffIfd&)> write;
    std::function<void(const GpsRead&)> check;
  };
  const Case cases[] = {
      {[](TiffIfd& g) {
         // Hours and minutes are padded to two digits but seconds are not: 912/100 gives "9.12",
         // not "09.12".
         g.set_rationals(7, {{7, 1}, {5, 1}, {912, 100}});
       },
       [](const GpsRead& r) { EXPECT_EQ(r.text(kCGImagePropertyGPSTimeStamp), "07:05:9.12"); }},
      {[](TiffIfd& g) {
         g.set_rationals(7, {{14, 1}, {30, 1}, {1250, 100}});
       },
       [](const GpsRead& r) { EXPECT_EQ(r.text(kCGImagePropertyGPSTimeStamp), "14:30:12.50"); }},
      {[](TiffIfd& g) {
         // A zero denominator makes its part zero, while 90/2 is really divided and gives 45
         // minutes.
         g.set_rationals(7, {{1, 0}, {90, 2}, {0, 0}});
       },
       [](const GpsRead& r) { EXPECT_EQ(r.text(kCGImagePropertyGPSTimeStamp), "00:45:0.00"); }},
      {[](TiffIfd& g) {
         g.set_ascii(8, "5");
         g.set_ascii(18, "WGS-84");
       },
       [](const GpsRead& r) {
         EXPECT_EQ(r.text(kCGImagePropertyGPSSatellites), "5");
         EXPECT_EQ(r.text(kCGImagePropertyGPSMapDatum), "WGS-84");
       }},
      {[](TiffIfd& g) {
         g.set_ascii(9, "A");
         g.set_ascii(10, "3");
         g.set_rationals(11, {{15, 10}});
         g.set_ascii(12, "K");
         g.set_rationals(13, {{120, 1}});
         g.set_ascii(14, "T");
         g.set_rationals(15, {{90, 1}});
         g.set_ascii(16, "M");
         g.set_rationals(17, {{45, 2}});
       },
       [](const GpsRead& r) {
         EXPECT_EQ(r.text(kCGImagePropertyGPSStatus), "A");
         EXPECT_EQ(r.text(kCGImagePropertyGPSMeasureMode), "3");
         EXPECT_DOUBLE_EQ(r.real(kCGImagePropertyGPSDOP), 1.5);
         EXPECT_EQ(r.text(kCGImagePropertyGPSSpeedRef), "K");
         EXPECT_DOUBLE_EQ(r.real(kCGImagePropertyGPSSpeed), 120);
         EXPECT_EQ(r.text(kCGImagePropertyGPSTrackRef), "T");
         EXPECT_DOUBLE_EQ(r.real(kCGImagePropertyGPSTrack), 90);
         EXPECT_EQ(r.text(kCGImagePropertyGPSImgDirectionRef), "M");
         EXPECT_DOUBLE_EQ(r.real(kCGImagePropertyGPSImgDirection), 22.5);
       }},
      {[](TiffIfd& g) {
         g.set_ascii(19, "S");
         // 10 + 30/60 gives 10.5. The value stays positive although the reference is "S", since
         // the hemisphere is carried only by the reference item.
         g.set_rationals(20, {{10, 1}, {30, 1}, {0, 1}});
         g.set_ascii(21, "W");
         g.set_rationals(22, {{1, 2}, {0, 1}, {0, 1}});
         g.set_ascii(23, "T");
         g.set_rationals(24, {{180, 1}});
         g.set_ascii(25, "K");
         g.set_rationals(26, {{7, 4}});
       },
       [](const GpsRead& r) {
         EXPECT_EQ(r.text(kCGImagePropertyGPSDestLatitudeRef), "S");
         EXPECT_DOUBLE_EQ(r.real(kCGImagePropertyGPSDestLatitude), 10.5);
         EXPECT_EQ(r.text(kCGImagePropertyGPSDestLongitudeRef), "W");
         EXPECT_DOUBLE_EQ(r.real(kCGImagePropertyGPSDestLongitude), 0.5);
         EXPECT_EQ(r.text(kCGImagePropertyGPSDestBearingRef), "T");
         EXPECT_DOUBLE_EQ(r.real(kCGImagePropertyGPSDestBearing), 180);
         EXPECT_EQ(r.text(kCGImagePropertyGPSDestDistanceRef), "K");
         EXPECT_DOUBLE_EQ(r.real(kCGImagePropertyGPSDestDistance), 1.75);
       }},
      {[](TiffIfd& g) {
         // These values start with an eight-byte character code, which is dropped from the result.
         // The explicit lengths 11 and 10 are needed because the literals contain NUL bytes, where
         // a plain C string would end. In JIS, the bytes 0x30 0x21 are the character U+4E9C, whose
         // UTF-8 form is E4 BA 9C.
         g.set_bytes(27, TiffType::undefined, bytes_of(std::string("ASCII\0\0\0GPS", 11)));
         g.set_bytes(28, TiffType::undefined, bytes_of(std::string("JIS\0\0\0\0\0\x30\x21", 10)));
       },
       [](const GpsRead& r) {
         EXPECT_EQ(r.text(kCGImagePropertyGPSProcessingMethod), "GPS");
         EXPECT_EQ(r.text(kCGImagePropertyGPSAreaInformation), "\xE4\xBA\x9C");
       }},
      {[](TiffIfd& g) {
         g.set_ascii(29, "2024:01:02");
         g.set(30, TiffType::u16, {1});
       },
       [](const GpsRead& r) {
         EXPECT_EQ(r.text(kCGImagePropertyGPSDateStamp), "2024:01:02");
         EXPECT_EQ(r.number(kCGImagePropertyGPSDifferental), 1u);
       }},
      // Entries of another type or count, and tags above 30, are passed over.
      {[](TiffIfd& g) {
         // Each entry breaks one expectation: a reference or date that is one character too long,
         // integers in place of rationals, two altitudes instead of one, u32 instead of u16, ASCII
         // instead of undefined, and finally an unknown tag.
         g.set_ascii(1, "NN");
         g.set(2, TiffType::u32, {48, 51, 30});
         g.set_rationals(6, {{1, 1}, {2, 1}});
         g.set(30, TiffType::u32, {1});
         g.set_ascii(29, "2024:01:02 ");
         g.set_ascii(27, "ASCII text");
         g.set_ascii(31, "X");
       },
       [](const GpsRead& r) {
         EXPECT_EQ(r.size(), 0u);
         EXPECT_EQ(r.info()->metadata.gps_latitude_ref, 0);
       }},
      // Text that is not valid UTF-8 is left out.
      {[](TiffIfd& g) {
         g.set_ascii(18, "\xFF\xFE bad");
         g.set_ascii(9, "\x80");
       },
       [](const GpsRead& r) { EXPECT_EQ(r.size(), 0u); }},
  };
  for (const Case& c : cases) {
    // Every case gets a new file and dictionary. Sharing them would let entries from earlier cases
    // break the checks for a size of zero.
    TiffBuilder tiff(GetParam());
    c.write(tiff.add_ifd());
    GpsRead read(tiff);
    c.check(read);
  }
}

// After the "UNICODE" code the text is UTF-16 in the file's order, so U+00E9 is stored as E9 00 or
// 00 E9 and must come out as C3 A9 in both runs. The closing zero unit must not appear in the
// result.
TEST_P(GpsIfd, UnicodeTextFollowsTheFilesByteOrder) {
  std::string text("UNICODE\0", 8);
  const char16_t units[] = {u'A', u'\u00e9', 0};
  for (char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    if (GetParam() == ByteOrder::little) {
      text += {low, high};
    } else {
      text += {high, low};
    }
  }
  TiffBuilder tiff(GetParam());
  tiff.add_ifd().set_bytes(27, TiffType::undefined, bytes_of(text));
  GpsRead read(tiff);
  EXPECT_EQ(read.text(kCGImagePropertyGPSProcessingMethod), "A\xC3\xA9");
}

TEST_P(GpsIfd, ANullDictionaryOrAnEmptyIfdReadsNothing) {
  TiffBuilder tiff(GetParam());
  tiff.add_ifd().set_ascii(1, "N");
  RecordOnBytes record(tiff);
  _QVImageInfo* info = record.info();
  // The file does hold a latitude reference, so the zero checked next shows that without a
  // dictionary the record is left untouched as well.
  EXPECT_EQ(read_gps_ifd(info, record.first_ifd_offset(), info->order, 0, nullptr), 0);
  EXPECT_EQ(info->metadata.gps_latitude_ref, 0);

  TiffBuilder empty(GetParam());
  // A following offset is claimed on purpose: with no entries the reader returns 0 rather than
  // 0x40.
  empty.add_ifd().claim_next_offset(0x40);
  GpsRead read(empty);
  EXPECT_EQ(read.next(), 0);
  EXPECT_EQ(read.size(), 0u);
}

TEST_P(GpsIfd, AHugeEntryCountEndsAtTheEndOfTheFile) {
  TiffBuilder tiff(GetParam());
  TiffIfd& gps = tiff.add_ifd();
  gps.set_ascii(1, "S");
  // 65535 entries of 12 bytes would need about 786 KB. The one real entry is still read, but the
  // link that should follow the table lies past the end of the file, so the result is 0.
  gps.claim_entry_count(0xFFFF);
  GpsRead read(tiff);
  EXPECT_EQ(read.text(kCGImagePropertyGPSLatitudeRef), "S");
  EXPECT_EQ(read.next(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, GpsIfd, ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
