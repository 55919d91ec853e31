/*
 * Reads a maker note in either of two layouts: a newer one with its own header, byte order and
 * offset base, and an older one that begins directly with its directory. The entry point fills a
 * NikonNote, walk_entries passes the directory's entries to the handler for the layout, and finish
 * completes what needs several tags. Some handlers write to the record at once; others leave
 * values in NikonNote, such as scrambled lens data awaiting serial and key. Entry order matters
 * for the scrambled white balance, which is decoded when the shutter count arrives, with the
 * serial read by then.
 */
#include "rawdecoder/makernotes/nikon_maker_note.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/ifd/positioned_reader.h"
#include "rawdecoder/makernotes/nikon_keystream.h"
#include "rawdecoder/makernotes/nikon_tag.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint64_t kNewerHeaderSize = 10;  // "Nikon", NUL, version and two further bytes
// Eleven characters and the NUL; read_focus_mode passes one less as its limit.
constexpr uint64_t kFocusModeSize = 12;
// Marks that no ISO code was read; finish then derives no speed from it.
constexpr uint8_t kIsoCodeUnset = 255;
constexpr uint32_t kVersionDigits = 4;
constexpr float kNikonTungstenTemperature = 3000.0f;
constexpr float kNikonDaylightTemperature = 5200.0f;
constexpr uint32_t kWbBlockSingleSet = 2560;

// Capture edit records.
constexpr uint32_t kCaptureRecordsStart = 22;
// A record's head is a 4-byte identifier, 14 bytes passed over and a 4-byte size.
constexpr uint32_t kCaptureHeadSize = 22;
// Four less than the head, because the stored size counts its own four bytes. A size of 30 means
// 26 bytes of data, and the next record starts 30 + 18 = 48 bytes on.
constexpr uint32_t kCaptureRecordOverhead = 18;
// The smallest count for which the record loop can run: 22 bytes before the records, 22 of head
// and one of data.
constexpr uint32_t kCaptureMinCount = 45;
constexpr uint32_t kCaptureBalance = 0xBF3C6C20;
constexpr uint32_t kCaptureBalanceEnabled = 0x76A43204;
constexpr uint32_t kCaptureRotation = 0x76A43207;

int64_t as_position(uint64_t value) { return static_cast<int64_t>(value); }

// One maker note being read and the state its tags leave for the end steps.
struct NikonNote {
  // The bytes held, which may be a part of the file: file.start is the file position of the first
  // of them.
  NoteBytes file;
  _QVImageInfo* info = nullptr;
  int64_t base = 0;  // where value-field offsets count from
  int16_t order = kByteOrderIntel;
  // Chooses the entry handler in walk_entries.
  bool newer = false;

  // Levels set aside by read_levels for finish_white_balance; a red of 0 means there are none.
  float levels_red = 0.0f, levels_blue = 0.0f;
  uint8_t iso_code = kIsoCodeUnset;
  uint32_t serial = 0;
  // Stays 0 until the shutter-count entry is read.
  uint8_t key = 0;
  std::vector<uint8_t> scrambled_wb;  // colour-balance bytes waiting for the key
  // Where the four levels start inside the unscrambled bytes.
  uint32_t wb_position = 0;
  // The cam_mul element the first level goes to, 0 or 1; the other three follow from it.
  uint32_t wb_swap = 0;
  uint32_t lens_version = 0;
  bool has_lens_data = false;
  std::vector<uint8_t> lens_data;
  double capture_balance[2] = {0.0, 0.0};
  bool capture_enabled = false;

  // A reader from file position `position` to the end of the bytes held.
  ByteReader at(int64_t position) const {
    // Positions here are file positions, so file.start is taken off before indexing. A position
    // before the held bytes or past their end gives an empty reader, and available() then reports
    // 0.
    const int64_t end = file.start + as_position(file.bytes.size());
    if (position < file.start || position > end) return ByteReader(nullptr, 0, order);
    const uint64_t skip = static_cast<uint64_t>(position - file.start);
    return ByteReader(file.bytes.data() + skip, file.bytes.size() - skip, order);
  }
  uint64_t available(int64_t position) const { return at(position).size(); }
  ByteReader block(const IfdEntry& entry) const { return at(base + value(entry)); }
  uint32_t value(const IfdEntry& entry) const { return load_u32(entry.value, order); }
  // Index 1 is the second short of the value field, its bytes 2 and 3.
  uint16_t short_value(const IfdEntry& entry, int index = 0) const {
    return load_u16(entry.value + 2 * index, order);
  }
};

