/*
 * Fills six white-balance presets with fixed gains, then lets one byte of the note choose which of
 * them becomes the as-shot balance. The presets have to be stored first, because the choice is
 * made by copying within the record.
 */
#include "rawdecoder/makernotes/mamiya_maker_note.h"

#include "rawdecoder/makernotes/olympus_note.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr int64_t kSelectorPosition = 81137;  // inside the note

struct MamiyaPreset {
  WbPreset preset;
  float red, blue;
};

// By selector value 1 to 6.
constexpr MamiyaPreset kPresets[] = {
    {WbPreset::kShade, 1.4076f, 1.11274f},      {WbPreset::kCloudy, 1.27857f, 1.23487f},
    {WbPreset::kDaylight, 1.19646f, 1.32986f},  {WbPreset::kFlash, 1.23165f, 1.28915f},
    {WbPreset::kFluorescent, 1.0557f, 1.4927f}, {WbPreset::kTungsten, 0.87975f, 1.7641f},
};

}  // namespace

void read_mamiya_maker_note(NoteBytes file, int64_t base, uint32_t offset, _QVImageInfo* info) {
  for (const MamiyaPreset& p : kPresets) {
    // The slot holds pointers into the record, so these assignments store the preset there. Green
    // is the reference at 1.
    const WbPresetFields slot = wb_preset_fields(info, p.preset);
    *slot.red = p.red;
    *slot.green = 1.0f;
    *slot.blue = p.blue;
  }
  info->colour.tungsten_temperature = 3200.0f;
  info->colour.daylight_temperature = 5200.0f;
  const NoteView note(file, base, info->order, info);
  const uint8_t selector = note.at(base + offset + kSelectorPosition, 1).u8();
  // Selectors count from 1: a value of 3 takes kPresets[2], daylight, with red 1.19646 and blue
  // 1.32986.
  if (selector >= 1 && selector <= std::size(kPresets)) {
    copy_wb_preset(info, kPresets[selector - 1].preset, WbPreset::kAsShot);
  } else {
    info->colour.camera_red = info->colour.camera_green = info->colour.camera_blue = 0.0f;
  }
}
