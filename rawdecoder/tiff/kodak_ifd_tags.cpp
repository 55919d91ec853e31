/*
 * Takes white balance, ISO and curve position from Kodak tags into the record. The handler at the
 * end stores a curve position directly or walks the private IFD, whose entries are decoded in file
 * order. Presets go into their colour fields as they are met, while a balance index is only
 * remembered. After the last entry the index picks the preset to copy into the camera's own
 * balance, so index and preset may come in either order. As-shot levels take priority over that
 * copy.
 */
#include "rawdecoder/tiff/kodak_ifd_tags.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/record/curve_table.h"
#include "rawdecoder/record/image_info.h"

namespace {

// A larger count makes the whole private IFD be passed over; it is not cut down to this many
// entries.
constexpr uint32_t kMaxKodakEntries = 1024;

// Tags of the private IFD.
enum class KodakTag : uint16_t {
  kBalanceIndex = 1020,
  kAsShotLevels = 1021,
  // The six preset tags must stay consecutive and in the order of kPresets, because the row is
  // found by subtraction: 2122 - 2120 = 2, the fluorescent row.
  kDaylightPreset = 2120,
  kTungstenPreset = 2121,
  kFluorescentPreset = 2122,
  kFlashPreset = 2123,
  kCustomPreset = 2124,
  kAutoPreset = 2125,
  kCurve = 2317,
  kIso = 6020,
};

constexpr uint32_t kAsShotLevelsCount = 72;
constexpr int64_t kAsShotLevelsSkip = 40;
constexpr double kAsShotScale = 2048.0;
// Index 0 is a real preset (daylight), so "none" has to be negative.
constexpr int32_t kNoBalanceIndex = -2;
constexpr float kKodakDaylightTemperature = 5500.0f;
constexpr float kKodakTungstenTemperature = 3200.0f;

// Member pointers let the same code store a preset when its tag is read and fetch it again when
// the balance index names it.
struct PresetFields {
  float ColourFields::*red;
  float ColourFields::*green;
  float ColourFields::*blue;
  float ColourFields::*temperature;  // null: the preset has none
  float temperature_value;
};

// By balance index, which is also the preset tag's distance from 2120.
constexpr std::array<PresetFields, 6> kPresets = {{
    {&ColourFields::daylight_red, &ColourFields::daylight_green, &ColourFields::daylight_blue,
     &ColourFields::daylight_temperature, kKodakDaylightTemperature},
    {&ColourFields::tungsten_red, &ColourFields::tungsten_green, &ColourFields::tungsten_blue,
     &ColourFields::tungsten_temperature, kKodakTungstenTemperature},
    {&ColourFields::flourescent_red, &ColourFields::flourescent_green,
     &ColourFields::flourescent_blue, nullptr, 0.0f},
    {&ColourFields::flash_red, &ColourFields::flash_green, &ColourFields::flash_blue, nullptr,
     0.0f},
    {&ColourFields::custom_red, &ColourFields::custom_green, &ColourFields::custom_blue, nullptr,
     0.0f},
    {&ColourFields::auto_red, &ColourFields::auto_green, &ColourFields::auto_blue, nullptr, 0.0f},
}};

// The count is in curve entries, not bytes, and is capped at the table size; the curve itself is
// not read here.
void set_curve(_QVImageInfo* info, int64_t position, uint32_t count) {
  info->curve_offset = position;
  info->curve_length = std::min<uint32_t>(count, kCurveTableSize);
}

// Where an entry's data lie: in its value field when they fit there, else at its offset.
int64_t entry_data_position(const IfdPass& pass, const IfdEntry& entry) {
  // Two shorts take 4 bytes and sit in the entry itself, 8 bytes in, after tag, type and count;
  // three shorts take 6 and lie at the offset.
  constexpr uint64_t kValueFieldBytes = 4;
  constexpr int64_t kValueFieldAt = 8;
  // The product is formed in 64 bits, as a huge count could wrap to a small number in 32 and look
  // as if it fitted.
  if (uint64_t(tiff_type_size(entry.type)) * entry.count <= kValueFieldBytes) {
    return entry.position + kValueFieldAt;
  }
  return pass.data_position(entry);
}

// A short fills just the first half of the value field. Read as a long in big-endian order with
// zero padding, 400 would come out as 26214400.
uint32_t short_unless_long(const IfdPass& pass, const IfdEntry& entry) {
  return entry.type == kTiffShort ? pass.short_value(entry) : pass.long_value(entry);
}

// A preset from three rationals, as multipliers over the largest; none when a rational or a
// multiplier would divide by zero.
std::optional<std::array<float, 3>> read_preset(const IfdPass& pass, const IfdEntry& entry) {
  ByteReader in = pass.file.reader(pass.data_position(entry), 24, pass.order());
  const uint32_t x0 = in.u32(), x1 = in.u32(), x2 = in.u32(), x3 = in.u32();
  const int32_t x4 = in.s32(), x5 = in.s32();
  // The denominators are tested before any division, and the resulting levels again below, since
  // they become divisors in turn.
  if (x1 == 0 || x3 == 0 || x5 == 0) return std::nullopt;
  const std::array<float, 3> level = {float(x0) / float(x1), float(x2) / float(x3),
                                      float(x4) / float(x5)};
  if (std::find(level.begin(), level.end(), 0.0f) != level.end()) return std::nullopt;
  const float m = std::max({level[0], level[1], level[2]});
  // Levels 2, 1 and 1.5 give m = 2 and multipliers 1, 2 and 1.33, so with positive levels the
  // strongest channel gets 1.
  return std::array<float, 3>{m / level[0], m / level[1], m / level[2]};
}

// The as-shot levels: multipliers 2048 / level; a zero level leaves them unknown.
void read_as_shot_levels(const IfdPass& pass, const IfdEntry& entry) {
  ByteReader in = pass.file.reader(pass.data_position(entry) + kAsShotLevelsSkip, 6, pass.order());
  const uint16_t s0 = in.u16(), s1 = in.u16(), s2 = in.u16();
  if (s0 == 0 || s1 == 0 || s2 == 0) return;
  _QVImageInfo* info = pass.info;
  // A level of 1024 gives 2.0, and 2048 gives 1.0.
  info->colour.camera_red = static_cast<float>(kAsShotScale / s0);
  info->colour.camera_green = static_cast<float>(kAsShotScale / s1);
  info->colour.camera_blue = static_cast<float>(kAsShotScale / s2);
}

void read_kodak_ifd(IfdPass& pass, const IfdEntry& outer) {
  _QVImageInfo* info = pass.info;
  const int64_t start = pass.data_position(outer);
  const uint32_t count = pass.file.reader(start, 2, pass.order()).u16();
  if (count == 0 || count > kMaxKodakEntries) return;
  ByteReader directory = pass.file.reader(start + 2, kIfdEntrySize * count, pass.order());
  int32_t balance_index = kNoBalanceIndex;
  for (uint32_t i = 0; i < count; ++i) {
    // The entry is told its own file position because entry_data_position counts from it when the
    // data sit inside the entry.
    const IfdEntry entry = read_ifd_entry(directory, start + 2 + kIfdEntrySize * i);
    const auto tag = static_cast<KodakTag>(entry.tag);
    switch (tag) {
      case KodakTag::kBalanceIndex:
        balance_index = static_cast<int32_t>(short_unless_long(pass, entry));
        break;
      case KodakTag::kAsShotLevels:
        if (entry.count != kAsShotLevelsCount) break;
        read_as_shot_levels(pass, entry);
        // Drops an index met earlier, even when a zero level kept the balance from being set. An
        // index met later is still remembered, but takes effect only if camera_red is still zero.
        balance_index = kNoBalanceIndex;
        break;
      case KodakTag::kDaylightPreset:
      case KodakTag::kTungstenPreset:
      case KodakTag::kFluorescentPreset:
      case KodakTag::kFlashPreset:
      case KodakTag::kCustomPreset:
      case KodakTag::kAutoPreset: {
        const size_t row = size_t(entry.tag - uint16_t(KodakTag::kDaylightPreset));
        const std::optional<std::array<float, 3>> preset = read_preset(pass, entry);
        // An unusable preset leaves its colour fields as they were, so its red normally stays zero
        // and the final step passes it over.
        if (!preset) break;
        const PresetFields& fields = kPresets[row];
        info->colour.*fields.red = (*preset)[0];
        info->colour.*fields.green = (*preset)[1];
        info->colour.*fields.blue = (*preset)[2];
        if (fields.temperature) info->colour.*fields.temperature = fields.temperature_value;
        break;
      }
      case KodakTag::kCurve:
        set_curve(info, entry_data_position(pass, entry), entry.count);
        break;
      case KodakTag::kIso:
        info->metadata.iso_speed[0] = short_unless_long(pass, entry);
        break;
    }
  }
  // The camera's own balance is the preset it names, when that preset is known.
  if (info->colour.camera_red != 0.0f || balance_index < 0 ||
      balance_index >= int32_t(kPresets.size())) {
    return;
  }
  const PresetFields& fields = kPresets[size_t(balance_index)];
  // Zero red marks a preset that was never read; copying it would store an empty balance.
  if (info->colour.*fields.red == 0.0f) return;
  info->colour.camera_red = info->colour.*fields.red;
  info->colour.camera_green = info->colour.*fields.green;
  info->colour.camera_blue = info->colour.*fields.blue;
}

}  // namespace

// True means that the tag was recognised, not that something was stored: a private IFD with a bad
// entry count still returns true.
bool handle_kodak_tag(IfdPass& pass, const IfdEntry& entry) {
  const TiffTag tag = entry.tiff_tag();
  if (tag == kKodakCurveTag || tag == kKodakCurveTagToo) {
    set_curve(pass.info, pass.long_value(entry), entry.count);
    return true;
  }
  if (tag != kKodakIfdTag) return false;
  read_kodak_ifd(pass, entry);
  return true;
}
