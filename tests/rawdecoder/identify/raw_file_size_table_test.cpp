/*
 * Checks which camera a file of zero bytes is taken for when its length is the clue. The tests
 * share one list of expected results, one case per file size. The first compares the list's count
 * with the library's table and looks for repeated sizes. The second builds a zero-filled file for
 * each case, lends it to a fresh record, runs identification and compares the names, then the
 * geometry and loader where the case gives them. The last takes the two lengths beside a listed
 * one and expects no name.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/identify/raw_file_size_table.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/casio_loaders.h"
#include "rawdecoder/loaders/minolta_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// What opening a file of only zero bytes of a table size gives: the names (after the probes
// and normalisation), and for cameras that have rules their geometry and loader.
struct SizeCase {
  // Length in bytes, which tells cases apart where the names do not. AVT F-510C has four rows:
  // 5067304 is 2588 x 1958 at one byte a pixel, 10134608 is the same at two bytes, and the other
  // two are each 12 bytes longer.
  uint32_t file_size;
  std::string_view make;
  std::string_view model;
  int32_t height;  // 0: named, but not identified; kKodakRules: the Kodak rules decide
  int32_t width;
  // Compared by address with the record's loader. It is null in the rows whose height ends the
  // check before the loader is reached.
  LoadRawFn loader;
};

// Negative, so that it can be mistaken neither for a real height nor for the 0 that means not
// identified.
constexpr int32_t kKodakRules = -1;
// Short names for loaders that several rows expect. The loader can differ where the geometry does
// not: both Pixelink A782 rows are 3000 high and 2208 wide, with 6624000 bytes for kEight and
// twice that for kWords.
constexpr LoadRawFn kEight = load_eight_bit_raw;
constexpr LoadRawFn kWords = load_unpacked_16bit_raw;
constexpr LoadRawFn kRows12 = load_packed_12bit_rows_raw;
constexpr LoadRawFn kCanon10 = load_canon_10bit_raw;
constexpr LoadRawFn kE2100 = load_nikon_e2100_raw;
constexpr LoadRawFn kPacked12 = load_packed_12bit_raw;
constexpr LoadRawFn kInterlaced10 = load_packed_10bit_interlaced_raw;

// Height and width are what the record holds after identification, and can cover less than the
// file. For the PC-CAM 600, 1024 x 768 at one byte a pixel is 786432 bytes, 1024 fewer than its
// 787456.
const SizeCase kSizeCases[] = {
    {62464, "Kodak", "DC20", kKodakRules, 0, nullptr},
    {124928, "Kodak", "DC20", kKodakRules, 0, nullptr},
    {1652736, "Kodak", "DCS200", kKodakRules, 0, nullptr},
    {4159302, "Kodak", "C330", kKodakRules, 0, nullptr},
    {4162462, "Kodak", "C330", kKodakRules, 0, nullptr},
    {460800, "Kodak", "C603v", kKodakRules, 0, nullptr},
    {614400, "Kodak", "C603v", kKodakRules, 0, nullptr},
    {6163328, "Kodak", "C603", kKodakRules, 0, nullptr},
    {6166488, "Kodak", "C603", kKodakRules, 0, nullptr},
    {9116448, "Kodak", "C603y", kKodakRules, 0, nullptr},
    {311696, "ST Micro", "STV680 VGA", 0, 0, nullptr},
    {787456, "Creative", "PC-CAM 600", 768, 1024, kEight},
    {1138688, "Minolta", "RD175", 986, 1534, load_minolta_rd175_raw},
    {3840000, "Foculus", "531C", 1200, 1600, kWords},
    {786432, "AVT", "F-080C", 0, 0, nullptr},
    {1447680, "AVT", "F-145C", 1040, 1392, kEight},
    {1920000, "AVT", "F-201C", 1200, 1600, kEight},
    {5067304, "AVT", "F-510C", 1958, 2588, kEight},
    {5067316, "AVT", "F-510C", 1958, 2588, kEight},
    {10134608, "AVT", "F-510C", 1958, 2588, kWords},
    {10134620, "AVT", "F-510C", 1958, 2588, kWords},
    {16157136, "AVT", "F-810C", 2469, 3272, kWords},
    {1409024, "Sony", "XCD-SX910CR", 1024, 1375, kEight},
    {2818048, "Sony", "XCD-SX910CR", 1024, 1375, kWords},
    {3884928, "Micron", "2010", 1207, 1608, kWords},
    {6624000, "Pixelink", "A782", 3000, 2208, kEight},
    {13248000, "Pixelink", "A782", 3000, 2208, kWords},
    {6291456, "RoverShot", "3320AF", 1536, 2048, kWords},
    {6553440, "Canon", "PowerShot A460", 1960, 2616, kCanon10},
    {6653280, "Canon", "PowerShot A530", 1984, 2620, kCanon10},
    {6573120, "Canon", "PowerShot A610", 1960, 2616, kCanon10},
    {9219600, "Canon", "PowerShot A620", 2328, 3112, kCanon10},
    {9243240, "Canon", "PowerShot A470", 0, 0, nullptr},
    {10341600, "Canon", "PowerShot A720 IS", 2472, 3298, kCanon10},
    {10383120, "Canon", "PowerShot A630", 2472, 3288, kCanon10},
    {12945240, "Canon", "PowerShot A640", 2760, 3672, kCanon10},
    {15636240, "Canon", "PowerShot A650", 3024, 4032, kCanon10},
    {5298000, "Canon", "PowerShot SD300", 0, 0, nullptr},
    {7710960, "Canon", "PowerShot S3 IS", 2128, 2840, kCanon10},
    {15467760, "Canon", "PowerShot SX110 IS", 0, 0, nullptr},
    {18653760, "Canon", "PowerShot SX20 IS", 0, 0, nullptr},
    {5939200, "OLYMPUS", "C770UZ", 1718, 2304, kE2100},
    {1581060, "NIKON", "E900", 963, 1287, kInterlaced10},
    {2465792, "NIKON", "E950", 1203, 1616, kInterlaced10},
    // Zero data fail the E2100 test: the file is taken for an E2500.
    {2940928, "NIKON", "E2500", 1204, 1616, kPacked12},
    {4771840, "NIKON", "E990", 1540, 2064, kPacked12},
    // Zero data carry the Optio 33WR's code.
    {4775936, "PENTAX", "Optio 33WR", 1542, 2064, kE2100},
    {5869568, "NIKON", "E4300", 1710, 2288, kPacked12},
    {5865472, "NIKON", "E4500", 1708, 2288, kPacked12},
    {7438336, "NIKON", "E5000", 1924, 2576, kPacked12},
    {8998912, "NIKON", "COOLPIX S6", 0, 0, nullptr},
    {1976352, "CASIO", "QV-2000UX", 1208, 1632, kEight},
    {3217760, "CASIO", "QV-3*00EX", 1546, 2070, kEight},
    {6218368, "CASIO", "QV-5700", 1924, 2576, load_casio_qv5700_raw},
    {6054400, "CASIO", "QV-R41", 0, 0, nullptr},
    {7530816, "CASIO", "QV-R51", 1926, 2576, kRows12},
    {7684000, "CASIO", "QV-4000", 1700, 2260, kWords},
    {2937856, "CASIO", "EX-S20", 0, 0, nullptr},
    {4948608, "CASIO", "EX-S100", 1544, 2058, kRows12},
    {7542528, "CASIO", "EX-Z50", 1931, 2570, kRows12},
    {7753344, "CASIO", "EX-Z55", 1960, 2570, kRows12},
    {7816704, "CASIO", "EX-Z60", 0, 0, nullptr},
    {10843712, "CASIO", "EX-Z75", 0, 0, nullptr},
    {10834368, "CASIO", "EX-Z750", 0, 0, nullptr},
    {12310144, "CASIO", "EX-Z850", 0, 0, nullptr},
    {15499264, "CASIO", "EX-Z1050", 0, 0, nullptr},
    {7426656, "CASIO", "EX-P505", 1928, 2568, kRows12},
    {9313536, "CASIO", "EX-P600", 2142, 2844, kRows12},
    {10979200, "CASIO", "EX-P700", 2318, 3082, kRows12},
    {3178560, "PENTAX", "Optio S", 1540, 2064, kEight},
    {4841984, "PENTAX", "Optio S", 1544, 2068, kRows12},
    {6114240, "PENTAX", "Optio S4", 1737, 2324, kRows12},
    {10702848, "PENTAX", "Optio 750Z", 2302, 3072, kE2100},
    {15980544, "AGFAPHOTO", "DC-833m", 0, 0, nullptr},
    {16098048, "SAMSUNG", "S85", 0, 0, nullptr},
    {16215552, "SAMSUNG", "S85", 0, 0, nullptr},
    {20487168, "SAMSUNG", "WB550", 0, 0, nullptr},
    {24000000, "SAMSUNG", "WB550", 0, 0, nullptr},
    // Without the "8BPS" head a Sinar-sized file has no rule.
    {12582980, "Sinar", "", 0, 0, nullptr},
    {33292868, "Sinar", "", 0, 0, nullptr},
    {44390468, "Sinar", "", 0, 0, nullptr},
};

// Equal counts make a row added to the library's table fail here until the list above has a case
// for it. Names and sizes are not matched between the two here; that is left to the next test.
TEST(RawFileSizeTable, HoldsEveryRowOnceWithDistinctSizes) {
  ASSERT_EQ(raw_file_sizes().size(), std::size(kSizeCases));
  // A set drops repeats, so two table rows with the same size would leave it smaller than the
  // table.
  std::set<uint32_t> sizes;
  for (const RawFileSize& row : raw_file_sizes()) sizes.insert(row.file_size);
  EXPECT_EQ(sizes.size(), raw_file_sizes().size());
}

TEST(RawFileSizeTable, EachSizeIdentifiesWithItsCamerasGeometryAndLoader) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(std::to_string(c.file_size) + " " + std::string(c.model));
    // Declared before the record and so destroyed after it, which keeps the lent bytes alive for
    // as long as the record exists.
    const std::vector<uint8_t> file(c.file_size, 0);
    // Made anew for each case, so that names or a loader left by one file cannot satisfy the next.
    DefaultedRecord record;
    lend_file_bytes(&record.info, file);
    const int status = identify_raw_format(&record.info);
    EXPECT_EQ(record.info.metadata.make, c.make);
    EXPECT_EQ(record.info.metadata.model, c.model);
    // Leaves before the status is looked at, so these rows pin down the names alone.
    if (c.height == kKodakRules) continue;
    // The names were already compared above: a file can be named and still be refused, so a filled
    // make does not mean success.
    if (c.height == 0) {
      EXPECT_EQ(status, kStatusNotIdentified);
      continue;
    }
    // A failed ASSERT ends the whole test, so later rows go untried, while a failed EXPECT lets
    // the loop go on.
    ASSERT_EQ(status, kStatusSuccess);
    EXPECT_EQ(record.info.geometry.height, c.height);
    EXPECT_EQ(record.info.geometry.width, c.width);
    EXPECT_EQ(record.info.load_raw, c.loader);
  }
}

TEST(RawFileSizeTable, SizeOneByteOffIsNotNamed) {
  // One byte below and one above the PC-CAM 600's 787456. The make must stay empty too, unlike the
  // rows of height 0, which fail but are named.
  for (uint32_t size : {787455u, 787457u}) {
    const std::vector<uint8_t> file(size, 0);
    DefaultedRecord record;
    lend_file_bytes(&record.info, file);
    EXPECT_EQ(identify_raw_format(&record.info), kStatusNotIdentified);
    EXPECT_STREQ(record.info.metadata.make, "");
  }
}

}  // namespace
