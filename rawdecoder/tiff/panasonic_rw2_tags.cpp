/*
 * Reads the private tags of Panasonic RW2 IFDs in two phases. The entry handler writes
 * self-contained values, such as presets, ISO and the distortion curve, straight into the record,
 * and collects borders, blacks, limits and levels in pass.panasonic because they depend on one
 * another or on the camera make. The finishing step must run after the IFD's last entry and after
 * the make is known. It derives the frame and the black and white levels there, and its white
 * balance replaces the one the handler stored from the balance tags.
 */
#include "rawdecoder/tiff/panasonic_rw2_tags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/makernotes/olympus_note.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_image_data.h"
#include "rawdecoder/tiff/exif_ifd_reader.h"

namespace {

enum class PanasonicTag : uint16_t {
  kSensorWidth = 0x0002,
  kSensorHeight = 0x0003,
  kTopBorder = 0x0004,
  kLeftBorder = 0x0005,
  kBottomBorder = 0x0006,
  kRightBorder = 0x0007,
  kBitDepth = 0x000A,
  kRedLimit = 0x000E,
  kGreenLimit = 0x000F,
  kBlueLimit = 0x0010,
  kRedBalance = 0x0011,
  kBlueBalance = 0x0012,
  kWbBlock1 = 0x0013,
  kIso = 0x0017,
  kHighIsoRed = 0x0018,
  kHighIsoGreen = 0x0019,
  kHighIsoBlue = 0x001A,
  kRedBlack = 0x001C,
  kGreenBlack = 0x001D,
  kBlueBlack = 0x001E,
  kRedWbLevel = 0x0024,
  kGreenWbLevel = 0x0025,
  kBlueWbLevel = 0x0026,
  kWbBlock2 = 0x0027,
  kRawFormat = 0x002D,
  kEmbeddedJpeg = 0x002E,
  kRawDataOffset = 0x0118,
  kDistortion = 0x0119,
};

// Reading uses the first 26 bytes of block 1 and the first 42 of block 2; the count tests keep
// both inside the entry.
constexpr uint32_t kWbBlock1Count = 44;
constexpr uint32_t kWbBlock2MinCount = 50;
constexpr uint32_t kDistortionCount = 32;
constexpr uint16_t kExifIfdTag = 0x8769;
constexpr int64_t kJpegExifHeader = 12;   // the JPEG's EXIF TIFF header, from its start
// 20 is 12 plus the 8-byte TIFF header: the first IFD is taken to follow that header directly,
// without reading its offset field.
constexpr uint32_t kJpegExifEntries = 20;  // its first IFD's entry count
constexpr uint16_t kHighIsoOneStop = 512;
constexpr uint16_t kHighIsoTwoStops = 1024;
constexpr uint16_t kWhiteLevelCap = 4095;
constexpr uint32_t kLowIso = 200;
constexpr int32_t kBlackOffset = 15;

bool is_short_single(const IfdEntry& entry) { return entry.type == kTiffShort && entry.count == 1; }

float per_256(uint16_t value) { return static_cast<float>(value / 256.0); }

// Green comes as a finished float because block 1 stores none and passes 1.0, while block 2 scales
// its own by 256.
void set_preset(float& red, float& green, float& blue, uint16_t r, float g, uint16_t b) {
  red = per_256(r);
  green = g;
  blue = per_256(b);
}

// Daylight, cloudy, tungsten and flash as red and blue pairs.
void read_wb_block_1(const IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  ByteReader in = pass.data_reader(entry, kWbBlock1Count);
  in.skip(4);
  float* presets[4][3] = {
      {&info->colour.daylight_red, &info->colour.daylight_green, &info->colour.daylight_blue},
      {&info->colour.cloudy_red, &info->colour.cloudy_green, &info->colour.cloudy_blue},
      {&info->colour.tungsten_red, &info->colour.tungsten_green, &info->colour.tungsten_blue},
      {&info->colour.flash_red, &info->colour.flash_green, &info->colour.flash_blue},
  };
  for (int group = 0; group < 4; ++group) {
    if (group > 0) in.skip(2);
    const uint16_t red = in.u16(), blue = in.u16();
    set_preset(*presets[group][0], *presets[group][1], *presets[group][2], red, 1.0f, blue);
  }
}

// Daylight, cloudy, shade, tungsten and flash as red, green and blue triples.
void read_wb_block_2(const IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  ByteReader in = pass.data_reader(entry, kWbBlock2MinCount);
  in.skip(4);
  float* presets[5][3] = {
      {&info->colour.daylight_red, &info->colour.daylight_green, &info->colour.daylight_blue},
      {&info->colour.cloudy_red, &info->colour.cloudy_green, &info->colour.cloudy_blue},
      {&info->colour.shade_red, &info->colour.shade_green, &info->colour.shade_blue},
      {&info->colour.tungsten_red, &info->colour.tungsten_green, &info->colour.tungsten_blue},
      {&info->colour.flash_red, &info->colour.flash_green, &info->colour.flash_blue},
  };
  for (int group = 0; group < 5; ++group) {
    // The groups start at bytes 4, 12, 20, 28 and 36, with two unread bytes between them.
    if (group > 0) in.skip(2);
    const uint16_t red = in.u16(), green = in.u16(), blue = in.u16();
    set_preset(*presets[group][0], *presets[group][1], *presets[group][2], red, per_256(green),
               blue);
  }
  // Daylight stands in for the camera multipliers only while the first of them is zero; a balance
  // already stored there is kept.
  if (info->colour.cam_mul[0] == 0.0f) {
    info->colour.cam_mul[0] = info->colour.daylight_red;
    info->colour.cam_mul[1] = info->colour.daylight_green;
    info->colour.cam_mul[2] = info->colour.daylight_blue;
  }
}

// The embedded JPEG is the thumbnail; its EXIF block (at fixed distances from the JPEG's start)
// carries the shot's EXIF data.
void read_embedded_jpeg(const IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  const uint32_t jpeg = pass.long_value(entry);
  pass.ifd->jpeg_offset = jpeg;
  pass.ifd->jpeg_length = entry.count;
  info->thumbnail.thumb_offset = jpeg;
  info->thumbnail.thumb_length = entry.count;
  const int64_t exif_header = pass.base + jpeg + kJpegExifHeader;
  const int64_t directory = pass.base + jpeg + kJpegExifEntries;
  // Only entries that lie wholly inside the JPEG are visited.
  const uint32_t room =
      entry.count > kJpegExifEntries + 2 ? (entry.count - kJpegExifEntries - 2) / kIfdEntrySize : 0;
  // The stored entry count is cut to what fits: with 12-byte entries a JPEG of 100 bytes has room
  // for (100 - 22) / 12 = 6, and one of 22 bytes or fewer for none.
  const uint32_t count =
      std::min<uint32_t>(pass.file.reader(directory, 2, pass.order()).u16(), room);
  ByteReader entries = pass.file.reader(directory + 2, kIfdEntrySize * count, pass.order());
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t tag = entries.u16();
    if (tag == kExifIfdTag) {
      // Skips the type and count to reach the value, an offset from the JPEG's EXIF header rather
      // than from the file's base. The first such entry ends the walk.
      entries.skip(6);
      read_exif_ifd(exif_header, entries.u32(), info);
      return;
    }
    entries.skip(10);
  }
}