// Lets an ISO speed found earlier win over the values in this note.
bool iso_unset(const _QVImageInfo* info) {
  return info->metadata.iso_speed[0] == 0 || info->metadata.iso_speed[0] == kExifShortAbsent;
}

// Ratios of the early single-digit D1 bodies (not D1H, D1X), whose levels run unscaled.
void apply_d1_correction(const _QVImageInfo* info, double& red, double& blue) {
  // The prefix takes in the two longer names as well, so they have to be ruled out one by one.
  if (!starts_with(info->metadata.model, "NIKON D1") ||
      starts_with(info->metadata.model, "NIKON D1H") ||
      starts_with(info->metadata.model, "NIKON D1X")) {
    return;
  }
  // A red of 2.0 becomes 2 x 256 / 527, about 0.97, and a blue of 2.0 about 1.61.
  red *= 256.0 / 527.0;
  blue *= 256.0 / 317.0;
}

// A quotient of two values from the file; none for a zero divisor.
bool ratio(double num, double den, double& out) {
  // On false, out keeps its value, so callers test the result before they use it.
  if (den == 0.0) return false;
  out = num / den;
  return true;
}

// Red and blue are gains relative to green, which is why green is stored as 1.
void set_camera_balance(_QVImageInfo* info, double red, double blue) {
  info->colour.camera_red = static_cast<float>(red);
  info->colour.camera_green = 1.0f;
  info->colour.camera_blue = static_cast<float>(blue);
}

// A line of text: up to `limit` characters, ended early by a NUL or a line break.
std::string read_line(ByteReader in, uint64_t limit) {
  std::string text;
  while (text.size() < limit && in.remaining() > 0) {
    const char c = static_cast<char>(in.u8());
    // The ending character is consumed but not kept. Text without one ends at the limit or at the
    // last byte present.
    if (c == '\0' || c == '\n' || c == '\r') break;
    text.push_back(c);
  }
  return text;
}

ByteReader text_source(const NikonNote& note, const IfdEntry& entry) {
  // Short texts stand in the entry's value field; longer ones lie at the offset which that field
  // holds.
  if (entry.count < kInPlaceTextLimit) return ByteReader(entry.value, sizeof entry.value);
  return note.block(entry);
}

// Four ASCII digits as a number; 0 when any is not a digit.
uint32_t read_version(ByteReader& in) {
  uint32_t version = 0;
  for (uint32_t i = 0; i < kVersionDigits; ++i) {
    const uint8_t c = in.u8();
    if (c < '0' || c > '9') return 0;
    // "0204" gives 204. The reader moves on with the digits, so after four of them it stands at
    // the data behind the version.
    version = version * 10 + (c - '0');
  }
  return version;
}

void read_focus_mode(const NikonNote& note, const IfdEntry& entry) {
  replace_text(note.info->metadata.focus_mode,
               read_line(text_source(note, entry), kFocusModeSize - 1));
}

// An empty text has no room for its NUL: a count of 0 is not a text.
void read_serial_text(const NikonNote& note, const IfdEntry& entry) {
  // Also keeps count - 1 below from wrapping round to the largest unsigned value, which would be
  // no limit at all.
  if (entry.count == 0) return;
  replace_text(note.info->metadata.serial_number,
               read_line(text_source(note, entry), entry.count - 1));
}

void read_levels(NikonNote& note, const IfdEntry& entry, bool every_model) {
  ByteReader in = note.block(entry);
  // Two fractions, red then blue, each a numerator and a denominator. Braced initialisers run left
  // to right, so the words come in file order.
  const uint32_t r[4] = {in.u32(), in.u32(), in.u32(), in.u32()};
  double red = 0.0, blue = 0.0;
  // A zero divisor in either fraction drops both, so red and blue always come from the same entry.
  if (!ratio(r[0], r[1], red) || !ratio(r[2], r[3], blue)) return;
  _QVImageInfo* info = note.info;
  // The older layout passes every_model and takes the levels as the camera balance at once. In the
  // newer layout other models keep them aside, because finish_white_balance can use them as a
  // fallback or to work out the analog balance.
  if (every_model || starts_with(info->metadata.model, "NIKON D1")) {
    apply_d1_correction(info, red, blue);
    set_camera_balance(info, red, blue);
    return;
  }
  note.levels_red = static_cast<float>(red);
  note.levels_blue = static_cast<float>(blue);
}

