/*
 * Turns the private header of an IIQ file into fields of the shared image record. The entry point
 * fixes the byte order, checks the magic and walks a directory of 16-byte entries, which fill
 * fields or note where blocks lie. Only then are the loader, the name, the presets and the trims
 * set, since these read what earlier steps left in the record. The refusal check comes last
 * because the trims can still change the frame size. Offsets in the header count from `base`, not
 * from the start of the file.
 */
#include "rawdecoder/identify/phaseone_header.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/identify/phaseone_names.h"
#include "rawdecoder/loaders/phaseone_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint32_t kRawMagic = 0x526177;  // "Raw" in the upper 24 bits
constexpr uint64_t kPhaseOneEntryBytes = 16;
constexpr uint32_t kAsciiType = 1;
constexpr uint32_t kMinLensNameLength = 5;
constexpr size_t kModelBytes = 63;
// Indexed by the low two bits of the entry: 0, 1, 2 and 3 give the digits 0, 6, 8 and 3. A value
// of 5 is masked to 1 and gives 6.
constexpr char kOrientationDigits[] = "0683";

enum class HeaderTag : uint32_t {
  kOrientation = 0x100,
  kIso = 0x105,
  kAsShotBalance = 0x107,
  kRawWidth = 0x108,
  kRawHeight = 0x109,
  kLeftMargin = 0x10A,
  kTopMargin = 0x10B,
  kWidth = 0x10C,
  kHeight = 0x10D,
  kFormat = 0x10E,
  kRawData = 0x10F,
  kCalibration = 0x110,
  kRowKey = 0x112,
  kIsoExposure = 0x20C,
  kTag210 = 0x210,
  kTag21a = 0x21A,
  kStripTable = 0x21C,
  kBlack = 0x21D,
  kSplitColumn = 0x222,
  kColumnBlack = 0x223,
  kSplitRow = 0x224,
  kRowBlack = 0x225,
  kModel = 0x301,
  kLens = 0x412,
};

// One directory entry. Depending on the tag, `data` holds either the value itself or an offset
// from the header's base.
struct HeaderEntry {
  uint32_t tag;
  uint32_t type;
  uint32_t length;
  uint32_t data;
  int64_t end;  // file position just after the entry
};

// Gives the exponent of the power of two: 2 gives 1 and 16 gives 4. Any other value, 1 included,
// gives 0.
float iso_exposure(uint32_t data) {
  switch (data) {
    case 2:
      return 1.0f;
    case 4:
      return 2.0f;
    case 8:
      return 3.0f;
    case 16:
      return 4.0f;
    default:
      return 0.0f;
  }
}

// The model text at `target`: at most 63 bytes, cut at the first " camera".
void read_model(_QVImageInfo* info, int64_t target) {
  char text[kModelBytes + 1] = {};
  file_reader_at(info, target, info->order).read_bytes(text, kModelBytes);
  // strnlen bounds the text even when it fills all 63 bytes. Without " camera" in it, find returns
  // npos and substr keeps the whole text.
  std::string_view model(text, strnlen(text, kModelBytes));
  model = model.substr(0, model.find(" camera"));
  copy_text(info->metadata.model, model);
}

// The lens name: only when all its bytes are in the file.
void read_lens(_QVImageInfo* info, const HeaderEntry& entry, int64_t target) {
  if (entry.type != kAsciiType || entry.length < kMinLensNameLength) return;
  ByteReader at = file_reader_at(info, target, info->order);
  // Checked before allocating, so a length larger than the rest of the file never sizes the block.
  if (at.remaining() < entry.length) return;
  HeapArray<char> name = heap_array_zeroed<char>(entry.length);
  if (!name) return;
  at.read_bytes(name.get(), entry.length);
  name[entry.length - 1] = '\0';
  // Copied before the block is handed over, because the move below leaves `name` empty.
  copy_text(info->metadata.lens_name_str,
            std::string_view(name.get(), strnlen(name.get(), entry.length)));
  replace_block(info->metadata.lens_model, std::move(name));
}