bool model_starts_with_any(const char* model, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return starts_with(model, prefix); });
}

void read_distortion(const IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  HeapObject<_DNG_WarpData> warp = start_single_plane_warp(info);
  if (!warp) return;
  ByteReader in = pass.data_reader(entry, kDistortionCount);
  // The flag is taken from the buffer without advancing the reader, so the sixteen words still
  // begin at byte 0. The same byte is half of w[7].
  const uint8_t in_use = in.size() > 14 ? in.data()[14] : 0;
  int16_t w[16];
  for (int16_t& word : w) word = in.s16();
  double* kr = warp->radial_coefficients[0];
  if (in_use != 1) {
    kr[0] = 1.0;
  } else {
    // A 16-bit word is at most 32767, so the divisor stays above zero; w[5] = 8192 gives 1 / 0.75,
    // about 1.333.
    const double s = 1.0 / (1.0 - w[5] / 32768.0);
    const double a = -w[8] / 32768.0 * s, b = -w[4] / 32768.0 * s, c = -w[11] / 32768.0 * s;
    const char* model = info->metadata.model;
    kr[0] = s;
    // Model prefixes choose the weight: 0.75 for this list, 0.9 for models outside the next one,
    // and for DC-S1 and DC-S5 the size of the table's own words decides.
    if (model_starts_with_any(model, {"DMC-LX", "DMC-FZ", "DC-FZ", "DC-TZ", "DC-ZS"})) {
      kr[1] = 0.75 * a, kr[2] = 0.75 * b, kr[3] = 0.75 * c;
    } else if (!model_starts_with_any(model, {"DC-S1", "DC-S5"})) {
      kr[1] = 0.9 * a, kr[2] = 0.9 * b, kr[3] = 0.9 * c;
    } else if (std::abs(w[8]) >= 3301 && std::abs(w[7]) <= 3299) {
      // A large w[8] with a moderate w[7] takes its last two terms from words 7 and 6, without the
      // factor s.
      kr[1] = a, kr[2] = -w[7] / 32768.0, kr[3] = w[6] / 32768.0;
    } else if (std::abs(w[8]) <= 1648) {
      kr[1] = a, kr[2] = b, kr[3] = c;
    } else {
      // Reached when |w[8]| is 1649 to 3300, or larger with |w[7]| of 3300 or more.
      kr[1] = a, kr[2] = -0.25 * w[11] / 32768.0, kr[3] = -0.025 * w[6] / 32768.0;
    }
  }
  replace_block(info->dng.dng_warp_data, std::move(warp));
}