// A set of four 32-bit levels: red = 2 w0 / w1, blue = 2 w3 / w2.
bool read_wb_set(ByteReader in, float& red, float& green, float& blue) {
  // The words 300, 400, 400, 250 give red 600 / 400 = 1.5 and blue 500 / 400 = 1.25. With a zero
  // divisor none of the three targets changes.
  const uint32_t w[4] = {in.u32(), in.u32(), in.u32(), in.u32()};
  double r = 0.0, b = 0.0;
  if (!ratio(2.0 * w[0], w[1], r) || !ratio(2.0 * w[3], w[2], b)) return false;
  red = static_cast<float>(r);
  green = 1.0f;
  blue = static_cast<float>(b);
  return true;
}

void read_wb_block_0014(NikonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  const int64_t block = note.base + note.value(entry);
  // A block of this exact size is told by its count alone, before the version digits are looked
  // at.
  if (entry.count == kWbBlockSingleSet) {
    ByteReader in = note.at(block + 1248);
    in.set_order(kByteOrderMotorola);
    const uint16_t red = in.u16(), blue = in.u16();
    // Fixed point with eight fraction bits: 0x0180 is 384, and 384 / 256 = 1.5.
    info->colour.camera_red = red / 256.0f;
    info->colour.camera_blue = blue / 256.0f;
    return;
  }
  uint8_t version[4];
  note.at(block + 4).read_bytes(version, sizeof version);
  if (std::memcmp(version, "0100", 4) == 0) {
    read_wb_set(note.at(block + 1556), info->colour.camera_red, info->colour.camera_green,
                info->colour.camera_blue);
    return;
  }
  // Any other version holds six sets: the as-shot one here, then five presets from 136 on, 20
  // bytes apart, of which read_wb_set uses the first 16. A set it rejects leaves that preset as it
  // was.
  read_wb_set(note.at(block + 56), info->colour.camera_red, info->colour.camera_green,
              info->colour.camera_blue);
  read_wb_set(note.at(block + 136), info->colour.tungsten_red, info->colour.tungsten_green,
              info->colour.tungsten_blue);
  read_wb_set(note.at(block + 156), info->colour.flourescent_red, info->colour.flourescent_green,
              info->colour.flourescent_blue);
  read_wb_set(note.at(block + 176), info->colour.daylight_red, info->colour.daylight_green,
              info->colour.daylight_blue);
  read_wb_set(note.at(block + 196), info->colour.cloudy_red, info->colour.cloudy_green,
              info->colour.cloudy_blue);
  read_wb_set(note.at(block + 216), info->colour.shade_red, info->colour.shade_green,
              info->colour.shade_blue);
  info->colour.tungsten_temperature = kNikonTungstenTemperature;
  info->colour.daylight_temperature = kNikonDaylightTemperature;
}

// Digits of the serial; other characters count with their code modulo 10.
void read_numeric_serial(NikonNote& note, const IfdEntry& entry) {
  ByteReader in = note.block(entry);
  uint32_t serial = 0;
  while (in.remaining() > 0) {
    const uint8_t c = in.u8();
    if (c == 0) break;
    // "30A5" gives 3055, since the code of A is 65 and 65 % 10 = 5. A very long serial wraps
    // modulo 2^32.
    serial = serial * 10 + (c >= '0' && c <= '9' ? c - '0' : c % 10);
  }
  // Kept as a number because the keystream is keyed by it, both for the white balance and for the
  // lens data.
  note.serial = serial;
  // Room enough: a 32-bit number has at most ten digits, plus the NUL.
  char text[16];
  std::snprintf(text, sizeof text, "%u", serial);
  replace_text(note.info->metadata.serial_number, text);
}

