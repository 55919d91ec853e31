/*
 * Reads the white-balance entries of a CIFF heap into the record's colour fields. The heap reader
 * makes a CiffHeapState for the model, then passes each entry to read_ciff_color_entry, which
 * picks a reader by entry type. Position, order and masking of the stored values depend on the
 * model. Balances are kept as red and blue relative to a green of 1, with 0 for unknown. As-shot
 * values are copied from a preset or read directly, so the order in which entries arrive can
 * decide which one stays.
 */
#include "rawdecoder/identify/ciff_color_data.h"

#include <array>
#include <cstring>

#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

namespace {

// kNone has two uses: read_groups passes over a group marked with it, and copy_as_shot takes it as
// an unknown balance.
enum class Preset {
  kNone,  // as-shot balance unknown
  kAuto,
  kDaylight,
  kCloudy,
  kTungsten,
  kFluorescent,
  kFlash,
  kCustom,
  kMonochrome,
  kShade,
  kTemperature,
};

// Points straight into the record, so a write through it changes the preset and it must not
// outlive the record.
struct Triple {
  float* red;
  float* green;
  float* blue;
};

Triple preset_fields(_QVImageInfo* info, Preset preset) {
  switch (preset) {
    case Preset::kAuto:
      return {&info->colour.auto_red, &info->colour.auto_green, &info->colour.auto_blue};
    case Preset::kDaylight:
      return {&info->colour.daylight_red, &info->colour.daylight_green,
              &info->colour.daylight_blue};
    case Preset::kCloudy:
      return {&info->colour.cloudy_red, &info->colour.cloudy_green, &info->colour.cloudy_blue};
    case Preset::kTungsten:
      return {&info->colour.tungsten_red, &info->colour.tungsten_green,
              &info->colour.tungsten_blue};
    case Preset::kFluorescent:
      return {&info->colour.flourescent_red, &info->colour.flourescent_green,
              &info->colour.flourescent_blue};
    case Preset::kFlash:
      return {&info->colour.flash_red, &info->colour.flash_green, &info->colour.flash_blue};
    case Preset::kCustom:
      return {&info->colour.custom_red, &info->colour.custom_green, &info->colour.custom_blue};
    case Preset::kMonochrome:
      return {&info->colour.bw_red, &info->colour.bw_green, &info->colour.bw_blue};
    case Preset::kShade:
      return {&info->colour.shade_red, &info->colour.shade_green, &info->colour.shade_blue};
    case Preset::kTemperature:
      return {&info->colour.temperature_red, &info->colour.temperature_green,
              &info->colour.temperature_blue};
    case Preset::kNone: break;
  }
  // Reached for kNone alone. Callers here sort that value out beforehand, so the as-shot fields
  // are not written through this path.
  return {&info->colour.camera_red, &info->colour.camera_green, &info->colour.camera_blue};
}

// A zero divisor leaves the ratio unknown (0) instead of infinite.
float ratio(uint32_t numerator, uint32_t denominator) {
  return denominator == 0 ? 0.0f : static_cast<float>(numerator) / static_cast<float>(denominator);
}

// Stores a ratio pair with green as the unit, which is why the callers divide by the green values
// first.
void set_preset(_QVImageInfo* info, Preset preset, float red, float blue) {
  const Triple fields = preset_fields(info, preset);
  *fields.red = red;
  *fields.green = 1.0f;
  *fields.blue = blue;
}

void copy_as_shot(_QVImageInfo* info, Preset preset) {
  if (preset == Preset::kNone) {
    // Clears the balance to 0, the same value copy_as_shot_when_unset takes as unset.
    info->colour.camera_red = info->colour.camera_green = info->colour.camera_blue = 0.0f;
    return;
  }
  const Triple fields = preset_fields(info, preset);
  info->colour.camera_red = *fields.red;
  info->colour.camera_green = *fields.green;
  info->colour.camera_blue = *fields.blue;
}

void set_preset_temperatures(_QVImageInfo* info) {
  info->colour.tungsten_temperature = 3200.0f;
  info->colour.daylight_temperature = 5200.0f;
}

// Groups of four values (a, b, c, d) read in order; a skipped group is Preset::kNone.
void read_groups(_QVImageInfo* info, int64_t position, std::initializer_list<Preset> presets,
                 const uint16_t mask[2] = nullptr) {
  ByteReader in = file_reader_at(info, position, info->order);
  for (Preset preset : presets) {
    std::array<uint16_t, 4> v{};
    // Read even for a group that is then skipped, since each group takes eight bytes and the next
    // one would otherwise start in the wrong place.
    for (uint16_t& value : v) value = in.u16();
    if (preset == Preset::kNone) continue;
    if (mask != nullptr) {
      // Values 0 and 2 take the first mask word, values 1 and 3 the second. The mask must come off
      // before the division, as a ratio of masked values means nothing.
      for (size_t i = 0; i < v.size(); ++i) v[i] ^= mask[i & 1];
    }
    // Red is b / a and blue is c / d: a group of 1000, 2000, 1500, 1000 gives red 2.0 and blue
    // 1.5.
    set_preset(info, preset, ratio(v[1], v[0]), ratio(v[2], v[3]));
  }
}

// As-shot choice of the later PowerShot layouts: the preset the index names, daylight for an
// index they do not name.
Preset powershot_as_shot(int32_t index, Preset for_custom) {
  // The caller chooses what index 6 means, because the Pro1 layout has no custom group and uses
  // daylight instead.
  switch (index) {
    case 0: return Preset::kNone;
    case 2:
    case 14: return Preset::kCloudy;
    case 3: return Preset::kTungsten;
    case 4: return Preset::kFluorescent;
    case 5: return Preset::kFlash;
    case 6: return for_custom;
    default: return Preset::kDaylight;
  }
}

void copy_as_shot_when_unset(_QVImageInfo* info, Preset preset) {
  // A red of 0 stands for unset, so a balance already read from a shot-balance entry is kept. In
  // the other order read_shot_balance simply overwrites the copied preset.
  if (info->colour.camera_red == 0.0f) copy_as_shot(info, preset);
}

constexpr Preset N = Preset::kNone;

void read_wb_block(_QVImageInfo* info, int64_t position, int32_t index) {
  set_preset_temperatures(info);
  read_groups(info, position,
              {N, Preset::kDaylight, Preset::kCloudy, Preset::kShade, Preset::kTungsten,
               Preset::kFluorescent, N, Preset::kFlash, Preset::kCustom});
  // Must follow read_groups, since it copies from the preset fields that the groups have just
  // filled.
  copy_as_shot_when_unset(info, powershot_as_shot(index, Preset::kCustom));
}

void read_wb_block_masked(_QVImageInfo* info, int64_t position, int32_t index,
                          const uint16_t mask[2]) {
  set_preset_temperatures(info);
  // The masked layout orders its groups differently from read_wb_block: cloudy is the fourth group
  // here, not the third, and shade comes last.
  read_groups(info, position,
              {N, Preset::kDaylight, N, Preset::kCloudy, Preset::kTungsten, Preset::kFluorescent,
               N, Preset::kFlash, Preset::kShade},
              mask);
  copy_as_shot_when_unset(info, powershot_as_shot(index, Preset::kCustom));
}

void read_presets_d30(_QVImageInfo* info, int64_t data, int32_t index) {
  set_preset_temperatures(info);
  read_groups(info, data + 4,
              {Preset::kDaylight, Preset::kCloudy, Preset::kTungsten, Preset::kFluorescent,
               Preset::kShade, Preset::kFlash});
  // The six groups above end at byte 52, so the custom group, which lies apart at 72, needs a read
  // of its own.
  read_groups(info, data + 72, {Preset::kCustom});
  static constexpr Preset kByIndex[] = {N,
                                        Preset::kDaylight,
                                        Preset::kCloudy,
                                        Preset::kTungsten,
                                        Preset::kFluorescent,
                                        Preset::kFlash,
                                        Preset::kCustom};
  // An index outside 0 to 6 gives an unknown balance here, where the PowerShot layouts would fall
  // back to daylight.
  copy_as_shot(info, index >= 0 && index < 7 ? kByIndex[index] : N);
}

void read_presets_pro1(_QVImageInfo* info, int64_t data, int32_t index, const uint16_t mask[2]) {
  read_groups(info, data + 88,
              {N, Preset::kDaylight, Preset::kFlash, Preset::kCloudy, Preset::kTungsten,
               Preset::kFluorescent, N, N, Preset::kShade},
              mask);
  // Replaces the as-shot balance even if one is set, unlike the two block readers above.
  copy_as_shot(info, powershot_as_shot(index, Preset::kDaylight));
}

// Chooses the layout by model. The offsets count from the start of the entry's data, and models
// not named take the unmasked block at 80.
void read_presets(_QVImageInfo* info, int64_t data, const CiffHeapState& heap) {
  if (model_is(info, {"Canon EOS D30"})) {
    read_presets_d30(info, data, heap.wb_index);
  } else if (model_is(info, {"Canon PowerShot Pro1"})) {
    read_presets_pro1(info, data, heap.wb_index, heap.mask);
  } else if (model_is(info, {"Canon PowerShot G1", "Canon PowerShot Pro90 IS"})) {
    // No presets are taken for these two; read_shot_balance has a branch of its own for them.
    return;
  } else if (model_is(info, {"Canon PowerShot G2", "Canon PowerShot S30", "Canon PowerShot S40",
                             "Canon PowerShot S45"})) {
    read_wb_block(info, data + 66, heap.wb_index);
  } else if (model_is(info, {"Canon PowerShot G6", "Canon PowerShot S60", "Canon PowerShot S70"})) {
    read_wb_block_masked(info, data + 96, heap.wb_index, heap.mask);
  } else {
    read_wb_block(info, data + 80, heap.wb_index);
  }
}

void read_shot_balance(_QVImageInfo* info, int64_t data, const CiffHeapState& heap) {
  if (model_is(info, {"Canon PowerShot G1", "Canon PowerShot Pro90 IS"})) {
    ByteReader in = file_reader_at(info, data + 112, info->order);
    std::array<uint32_t, 8> v{};
    for (uint32_t& value : v) value = in.u16();
    // Two sets of four values are added before dividing. With 100, 100, 150, 200 stored twice, red
    // is 400 / 200 = 2.0 and blue is 300 / 200 = 1.5.
    info->colour.camera_red = ratio(v[3] + v[7], v[0] + v[4]);
    info->colour.camera_blue = ratio(v[2] + v[6], v[1] + v[5]);
    return;
  }
  ByteReader in = file_reader_at(info, data + 100, info->order);
  std::array<uint16_t, 4> v{};
  // Uses the same alternating mask as read_groups, in the form ciff_heap_state_for prepared for
  // the model.
  for (size_t i = 0; i < v.size(); ++i) v[i] = in.u16() ^ heap.mask[i & 1];
  info->colour.camera_red = ratio(v[1], v[0]);
  info->colour.camera_green = 1.0f;
  info->colour.camera_blue = ratio(v[2], v[3]);
}

void read_balance_table(_QVImageInfo* info, int64_t data) {
  set_preset_temperatures(info);
  static constexpr Preset kBySlot[] = {
      Preset::kAuto,  Preset::kDaylight, Preset::kCloudy,     Preset::kTungsten,
      Preset::kFluorescent, Preset::kFlash, Preset::kCustom, Preset::kMonochrome,
      Preset::kShade, Preset::kTemperature};
  // Maps a record's place in the file to a slot of kBySlot: the third record, number 2, goes to
  // slot 8, shade, and the last one to slot 7, monochrome.
  static constexpr int kSlotOfRecord[] = {0, 1, 8, 2, 3, 4, 5, 6, 9, 7};
  constexpr uint32_t kRecordsUsed = 10;
  ByteReader in = file_reader_at(info, data, info->order);
  const uint32_t count = in.u16();
  const bool in_slot_order = model_is(info, {"Canon EOS D60"});
  // Records past the tenth fill nothing, so they are not read at all.
  for (uint32_t i = 0; count >= 8 && i < (count >> 3) && i < kRecordsUsed; ++i) {
    std::array<uint16_t, 4> v{};
    for (uint16_t& value : v) value = in.u16();
    const int slot = in_slot_order ? int(i) : kSlotOfRecord[i];
    // The two divisors sit in the middle here, unlike in read_groups: red is v[0] / v[1] and blue
    // is v[3] / v[2].
    set_preset(info, kBySlot[slot], ratio(v[0], v[1]), ratio(v[3], v[2]));
  }
  // Shade is estimated from flash when the table gave none: a flash red of 2.0 and blue of 1.5
  // become 2.2 and 1.38. An unknown flash leaves red and blue at 0.
  if (info->colour.shade_red == 0.0f) {
    info->colour.shade_red = info->colour.flash_red * 1.1f;
    info->colour.shade_green = 1.0f;
    info->colour.shade_blue = info->colour.flash_blue * 0.92f;
  }
  const int32_t index = info->canon.canon_wb_index;
  // Comes after the estimate so that index 8 can copy it. The index counts slots, not file
  // records, and is taken from the record rather than from the heap state, so it must be stored
  // before this entry is read.
  copy_as_shot(info, index >= 0 && index < 10 ? kBySlot[index] : Preset::kAuto);
}

void read_white_patch(_QVImageInfo* info, int64_t data, int32_t wb_index) {
  constexpr uint32_t kPatchSignature = 0x80008;
  constexpr uint16_t kPatchMask[2] = {0x222, 0x9412};
  // With another white-balance index the entry is ignored and has_white_patch is not touched.
  if (wb_index != 6 && wb_index != 15) return;
  ByteReader in = file_reader_at(info, data + 2, info->order);
  // The two reads take consecutive words: first the signature, then a word that must not be 0.
  if (in.u32() != kPatchSignature || in.u32() == 0) return;
  const int width = in.u16();
  if (width != 10 && width != 12) return;
  uint64_t bits = 0;
  int held = 0;
  int word = 0;
  for (auto& row : info->colour.white) {
    for (uint16_t& sample : row) {
      // Samples are packed from the highest bit down. At 10 bits, the first sample takes ten of 16
      // bits and leaves six; the next needs another word, making 22, and leaves twelve. At most 27
      // bits are pending, so the 64-bit store loses only bits already used.
      while (held < width) {
        // The mask alternates by 16-bit word, not by sample, so `word` keeps counting across rows.
        bits = bits << 16 | (in.u16() ^ kPatchMask[word++ & 1]);
        held += 16;
      }
      held -= width;
      // Shifts both widths to a 14-bit scale: 1023 at 10 bits becomes 16368, and 4095 at 12 bits
      // becomes 16380.
      sample = static_cast<uint16_t>(((bits >> held) & ((1u << width) - 1)) << (14 - width));
    }
  }
  // Set only after the whole patch is filled, so the early returns above do not announce one.
  info->colour.has_white_patch = 1;
}

}  // namespace

// Prepares the state before entries are read. The four listed models, compared by full name, get
// the mask words; others keep the state's defaults.
CiffHeapState ciff_heap_state_for(const char* model) {
  CiffHeapState state;
  for (const char* name : {"Canon PowerShot G6", "Canon PowerShot S60", "Canon PowerShot S70",
                           "Canon PowerShot Pro1"}) {
    if (std::strcmp(model, name) == 0) {
      state.mask[0] = 0x222;
      state.mask[1] = 0x9412;
    }
  }
  return state;
}

void read_ciff_color_entry(_QVImageInfo* info, uint16_t type, int64_t data,
                           const CiffHeapState& heap) {
  // The heap's wb_index has to be known before a preset or white-patch entry arrives, since both
  // readers use it at once. Other entry types are ignored.
  switch (type) {
    case kCiffColorPresets: read_presets(info, data, heap); break;
    case kCiffShotBalance: read_shot_balance(info, data, heap); break;
    case kCiffWhitePatch: read_white_patch(info, data, heap.wb_index); break;
    case kCiffBalanceTable: read_balance_table(info, data); break;
    default: break;
  }
}
