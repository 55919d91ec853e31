/*
 * Recognises an Olympus, OM SYSTEM or Epson maker note by its header, settles byte order and
 * offset base, and walks the main directory. read_main_entry stores plain values straight away and
 * descends into a sub-directory when it meets its entry, so the readers pass results on through
 * the record. The order of entries therefore matters: the camera settings look at the thumbnail
 * length stored so far, and they leave the colour space on which the image-processing matrix
 * depends. The matrix and balance helpers outside the unnamed namespace serve the Image Processing
 * reader too.
 */
#include "rawdecoder/makernotes/olympus_maker_note.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "rawdecoder/makernotes/olympus_image_processing.h"
#include "rawdecoder/makernotes/olympus_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// The entries from 0x2010 to 0x3000 hold no values themselves but the offsets of four
// sub-directories, each with its own tag numbering.
enum class OlympusTag : uint16_t {
  kThumbnail = 0x0100,
  kDigitalZoom = 0x0204,
  kFocalPlaneDiagonal = 0x0205,
  kBlackLevel32 = 0x0401,
  kWbBlock = 0x0E80,
  kColourMatrix = 0x1011,
  kBlackLevel = 0x1012,
  kRedBalance = 0x1017,
  kBlueBalance = 0x1018,
  kEquipment = 0x2010,
  kCameraSettings = 0x2020,
  kImageProcessing = 0x2040,
  kRawInfo = 0x3000,
};

enum class EquipmentTag : uint16_t {
  kSerialNumber = 0x0101,
  kFocalPlaneDiagonal = 0x0103,
  kLensType = 0x0201,
  kMaxApertureAtMaxFocal = 0x0206,
  kMinFocalLength = 0x0207,
  kMaxFocalLength = 0x0208,
};

enum class CameraSettingsTag : uint16_t {
  kThumbnailOffset = 0x0101,
  kThumbnailLength = 0x0102,
  kColorSpace = 0x0507,
  kShadingCompensation = 0x050C,
};

// Several numbers differ in meaning from the Image Processing directory: 0x0121 is cloudy here and
// flash there, so the two lists cannot be merged.
enum class RawInfoTag : uint16_t {
  kWbAsShot = 0x0100,
  kWbAuto = 0x0110,
  kWbShade = 0x0120,
  kWbCloudy = 0x0121,
  kWbDaylight = 0x0122,
  kWbTungsten = 0x0123,
  kWbFluorescent = 0x0132,
  kColourMatrix = 0x0240,
  kBlackLevel = 0x0600,
};

constexpr OlympusWbTag<RawInfoTag> kRawInfoWbTags[] = {
    {RawInfoTag::kWbAsShot, WbPreset::kAsShot},
    {RawInfoTag::kWbAuto, WbPreset::kAuto},
    {RawInfoTag::kWbShade, WbPreset::kShade},
    {RawInfoTag::kWbCloudy, WbPreset::kCloudy},
    {RawInfoTag::kWbDaylight, WbPreset::kDaylight},
    {RawInfoTag::kWbTungsten, WbPreset::kTungsten},
    {RawInfoTag::kWbFluorescent, WbPreset::kFluorescent},
};

constexpr uint64_t kHeaderSize = 10;
constexpr double kFullFrameDiagonal = 43.2;  // millimetres
// As gains are stored in 256ths, the largest red value that passes is 2560.
constexpr float kPresetRedLimit = 10.0f;
// A directory entry's value field has four bytes; anything longer is stored elsewhere and the
// field holds its offset.
constexpr uint32_t kInPlaceBytes = 4;

// Shared by the main and the equipment directory, so the later of two valid entries wins. A
// diagonal stored as 216/10 is 21.6 mm and gives a factor of 43.2 / 21.6 = 2.
void read_sensor_factor(const NoteView& note, const IfdEntry& entry) {
  if (entry.type != kTiffRational || entry.count != 1) return;
  ByteReader in = note.data(entry, 8);
  const uint32_t num = in.u32(), den = in.u32();
  if (num == 0 || den == 0) return;  // no diagonal to compare with
  note.info->metadata.sensorFormatFactor =
      static_cast<float>(kFullFrameDiagonal / (double(num) / den));
}

// Four 16-bit levels at the entry's offset, summed and scaled to the 16-bit range.
void read_black_sum(const NoteView& note, const IfdEntry& entry) {
  if (entry.count != 4) return;
  ByteReader in = note.data(entry, 8);
  int32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum += in.u16();
  // Four times the sum is 16 times the mean: four levels of 256 add up to 1024 and give 4096. The
  // largest result, 1048560, fits easily.
  note.info->levels.black = 4 * sum;
}