// Turns the setting into the exposure held back, in stops: 0, 1 and 0xFFFF give 0, 3 gives 0.3, 5
// gives 0.6, and 6 or more gives 0.9. The values 2 and 4 leave the field unchanged.
void read_edr_exposure(_QVImageInfo* info, uint16_t v) {
  if (v == 2 || v == 4) return;
  if (v <= 1 || v == 0xFFFF) {
    info->levels.camera_edr_exp = 0.0f;
  } else if (v == 3) {
    info->levels.camera_edr_exp = 0.3f;
  } else if (v == 5) {
    info->levels.camera_edr_exp = 0.6f;
  } else {
    info->levels.camera_edr_exp = 0.9f;
  }
}

void read_iso_info(NikonNote& note, const IfdEntry& entry) {
  ByteReader in = note.block(entry);
  // Saved for finish, which turns it into a speed if no other entry supplied one.
  note.iso_code = in.u8();
  note.info->nikon.nikon_iso_tag = note.iso_code;
  in.skip(3);
  // The code at byte 4 is big-endian whatever the note's order.
  in.set_order(kByteOrderMotorola);
  const uint16_t code = in.u16();
  static constexpr float kSteps[8] = {1.0f / 3, 0.5f, 2.0f / 3, 1.0f,
                                      4.0f / 3, 1.5f, 5.0f / 3, 2.0f};
  // The low byte is a step from 1 to 8 and the high byte its direction, 1 up and 2 down. 0x0104
  // stores +1.0; 0x0202 stores -0.5.
  const uint16_t step = code & 0xFF;
  if (step < 1 || step > 8) return;
  if (code >> 8 == 1) note.info->nikon.nikon_iso_exp = kSteps[step - 1];
  if (code >> 8 == 2) {
    note.info->nikon.nikon_iso_exp = -kSteps[step - 1];
    // Only reductions of up to one stop, steps 1 to 4, also reach camera_iso_exp.
    if (step <= 4) note.info->levels.camera_iso_exp = -kSteps[step - 1];
  }
}

// The mean of four black levels, scaled from 14 bits to the deepest sample of the IFDs so far.
void read_black_level(const NikonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  ByteReader in = note.block(entry);
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) sum += in.u16();
  int bits = 0;
  // The count is held to the size of the record array before it bounds the loop; empty places are
  // skipped.
  const int count = std::clamp(info->ifd_count, 0, kMaxTiffIfdRecords);
  for (int i = 0; i < count; ++i) {
    if (info->tiff_img_data[i]) bits = std::max<int>(bits, info->tiff_img_data[i]->bits_per_sample);
  }
  // A mean of 1008 with 12-bit samples becomes 1008 x 4096 / 16384 = 252. With 14 bits, or no
  // depth known yet, it stays 1008.
  const double scale = bits >= 1 ? std::ldexp(1.0, bits) / 16384.0 : 1.0;
  const double black = std::trunc(sum * 0.25 * scale);
  // Capped first, because converting a larger double to 16 bits would be undefined.
  info->nikon.nikon_black = static_cast<uint16_t>(std::min(black, 65535.0));
}

// Each target takes two words, numerator then denominator, so it has to point to at least two
// elements. The targets are filled in the order listed.
void read_rationals(ByteReader in, std::initializer_list<uint32_t*> targets) {
  for (uint32_t* target : targets) {
    target[0] = in.u32();
    target[1] = in.u32();
  }
}

// Where each colour-balance version keeps its scrambled white balance.
struct ScrambledWb {
  uint32_t versions[5];
  // Counted from the start of the block, version digits included.
  uint32_t offset;
  // Equals position + 8 in each row of the table, as the four 16-bit levels are the last bytes
  // needed.
  uint32_t length;
  uint32_t position;
  uint32_t swap;
};

constexpr ScrambledWb kScrambledWb[] = {
    {{204, 206, 207, 208, 210}, 284, 14, 6, 0},
    {{205}, 4, 22, 14, 0},
    {{209, 212, 214}, 284, 18, 10, 1},
    {{211}, 284, 24, 16, 1},
    {{213}, 284, 18, 10, 0},
    {{215, 216, 217}, 284, 12, 4, 1},
};