void read_entry(_QVImageInfo* info, int64_t base, const HeaderEntry& entry) {
  // Targets are 32-bit sums, as the header's offsets are.
  const int64_t target = uint32_t(uint64_t(base) + entry.data);
  // Tags not listed match no case and are skipped. The order of entries matters: the splits need
  // the margins, and the black tables the raw sizes, from entries already read.
  switch (static_cast<HeaderTag>(entry.tag)) {
    case HeaderTag::kOrientation: {
      const auto digit = static_cast<uint16_t>(kOrientationDigits[entry.data & 3] - '0');
      info->metadata.orientation = digit;
      if (info->thumbnail.thumb_orientation == 0) info->thumbnail.thumb_orientation = digit;
      break;
    }
    case HeaderTag::kIso:
      info->metadata.iso_speed[0] = entry.data;
      break;
    case HeaderTag::kAsShotBalance: {
      ByteReader balance = file_reader_at(info, target, info->order);
      info->colour.camera_red = balance.f32();
      info->colour.camera_green = balance.f32();
      info->colour.camera_blue = balance.f32();
      break;
    }
    case HeaderTag::kRawWidth:
      info->geometry.raw_width = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kRawHeight:
      info->geometry.raw_height = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kLeftMargin:
      info->geometry.left_margin = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kTopMargin:
      info->geometry.top_margin = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kWidth:
      info->geometry.width = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kHeight:
      info->geometry.height = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kFormat:
      info->phase_one.ph1_format = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kRawData:
      info->data_offset = target;
      info->data_length = entry.length;
      break;
    case HeaderTag::kCalibration:
      info->meta_offset = target;
      info->meta_length = entry.length;
      break;
    case HeaderTag::kRowKey:
      // Records where the entry's data field lies, not its value: the field is the last 4 of the
      // 16 bytes, hence end - 4.
      info->phase_one.ph1_key_off = static_cast<int32_t>(entry.end - 4);
      break;
    case HeaderTag::kIsoExposure:
      info->levels.camera_iso_exp = iso_exposure(entry.data);
      break;
    case HeaderTag::kTag210: {
      float value;
      // The 32 bits are the float itself, so 0x3F800000 becomes 1.0; a plain cast would convert
      // the integer instead.
      std::memcpy(&value, &entry.data, sizeof value);
      info->phase_one.ph1_tag_210 = value;
      break;
    }
    case HeaderTag::kTag21a:
      info->phase_one.ph1_tag_21a = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kStripTable:
      info->phase_one.phase_one_strip_offset = target;
      break;
    case HeaderTag::kBlack:
      info->phase_one.ph1_black = static_cast<int32_t>(entry.data);
      break;
    case HeaderTag::kSplitColumn:
      // Kept relative to the left margin. The unsigned subtraction wraps, so a split of 10 with a
      // margin of 12 becomes -2.
      info->phase_one.ph1_split_col =
          static_cast<int32_t>(entry.data - uint32_t(info->geometry.left_margin));
      break;
    case HeaderTag::kColumnBlack:
      // Taken only when the table has four bytes for each raw row: 5488 rows need a length of
      // 21952. The 64-bit product cannot wrap.
      if (uint64_t{entry.length} == 4 * uint64_t(uint32_t(info->geometry.raw_height))) {
        info->phase_one.ph1_black_off = static_cast<int32_t>(target);
      }
      break;
    case HeaderTag::kSplitRow:
      info->phase_one.ph1_split_row =
          static_cast<int32_t>(entry.data - uint32_t(info->geometry.top_margin));
      break;
    case HeaderTag::kRowBlack:
      if (uint64_t{entry.length} == 4 * uint64_t(uint32_t(info->geometry.raw_width))) {
        info->phase_one.ph1_black_off2 = static_cast<int32_t>(target);
      }
      break;
    case HeaderTag::kModel:
      // A model already in the record is kept, whichever step put it there.
      if (info->metadata.model[0] == '\0') read_model(info, target);
      break;
    case HeaderTag::kLens:
      read_lens(info, entry, target);
      break;
  }
}

