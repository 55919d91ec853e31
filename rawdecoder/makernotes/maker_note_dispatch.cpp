/*
 * Picks a reader from the camera's make and hands it the maker note. maker_note_reader turns the
 * make, and for one maker the model, into an enum value, and read_maker_note switches on it to
 * call the reader with the position in the form it expects. Two values call no reader: there the
 * note's place yields the position of the raw data. One short note format is read here directly,
 * from its directory into the record's thumbnail and lens fields.
 */
#include "rawdecoder/makernotes/maker_note_dispatch.h"

#include <string_view>

#include "rawdecoder/ifd/ifd_walk.h"
#include "rawdecoder/ifd/positioned_reader.h"
#include "rawdecoder/makernotes/canon_maker_note.h"
#include "rawdecoder/makernotes/fuji_maker_note.h"
#include "rawdecoder/makernotes/kodak_maker_note.h"
#include "rawdecoder/makernotes/mamiya_maker_note.h"
#include "rawdecoder/makernotes/nikon_maker_note.h"
#include "rawdecoder/makernotes/olympus_maker_note.h"
#include "rawdecoder/makernotes/panasonic_maker_note.h"
#include "rawdecoder/makernotes/pentax_maker_note.h"
#include "rawdecoder/makernotes/sony_maker_note.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

namespace {

bool starts_with_one_of(const char* text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (starts_with(text, prefix)) return true;
  }
  return false;
}

// The first test has to precede the list, because "DSLR" is a prefix of "DSLR-A100" and would send
// that model to the reader without the 12-byte shift. A model matching no prefix gets
// kSonyWithoutNote, so its note is not parsed.
MakerNoteReader sony_reader(const char* model) {
  if (starts_with(model, "DSLR-A100")) return MakerNoteReader::kSonyA100;
  if (starts_with_one_of(model,
                         {"DSLR", "SLT", "NEX", "ILCE", "ILME", "ZV-", "ILCA", "DSC-RX", "MODEL"}))
    return MakerNoteReader::kSony;
  return MakerNoteReader::kSonyWithoutNote;
}

// The DSLR-A100's note starts with a header of its own.
constexpr uint32_t kSonyA100NoteHeader = 12;

// Tags of the Minolta maker note the decoder reads.
enum class MinoltaTag : uint16_t {
  kThumbnail = 0x0081,
  kThumbnailOffset = 0x0088,
  kThumbnailLength = 0x0089,
  kLensId = 0x010C,
};

// The Minolta note: thumbnail position and length, and the lens identifier.
void read_minolta_maker_note(int64_t base, uint32_t offset, _QVImageInfo* info) {
  const PositionedReader file(file_view(info));
  // The directory begins at the note's first byte, with no header to step over, and uses the
  // record's byte order.
  IfdWalk walk(file, base + offset, info->order);
  walk.for_each([&](const IfdEntry& entry) {
    // Read as 32 bits before the tag is known, whatever the entry's type; the thumbnail entries
    // use it as an offset or a length.
    const uint32_t value = entry.value_reader(info->order).u32();
    switch (static_cast<MinoltaTag>(entry.tag)) {
      // Here the entry's data are the thumbnail itself, so its count serves as the length. The two
      // tags below give the same facts separately, and whichever entry comes later in the
      // directory wins.
      case MinoltaTag::kThumbnail:
        info->thumbnail.thumb_length = entry.count;
        info->thumbnail.thumb_offset = base + value;
        return;
      case MinoltaTag::kThumbnailOffset:
        info->thumbnail.thumb_offset = base + value;
        return;
      case MinoltaTag::kThumbnailLength:
        info->thumbnail.thumb_length = value;
        return;
      // A value of 0x00000119 gives the bytes 0x19, 0x01, 0, 0, followed by the two marks 1, 1.
      case MinoltaTag::kLensId:
        // The identifier's bytes, least significant first, and two marks of a Minolta lens.
        for (int i = 0; i < 4; ++i)
          info->metadata.lensID[i] = static_cast<uint8_t>(value >> (8 * i));
        info->metadata.lensID[4] = 1;
        info->metadata.lensID[5] = 1;
        return;
      default:
        return;
    }
  });
}

}  // namespace