void read_wb_block_0097(NikonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  const int64_t block = note.base + note.value(entry);
  ByteReader head = note.at(block);
  const uint32_t version = read_version(head);
  // Plain levels: where they stand and the cam_mul elements they fill, in order.
  struct Plain {
    uint32_t version;
    uint32_t offset;
    // finish_white_balance divides element 0 by 1 for red and 2 by 3 for blue, so 1 and 3 are the
    // green divisors. Version 100, with 0, 2, 1, 3, therefore stores red, blue, green, green.
    int slots[4];
  };
  static constexpr Plain kPlain[] = {
      {100, 72, {0, 2, 1, 3}}, {102, 10, {0, 1, 3, 2}}, {103, 20, {0, 1, 2, 3}}};
  for (const Plain& plain : kPlain) {
    if (plain.version != version) continue;
    ByteReader in = note.at(block + plain.offset);
    for (int slot : plain.slots) info->colour.cam_mul[slot] = in.u16();
    return;
  }
  for (const ScrambledWb& layout : kScrambledWb) {
    if (std::find(std::begin(layout.versions), std::end(layout.versions), version) ==
        std::end(layout.versions)) {
      continue;
    }
    // Only copied here: the key comes from the shutter-count entry, and read_shutter_count does
    // the unscrambling. These bytes wait in the note until then.
    note.scrambled_wb.assign(layout.length, 0);
    note.at(block + layout.offset).read_bytes(note.scrambled_wb.data(), layout.length);
    note.wb_position = layout.position;
    note.wb_swap = layout.swap;
    return;
  }
}

void read_shutter_count(NikonNote& note, const IfdEntry& entry) {
  // XOR of the four value bytes, so byte order plays no part: 00 00 12 34 gives 0x26.
  note.key = entry.value[0] ^ entry.value[1] ^ entry.value[2] ^ entry.value[3];
  // With no scrambled balance waiting there is nothing to decode, but the key stays set for the
  // lens data.
  if (note.scrambled_wb.empty()) return;
  // The stream starts at the block's first byte, so the bytes before the levels have to be run
  // through it too.
  apply_nikon_keystream(note.scrambled_wb, note.serial, note.key);
  ByteReader in(note.scrambled_wb.data(), note.scrambled_wb.size(), note.order);
  in.skip(note.wb_position);
  const uint32_t s = note.wb_swap;
  // A swap of 0 fills elements 0, 1, 3, 2, and a swap of 1 fills 1, 0, 2, 3.
  for (uint32_t slot : {s, s ^ 1, s ^ 3, s ^ 2}) note.info->colour.cam_mul[slot] = in.u16();
}

// A lens-data block shorter than its version digits holds nothing.
void read_lens_data(NikonNote& note, const IfdEntry& entry) {
  if (entry.count < kVersionDigits) return;
  ByteReader in = note.block(entry);
  note.lens_version = read_version(in);
  // The data begin behind the version digits, so the offsets in finish_lens_data count from there.
  // The length is cut to the bytes present.
  const uint64_t length = std::min<uint64_t>(entry.count - kVersionDigits, in.remaining());
  // Kept as stored, since the serial or the key may still follow in a later entry.
  note.lens_data.assign(length, 0);
  in.read_bytes(note.lens_data.data(), length);
  note.has_lens_data = true;
}

void read_capture_record(NikonNote& note, uint32_t id, ByteReader in) {
  _QVImageInfo* info = note.info;
  switch (id) {
    case kCaptureBalance:
      note.capture_balance[0] = in.f64();
      note.capture_balance[1] = in.f64();
      in.skip(8);
      // A zero here can only switch the edited balance off; switching it on is left to the record
      // below.
      if (in.u16() == 0) note.capture_enabled = false;
      return;
    case kCaptureBalanceEnabled:
      note.capture_enabled = in.u8() != 0;
      return;
    case kCaptureRotation: {
      // The thumbnail keeps the orientation from before the edit, so it has to be saved before the
      // main one is replaced.
      info->thumbnail.thumb_orientation = info->metadata.orientation;
      const uint16_t degrees = in.u16();
      info->geometry.flip = degrees;
      static constexpr uint16_t kOrientation[4] = {1, 6, 3, 8};
      // 90 degrees gives orientation 6, 180 gives 3 and 270 gives 8. Any other angle leaves the
      // orientation alone, though flip has taken it.
      if (degrees % 90 == 0 && degrees <= 270)
        info->metadata.orientation = kOrientation[degrees / 90];
      return;
    }
    default:
      return;
  }
}