// Reads the directory; only entries whose 16 bytes are in the file are handled, so a count
// larger than the file cannot keep the walk going.
void read_directory(_QVImageInfo* info, int64_t base, uint32_t directory) {
  const int64_t start = uint32_t(uint64_t(base) + directory);
  ByteReader dir = file_reader_at(info, start, info->order);
  const uint32_t count = dir.u32();
  dir.skip(4);
  // With 40 bytes left, two entries are read and the last 8 bytes ignored.
  const uint64_t present = std::min<uint64_t>(count, dir.remaining() / kPhaseOneEntryBytes);
  for (uint64_t i = 0; i < present; ++i) {
    HeaderEntry entry;
    entry.tag = dir.u32();
    entry.type = dir.u32();
    entry.length = dir.u32();
    entry.data = dir.u32();
    // The position counts from `start`: the first entry follows 8 bytes of directory head and ends
    // at start + 24.
    entry.end = start + static_cast<int64_t>(dir.position());
    read_entry(info, base, entry);
  }
}

// Formats below 3 are uncompressed; 3, 4, 5 and 8 take the first compressed loader, 6, 7 and 9
// upward the second. The directory must have been read, as both format and black level come from
// it.
void choose_phase_one_loader(_QVImageInfo* info) {
  const int32_t format = info->phase_one.ph1_format;
  if (format < 3) {
    info->load_raw = load_phase_one_raw;
  } else if (format <= 5 || format == 8) {
    info->load_raw = load_phase_one_compressed_raw;
  } else {
    info->load_raw = load_phase_one_compressed2_raw;
  }
  info->levels.maximum = 0xFFFF;
  info->levels.black = info->phase_one.ph1_black;
}

constexpr const char* kIiqFormat = "a Phase One IIQ file";

// A header with no pixel data, or with no frame left once its margins are taken (a stub of the
// header alone), is refused as holding no image data. One without a frame is not identified:
// its sizes would mean nothing.
void refuse_empty_header(_QVImageInfo* info) {
  if (info->data_length == 0) {
    info->refusal = {RefusalReason::kNoImageData, kIiqFormat, "whose header names no pixel data",
                     0};
  } else if (info->geometry.width <= 0 || info->geometry.height <= 0) {
    info->refusal = {RefusalReason::kNoImageData, kIiqFormat, "whose header names no image size",
                     0};
    // Only a missing frame drops the loader; missing pixel data just records the refusal.
    info->load_raw = nullptr;
  }
}

// Backs of these families store no row key even in the uncompressed formats.
constexpr std::string_view kKeylessModels[] = {"IQ3 100", "IQ1 100", "IQ3 50", "IQ1 50",
                                               "IQ350",   "IQ250",   "IQ150"};

}  // namespace

void read_phase_one_header(_QVImageInfo* info, int64_t base) {
  info->phase_one.ph1_black = 0;
  info->phase_one.ph1_black_off = 0;
  info->phase_one.ph1_black_off2 = 0;
  ByteReader head = file_reader_at(info, base, info->order);
  // The marker is four equal bytes, so it reads the same in either byte order and can itself set
  // the order: "IIII" gives 0x4949.
  info->order = static_cast<int16_t>(head.u32() & 0xFFFF);
  head.set_order(info->order);
  const bool magic = head.u32() >> 8 == kRawMagic;
  if (magic) {
    read_directory(info, base, head.u32());
    choose_phase_one_loader(info);
    if (info->phase_one.ph1_format < 3) {
      for (std::string_view keyless : kKeylessModels) {
        // Clears any offset the row key entry recorded during the directory walk.
        if (starts_with(info->metadata.model, keyless)) info->phase_one.ph1_key_off = 0;
      }
    }
    name_phase_one_back(info);
    // Needs the short name from the line above, and may mark the back achromatic, which the trims
    // below test first.
    set_phase_one_wb_presets(info);
  }
  set_phase_one_trims(info);
  if (magic) refuse_empty_header(info);
}
