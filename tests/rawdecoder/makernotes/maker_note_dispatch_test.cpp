/*
 * Checks which maker note reader a make and model lead to, and what a call through the dispatcher
 * leaves in the record. The routing tests fill a bare record and compare the returned enum,
 * without any note bytes. The later tests call read_maker_note on records backed by 64 zero bytes
 * or a small built TIFF and look at the fields afterwards. The make has to be set before the call,
 * because the route comes from the record and not from the arguments.
 */
#include "rawdecoder/makernotes/maker_note_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rawdecoder/makernotes/maker_note_fixture.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

using namespace makernote_test;

struct RouteCase {
  const char* make;
  const char* model;
  MakerNoteReader reader;
};

// The near misses matter as much as the hits. For SONY the model decides between three results,
// and "ilce-7" in lower case falls to kSonyWithoutNote although "ILCE-7RM3" gives kSony.
const RouteCase kRoutes[] = {
    {"Canon", "Canon EOS 5D", MakerNoteReader::kCanon},
    {"NIKON CORPORATION", "NIKON D850", MakerNoteReader::kNikon},
    {"Nikon", "", MakerNoteReader::kNone},  // prefixes compare case and all
    {"OLYMPUS IMAGING CORP.", "", MakerNoteReader::kOlympus},
    {"SEIKO EPSON CORP.", "", MakerNoteReader::kOlympus},
    {"OM Digital Solutions", "", MakerNoteReader::kOlympus},
    {"om digital solutions", "", MakerNoteReader::kOlympus},
    {"KONICA MINOLTA", "", MakerNoteReader::kMinolta},
    {"Minolta Co., Ltd.", "", MakerNoteReader::kMinolta},
    {"FUJIFILM", "X-T3", MakerNoteReader::kFuji},
    {"SONY", "DSLR-A100", MakerNoteReader::kSonyA100},
    {"SONY", "DSLR-A900", MakerNoteReader::kSony},
    {"SONY", "ILCE-7RM3", MakerNoteReader::kSony},
    {"SONY", "ZV-E10", MakerNoteReader::kSony},
    {"SONY", "DSC-RX100", MakerNoteReader::kSony},
    {"SONY", "MODEL-NAME", MakerNoteReader::kSony},
    {"SONY", "DSC-R1", MakerNoteReader::kSonyWithoutNote},
    {"SONY", "ilce-7", MakerNoteReader::kSonyWithoutNote},
    {"PENTAX Corporation", "", MakerNoteReader::kPentaxSamsung},
    {"RICOH IMAGING COMPANY, LTD.", "", MakerNoteReader::kPentaxSamsung},
    {"SAMSUNG", "", MakerNoteReader::kPentaxSamsung},
    {"AOC", "", MakerNoteReader::kPentaxSamsung},
    {"Asahi Optical Co.,Ltd", "", MakerNoteReader::kPentaxSamsung},
    {"LEICA CAMERA AG", "", MakerNoteReader::kNone},
    {"Panasonic", "DC-GH5", MakerNoteReader::kPanasonic},
    {"PANASONIC", "", MakerNoteReader::kPanasonic},
    {"CASIO COMPUTER CO.,LTD.", "", MakerNoteReader::kNone},
    {"Phase One", "IQ180", MakerNoteReader::kPhaseOne},
    {"EASTMAN KODAK COMPANY", "", MakerNoteReader::kKodak},
    {"Kodak", "", MakerNoteReader::kNone},
    {"Mamiya", "", MakerNoteReader::kMamiya},
    {"MAMIYA", "", MakerNoteReader::kMamiya},
    {"Hasselblad", "", MakerNoteReader::kNone},
    {"", "", MakerNoteReader::kNone},
};

TEST(MakerNoteDispatch, TheMakePrefixChoosesTheReader) {
  for (const RouteCase& c : kRoutes) {
    DefaultedRecord record;
    copy_text(record.info.metadata.make, c.make);
    copy_text(record.info.metadata.model, c.model);
    EXPECT_EQ(maker_note_reader(&record.info), c.reader) << c.make << " / " << c.model;
  }
}

TEST(MakerNoteDispatch, APanasonicRawOfAnyMakeGoesToThePanasonicReader) {
  DefaultedRecord record;
  copy_text(record.info.metadata.make, "LEICA");
  // The flag alone is not enough: it takes effect only once the make is no longer "LEICA".
  record.info.panasonic.is_panasonic_raw = true;
  EXPECT_EQ(maker_note_reader(&record.info), MakerNoteReader::kNone);  // Leica comes first
  copy_text(record.info.metadata.make, "Other");
  EXPECT_EQ(maker_note_reader(&record.info), MakerNoteReader::kPanasonic);
}