// Capture edits are little-endian from here to the note's end. The walk stops at the entry's
// count or at the end of the bytes present, whichever comes first.
void read_capture_data(NikonNote& note, const IfdEntry& entry) {
  // Worked out before the order changes below, because value() decodes the field in the note's
  // current order.
  const int64_t block = note.base + note.value(entry);
  note.order = kByteOrderIntel;
  if (entry.count < kCaptureMinCount) return;
  const uint64_t end = std::min<uint64_t>(entry.count, note.available(block));
  uint64_t offset = kCaptureRecordsStart;
  // The strict comparison asks for at least one byte of data behind the head.
  while (offset + kCaptureHeadSize < end) {
    ByteReader head = note.at(block + as_position(offset));
    const uint32_t id = head.u32();
    head.skip(14);
    const uint64_t size = head.u32();
    read_capture_record(note, id, note.at(block + as_position(offset + kCaptureHeadSize)));
    // Advances by at least 18 even for a size of 0, so the loop ends; in 64 bits a large 32-bit
    // size cannot wrap the offset.
    offset += size + kCaptureRecordOverhead;
  }
}

// Tags handled in the first switch return from there; the rest fall through to the second, whose
// cases also serve the older layout through read_older_entry.
void read_newer_entry(NikonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  switch (static_cast<NikonTag>(entry.tag)) {
    case NikonTag::kIso: {
      // The speed is the second short of the value field. It is stored only if nothing earlier set
      // one.
      const uint16_t iso = note.short_value(entry, 1);
      if (iso_unset(info) && iso != 0) info->metadata.iso_speed[0] = iso;
      return;
    }
    case NikonTag::kFocusMode:
      return read_focus_mode(note, entry);
    case NikonTag::kWbLevels:
      if (entry.type == kTiffRational && entry.count == 4) read_levels(note, entry, false);
      return;
    case NikonTag::kIsoSetting:
      if (iso_unset(info)) info->metadata.iso_speed[0] = note.short_value(entry, 1);
      return;
    case NikonTag::kColorBalanceA:
      if (entry.type == kTiffUndefined) read_wb_block_0014(note, entry);
      return;
    case NikonTag::kSerialNumber:
      return read_numeric_serial(note, entry);
    case NikonTag::kActiveDLighting:
      if (entry.type == kTiffShort && entry.count == 1)
        read_edr_exposure(info, note.short_value(entry));
      return;
    case NikonTag::kIsoInfo:
      return read_iso_info(note, entry);
    case NikonTag::kVignetteControl:
      if (entry.type == kTiffShort && entry.count == 1)
        info->cameraLensCorrectionVignettingEnabled = note.short_value(entry) != 0;
      return;
    case NikonTag::kDistortionInfo:
      if (entry.type == kTiffUndefined && entry.count == 16) {
        ByteReader in = note.block(entry);
        in.skip(4);
        // One switch at byte 4 governs both the distortion and the lateral colour correction.
        const bool on = in.u8() != 0;
        info->cameraLensCorrectionDistortionEnabled = on;
        info->cameraLensCorrectionTCAEnabled = on;
      }
      return;
    case NikonTag::kBlackLevel:
      if (entry.type == kTiffShort && entry.count == 4) read_black_level(note, entry);
      return;
    case NikonTag::kCompressionInfo:
      // At least 12 bytes, because the type is the 16-bit value at byte 10. The next tag writes
      // the same field, so the later of the two wins.
      if (entry.type == kTiffUndefined && entry.count >= 12) {
        ByteReader in = note.block(entry);
        in.skip(10);
        info->nikon.nikon_compression_type = in.u16();
      }
      return;
    case NikonTag::kCompression:
      if (entry.type == kTiffShort && entry.count == 1)
        info->nikon.nikon_compression_type = note.short_value(entry);
      return;
    case NikonTag::kColorBalance:
      return read_wb_block_0097(note, entry);
    case NikonTag::kShutterCount:
      return read_shutter_count(note, entry);
    case NikonTag::kCaptureData:
      return read_capture_data(note, entry);
    default:
      break;
  }
  // Tags both layouts share.
  switch (static_cast<NikonTag>(entry.tag)) {
    case NikonTag::kLensType:
      // Element 7 lies just behind the seven bytes copy_lens_id writes, so the two do not
      // overwrite each other.
      info->metadata.lensID[7] = entry.value[0];
      return;
    case NikonTag::kLensRange:
      return read_rationals(
          note.block(entry),
          {info->metadata.min_focal_length, info->metadata.max_focal_length,
           info->metadata.min_focal_length_aperture, info->metadata.max_focal_length_aperture});
    case NikonTag::kSubjectDistance:
      return read_rationals(note.block(entry), {info->metadata.subj_distance});
    case NikonTag::kContrastCurve:
    case NikonTag::kLinearizationTable:
      // Stored as a file position, with the note's base already added.
      info->curve_offset = note.base + note.value(entry);
      return;
    case NikonTag::kLensData:
      return read_lens_data(note, entry);
    case NikonTag::kSerialText:
      return read_serial_text(note, entry);
    default:
      return;
  }
}

