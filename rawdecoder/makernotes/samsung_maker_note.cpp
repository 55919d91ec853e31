#include "rawdecoder/makernotes/samsung_maker_note.h"

#include <array>
#include <string_view>

#include "rawdecoder/camera_names.h"
#include "rawdecoder/image_info.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record_heap.h"

namespace {

enum class SamsungTag : uint16_t {
  kLensType = 0xA003,
  kSensorAreas = 0xA010,
  kMaskingTable = 0xA020,
  kAsShotLevels = 0xA021,
  kAutoLevels = 0xA022,
  kTungstenLevels = 0xA023,
  kDaylightLevels = 0xA024,
  kBlackLevels = 0xA028,
};

// Where each tag's elements start in the masking table.
constexpr int kAsShotMaskStart = 0;
constexpr int kAutoMaskStart = 4;
constexpr int kTungstenMaskStart = 8;
constexpr int kDaylightMaskStart = 1;
constexpr int kBlackMaskStart = 0;

constexpr float kTungstenTemperature = 2800.0f;
constexpr float kDaylightTemperature = 5500.0f;

constexpr std::array<std::string_view, 8> kLensNames = {
    "30mm F2",  "18-55mm F3.5-5.6 OIS", "50-200mm F4-5.6 ED OIS", "20-50mm F3.5-5.6",
    "20mm F2.8", "85mm F1.4 ED SSA",    "60mm F2.8 Macro ED OIS", "16mm F2.4"};

struct FixedPreset {
  WbPreset preset;
  float red, blue;
};
constexpr FixedPreset kEarlyNxPresets[] = {
    {WbPreset::kTungsten, 1.07251f, 2.321899f},   {WbPreset::kDaylight, 1.671509f, 1.251587f},
    {WbPreset::kCloudy, 1.772095f, 1.106445f},    {WbPreset::kFluorescent, 1.751099f, 1.668823f},
    {WbPreset::kFlash, 1.772095f, 1.179077f},     {WbPreset::kShade, 1.906128f, 0.952271f},
};

uint32_t mask_at(const SamsungNoteState& state, int start, int element) {
  return state.mask[(start + element) % kSamsungMaskSize];
}

bool is(const IfdEntry& entry, uint16_t type, uint32_t count) {
  return entry.type == type && entry.count == count;
}

// Four 32-bit values at the entry's offset, each less its masking entry.
std::optional<std::array<uint32_t, 4>> unmasked_four(const PentaxNote& note, const IfdEntry& entry,
                                                     const SamsungNoteState& state, int start) {
  std::optional<ByteReader> in = note.values(entry, 16);
  if (!in) return std::nullopt;
  std::array<uint32_t, 4> out{};
  for (int j = 0; j < 4; ++j) out[size_t(j)] = in->u32() - mask_at(state, start, j);
  return out;
}

void read_lens_type(const PentaxNote& note, const IfdEntry& entry) {
  const uint16_t lens = note.short_value(entry, 0);
  if (lens >= 1 && lens <= kLensNames.size()) copy_text(note.info->lens_name_str, kLensNames[lens - 1]);
}

// The sensor's full area and the active area inside it: raw size, trims and optical centre.
void read_sensor_areas(const PentaxNote& note, const IfdEntry& entry) {
  std::optional<ByteReader> in = note.values(entry, 32);
  if (!in) return;
  uint32_t a[8];
  for (uint32_t& v : a) v = in->u32();
  _QVImageInfo* info = note.info;
  info->samsung_raw_w = static_cast<int32_t>(a[2] - a[0]);
  info->samsung_raw_h = static_cast<int32_t>(a[3] - a[1]);
  info->left_trim = static_cast<int32_t>(a[0] + a[4]);
  info->top_trim = static_cast<int32_t>(a[1] + a[5]);
  info->right_trim = static_cast<int32_t>(a[2] - a[6]);
  info->bottom_trim = static_cast<int32_t>(a[3] - a[7]);
}

void read_masking_table(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  std::optional<ByteReader> in = note.values(entry, 4 * kSamsungMaskSize);
  if (!in) return;
  for (uint32_t& m : state.mask) m = in->u32();
}

void read_auto_levels(const PentaxNote& note, const IfdEntry& entry, const SamsungNoteState& state) {
  std::optional<ByteReader> in = note.values(entry, 16);
  if (!in) return;
  uint32_t a[4];
  for (uint32_t& v : a) v = in->u32();
  const uint32_t red = a[0] - mask_at(state, kAutoMaskStart, 0);
  const uint32_t green1 = a[1] - mask_at(state, kAutoMaskStart, 1);
  const uint32_t green2 = a[2] - mask_at(state, kAutoMaskStart, 2);
  const uint32_t blue = a[3] - mask_at(state, kAutoMaskStart, 3);
  store_wb_ratios(note.info, WbPreset::kAuto, float(red), float(green1), float(blue),
                  float(green2));
}

void read_level_preset(const PentaxNote& note, const IfdEntry& entry,
                       const SamsungNoteState& state, int start, WbPreset preset,
                       float& temperature, float kelvin) {
  const auto l = unmasked_four(note, entry, state, start);
  if (!l) return;
  const auto [red, green1, green2, blue] = *l;
  if (green1 == 0 || green2 == 0 || red <= green1 || blue <= green2) return;
  store_wb_ratios(note.info, preset, float(red), float(green1), float(blue), float(green2));
  temperature = kelvin;
}

void read_black_levels(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  const auto k = unmasked_four(note, entry, state, kBlackMaskStart);
  if (!k) return;
  int64_t sum = 0;
  for (int j = 0; j < 4; ++j) {
    state.blacks[j] = static_cast<int32_t>((*k)[size_t(j)]);
    sum += state.blacks[j];
  }
  note.info->black = static_cast<int32_t>(sum / 4);
}

bool early_nx_body(const char* model) {
  for (std::string_view prefix : {"NX10", "NX100", "NX5", "NX11"}) {
    if (starts_with_any_case(model, prefix)) return true;
  }
  return false;
}

}  // namespace

