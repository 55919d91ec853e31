#include "rawdecoder/makernotes/pentax_maker_note.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/codec/byte_order.h"
#include "rawdecoder/makernotes/pentax_note.h"
#include "rawdecoder/makernotes/samsung_maker_note.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

enum class PentaxTag : uint16_t {
  kModelNumber = 0x0005,
  kImageType = 0x0008,
  kHdrExposureTime = 0x0012,
  kIsoCode = 0x0014,
  kCropOrigin = 0x0038,
  kCropSize = 0x0039,
  kLensId = 0x003F,
  kDynamicRange = 0x0069,
  kWhiteLevel = 0x007E,
  kBlackLevels = 0x0200,
  kAsShotBalance = 0x0201,
  kDaylightBalance = 0x020D,
  kShadeBalance = 0x020E,
  kCloudyBalance = 0x020F,
  kTungstenBalance = 0x0210,
  kFluorescentBalance = 0x0213,
  kFlashBalance = 0x0214,
  kHuffmanTable = 0x0220,
  kBalanceLevelBlock = 0x022D,
};

constexpr int kHeaderScanSteps = 40;
constexpr int32_t kSizeNotRead = 65535;  // the Samsung sensor size until tag 0xA010 gives it
constexpr uint32_t kLevelUnit = 8192;  // the level block's green, and the unit of its ratios
constexpr uint32_t kLevelBlockMinCount = 100;
constexpr uint32_t kLevelRecordSize = 18;
constexpr uint32_t kLevelBlockHead = 10;
constexpr int64_t kHuffmanTableSkip = 14;
constexpr uint32_t kCountOfFifteenCodes = 59;  // tag 0x0220 counts of its two table sizes
constexpr uint32_t kCountOfThirteenCodes = 53;
constexpr uint32_t kMostCodes = 15;
constexpr uint32_t kFewestCodes = 13;
constexpr uint32_t kLargestCodeLength = 15;  // four bits of length
constexpr float kPentaxDaylightTemperature = 5000.0f;
constexpr float kPentaxTungstenTemperature = 2800.0f;
constexpr uint16_t kSmallSensorWidth = 3008;  // the raw width of tag 0x0039 on a few bodies
constexpr uint32_t kSmallSensorIsoLimit = 200;

// Image types of multi-shot sets, and the model numbers whose sets the loaders know.
constexpr uint16_t kFirstMultiShotType = 6;
constexpr uint16_t kLastMultiShotType = 8;
constexpr std::array<uint32_t, 10> kMultiShotModels = {77760, 77840, 77970, 77980, 78370,
                                                       78380, 78400, 78420, 78520, 78550};

// ISO codes 3 to 39 step by a third of a stop; 258 to 278 by half a stop.
constexpr std::array<uint32_t, 37> kThirdStopIso = {
    50,    64,    80,    100,   125,   160,   200,   250,    320,    400,    500,   640,   800,
    1000,  1250,  1600,  2000,  2500,  3200,  4000,  5000,   6400,   8000,   10000, 12800, 16000,
    20000, 25600, 32000, 40000, 51200, 64000, 80000, 102400, 128000, 160000, 204800};
constexpr uint16_t kFirstThirdStopCode = 3;
constexpr std::array<uint32_t, 21> kHalfStopIso = {50,   70,   100,   140,   200,   280,   400,
                                                   560,  800,  1100,  1600,  2200,  3200,  4500,
                                                   6400, 9000, 12800, 18000, 25600, 36000, 51200};
constexpr uint16_t kFirstHalfStopCode = 258;

// Models whose value offsets count from the note's own start.
constexpr std::array<std::string_view, 7> kNoteRelativeModels = {
    "PENTAX K-1",  "PENTAX K-3", "PENTAX 645Z", "PENTAX K-S",
    "PENTAX K-70", "PENTAX KP",  "PENTAX KF"};