void read_serial(const NoteView& note, const IfdEntry& entry) {
  if (entry.count == 0) return;  // no room for a text
  ByteReader in = entry.count <= kInPlaceBytes ? entry.value_reader(note.order)
                                               : note.data(entry, entry.count);
  std::string text;
  // The last counted byte is left out as the terminator. The count is unsigned, so a count of 0
  // would wrap to 4294967295 here, which the return at the top prevents.
  while (text.size() < entry.count - 1 && in.remaining() > 0) {
    const char c = static_cast<char>(in.u8());
    if (c == '\0' || c == '\n') break;
    text.push_back(c);
  }
  replace_text(note.info->metadata.serial_number, text);
}

void read_equipment(const NoteView& note, int64_t directory) {
  _QVImageInfo* info = note.info;
  note.walk(directory, [&](const IfdEntry& entry) {
    switch (static_cast<EquipmentTag>(entry.tag)) {
      case EquipmentTag::kSerialNumber:
        return read_serial(note, entry);
      case EquipmentTag::kFocalPlaneDiagonal:
        return read_sensor_factor(note, entry);
      case EquipmentTag::kLensType:
        if (entry.type == kTiffByte && entry.count == 6)
          note.data(entry, 6).read_bytes(info->metadata.lensID, 6);
        return;
      case EquipmentTag::kMaxApertureAtMaxFocal:
        info->metadata.max_focal_length_aperture[0] = note.short_value(entry);
        // Aperture and focal lengths are kept as numerator and denominator; this one is stored in
        // 256ths, the focal lengths below in whole units.
        info->metadata.max_focal_length_aperture[1] = 256;
        return;
      case EquipmentTag::kMinFocalLength:
        info->metadata.min_focal_length[0] = note.short_value(entry);
        info->metadata.min_focal_length[1] = 1;
        return;
      case EquipmentTag::kMaxFocalLength:
        info->metadata.max_focal_length[0] = note.short_value(entry);
        info->metadata.max_focal_length[1] = 1;
        return;
      default:
        return;
    }
  });
}

// The value of a LONG entry, in the value field or (longer values) at base + the field.
uint32_t long_at_value(const NoteView& note, const IfdEntry& entry) {
  // The size is computed in 64 bits, because a large count could wrap in 32 and pass for a value
  // held in the field.
  if (uint64_t{tiff_type_size(entry.type)} * entry.count <= kInPlaceBytes) return note.value(entry);
  return note.data(entry, 4).u32();
}

// Only a stored 0 turns the vignetting switch off; another value or a missing entry leaves it as
// it was.
void read_camera_settings(const NoteView& note, int64_t directory) {
  _QVImageInfo* info = note.info;
  note.walk(directory, [&](const IfdEntry& entry) {
    if (static_cast<CameraSettingsTag>(entry.tag) == CameraSettingsTag::kShadingCompensation &&
        entry.type == kTiffShort && entry.count == 1 && note.short_value(entry) == 0) {
      info->cameraLensCorrectionVignettingEnabled = false;
    }
  });
  // The thumbnail is taken from here only when the main directory gave none.
  const bool take_thumbnail = info->thumbnail.thumb_length == 0;
  // The choice is made once, before this walk: the length entry changes thumb_length, so testing
  // it again for each entry could refuse the offset that belongs to the same thumbnail.
  note.walk(directory, [&](const IfdEntry& entry) {
    switch (static_cast<CameraSettingsTag>(entry.tag)) {
      case CameraSettingsTag::kThumbnailOffset:
        if (take_thumbnail) info->thumbnail.thumb_offset = note.base + long_at_value(note, entry);
        return;
      case CameraSettingsTag::kThumbnailLength:
        if (take_thumbnail) info->thumbnail.thumb_length = long_at_value(note, entry);
        return;
      case CameraSettingsTag::kColorSpace:
        if (entry.type == kTiffShort && entry.count == 1) {
          // The shift by one frees 0 to mean that no colour space was read, which
          // keep_adapted_matrix relies on.
          info->olympus.olympusColorSpace = static_cast<uint16_t>(note.short_value(entry) + 1);
        }
        return;
      default:
        return;
    }
  });
}


// Presets outside any plausible range mean the camera wrote none.
void drop_implausible_presets(_QVImageInfo* info) {
  const auto implausible = [](float red) { return red == 0.0f || red > kPresetRedLimit; };
  // Daylight and tungsten decide for all: if either red is 0 or above 10, all six reds are
  // cleared, even good ones. Green and blue keep their values, so a zero red is the mark of a
  // missing preset.
  if (!implausible(info->colour.daylight_red) && !implausible(info->colour.tungsten_red)) return;
  for (float* red :
       {&info->colour.daylight_red, &info->colour.tungsten_red, &info->colour.shade_red,
        &info->colour.cloudy_red, &info->colour.flourescent_red, &info->colour.auto_red}) {
    *red = 0.0f;
  }
}