// A record on a small file, for the notes that set fields only.
class RecordAt {
 public:
  // The zeros give a reader something in range to parse: a note at 8 with length 40 ends at 48,
  // inside the 64 bytes.
  RecordAt(const char* make, const char* model)
      : record_(std::vector<uint8_t>(64, 0), ByteOrder::little) {
    copy_text(record_.info()->metadata.make, make);
    copy_text(record_.info()->metadata.model, model);
  }
  _QVImageInfo* info() { return record_.info(); }

 private:
  RecordOnBytes record_;
};

TEST(MakerNoteDispatch, SonyModelsWithoutANoteFindTheirDataBehindIt) {
  RecordAt record("SONY", "DSC-R1");
  // Base, offset and length add up to the first byte after the note: 1000 + 200 + 50 = 1250. The
  // second call's sum is 0, so an unchanged 1250 shows that a set offset is kept.
  read_maker_note(1000, 200, 50, record.info());
  EXPECT_EQ(record.info()->data_offset, 1250);
  read_maker_note(0, 0, 0, record.info());
  EXPECT_EQ(record.info()->data_offset, 1250);  // only an unset offset is replaced
}

TEST(MakerNoteDispatch, PhaseOneNotesMarkTheRawData) {
  RecordAt record("Phase One", "P45");
  read_maker_note(1000, 200, 50, record.info());
  // Unlike the Sony case, the base of 1000 is not added here.
  EXPECT_EQ(record.info()->data_offset, 200);
  EXPECT_EQ(record.info()->data_length, 50u);
}

TEST(MakerNoteDispatch, NotesOfMakersWithoutAReaderChangeNothing) {
  for (const char* make : {"FUJIFILM", "PENTAX", "Hasselblad"}) {
    RecordAt record(make, "D1");
    // Comparing the whole struct catches a change in any field, including a pointer's value, but
    // not in memory a pointer leads to. FUJIFILM has a route in kRoutes, yet its call must leave
    // the record as it was.
    const _QVImageInfo before = *record.info();
    read_maker_note(0, 8, 40, record.info());
    EXPECT_EQ(std::memcmp(&before, record.info(), sizeof before), 0) << make;
  }
}

// A Nikon note of 64 zero bytes is an older-layout directory without entries: the reader still
// runs, setting its start values.
TEST(MakerNoteDispatch, NikonNotesGoToTheNikonReader) {
  RecordAt record("NIKON CORPORATION", "NIKON D1");
  read_maker_note(0, 8, 40, record.info());
  EXPECT_EQ(record.info()->nikon.nikon_compression_type, 2);
  EXPECT_EQ(record.info()->colour.daylight_temperature, 5200.0f);
}

class MinoltaNote : public ::testing::TestWithParam<ByteOrder> {};

TEST_P(MinoltaNote, GivesTheThumbnailAndTheLens) {
  TiffBuilder tiff(GetParam());
  TiffIfd& note = tiff.add_ifd();
  // Eight bytes do not fit into a TIFF entry's four-byte value field, so the entry holds an
  // offset, here claimed to be 500. With the base of 4 the thumbnail must be found at 504.
  note.set(0x0081, TiffType::undefined, std::vector<int64_t>(8, 0)).claim_offset(500);
  note.set(0x0089, TiffType::u32, {1234});
  // The lens number must come out lowest byte first (4, 3, 2, 1) in both file orders.
  note.set(0x010C, TiffType::u32, {0x01020304});
  RecordOnBytes record(tiff);
  copy_text(record.info()->metadata.make, "Minolta");
  // Offsets in the note count from the caller's base.
  read_maker_note(4, static_cast<uint32_t>(record.first_ifd_offset()) - 4, 0, record.info());
  const _QVImageInfo& i = *record.info();
  EXPECT_EQ(i.thumbnail.thumb_offset, 504);
  EXPECT_EQ(i.thumbnail.thumb_length, 1234u);
  EXPECT_EQ(std::vector<uint8_t>(i.metadata.lensID, i.metadata.lensID + 8),
            (std::vector<uint8_t>{4, 3, 2, 1, 1, 1, 0, 0}));

  TiffBuilder offset_only(GetParam());
  // Without 0x0081, the value of 0x0088 itself gives the thumbnail's offset.
  offset_only.add_ifd().set(0x0088, TiffType::u32, {700});
  RecordOnBytes second(offset_only);
  copy_text(second.info()->metadata.make, "KONICA MINOLTA");
  read_maker_note(0, static_cast<uint32_t>(second.first_ifd_offset()), 0, second.info());
  EXPECT_EQ(second.info()->thumbnail.thumb_offset, 700);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, MinoltaNote,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         tiff_test::order_name);

}  // namespace