std::optional<uint32_t> iso_of_code(uint16_t code) {
  if (code >= kFirstThirdStopCode && code < kFirstThirdStopCode + kThirdStopIso.size()) {
    return kThirdStopIso[code - kFirstThirdStopCode];
  }
  if (code >= 40 && code <= 42) return 409600;
  if (code >= 43 && code <= 45) return 819200;
  if (code >= 46 && code <= 48) return 1600000;
  if (code >= kFirstHalfStopCode && code < kFirstHalfStopCode + kHalfStopIso.size()) {
    return kHalfStopIso[code - kFirstHalfStopCode];
  }
  for (uint32_t own : {50, 100, 200, 400, 800, 1600, 3200}) {
    if (code == own) return own;
  }
  return std::nullopt;
}

bool note_relative_offsets(const _QVImageInfo* info) {
  if (starts_with(info->metadata.make, "SAMSUNG")) return true;
  for (std::string_view prefix : kNoteRelativeModels) {
    if (starts_with(info->metadata.model, prefix)) return true;
  }
  return false;
}

int16_t flipped(int16_t order) {
  return order == kByteOrderIntel ? kByteOrderMotorola : kByteOrderIntel;
}

// Where the directory starts and its entry count, after any header of maker words, NULs and
// byte-order marks; the order in `note` follows the marks. None when no count turns up.
struct Directory {
  int64_t first_entry;
  uint16_t count;
};

std::optional<Directory> find_directory(PentaxNote& note, int64_t position) {
  ByteReader in = note.at(position);
  uint32_t t = in.u16();
  for (int step = 0; step < kHeaderScanSteps; ++step) {
    if ((t & 0xFF) == 0) {
      note.order = flipped(note.order);
      in.set_order(note.order);
      t >>= 8;
    } else if (t >= 256) {
      t = in.u16();
    } else {
      ByteReader ahead = in;
      ahead.skip(2);  // the first entry's tag
      const uint16_t type = ahead.u16();
      if (type >= kTiffByte && type <= kTiffDouble) {
        return Directory{position + int64_t(in.position()), static_cast<uint16_t>(t)};
      }
      t = in.u16();
    }
  }
  return std::nullopt;
}

// State the entries leave for the end of the note.
struct PentaxNoteState {
  uint32_t model_number = 0;
  uint16_t image_type = 0;
  uint16_t crop_raw_width = 0;
  SamsungNoteState samsung;
};

void store_hdr_exposure(_QVImageInfo* info, uint32_t time) {
  for (uint32_t& slot : info->pentax.pentax_hdr_exp_times) {
    if (slot == 0) {
      slot = time;
      return;
    }
  }
  info->pentax.pentax_hdr_exp_times[2] = time;
}

// Red, green, green, blue levels at the entry's offset as ratios to the greens; a zero green
// leaves the preset absent.
void read_balance(const PentaxNote& note, const IfdEntry& entry, WbPreset preset) {
  std::optional<ByteReader> in = note.values(entry, 8);
  if (!in) return;
  const float red = in->u16(), green1 = in->u16(), green2 = in->u16(), blue = in->u16();
  store_wb_ratios(note.info, preset, red, green1, blue, green2);
}

void read_black_levels(const PentaxNote& note, const IfdEntry& entry) {
  std::optional<ByteReader> in = note.values(entry, 8);
  if (!in) return;
  uint32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum += in->u16();
  note.info->levels.black = static_cast<int32_t>(sum >> 2);
}

// The code lookup of the compressed loaders: N codes left-aligned in 12 bits (in the record's
// byte order) and N lengths. A length above 12 cannot be looked up in 12 bits, and two codes
// of which one begins the other cannot both be decoded: such a table is refused and no lookup
// is stored, so the loader fails instead of decoding garbage.
HeapArray<uint16_t> build_code_lookup(ByteReader in, uint32_t codes) {
  std::array<uint16_t, kMostCodes> code{};
  for (uint32_t i = 0; i < codes; ++i) code[i] = in.u16();
  HeapArray<uint16_t> lookup = heap_array_zeroed<uint16_t>(kPentaxCodeLookupSize);
  if (!lookup) return nullptr;
  for (uint32_t i = 0; i < codes; ++i) {
    const uint32_t length = in.u8() & kLargestCodeLength;
    if (length == 0) continue;
    if (length > uint32_t(kPentaxCodeBits)) return nullptr;
    const uint32_t span = 1u << (kPentaxCodeBits - length);
    const uint32_t first = (code[i] & (kPentaxCodeLookupSize - 1)) & ~(span - 1);
    for (uint32_t j = first; j < first + span; ++j) {
      if (lookup[j] != 0) return nullptr;
      lookup[j] = static_cast<uint16_t>(length << 8 | i);
    }
  }
  return lookup;
}