// A plausible matrix into Adobe RGB (diagonal below 1) or sRGB, for "Olympus RAW Profile".
void keep_raw_profile_matrix(const NoteView& note, const IfdEntry& entry,
                             MakerMatrixProfile profile) {
  const std::optional<ColourMatrix> m = read_olympus_matrix(note, entry);
  if (!m || !olympus_matrix_plausible(*m)) return;
  // The first coefficient picks the space: a stored 255 is 0.996 and means Adobe RGB, 256 is
  // exactly 1 and means sRGB.
  keep_maker_colour_matrix(note.info, profile, *m, (*m)[0] < 1.0f);
}

void read_raw_info(const NoteView& note, int64_t directory) {
  _QVImageInfo* info = note.info;
  note.walk(directory, [&](const IfdEntry& entry) {
    if (const std::optional<WbPreset> preset = olympus_wb_preset(kRawInfoWbTags, entry.tag)) {
      return set_olympus_preset(info, *preset, note.short_value(entry, 0),
                                note.short_value(entry, 1));
    }
    switch (static_cast<RawInfoTag>(entry.tag)) {
      case RawInfoTag::kColourMatrix:
        return keep_raw_profile_matrix(note, entry, MakerMatrixProfile::kOlympusRawInfo);
      case RawInfoTag::kBlackLevel:
        return read_black_sum(note, entry);
      default:
        return;
    }
  });
  // Has to follow the walk, since the check needs both the daylight and the tungsten preset.
  drop_implausible_presets(info);
}

void read_main_entry(const NoteView& note, const IfdEntry& entry) {
  _QVImageInfo* info = note.info;
  switch (static_cast<OlympusTag>(entry.tag)) {
    case OlympusTag::kThumbnail:
      info->thumbnail.thumb_length = entry.count;
      info->thumbnail.thumb_offset = note.base + note.value(entry);
      return;
    case OlympusTag::kDigitalZoom:
      if (entry.type == kTiffRational && entry.count == 1) {
        ByteReader in = note.data(entry, 8);
        info->metadata.digital_zoom[0] = in.u32();
        info->metadata.digital_zoom[1] = in.u32();
      }
      return;
    case OlympusTag::kFocalPlaneDiagonal:
      return read_sensor_factor(note, entry);
    case OlympusTag::kBlackLevel32:
      if (entry.count == 4) {
        ByteReader in = note.data(entry, 16);
        // Four 32-bit levels can exceed 32 bits, hence the wide sum. Unlike the 16-bit levels,
        // these are averaged without scaling, so four times 1024 gives 1024, and the result is
        // capped to fit the signed field.
        uint64_t sum = 0;
        for (int i = 0; i < 4; ++i) sum += in.u32();
        info->levels.black = static_cast<int32_t>(std::min<uint64_t>(sum >> 2, INT32_MAX));
      }
      return;
    case OlympusTag::kWbBlock:
      if (entry.type == kTiffUndefined && entry.count == 256) {
        // The pair lies 48 bytes into the block. A stored 256 becomes 256 * 508 * 1.078 / 65536,
        // about 2.14, for red and about 1.75 for blue.
        ByteReader in = note.at(note.base + 48 + note.value(entry), 4);
        const uint16_t red = in.u16(), blue = in.u16();
        info->colour.camera_red = static_cast<float>(red * 508 * 1.078 / 65536);
        info->colour.camera_blue = static_cast<float>(blue * 382 * 1.173 / 65536);
      }
      return;
    case OlympusTag::kColourMatrix:
      return keep_raw_profile_matrix(note, entry, MakerMatrixProfile::kOlympusRaw);
    case OlympusTag::kBlackLevel:
      return read_black_sum(note, entry);
    case OlympusTag::kRedBalance:
      // Stored in 256ths, so 448 is a gain of 1.75. Red and blue come as separate entries, and
      // each sets its own field alone.
      info->colour.camera_red = note.short_value(entry) / 256.0f;
      return;
    case OlympusTag::kBlueBalance:
      info->colour.camera_blue = note.short_value(entry) / 256.0f;
      return;
    case OlympusTag::kEquipment:
      return read_equipment(note, note.base + note.value(entry));
    case OlympusTag::kCameraSettings:
      return read_camera_settings(note, note.base + note.value(entry));
    case OlympusTag::kImageProcessing:
      // Passes the bare offset, unlike its neighbours, because that reader adds the base itself.
      return read_olympus_image_processing_ifd(note, note.value(entry));
    case OlympusTag::kRawInfo:
      return read_raw_info(note, note.base + note.value(entry));
    default:
      return;
  }
}