bool read_samsung_tag(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state) {
  _QVImageInfo* info = note.info;
  switch (static_cast<SamsungTag>(entry.tag)) {
    case SamsungTag::kLensType:
      if (is(entry, kTiffShort, 1)) read_lens_type(note, entry);
      return true;
    case SamsungTag::kSensorAreas:
      if (is(entry, kTiffLong, 8) && !note.in_dng()) read_sensor_areas(note, entry);
      return true;
    case SamsungTag::kMaskingTable:
      if (is(entry, kTiffLong, kSamsungMaskSize)) read_masking_table(note, entry, state);
      return true;
    case SamsungTag::kAsShotLevels:
      if (is(entry, kTiffLong, 4)) {
        const auto l = unmasked_four(note, entry, state, kAsShotMaskStart);
        if (l) {
          for (int j = 0; j < 4; ++j) state.levels[j] = static_cast<int32_t>((*l)[size_t(j)]);
        }
      }
      return true;
    case SamsungTag::kAutoLevels:
      if (is(entry, kTiffLong, 4)) read_auto_levels(note, entry, state);
      return true;
    case SamsungTag::kTungstenLevels:
      if (is(entry, kTiffLong, 4)) {
        read_level_preset(note, entry, state, kTungstenMaskStart, WbPreset::kTungsten,
                          info->tungsten_temperature, kTungstenTemperature);
      }
      return true;
    case SamsungTag::kDaylightLevels:
      if (is(entry, kTiffLong, 4)) {
        read_level_preset(note, entry, state, kDaylightMaskStart, WbPreset::kDaylight,
                          info->daylight_temperature, kDaylightTemperature);
      }
      return true;
    case SamsungTag::kBlackLevels:
      if (is(entry, kTiffSignedLong, 4)) read_black_levels(note, entry, state);
      return true;
  }
  return false;
}

void finish_samsung_note(const PentaxNote& note, const SamsungNoteState& state) {
  _QVImageInfo* info = note.info;
  const int32_t* l = state.levels;
  const int32_t* k = state.blacks;
  if (l[1] != 0 && l[2] != 0) {
    store_wb_ratios(info, WbPreset::kAsShot, float(l[0] - k[0]), float(l[1] - k[1]),
                    float(l[3] - k[3]), float(l[2] - k[2]));
  }
  if (early_nx_body(info->model) && info->tungsten_red == 0.0f && info->daylight_red == 0.0f) {
    for (const FixedPreset& p : kEarlyNxPresets) {
      const WbPresetFields f = wb_preset_fields(info, p.preset);
      *f.red = p.red;
      *f.green = 1.0f;
      *f.blue = p.blue;
    }
  }
}