void read_huffman_table(const PentaxNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  info->meta_offset = note.value_base + int64_t{note.value(entry)};
  const bool table = entry.count == kCountOfFifteenCodes || entry.count == kCountOfThirteenCodes;
  if (note.in_dng() || !table) return;
  const uint32_t codes = entry.count == kCountOfFifteenCodes ? kMostCodes : kFewestCodes;
  ByteReader in = note.at(info->meta_offset + kHuffmanTableSkip);
  in.set_order(info->order);
  release_block(info->pentax.first_decode);
  if (in.remaining() < codes * 3) return;
  replace_block(info->pentax.first_decode, build_code_lookup(in, codes));
}

// Daylight from the block's head, then shade, cloudy, fluorescent, tungsten and flash from its
// records; each only when both greens are at the unit level.
void read_level_block(const PentaxNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  const uint32_t records = (entry.count - kLevelBlockHead) / kLevelRecordSize;
  std::optional<ByteReader> in = note.values(entry, 8 + uint64_t{records} * kLevelRecordSize, 2);
  if (!in) return;
  // Four levels; the ratios when both greens are at the unit level.
  struct UnitLevels {
    bool unit;
    float red, blue;
  };
  const auto next_levels = [&] {
    const float red = in->u16();
    const uint16_t green1 = in->u16(), green2 = in->u16();
    const float blue = in->u16();
    return UnitLevels{green1 == kLevelUnit && green2 == kLevelUnit, red, blue};
  };
  const auto store = [&](WbPreset preset, const UnitLevels& l) {
    store_wb_ratios(info, preset, l.red, float(kLevelUnit), l.blue, float(kLevelUnit));
  };
  if (const UnitLevels head = next_levels(); head.unit) store(WbPreset::kDaylight, head);
  constexpr WbPreset kRecordPresets[] = {WbPreset::kShade, WbPreset::kCloudy,
                                         WbPreset::kFluorescent, WbPreset::kTungsten,
                                         WbPreset::kFlash};
  for (uint32_t i = 0; i < records; ++i) {
    in->skip(kLevelBlockHead);
    const UnitLevels levels = next_levels();
    if (!levels.unit) continue;
    if (i < std::size(kRecordPresets)) store(kRecordPresets[i], levels);
    // Cloudy must stay the warmer of the two; a preset not read yet (blue 0) is not compared.
    if (info->colour.cloudy_blue != 0.0f && info->colour.shade_blue != 0.0f &&
        info->colour.cloudy_red / info->colour.cloudy_blue >
            info->colour.shade_red / info->colour.shade_blue) {
      std::swap(info->colour.cloudy_red, info->colour.shade_red);
      std::swap(info->colour.cloudy_blue, info->colour.shade_blue);
    }
  }
}