// The first match wins. The order of the tests matters around the Panasonic flag, which accepts a
// file whatever its make says.
MakerNoteReader maker_note_reader(const _QVImageInfo* info) {
  const char* make = info->metadata.make;
  if (starts_with(make, "Canon")) return MakerNoteReader::kCanon;
  if (starts_with(make, "NIKON")) return MakerNoteReader::kNikon;
  if (starts_with_one_of(make, {"OLYMPUS", "SEIKO"}) || starts_with_any_case(make, "OM Digi"))
    return MakerNoteReader::kOlympus;
  if (starts_with_any_case(make, "Konica") || starts_with_any_case(make, "Minolta"))
    return MakerNoteReader::kMinolta;
  if (starts_with(make, "FUJIFILM")) return MakerNoteReader::kFuji;
  if (starts_with(make, "SONY")) return sony_reader(info->metadata.model);
  if (starts_with_one_of(make, {"PENTAX", "RICOH", "SAMSUNG", "AOC", "Asahi"}))
    return MakerNoteReader::kPentaxSamsung;
  // Has to stay above the next test: with is_panasonic_raw set, this make would otherwise reach
  // the Panasonic reader.
  if (starts_with_any_case(make, "Leica")) return MakerNoteReader::kNone;
  // The flag catches raw files under other makes, so the makes tested below are reached only while
  // it is clear.
  if (starts_with_any_case(make, "Panasonic") || info->panasonic.is_panasonic_raw)
    return MakerNoteReader::kPanasonic;
  if (starts_with(make, "CASIO")) return MakerNoteReader::kNone;
  if (starts_with(make, "Phase")) return MakerNoteReader::kPhaseOne;
  if (starts_with(make, "EASTMAN")) return MakerNoteReader::kKodak;
  if (starts_with_one_of(make, {"Mamiya", "MAMIYA"})) return MakerNoteReader::kMamiya;
  return MakerNoteReader::kNone;
}

void read_maker_note(int64_t base, uint32_t offset, uint32_t length, _QVImageInfo* info) {
  switch (maker_note_reader(info)) {
    case MakerNoteReader::kCanon:
      read_canon_maker_note(base, offset, info->order, info);
      break;
    case MakerNoteReader::kMinolta:
      read_minolta_maker_note(base, offset, info);
      break;
    case MakerNoteReader::kSonyWithoutNote:
      // The raw data begin right behind the note: base 0, offset 1000 and length 500 give 1500. A
      // position found earlier is kept.
      if (info->data_offset == 0) info->data_offset = base + offset + length;
      break;
    case MakerNoteReader::kPhaseOne:
      // Unlike the case above, this replaces a position and length the record may already hold.
      info->data_offset = offset;
      info->data_length = length;
      break;
    case MakerNoteReader::kNikon:
      // The 0 is the file position of the view's first byte: the view covers the file from its
      // start, so file positions index it directly.
      read_nikon_maker_note(NoteBytes{file_view(info), 0}, base, offset, info->order, info);
      break;
    case MakerNoteReader::kPentaxSamsung:
      read_pentax_samsung_maker_note(base, offset, info->order, info);
      break;
    case MakerNoteReader::kSony:
      read_sony_maker_note(file_view(info), base, offset, info->order, info);
      break;
    case MakerNoteReader::kSonyA100:
      read_sony_maker_note(file_view(info), base, offset + kSonyA100NoteHeader, info->order, info);
      break;
    case MakerNoteReader::kOlympus:
      read_olympus_maker_note(NoteBytes{file_view(info), 0}, base, offset, info->order, info);
      break;
    case MakerNoteReader::kPanasonic:
      read_panasonic_maker_note(NoteBytes{file_view(info), 0}, base, offset + 12, info->order, info);
      break;
    case MakerNoteReader::kKodak:
      read_kodak_maker_note(NoteBytes{file_view(info), 0}, base, offset, info);
      break;
    case MakerNoteReader::kMamiya:
      read_mamiya_maker_note(NoteBytes{file_view(info), 0}, base, offset, info);
      break;
    case MakerNoteReader::kFuji:
      // Takes one finished file position instead of base and offset, so the step to the directory
      // is added here. No byte order is passed, as the directory has a fixed one.
      read_fuji_maker_note(file_view(info), base + offset + kFujiNoteDirectoryAt, info);
      break;
    case MakerNoteReader::kNone:
      break;
  }
}