// Compares only as many characters as the text has, ignoring case, so it is a prefix test: "OLYMP"
// also matches a header that begins with "OLYMPUS".
bool header_is(const uint8_t* head, const char* text) {
  return strncasecmp(reinterpret_cast<const char*>(head), text, std::strlen(text)) == 0;
}

}  // namespace

// Gives the caller a warp to fill in and store with replace_block; it is empty if the allocation
// failed, and the old warp is gone in either case. Coefficients start at zero, so the constant
// radial term must be written as well.
HeapObject<_DNG_WarpData> start_single_plane_warp(_QVImageInfo* info) {
  HeapObject<_DNG_WarpData> warp = heap_object_zeroed<_DNG_WarpData>();
  release_block(info->dng.dng_warp_data);
  if (!warp) return warp;
  warp->plane_count = 1;
  warp->warp_model = kWarpModelRectilinear;
  warp->optical_center[0] = warp->optical_center[1] = 0.5;
  return warp;
}

std::optional<ColourMatrix> read_olympus_matrix(const NoteView& note, const IfdEntry& entry) {
  constexpr uint64_t kValues = 9;
  if (entry.count != kValues) return std::nullopt;
  ByteReader in = note.data(entry, 2 * kValues);
  if (in.remaining() < 2 * kValues) return std::nullopt;
  ColourMatrix m{};
  // Signed 256ths: 256 is 1.0 and -128 is -0.5. A table cut short was refused above, so no matrix
  // is ever half filled.
  for (float& value : m) value = in.s16() / 256.0f;
  return m;
}

bool olympus_matrix_plausible(const ColourMatrix& m) {
  constexpr float kLeastDiagonal = 0.5f;
  // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix. The limit itself fails: a stored 128
  // is 0.5 and is refused, 129 passes.
  return m[0] > kLeastDiagonal && m[4] > kLeastDiagonal && m[8] > kLeastDiagonal;
}

void set_olympus_balance(uint16_t red, uint16_t blue, float& r, float& g, float& b) {
  // One zero makes the whole pair invalid, and all three outputs keep what an earlier entry gave
  // them.
  if (red == 0 || blue == 0) return;
  r = red / 256.0f;
  g = 1.0f;
  b = blue / 256.0f;
}

void set_olympus_preset(_QVImageInfo* info, WbPreset preset, uint16_t red, uint16_t blue) {
  // The temperatures are set before the pair is checked, so they are stored even when a zero
  // leaves the gains unchanged.
  if (preset == WbPreset::kDaylight) info->colour.daylight_temperature = kOlympusDaylightTemperature;
  if (preset == WbPreset::kTungsten) info->colour.tungsten_temperature = kOlympusTungstenTemperature;
  const WbPresetFields slots = wb_preset_fields(info, preset);
  set_olympus_balance(red, blue, *slots.red, *slots.green, *slots.blue);
}

void read_olympus_maker_note(NoteBytes file, int64_t base, uint32_t offset, int16_t order,
                             _QVImageInfo* info) {
  const int64_t start = base + offset;
  NoteView note(file, base, order, info);
  // Zero-filled and one byte longer than what is read, so the text is terminated whatever the file
  // holds.
  uint8_t head[kHeaderSize + 1] = {};
  note.at(start, kHeaderSize).read_bytes(head, kHeaderSize);
  int64_t directory = 0;
  // The longer name must be tested first, since the "OLYMP" test below would accept these notes as
  // well and read them with the caller's base and byte order.
  if (header_is(head, "OLYMPUS") || header_is(head, "OM SYS")) {
    // Their own byte order, offsets from the note's start.
    const int64_t order_at = header_is(head, "OLYMPUS") ? 8 : 12;
    ByteReader mark = note.at(start + order_at, 2);
    // Both marks repeat one letter, II (0x4949) or MM (0x4D4D), so it does not matter which of the
    // two reads runs first, an order C++ leaves open.
    note.order = static_cast<int16_t>(mark.u8() << 8 | mark.u8());
    note.base = start;
    // The 4 skips the two-byte mark and the two bytes after it, so the directory starts at 12 for
    // "OLYMPUS" and at 16 for "OM SYS".
    directory = start + order_at + 4;
  } else if (header_is(head, "OLYMP") || header_is(head, "EPSON")) {
    // This older layout has no mark of its own: byte order and base stay the caller's, and the
    // directory follows an 8-byte header.
    directory = start + 8;
  } else {
    return;
  }
  note.walk(directory, [&](const IfdEntry& entry) { read_main_entry(note, entry); });
}