void read_entry(const PentaxNote& note, const IfdEntry& entry, PentaxNoteState& state) {
  _QVImageInfo* info = note.info;
  switch (static_cast<PentaxTag>(entry.tag)) {
    case PentaxTag::kModelNumber:
      if (is(entry, kTiffLong, 1)) state.model_number = note.value(entry);
      return;
    case PentaxTag::kImageType:
      if (is(entry, kTiffShort, 1)) state.image_type = note.short_value(entry, 0);
      return;
    case PentaxTag::kHdrExposureTime:
      if (is(entry, kTiffLong, 1)) store_hdr_exposure(info, note.value(entry));
      return;
    case PentaxTag::kIsoCode:
      if (const auto iso = iso_of_code(note.short_value(entry, 0)))
        info->metadata.iso_speed[0] = *iso;
      return;
    case PentaxTag::kCropOrigin:
      if (note.in_dng()) return;
      info->geometry.left_trim = note.short_value(entry, 0);
      info->geometry.top_trim = note.short_value(entry, 1);
      return;
    case PentaxTag::kCropSize:
      state.crop_raw_width = note.short_value(entry, 0);
      if (note.in_dng()) return;
      info->geometry.width = note.short_value(entry, 0);
      info->geometry.height = note.short_value(entry, 1);
      return;
    case PentaxTag::kLensId:
      info->metadata.lensID[0] = entry.value[0];
      info->metadata.lensID[1] = entry.value[1];
      return;
    case PentaxTag::kDynamicRange:
      if (!note.in_dng() && entry.value[0] == 1 && entry.value[1] == 1)
        info->levels.camera_edr_exp = 1.0f;
      return;
    case PentaxTag::kWhiteLevel:
      if (is(entry, kTiffLong, 1) && !note.in_dng()) {
        info->levels.maximum = static_cast<int32_t>(note.value(entry));
      }
      return;
    case PentaxTag::kBlackLevels:
      if (entry.count == 4 && !note.in_dng()) read_black_levels(note, entry);
      return;
    case PentaxTag::kAsShotBalance:
      return read_balance(note, entry, WbPreset::kAsShot);
    case PentaxTag::kDaylightBalance:
      read_balance(note, entry, WbPreset::kDaylight);
      info->colour.daylight_temperature = kPentaxDaylightTemperature;
      return;
    case PentaxTag::kShadeBalance:
      return read_balance(note, entry, WbPreset::kShade);
    case PentaxTag::kCloudyBalance:
      return read_balance(note, entry, WbPreset::kCloudy);
    case PentaxTag::kTungstenBalance:
      read_balance(note, entry, WbPreset::kTungsten);
      info->colour.tungsten_temperature = kPentaxTungstenTemperature;
      return;
    case PentaxTag::kFluorescentBalance:
      return read_balance(note, entry, WbPreset::kFluorescent);
    case PentaxTag::kFlashBalance:
      return read_balance(note, entry, WbPreset::kFlash);
    case PentaxTag::kHuffmanTable:
      return read_huffman_table(note, entry);
    case PentaxTag::kBalanceLevelBlock:
      if (entry.type == kTiffUndefined && entry.count >= kLevelBlockMinCount) {
        read_level_block(note, entry);
      }
      return;
  }
  read_samsung_tag(note, entry, state.samsung);
}

void finish_pentax_note(const PentaxNote& note, const PentaxNoteState& state) {
  _QVImageInfo* info = note.info;
  const bool known_model = std::find(kMultiShotModels.begin(), kMultiShotModels.end(),
                                     state.model_number) != kMultiShotModels.end();
  if (info->pentax.pentax_raw_type == 0 && known_model && state.image_type >= kFirstMultiShotType &&
      state.image_type <= kLastMultiShotType) {
    info->pentax.pentax_raw_type = state.image_type;
  }
  if (state.crop_raw_width == kSmallSensorWidth &&
      info->metadata.iso_speed[0] > kSmallSensorIsoLimit) {
    info->levels.camera_iso_exp = 0.5f;
  }
}

}  // namespace

void read_pentax_samsung_maker_note(int64_t base, int64_t offset, int16_t order,
                                    _QVImageInfo* info) {
  PentaxNote note{info, file_view(info), note_relative_offsets(info) ? base + offset : base,
                  order == kByteOrderIntel ? kByteOrderIntel : kByteOrderMotorola};
  const std::optional<Directory> directory = find_directory(note, base + offset);
  if (!directory) return;
  info->samsung_raw_w = kSizeNotRead;
  info->samsung_raw_h = kSizeNotRead;
  PentaxNoteState state;
  ByteReader entries = note.at(directory->first_entry);
  for (uint32_t i = 0; i < directory->count; ++i) {
    const int64_t position = directory->first_entry + int64_t{i} * kIfdEntrySize;
    read_entry(note, read_ifd_entry(entries, position), state);
  }
  finish_pentax_note(note, state);
  finish_samsung_note(note, state.samsung);
}
