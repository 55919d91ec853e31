/*
 * Steps through the little-endian directory of a Fujifilm maker note and lets read_entry turn the
 * first 16-bit value of each entry into record fields. Several tags write the same dynamic-range
 * exposure, so the last one to apply wins. NoteState carries the wide-range mark from tag 0x1400
 * to tags 0x1402 and 0x1403, which see it only if 0x1400 comes first in the directory. A
 * correction for one model follows once all entries are read.
 */
#include "rawdecoder/makernotes/fuji_maker_note.h"

#include "platform/codec/byte_reader.h"
#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

enum class FujiTag : uint16_t {
  kWhiteBalance = 0x1002,
  kFocusMode = 0x1021,
  kExrMode = 0x1034,
  kShutterType = 0x1050,
  kDynamicRange = 0x1400,
  kDynamicRangeSetting = 0x1402,
  kDevelopmentDynamicRange = 0x1403,
  kAutoDynamicRange = 0x140B,
  kDrangePriority = 0x1444,
  kDrangePriorityAuto = 0x1445,
};

constexpr uint16_t kWideDynamicRange = 3;
// The base exposure holds this value while nothing has been stored in it.
constexpr int16_t kExrBaseUnset = -9999;

// White-balance settings and the EXIF light sources they stand for.
struct LightSourceCode {
  uint16_t setting;
  uint16_t light_source;
};
constexpr LightSourceCode kLightSources[] = {{0x100, 1},  {0x200, 10}, {0x300, 12}, {0x301, 13},
                                             {0x302, 15}, {0x400, 3},  {0xF00, 0}};

void read_white_balance(uint16_t value, _QVImageInfo* info) {
  if (value == 0) {
    info->metadata.light_source = 0;
    info->metadata.white_balance = 0;
    return;
  }
  // Setting 0xF00 gives light source 0 just as automatic does, but marks the balance as manual. A
  // setting missing from the table changes neither field.
  for (const LightSourceCode& code : kLightSources) {
    if (code.setting == value) {
      info->metadata.white_balance = 1;
      info->metadata.light_source = code.light_source;
      return;
    }
  }
}

// Development dynamic range (percent) and log2 of it over 100.
struct RangeExposure {
  uint16_t range;
  float stops;
};
// For example, 230 percent is log2(2.3) = 1.2016 stops and 800 percent is log2(8) = 3.
constexpr RangeExposure kRangeExposures[] = {{100, 0.0f}, {130, 0.3785f}, {170, 0.7655f},
                                             {200, 1.0f}, {230, 1.2016f}, {300, 1.585f},
                                             {400, 2.0f}, {800, 3.0f}};
constexpr float kUnlistedRangeStops = 2.0f;

struct NoteState {
  bool wide_range = false;
};

void read_development_range(uint16_t value, NoteState& state, _QVImageInfo* info) {
  info->fuji.fuji_development_dr = value;
  // A base exposure already in the record takes precedence unless the note is marked wide range.
  // The percentage is stored either way.
  if (info->fuji.fuji_exr_base_exp != kExrBaseUnset && !state.wide_range) return;
  // Set before the search so that a range missing from the table, such as 250, ends up with 2
  // stops.
  info->levels.camera_edr_exp = kUnlistedRangeStops;
  for (const RangeExposure& row : kRangeExposures) {
    if (row.range == value) info->levels.camera_edr_exp = row.stops;
  }
}

// The fixed settings correspond to 100, 230 and 400 percent. 0 and 0x8000 name no range
// themselves, so they give 2 stops only after the wide-range mark; otherwise the exposure stays as
// it was.
void read_range_setting(uint16_t value, const NoteState& state, _QVImageInfo* info) {
  switch (value) {
    case 0x100:
      info->levels.camera_edr_exp = 0.0f;
      return;
    case 0x200:
      info->levels.camera_edr_exp = 1.2016f;
      return;
    case 0x201:
      info->levels.camera_edr_exp = 2.0f;
      return;
    case 0:
    case 0x8000:
      if (state.wide_range) info->levels.camera_edr_exp = 2.0f;
      return;
    default:
      return;
  }
}

void read_entry(FujiTag tag, uint16_t type, uint32_t count, uint16_t value, NoteState& state,
                _QVImageInfo* info) {
  constexpr uint16_t kShort = 3;
  // The value passed in is just the first two bytes of the entry's value field, which is the whole
  // value only for a single 16-bit number (TIFF type 3).
  const bool single_short = type == kShort && count == 1;
  switch (tag) {
    case FujiTag::kWhiteBalance:
      read_white_balance(value, info);
      return;
    case FujiTag::kFocusMode:
      if (value <= 1) replace_text(info->metadata.focus_mode, value == 0 ? "Auto" : "Manual");
      return;
    case FujiTag::kExrMode:
      // The high byte is the mode, so 0x200 is stored as 2.
      if (value == 0x100 || value == 0x200 || value == 0x300) info->fuji.fuji_exr_mode = value >> 8;
      return;
    case FujiTag::kShutterType:
      if (single_short && value == 1) info->fuji.fuji_electronic_shutter_used = true;
      return;
    case FujiTag::kDynamicRange:
      if (value == kWideDynamicRange) state.wide_range = true;
      return;
    case FujiTag::kDynamicRangeSetting:
      read_range_setting(value, state, info);
      return;
    case FujiTag::kDevelopmentDynamicRange:
      read_development_range(value, state, info);
      return;
    case FujiTag::kAutoDynamicRange:
      info->fuji.fuji_auto_dr = value;
      return;
    case FujiTag::kDrangePriority:
    case FujiTag::kDrangePriorityAuto:
      if (single_short && value >= 1 && value <= 3) {
        static constexpr uint16_t kPriorityRanges[] = {200, 400, 800};
        // Priorities 1, 2 and 3 become 200, 400 and 800 percent, replacing the range from tag
        // 0x1403 if that was read earlier. The exposure in stops is not touched.
        info->fuji.fuji_development_dr = kPriorityRanges[value - 1];
      }
      return;
  }
}

}  // namespace

void read_fuji_maker_note(std::span<const uint8_t> file, int64_t position, _QVImageInfo* info) {
  if (position < 0 || static_cast<uint64_t>(position) >= file.size()) return;
  const std::span<const uint8_t> note = file.subspan(static_cast<uint64_t>(position));
  ByteReader directory(note.data(), note.size(), kByteOrderIntel);
  const uint16_t count = directory.u16();
  NoteState state;
  // Stops at the stated count or when less than a whole entry remains, so a directory cut short
  // still yields its complete entries.
  for (uint32_t i = 0; i < count && directory.remaining() >= static_cast<uint64_t>(kIfdEntrySize);
       ++i) {
    const auto tag = static_cast<FujiTag>(directory.u16());
    const uint16_t type = directory.u16();
    const uint32_t count_field = directory.u32();
    const uint16_t value = directory.u16();
    // Passes over the second half of the four-byte value field; without it the next entry would be
    // read two bytes early.
    directory.skip(2);
    read_entry(tag, type, count_field, value, state, info);
  }
  // The second prefix test is needed because "X-S10" also starts with "X-S1". The extra stop is
  // added after the loop since the entries assign the exposure and would overwrite it: 400 percent
  // gives 2 stops, then 3.
  if (info->fuji.has_fuji_secondary != 0 && starts_with(info->metadata.model, "X-S1") &&
      !starts_with(info->metadata.model, "X-S10")) {
    info->levels.camera_edr_exp += 1.0f;
  }
}