// Forwards the listed tags and ignores the rest. A tag added to the shared switch above has to be
// listed here as well to be read from older notes.
void read_older_entry(NikonNote& note, const IfdEntry& entry) {
  switch (static_cast<NikonTag>(entry.tag)) {
    case NikonTag::kIso:
    case NikonTag::kFocusMode:
    case NikonTag::kLensType:
    case NikonTag::kLensRange:
    case NikonTag::kSubjectDistance:
    case NikonTag::kContrastCurve:
    case NikonTag::kLinearizationTable:
    case NikonTag::kLensData:
    case NikonTag::kSerialText:
      return read_newer_entry(note, entry);
    case NikonTag::kWbLevels:
      return read_levels(note, entry, true);
    default:
      return;
  }
}

void copy_lens_id(_QVImageInfo* info, const std::vector<uint8_t>& data, size_t first) {
  // Data too short for all seven bytes leave the identifier untouched rather than partly filled.
  if (data.size() < first + 7) return;
  std::copy_n(data.begin() + as_position(first), 7, info->metadata.lensID);
}

void copy_lens_name(_QVImageInfo* info, const std::vector<uint8_t>& data, size_t first,
                    size_t needed) {
  // Callers pass first + 64 as needed, for example 390 and 454, which keeps the fixed-size copy
  // below inside the data.
  if (data.size() < needed) return;
  constexpr size_t kNameBytes = 64;
  static_assert(sizeof info->metadata.lens_name_str >= kNameBytes);
  std::memcpy(info->metadata.lens_name_str, data.data() + first, kNameBytes);
  // Overwrites the last byte copied, so a name has at most 63 characters.
  info->metadata.lens_name_str[kNameBytes - 1] = '\0';
}

void finish_lens_data(NikonNote& note) {
  if (!note.has_lens_data) return;
  _QVImageInfo* info = note.info;
  std::vector<uint8_t>& data = note.lens_data;
  const uint32_t v = note.lens_version;
  // From version 201 on the data are scrambled. Decoding waits until here because the serial and
  // key are final once the walk is over.
  if (v >= 201 && !data.empty()) apply_nikon_keystream(data, note.serial, note.key);
  if (v <= 100) copy_lens_id(info, data, 2);
  if (v >= 101 && v <= 203) copy_lens_id(info, data, 7);
  if (v == 204) copy_lens_id(info, data, 8);
  // These versions carry the lens name as text instead of a seven-byte identifier; its place
  // depends on the version.
  if (v == 400 || v == 401) copy_lens_name(info, data, 390, 454);
  if (v == 402) copy_lens_name(info, data, 391, 455);
  if (v == 403) copy_lens_name(info, data, 680, 744);
}