void set_border(IfdPass& pass, uint32_t& border, const IfdEntry& entry) {
  border = pass.short_or_long(entry);
}

// An entry of another type or count leaves the slot as it was, and the handler still claims the
// tag.
void set_short_if_single(IfdPass& pass, uint16_t& slot, const IfdEntry& entry) {
  if (is_short_single(entry)) slot = pass.short_value(entry);
}

}  // namespace

bool handle_panasonic_rw2_tag(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  PanasonicRw2State& state = pass.panasonic;
  switch (static_cast<PanasonicTag>(entry.tag)) {
    case PanasonicTag::kSensorWidth:
      info->geometry.raw_width = pass.ifd->width = static_cast<int32_t>(pass.short_or_long(entry));
      return true;
    case PanasonicTag::kSensorHeight:
      info->geometry.raw_height = pass.ifd->height =
          static_cast<int32_t>(pass.short_or_long(entry));
      return true;
    case PanasonicTag::kTopBorder:
      set_border(pass, state.top, entry);
      return true;
    case PanasonicTag::kLeftBorder:
      set_border(pass, state.left, entry);
      return true;
    case PanasonicTag::kBottomBorder:
      set_border(pass, state.bottom, entry);
      return true;
    case PanasonicTag::kRightBorder:
      set_border(pass, state.right, entry);
      return true;
    case PanasonicTag::kBitDepth:
      set_short_if_single(pass, state.bit_depth, entry);
      return true;
    case PanasonicTag::kRedLimit:
    case PanasonicTag::kGreenLimit:
    case PanasonicTag::kBlueLimit:
      // The tag numbers are consecutive, so the difference is the channel index: 0x0010 gives 2,
      // blue.
      set_short_if_single(pass, state.limits[entry.tag - 0x000E], entry);
      return true;
    case PanasonicTag::kRedBalance:
      if (!is_short_single(entry)) return true;
      // Green is the reference at 1.0, set by whichever of the two balance tags appears.
      info->colour.camera_green = 1.0f;
      info->colour.camera_red = per_256(pass.short_value(entry));
      return true;
    case PanasonicTag::kBlueBalance:
      if (!is_short_single(entry)) return true;
      info->colour.camera_green = 1.0f;
      info->colour.camera_blue = per_256(pass.short_value(entry));
      return true;
    case PanasonicTag::kWbBlock1:
      if (entry.type == kTiffUndefined && entry.count == kWbBlock1Count) read_wb_block_1(pass, entry);
      return true;
    case PanasonicTag::kIso:
      if (entry.type == kTiffShort) info->metadata.iso_speed[0] = pass.short_value(entry);
      return true;
    case PanasonicTag::kHighIsoRed:
    case PanasonicTag::kHighIsoGreen:
    case PanasonicTag::kHighIsoBlue:
      if (is_short_single(entry)) {
        state.high_iso_multiplier = std::max(state.high_iso_multiplier, pass.short_value(entry));
      }
      return true;
    case PanasonicTag::kRedBlack:
    case PanasonicTag::kGreenBlack:
    case PanasonicTag::kBlueBlack:
      set_short_if_single(pass, state.blacks[entry.tag - 0x001C], entry);
      return true;
    case PanasonicTag::kRedWbLevel:
    case PanasonicTag::kGreenWbLevel:
    case PanasonicTag::kBlueWbLevel:
      set_short_if_single(pass, state.wb_levels[entry.tag - 0x0024], entry);
      return true;
    case PanasonicTag::kWbBlock2:
      if (entry.type == kTiffUndefined && entry.count >= kWbBlock2MinCount) {
        read_wb_block_2(pass, entry);
      }
      return true;
    case PanasonicTag::kRawFormat:
      // Needs a nonzero multiplier from tags 0x0018 to 0x001A seen before this one; an IFD listing
      // its tags in ascending order gives that.
      if (state.high_iso_multiplier != 0 && is_short_single(entry)) {
        info->panasonic.is_panasonic_raw = true;
        info->panasonic.pana_raw_type = pass.short_value(entry);
      }
      return true;
    case PanasonicTag::kEmbeddedJpeg:
      if (entry.type == kTiffUndefined) read_embedded_jpeg(pass, entry);
      return true;
    case PanasonicTag::kRawDataOffset:
      if (entry.type == kTiffLong) info->panasonic.pana_rw2_offset = pass.data_position(entry);
      return true;
    case PanasonicTag::kDistortion:
      if (entry.type == kTiffUndefined && entry.count == kDistortionCount) {
        read_distortion(pass, entry);
      }
      return true;
    default:
      return false;
  }
}

