/*
 * Walks the note's directory for two entries: a white-balance block and a sub-directory holding
 * frame size, CFA pattern and crop. The entry point settles the byte order and the directory's
 * start, then hands matching entries to read_balance and read_sub_ifd, which write straight into
 * the record. Both work through one shared NoteView, so a byte order set at the start also holds
 * for the sub-directory.
 */
#include "rawdecoder/makernotes/kodak_maker_note.h"

#include <cstring>
#include <string_view>

#include "rawdecoder/makernotes/olympus_note.h"
#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"

namespace {

enum class KodakTag : uint16_t {
  kWhiteBalance = 0x0F00,
  kSubIfd = 0xFF00,
};

enum class KodakSubTag : uint16_t {
  kRawWidth = 0xF900,
  kRawHeight = 0xF901,
  kCfaPattern = 0xF902,
  kCropWidth = 0xF907,
  kCropHeight = 0xF908,
};

// Where the balance lies in the block, by the block's size; 0 for sizes that hold none.
int64_t balance_offset(uint32_t count) {
  // The block carries no version, so its size alone picks the layout. Because 0 stands for an
  // unknown size, no layout may begin at offset 0.
  switch (count) {
    case 614: return 176;
    case 734:
    case 1502: return 148;
    case 1512: return 1038;
    default: return 0;
  }
}

bool note_starts_with_byte_order(const char* model) {
  return starts_with(model, "KODAK EASYSHARE Z1015 IS") ||
         starts_with(model, "KODAK EasyShare Z980") || starts_with(model, "KODAK EasyShare Z981");
}

uint32_t filters_of(const char (&pattern)[4]) {
  // Built with a length of 4 because the array has no terminating NUL. Anything but the three
  // patterns below, four zero bytes included, gives kF94.
  const std::string_view text(pattern, 4);
  if (text == "BGGR") return kF16;
  if (text == "GRBG") return kF61;
  if (text == "GBRG") return kF49;
  return kF94;
}

// Trims centring the camera's crop in the stored frame; a crop larger than the frame is no crop.
void set_crop_trims(_QVImageInfo* info, uint16_t crop_width, uint16_t crop_height) {
  // A crop size is still 0 when its entry was absent, so fixed trims are used then.
  if (crop_width == 0 || crop_height == 0) {
    info->geometry.left_trim = info->geometry.right_trim = 8;
    info->geometry.top_trim = info->geometry.bottom_trim = 3;
    return;
  }
  // Signed, so that a crop larger than the frame shows as a negative spare. The trims then keep
  // what they held before.
  const int32_t spare_width = info->geometry.raw_width - crop_width;
  const int32_t spare_height = info->geometry.raw_height - crop_height;
  if (spare_width < 0 || spare_height < 0) return;
  info->geometry.left_trim = spare_width / 2;
  // The odd pixel goes to the right and the bottom: a spare width of 9 gives 4 on the left and 5
  // on the right.
  info->geometry.right_trim = spare_width - info->geometry.left_trim;
  info->geometry.top_trim = spare_height / 2;
  info->geometry.bottom_trim = spare_height - info->geometry.top_trim;
}

void read_sub_ifd(const NoteView& note, int64_t directory) {
  _QVImageInfo* info = note.info;
  uint16_t crop_width = 0, crop_height = 0;
  note.walk(directory, [&](const IfdEntry& entry) {
    switch (static_cast<KodakSubTag>(entry.tag)) {
      case KodakSubTag::kRawWidth:
        info->geometry.raw_width = note.short_value(entry);
        return;
      case KodakSubTag::kRawHeight:
        info->geometry.raw_height = note.short_value(entry);
        return;
      case KodakSubTag::kCfaPattern: {
        char pattern[4] = {};
        // A pattern of up to four bytes stands in the entry's value field itself; a longer one
        // lies where that field points.
        ByteReader in = entry.count <= 4 ? entry.value_reader(note.order)
                                         : note.at(note.value(entry), sizeof pattern);
        in.read_bytes(pattern, sizeof pattern);
        info->filters = filters_of(pattern);
        return;
      }
      case KodakSubTag::kCropWidth:
        crop_width = note.short_value(entry);
        return;
      case KodakSubTag::kCropHeight:
        crop_height = note.short_value(entry);
        return;
      default:
        return;
    }
  });
  // Waits for the end of the walk, since the crop entries may come before the raw size they are
  // measured against.
  set_crop_trims(info, crop_width, crop_height);
}

void read_balance(const NoteView& note, const IfdEntry& entry) {
  const int64_t offset = balance_offset(entry.count);
  if (offset == 0) return;
  ByteReader in = note.at(note.base + offset + note.value(entry), 4);
  // The two levels are big-endian whatever order the rest of the note uses.
  in.set_order(kByteOrderMotorola);
  const uint16_t red = in.u16(), blue = in.u16();
  _QVImageInfo* info = note.info;
  set_olympus_balance(red, blue, info->colour.camera_red, info->colour.camera_green,
                      info->colour.camera_blue);
}

}  // namespace

void read_kodak_maker_note(NoteBytes file, int64_t base, uint32_t offset, _QVImageInfo* info) {
  NoteView note(file, base, info->order, info);
  int64_t directory = base + offset;
  // On these models a two-byte order mark comes before the directory, so the walk starts two bytes
  // later.
  if (note_starts_with_byte_order(info->metadata.model)) {
    ByteReader mark = note.at(directory, 2);
    note.order = static_cast<int16_t>(mark.u8() << 8 | mark.u8());
    directory += 2;
  }
  note.walk(directory, [&](const IfdEntry& entry) {
    switch (static_cast<KodakTag>(entry.tag)) {
      case KodakTag::kWhiteBalance:
        if (entry.type == kTiffUndefined) read_balance(note, entry);
        return;
      case KodakTag::kSubIfd:
        if (entry.type == kTiffLong) read_sub_ifd(note, note.value(entry));
        return;
      default:
        return;
    }
  });
}
