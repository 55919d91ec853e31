// Canon colour data (maker-note tag 0x4001). The block's layout is told by its length, and for
// some lengths by its version word (index 0) or the camera's model identifier.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/makernotes/canon_note.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/image_info.h"

namespace {

// Every index a layout reads lies below this (the deepest is the last white level of the long
// layouts, 808 + 14 + 6); the sRAW search reads its groups separately.
constexpr size_t kLayoutValues = 832;
constexpr uint16_t kSrawMarker = 1170;
constexpr int kNone = -1;

// The block's first kLayoutValues values, read whatever the block's count (a short block is read
// past its end, as the cameras' own software does); zero past the end of the file.
class ColorBlock {
 public:
  ColorBlock(const CanonNote& note, int64_t position)
      : values_(read_values<uint16_t, kLayoutValues>(note.file, position, note.order)) {}
  uint16_t operator[](int index) const { return values_[static_cast<size_t>(index)]; }

 private:
  std::array<uint16_t, kLayoutValues> values_;
};

// Where one preset's four levels R, G1, G2, B start, and its colour temperature: read from an
// index, a constant, or none.
struct PresetSpot {
  int index = kNone;
  int temperature_index = kNone;
  float temperature = 0.0f;
};

PresetSpot at(int index) { return {index}; }
PresetSpot at_with_temperature_from(int index, int temperature_index) {
  return {index, temperature_index};
}
PresetSpot at_with_temperature(int index, float temperature) { return {index, kNone, temperature}; }

struct PresetLayout {
  PresetSpot as_shot, auto_wb, daylight, shade, cloudy, tungsten, fluorescent, flash,
      colour_temperature;
};

void store_temperature(const ColorBlock& block, const PresetSpot& spot, float& field) {
  if (spot.temperature_index != kNone) {
    field = block[spot.temperature_index];
  } else if (spot.temperature != 0.0f) {
    field = spot.temperature;
  }
}

void store_preset(_QVImageInfo* info, const ColorBlock& block, const PresetSpot& spot,
                  WbPreset preset) {
  if (spot.index == kNone) return;
  const int k = spot.index;
  if (!store_wb_ratios(info, preset, block[k], block[k + 1], block[k + 3], block[k + 2])) return;
  if (preset == WbPreset::kDaylight)
    store_temperature(block, spot, info->colour.daylight_temperature);
  if (preset == WbPreset::kTungsten)
    store_temperature(block, spot, info->colour.tungsten_temperature);
}

void store_presets(_QVImageInfo* info, const ColorBlock& block, const PresetLayout& layout) {
  store_preset(info, block, layout.as_shot, WbPreset::kAsShot);
  store_preset(info, block, layout.auto_wb, WbPreset::kAuto);
  store_preset(info, block, layout.daylight, WbPreset::kDaylight);
  store_preset(info, block, layout.shade, WbPreset::kShade);
  store_preset(info, block, layout.cloudy, WbPreset::kCloudy);
  store_preset(info, block, layout.tungsten, WbPreset::kTungsten);
  store_preset(info, block, layout.fluorescent, WbPreset::kFluorescent);
  store_preset(info, block, layout.flash, WbPreset::kFlash);
  store_preset(info, block, layout.colour_temperature, WbPreset::kColourTemperature);
}

// The rounded mean of the four black levels at `index`.
void store_black(_QVImageInfo* info, const ColorBlock& block, int index) {
  const int32_t sum = block[index] + block[index + 1] + block[index + 2] + block[index + 3];
  info->levels.black = (sum + 2) >> 2;
  info->canon.has_canon_color_data_black = true;
}

void store_white(_QVImageInfo* info, uint16_t white) {
  info->levels.maximum = white;
  info->canon.has_canon_color_data_white = true;
}

// Four levels L0..L3 in file order become sraw_mul {L0, L1, L3, L2}.
void store_sraw_levels(_QVImageInfo* info, const uint16_t (&levels)[4]) {
  info->canon.sraw_mul[0] = levels[0];
  info->canon.sraw_mul[1] = levels[1];
  info->canon.sraw_mul[3] = levels[2];
  info->canon.sraw_mul[2] = levels[3];
}

// Fixed layouts ------------------------------------------------------------------------------

const PresetLayout kLayout582 = {at(25), at(30), at_with_temperature(35, 5350),
                                 at(40), at(45), at_with_temperature_from(50, 54),
                                 at(55), at(60), at(65)};
const PresetLayout kLayout653 = {at(34), {},     at_with_temperature_from(39, 43),
                                 at(44), at(49), at_with_temperature_from(54, 58),
                                 at(59), at(69), {}};
const PresetLayout kLayout796 = {at(63), at(68),  at_with_temperature(78, 5200),
                                 at(83), at(88),  at_with_temperature_from(93, 97),
                                 at(98), at(108), {}};
const PresetLayout kLayout1273 = {at(63),  at(68),  at_with_temperature(103, 5200),
                                  at(108), at(113), at_with_temperature(118, 3200),
                                  at(123), at(133), {}};
const PresetLayout kLayout674Family = {at(63),  at(68),  at_with_temperature(83, 5200),
                                       at(88),  at(93),  at_with_temperature(98, 3200),
                                       at(103), at(113), {}};
const PresetLayout kLayout1312Family = {at(63),  at(68),  at_with_temperature_from(128, 132),
                                        at(133), at(138), at_with_temperature_from(143, 147),
                                        at(148), at(158), {}};
const PresetLayout kLayout1312FamilyV12To15 = {at(63),  at(68),  at_with_temperature_from(133, 137),
                                               at(138), at(143), at_with_temperature_from(148, 152),
                                               at(153), at(163), {}};

bool is_674_family(uint32_t count) {
  return one_of(count, {674, 692, 702, 1227, 1250, 1251, 1337, 1338, 1346});
}

bool is_1312_family(uint32_t count) {
  return one_of(count, {1312, 1313, 1316, 1353, 1506, 1560, 1592, 1602});
}

void read_674_family(_QVImageInfo* info, const ColorBlock& block) {
  store_presets(info, block, kLayout674Family);
  const uint16_t sraw[4] = {block[78], block[79], block[80], block[81]};
  store_sraw_levels(info, sraw);
  const uint16_t version = block[0];
  int black = 231;
  if ((version & ~1) == 4) {
    black = 692;
  } else if ((version & ~1) == 6) {
    black = 715;
  } else if (version == 9) {
    black = 719;
  }
  store_black(info, block, black);
  if (black != 231) store_white(info, block[black + 5]);
}

void read_1312_family(_QVImageInfo* info, const ColorBlock& block) {
  const uint16_t version = block[0];
  const bool v12_to_15 = version >= 12 && version <= 15;
  store_presets(info, block, v12_to_15 ? kLayout1312FamilyV12To15 : kLayout1312Family);
  int black = kNone;
  if (version == 10) black = 504;
  if (version == 11) black = 728;
  if (version == 12 || version == 13 || version == 15) black = 778;
  if (version == 14) black = 556;
  if (black == kNone) return;
  store_black(info, block, black);
  store_white(info, block[black + 5]);
}

void read_layout_5120(_QVImageInfo* info, const ColorBlock& block) {
  // The as-shot temperature word tells the spacing: outside 2000-32000 the presets lie wider.
  const uint16_t as_shot_temperature = block[75];
  const bool wide = static_cast<uint16_t>(as_shot_temperature - 32001) <= 35534;
  const PresetLayout layout = {at(71),
                               at(wide ? 79 : 76),
                               at_with_temperature(wide ? 95 : 86, 5200),
                               at(wide ? 223 : 181),
                               at(wide ? 111 : 96),
                               at(wide ? 127 : 106),
                               at(wide ? 135 : 111),
                               at(wide ? 143 : 116),
                               {}};
  store_presets(info, block, layout);
  // A first level of 4096 or more moves the black levels to 333-336.
  const int black = block[264] >= 4096 ? 333 : 264;
  store_black(info, block, black);
  if (block[black] > 4094) info->levels.black = 2048;
}

// Long layouts (1816 to 5000 values) ----------------------------------------------------------

void read_long_layout(_QVImageInfo* info, const ColorBlock& block, uint32_t count) {
  const int shift = count >= 2024 ? 14 : 0;
  const uint16_t version = block[0];
  const bool model_extended =
      count == 4528 || one_of(info->canon.canon_model_id, {0x80000516, 0x80000517, 0x80000518,
                                                           0x80000543, 0x40000227, 0x80000497});
  int as_shot = 87 + shift;
  int auto_wb = as_shot + 5;
  int daylight = as_shot + 65;
  int black = 0;
  if (model_extended) {
    auto_wb = as_shot + 45;
    daylight = 106;
    black = 652;
  } else if (one_of(version, {337, 399, 404, 409, 421})) {
    daylight = as_shot + 100;
    black = 632;
  } else if (version == 411) {
    black = 808 + shift;
  } else {
    as_shot = 67 + shift;
    auto_wb = as_shot + 5;
    daylight = as_shot + 65;
    black = 788 + shift;
  }
  const int d = daylight;
  const PresetLayout layout = {at(as_shot), at(auto_wb), at_with_temperature_from(d, d + 4),
                               at(d + 5),   at(d + 10),  at_with_temperature_from(d + 15, d + 19),
                               at(d + 20),  at(d + 30),  {}};
  store_presets(info, block, layout);
  store_black(info, block, black);
  store_white(info, std::max(block[black + 5], block[black + 6]));
}

// sRAW search ---------------------------------------------------------------------------------

constexpr uint64_t kSrawGroupBytes = 10;  // a skipped word and four levels

// Looks for the sRAW multipliers: groups of a skipped word and four levels every 10 bytes from
// byte `first + 8` of the block, while a group ends within the block's first `count` bytes,
// until the second level is 1170. Without a match the last group read stays. Groups past the
// end of the file read as zeroes, so the search stops at its end and takes the zeroes.
void search_sraw_multipliers(const CanonNote& note, uint32_t count, int64_t block, uint64_t first) {
  _QVImageInfo* info = note.info;
  if (info->canon.sraw_mul[1] == kSrawMarker) return;
  const uint64_t start = first + 8;
  if (uint64_t{count} < start + kSrawGroupBytes) return;
  const uint64_t groups = (count - start) / kSrawGroupBytes;
  ByteReader reader =
      note.file.reader(block + static_cast<int64_t>(start), groups * kSrawGroupBytes, note.order);
  for (uint64_t group = 0; group < groups; ++group) {
    if (reader.remaining() == 0) {
      const uint16_t zeroes[4] = {};
      store_sraw_levels(info, zeroes);
      return;
    }
    ByteReader group_reader = reader.sub_reader(kSrawGroupBytes);
    group_reader.u16();  // the skipped word
    uint16_t levels[4];
    for (uint16_t& level : levels) level = group_reader.u16();
    store_sraw_levels(info, levels);
    if (info->canon.sraw_mul[1] == kSrawMarker) return;
  }
}

uint64_t sraw_search_start(uint32_t count) {
  if (count == 582) return 50;
  if (count == 653) return 68;
  if (count == 5120) return 142;
  return 126;
}

}  // namespace

void read_canon_color_data(const CanonNote& note, uint32_t count, int64_t position) {
  _QVImageInfo* info = note.info;
  const ColorBlock block(note, position);
  if (count >= 1816 && count <= 5000) {
    read_long_layout(info, block, count);
  } else if (count == 582) {
    store_presets(info, block, kLayout582);
  } else if (count == 653) {
    store_presets(info, block, kLayout653);
  } else if (count == 796) {
    store_presets(info, block, kLayout796);
    store_black(info, block, 196);
  } else if (count == 1273 || count == 1275) {
    store_presets(info, block, kLayout1273);
    store_black(info, block, 479);
    store_white(info, block[479 + 5]);
  } else if (is_674_family(count)) {
    read_674_family(info, block);
  } else if (is_1312_family(count)) {
    read_1312_family(info, block);
  } else if (count == 5120) {
    read_layout_5120(info, block);
  } else if (count < 501) {
    return;
  }
  search_sraw_multipliers(note, count, position, sraw_search_start(count));
}