// Settles the as-shot balance from its sources in rising priority: cam_mul and then the set-aside
// levels fill an empty balance, and an enabled capture edit replaces whatever is there. A
// camera_red of 0 means that no balance is known yet.
void finish_white_balance(const NikonNote& note) {
  _QVImageInfo* info = note.info;
  // Values of 512, 256, 384, 256 give red 2.0 and blue 1.5. Elements 1 and 3 are divisors and so
  // must not be 0.
  if (info->colour.camera_red == 0.0f && info->colour.cam_mul[0] != 0.0f &&
      info->colour.cam_mul[1] != 0.0f && info->colour.cam_mul[3] != 0.0f) {
    set_camera_balance(info, info->colour.cam_mul[0] / info->colour.cam_mul[1],
                       info->colour.cam_mul[2] / info->colour.cam_mul[3]);
    // Cleared once used, so the same levels are not left in the record in two forms.
    std::fill(std::begin(info->colour.cam_mul), std::end(info->colour.cam_mul), 0.0f);
  }
  if (note.levels_red != 0.0f) {
    if (info->colour.camera_red != 0.0f && info->colour.camera_blue != 0.0f) {
      // With a balance already known, the levels show what was applied on top of it: 2.2 against a
      // camera red of 2.0 gives 1.1.
      info->colour.camera_analog_balance_red = note.levels_red / info->colour.camera_red;
      info->colour.camera_analog_balance_green = 1.0f;
      info->colour.camera_analog_balance_blue = note.levels_blue / info->colour.camera_blue;
    } else if (info->colour.camera_red == 0.0f) {
      set_camera_balance(info, note.levels_red, note.levels_blue);
    }
  }
  double red = note.capture_balance[0], blue = note.capture_balance[1];
  // A pair of exactly 1 and 1 changes nothing and is not taken as an edit.
  if (note.capture_enabled && red != 0.0 && blue != 0.0 && !(red == 1.0 && blue == 1.0)) {
    apply_d1_correction(info, red, blue);
    set_camera_balance(info, red, blue);
  }
}

void finish(NikonNote& note) {
  finish_lens_data(note);
  _QVImageInfo* info = note.info;
  info->colour.tungsten_temperature = kNikonTungstenTemperature;
  info->colour.daylight_temperature = kNikonDaylightTemperature;
  // A code of 72 gives 72 / 12 - 5 = 1, so 100 x 2 = ISO 200.
  if (note.iso_code != kIsoCodeUnset && iso_unset(info)) {
    info->metadata.iso_speed[0] =
        static_cast<uint32_t>(std::trunc(100.0 * std::ldexp(1.0, note.iso_code / 12 - 5) + 0.5));
  }
  finish_white_balance(note);
}

void walk_entries(NikonNote& note, int64_t directory) {
  ByteReader count_in = note.at(directory);
  const uint16_t count = count_in.u16();
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t position = directory + 2 + kIfdEntrySize * i;
    // No entries past the bytes present.
    if (note.available(position) < static_cast<uint64_t>(kIfdEntrySize)) break;
    // A fresh reader for each entry picks up note.order anew, so the change made by
    // read_capture_data takes effect from the next entry.
    ByteReader in = note.at(position);
    IfdEntry entry{};
    entry.tag = in.u16();
    entry.type = in.u16();
    entry.count = in.u32();
    in.read_bytes(entry.value, sizeof entry.value);
    if (note.newer) {
      read_newer_entry(note, entry);
    } else {
      read_older_entry(note, entry);
    }
  }
}

}  // namespace

void read_nikon_maker_note(NoteBytes file, int64_t base, uint32_t offset, int16_t order,
                           _QVImageInfo* info) {
  // Resets both fields, so values from a note read earlier do not linger; 2 stands when no
  // compression entry follows.
  info->nikon.nikon_black = 0;
  info->nikon.nikon_compression_type = 2;
  NikonNote note;
  note.file = file;
  note.info = info;
  note.base = base;
  note.order = order;
  // In the older layout the directory begins here, and offsets keep counting from the caller's
  // base.
  const int64_t start = base + offset;
  uint8_t head[kNewerHeaderSize];
  note.at(start).read_bytes(head, sizeof head);
  note.newer = std::memcmp(head, "Nikon", 5) == 0;
  int64_t directory = start;
  if (note.newer) {
    // Newer notes embed a small header behind the first ten bytes, and their offsets count from
    // it. A note at 1000 has base 1010, and a directory offset of 8 leads to 1018.
    note.base = start + as_position(kNewerHeaderSize);
    ByteReader header = note.at(note.base);
    note.order = static_cast<int16_t>(header.u8() << 8 | header.u8());
    header.set_order(note.order);
    // Passes over the two bytes between the order mark and the directory offset.
    header.skip(2);
    directory = note.base + header.u32();
    // An empty directory leaves nothing to walk. The preset temperatures are still set, and levels
    // already in cam_mul can still become the camera balance.
    if (note.at(directory).u16() == 0) {
      info->colour.tungsten_temperature = kNikonTungstenTemperature;
      info->colour.daylight_temperature = kNikonDaylightTemperature;
      finish_white_balance(note);
      return;
    }
  }
  walk_entries(note, directory);
  finish(note);
}