void finish_panasonic_rw2_tags(IfdPass& pass) {
  _QVImageInfo* info = pass.info;
  const PanasonicRw2State& state = pass.panasonic;
  // The make limits borders, levels and ISO shift to these two brands; the white balance at the
  // end applies to any make.
  if (starts_with_any_case(info->metadata.make, "Leica") ||
      starts_with_any_case(info->metadata.make, "Panasonic")) {
    // Borders count in 32 bits; a frame whose right or bottom edge lies before its left or top
    // is no frame.
    if (state.left > 0 || state.top > 0) {
      // Widening first keeps the subtraction from wrapping: right 40 and left 100 give -60 and are
      // rejected, where 32 unsigned bits would give a huge width. The INT32_MAX tests guard the
      // casts below.
      const int64_t width = int64_t{state.right} - state.left;
      const int64_t height = int64_t{state.bottom} - state.top;
      if (width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
          state.left <= INT32_MAX && state.top <= INT32_MAX) {
        info->geometry.left_margin = static_cast<int32_t>(state.left);
        info->geometry.top_margin = static_cast<int32_t>(state.top);
        info->geometry.width = static_cast<int32_t>(width);
        info->geometry.height = static_cast<int32_t>(height);
      }
    }
    const uint16_t* b = state.blacks;
    if (b[0] != 0 || b[1] != 0 || b[2] != 0) {
      const uint16_t depth = state.bit_depth;
      // The depth counts only alongside black levels and a known data position; other depths leave
      // bits_per_sample as it was.
      if (info->panasonic.pana_rw2_offset > 0 && (depth == 12 || depth == 14 || depth == 16)) {
        info->bits_per_sample = depth;
      }
      // Integer average plus the fixed offset: 143, 143 and 143 give 158.
      info->levels.black = (int32_t{b[0]} + b[1] + b[2]) / 3 + kBlackOffset;
    }
    const uint16_t* l = state.limits;
    if (l[0] != 0 && l[1] != 0 && l[2] != 0) {
      uint32_t m = (uint32_t{l[0]} + l[1] + l[2]) / 3;
      // Below ISO 200, which includes an ISO still at 0, the average is doubled and capped: 2000
      // becomes 4000, 3000 becomes 4095. From ISO 200 it is used as it is, without the cap.
      if (info->metadata.iso_speed[0] < kLowIso) {
        m = static_cast<uint16_t>(2 * m);
        if (m >= kWhiteLevelCap) m = kWhiteLevelCap;
      }
      info->levels.maximum = static_cast<int32_t>(m);
    }
    // 512 is 2 * 256, one stop, and 1024 two stops; other multipliers leave the exponent alone.
    if (state.high_iso_multiplier == kHighIsoOneStop) info->levels.camera_iso_exp = 1.0f;
    if (state.high_iso_multiplier == kHighIsoTwoStops) info->levels.camera_iso_exp = 2.0f;
  }
  const uint16_t* w = state.wb_levels;
  // A zero level would make the divisor zero, so all three are required. Dividing by the smallest
  // makes it 1.0: 512, 256 and 384 become 2.0, 1.0 and 1.5.
  if (w[0] != 0 && w[1] != 0 && w[2] != 0) {
    const float m = std::min({w[0], w[1], w[2]});
    info->colour.camera_red = w[0] / m;
    info->colour.camera_green = w[1] / m;
    info->colour.camera_blue = w[2] / m;
  }
}
