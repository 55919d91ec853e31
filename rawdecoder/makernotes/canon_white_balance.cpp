// The older Canon white-balance tables: tag 0x00A4 and the PowerShot G9's tag 0x0029.
#include <cstdint>

#include "rawdecoder/makernotes/canon_note.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/image_info.h"

namespace {

// The presets of both tables in the order of the camera's white-balance index.
constexpr WbPreset kTablePresets[10] = {WbPreset::kAuto,        WbPreset::kDaylight,
                                        WbPreset::kCloudy,      WbPreset::kTungsten,
                                        WbPreset::kFluorescent, WbPreset::kFlash,
                                        WbPreset::kCustom,      WbPreset::kBlackAndWhite,
                                        WbPreset::kShade,       WbPreset::kColourTemperature};

// Tag 0x00A4: an (R, G, B) entry every 24 values.
constexpr int kTableSpacing = 24;
constexpr size_t kTableValues = 9 * kTableSpacing + 3;

// Tag 0x0029: (a, b, c, d) entries of 32-bit levels, red = b / a and blue = c / d.
constexpr size_t kG9Values = 70;
constexpr int kG9PresetIndex[7] = {2, 10, 18, 26, 34, 50, 66};  // auto ... custom
constexpr int kG9Entry14 = 42;                                  // white-balance index 14
constexpr int kG9Entry17 = 58;                                  // white-balance index 17
constexpr int kG9Presets = 7;

struct FixedRatios {
  WbPreset preset;
  float red;
  float blue;
};

// The presets a G9 DNG gets instead of its block.
constexpr FixedRatios kG9DngPresets[] = {
    {WbPreset::kAuto, 0.0f, 0.0f},
    {WbPreset::kTungsten, 1.5275119543075562f, 2.893541097640991f},
    {WbPreset::kDaylight, 2.104046106338501f, 1.8127169609069824f},
    {WbPreset::kCloudy, 2.2193989753723145f, 1.6939949989318848f},
    {WbPreset::kFluorescent, 2.08488392829895f, 1.867442011833191f},
    {WbPreset::kFlash, 2.247673988342285f, 1.7046509981155396f},
};

void store_g9_entry(_QVImageInfo* info, const std::array<uint32_t, kG9Values>& v, int index,
                    WbPreset preset) {
  store_wb_ratios(info, preset, static_cast<float>(v[index + 1]), static_cast<float>(v[index]),
                  static_cast<float>(v[index + 2]), static_cast<float>(v[index + 3]));
}

}  // namespace

void read_canon_wb_table(const CanonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  info->colour.tungsten_temperature = 3200;
  info->colour.daylight_temperature = 5200;
  const auto v =
      read_values<uint16_t, kTableValues>(note.file, note.data_position(entry), note.order);
  for (int i = 0; i < 10; ++i) {
    const int k = i * kTableSpacing;
    store_wb_ratios(info, kTablePresets[i], v[k], v[k + 1], v[k + 2], v[k + 1]);
  }
  const uint16_t index = note.shot_wb_index;
  copy_wb_preset(info, index < 10 ? kTablePresets[index] : WbPreset::kAuto, WbPreset::kAsShot);
}

void read_canon_g9_wb_presets(const CanonNote& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  info->colour.tungsten_temperature = 3200;
  info->colour.daylight_temperature = 5500;
  if (info->dng.dng_img_data != nullptr) {
    for (const FixedRatios& fixed : kG9DngPresets) {
      const WbPresetFields fields = wb_preset_fields(info, fixed.preset);
      *fields.red = fixed.red;
      *fields.green = fixed.preset == WbPreset::kAuto ? 0.0f : 1.0f;
      *fields.blue = fixed.blue;
    }
  } else {
    // This block keeps the record's byte order whatever the note's.
    const auto v =
        read_values<uint32_t, kG9Values>(note.file, note.data_position(entry), info->order);
    for (int i = 0; i < kG9Presets; ++i)
      store_g9_entry(info, v, kG9PresetIndex[i], kTablePresets[i]);
    if (info->canon.canon_wb_index == 14) store_g9_entry(info, v, kG9Entry14, WbPreset::kAsShot);
    if (info->canon.canon_wb_index == 17) store_g9_entry(info, v, kG9Entry17, WbPreset::kAsShot);
  }
  if (info->canon.canon_wb_index >= 0 && info->canon.canon_wb_index < kG9Presets)
    copy_wb_preset(info, kTablePresets[info->canon.canon_wb_index], WbPreset::kAsShot);
}
