/*
 * Turns one Olympus Image Processing directory into record fields. Each entry goes through
 * handle_entry, which tries the white-balance table first and the tag switch second, and most
 * values land in the record at once. Frame offsets and sizes and the aberration terms wait in a
 * ProcessingState, because they are combined with what other entries give: after the walk the
 * aberration is added to the distortion warp and the frames are worked out. The adapted colour
 * matrix depends on the colour space already in the record, so the camera settings have to be read
 * before this directory.
 */
#include "rawdecoder/makernotes/olympus_image_processing.h"

#include <algorithm>
#include <cmath>

#include "rawdecoder/makernotes/olympus_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Tag numbers hold within this directory alone: 0x0121 is the flash preset here but the cloudy one
// in the raw-info directory.
enum class ImageProcessingTag : uint16_t {
  kWbAsShot = 0x0100,
  kWbTungsten = 0x0102,
  kWbFluorescent = 0x0106,
  kWbDaylight = 0x010A,
  kWbCloudy = 0x010B,
  kWbShade = 0x010D,
  kWbFlash = 0x0121,
  kColourMatrix = 0x0200,
  kColourMatrixUnadapted = 0x020E,
  kBlackLevels = 0x0600,
  kIsoStep = 0x0610,
  kBitDepth = 0x0611,
  kFrameLeft = 0x0612,
  kFrameTop = 0x0613,
  kFrameWidth = 0x0614,
  kFrameHeight = 0x0615,
  kShadingTable = 0x0801,
  kSensorLevels = 0x0805,
  kCropFrame = 0x1113,
  kDistortion = 0x150A,
  kChromaticAberration = 0x150C,
};

// Looked up before the switch in handle_entry, so a preset added here needs no case there.
constexpr OlympusWbTag<ImageProcessingTag> kWbTags[] = {
    {ImageProcessingTag::kWbAsShot, WbPreset::kAsShot},
    {ImageProcessingTag::kWbTungsten, WbPreset::kTungsten},
    {ImageProcessingTag::kWbFluorescent, WbPreset::kFluorescent},
    {ImageProcessingTag::kWbDaylight, WbPreset::kDaylight},
    {ImageProcessingTag::kWbCloudy, WbPreset::kCloudy},
    {ImageProcessingTag::kWbShade, WbPreset::kShade},
    {ImageProcessingTag::kWbFlash, WbPreset::kFlash},
};

// A spread of 1 between the four levels still counts as equal and is averaged.
constexpr int kBlackSpreadForPerChannel = 2;

// Lives for one walk; a field whose entry is absent, or has another type or count than expected,
// keeps its zero.
struct ProcessingState {
  uint16_t frame_left = 0, frame_top = 0;
  uint32_t frame_width = 0, frame_height = 0;
  // The first three are added to the red plane and the last three to the blue one, in each case to
  // radial terms 1 to 3.
  float aberration[6] = {};
  bool has_aberration = false;
};

// A pair in the value field (count 2) or the first two of four values at the offset (count 4).
void read_pair(const NoteView& note, const IfdEntry& entry, WbPreset preset) {
  if (entry.count == 2) {
    set_olympus_preset(note.info, preset, note.short_value(entry, 0), note.short_value(entry, 1));
  } else if (entry.count == 4) {
    ByteReader in = note.data(entry, 4);
    // Red is read before the call because C++ leaves the evaluation order of arguments open; two
    // reads in the argument list could swap red and blue.
    const uint16_t red = in.u16();
    set_olympus_preset(note.info, preset, red, in.u16());
  }
}

void read_black_levels(const NoteView& note, const IfdEntry& entry) {
  if (entry.count != 4) return;
  _QVImageInfo* info = note.info;
  ByteReader in = note.data(entry, 8);
  uint16_t b[4];
  for (uint16_t& level : b) level = in.u16();
  const auto [low, high] = std::minmax_element(std::begin(b), std::end(b));
  // Levels 254, 256, 257, 255 spread by 3, so each channel keeps its own unscaled level and the
  // common black is 16 * 257 = 4112. Levels 256, 256, 256, 257 spread by 1, and the other branch
  // gives 4 * 1025 = 4100, which is 16 times their mean.
  if (*high - *low >= kBlackSpreadForPerChannel) {
    info->levels.needs_per_channel_black = true;
    // Stored red, green, second green, blue; kept by CFA colour code.
    info->levels.black_levels[0] = b[0];
    info->levels.black_levels[1] = b[1];
    info->levels.black_levels[2] = b[3];
    info->levels.black_levels[3] = b[2];
    info->levels.black = 16 * *high;
  } else {
    info->levels.black = 4 * (b[0] + b[1] + b[2] + b[3]);
  }
}

void read_distortion(const NoteView& note, const IfdEntry& entry) {
  if (entry.type != kTiffFloat || entry.count != 4) return;
  _QVImageInfo* info = note.info;
  // This call also releases the previous warp, so from here on the record ends up with the new
  // warp or with none.
  HeapObject<_DNG_WarpData> warp = start_single_plane_warp(info);
  if (!warp) return;
  ByteReader in = note.data(entry, 16);
  double* kr = warp->radial_coefficients[0];
  // The file stores the constant term last, while the warp keeps it at index 0.
  kr[1] = in.f32();
  kr[2] = in.f32();
  kr[3] = in.f32();
  kr[0] = in.f32();
  replace_block(info->dng.dng_warp_data, std::move(warp));
}

// The camera matrix into the colour space the camera settings chose (Adobe RGB for space 2,
// otherwise sRGB); without a chosen space only a plausible matrix counts.
void keep_adapted_matrix(const NoteView& note, const IfdEntry& entry) {
  constexpr uint16_t kSpaceUnset = 0, kSpaceAdobeRgb = 2;
  const std::optional<ColourMatrix> m = read_olympus_matrix(note, entry);
  // Zero can mark "unset" because the camera-settings reader stores the file's value plus one: 0
  // arrives here as 1, and 1 as 2.
  const uint16_t space = note.info->olympus.olympusColorSpace;
  if (!m || (space == kSpaceUnset && !olympus_matrix_plausible(*m))) return;
  keep_maker_colour_matrix(note.info, MakerMatrixProfile::kOlympusAdapted, *m,
                           space == kSpaceAdobeRgb);
}

void keep_unadapted_matrix(const NoteView& note, const IfdEntry& entry) {
  const std::optional<ColourMatrix> m = read_olympus_matrix(note, entry);
  // The chosen colour space plays no part here: this matrix must pass the check in every case and
  // is kept as one into Adobe RGB.
  if (!m || !olympus_matrix_plausible(*m)) return;
  keep_maker_colour_matrix(note.info, MakerMatrixProfile::kOlympusUnadapted, *m, true);
}

// A copy of the table for the vignetting fit that identification makes; only the values the
// note holds whole are kept.
void keep_shading_table(const NoteView& note, const IfdEntry& entry) {
  if (entry.type != kTiffShort) return;
  _QVImageInfo* info = note.info;
  ByteReader in = note.data(entry, 2 * uint64_t{entry.count});
  // Tested before the allocation, so a count beyond the bytes at hand reserves no memory. The
  // product is taken in 64 bits, since a count of 0x80000000 doubled would wrap to 0 in 32.
  if (in.remaining() < 2 * uint64_t{entry.count}) return;
  HeapArray<uint16_t> table = heap_array_zeroed<uint16_t>(entry.count);
  if (!table) return;
  for (uint32_t i = 0; i < entry.count; ++i) table[i] = in.u16();
  // Table and count change together; the returns above leave both as they were.
  replace_block(info->olympus.olympus_shading_table, std::move(table));
  info->olympus.olympus_shading_count = entry.count;
}

void handle_entry(const NoteView& note, const IfdEntry& entry, ProcessingState& state) {
  _QVImageInfo* info = note.info;
  if (const std::optional<WbPreset> preset = olympus_wb_preset(kWbTags, entry.tag)) {
    return read_pair(note, entry, *preset);
  }
  switch (static_cast<ImageProcessingTag>(entry.tag)) {
    case ImageProcessingTag::kColourMatrix:
      return keep_adapted_matrix(note, entry);
    case ImageProcessingTag::kColourMatrixUnadapted:
      return keep_unadapted_matrix(note, entry);
    case ImageProcessingTag::kShadingTable:
      return keep_shading_table(note, entry);
    case ImageProcessingTag::kBlackLevels:
      return read_black_levels(note, entry);
    case ImageProcessingTag::kIsoStep: {
      const uint16_t step = note.short_value(entry);
      // 256 is the zero point: 512 gives 1, 128 gives -1. Zero is skipped because its logarithm is
      // minus infinity.
      if (step != 0) info->levels.camera_iso_exp = static_cast<float>(std::log2(step / 256.0));
      return;
    }
    case ImageProcessingTag::kBitDepth:
      info->olympus.olympus_bit_depth = note.short_value(entry);
      return;
    case ImageProcessingTag::kFrameLeft:
      // Two shorts fit in the value field, and the first of them is the offset.
      if (entry.type == kTiffShort && entry.count == 2) state.frame_left = note.short_value(entry);
      return;
    case ImageProcessingTag::kFrameTop:
      if (entry.type == kTiffShort && entry.count == 2) state.frame_top = note.short_value(entry);
      return;
    case ImageProcessingTag::kFrameWidth:
      if (entry.type == kTiffLong && entry.count == 1) state.frame_width = note.value(entry);
      return;
    case ImageProcessingTag::kFrameHeight:
      if (entry.type == kTiffLong && entry.count == 1) state.frame_height = note.value(entry);
      return;
    case ImageProcessingTag::kSensorLevels:
      info->olympus.olympus_sensor_max = static_cast<int16_t>(note.short_value(entry, 0));
      info->olympus.olympus_sensor_mid = static_cast<int16_t>(note.short_value(entry, 1));
      return;
    case ImageProcessingTag::kCropFrame:
      if (entry.type == kTiffShort && entry.count == 4) {
        // These edges count from the full frame's corner until settle_frames adds its left and
        // top.
        ByteReader in = note.data(entry, 8);
        info->olympus.olympus_crop_frame_left = in.u16();
        info->olympus.olympus_crop_frame_top = in.u16();
        info->olympus.olympus_crop_frame_right = in.u16();
        info->olympus.olympus_crop_frame_bottom = in.u16();
      }
      return;
    case ImageProcessingTag::kDistortion:
      return read_distortion(note, entry);
    case ImageProcessingTag::kChromaticAberration:
      if (entry.type == kTiffFloat && entry.count == 6) {
        ByteReader in = note.data(entry, 24);
        for (float& value : state.aberration) value = in.f32();
        state.has_aberration = true;
      }
      return;
    default:
      return;
  }
}

// Red and blue planes take the aberration terms; green keeps the distortion alone.
void add_chromatic_aberration(_DNG_WarpData* warp, const ProcessingState& state) {
  // Without a warp there are no radial terms to add to, and the aberration is dropped.
  if (!state.has_aberration || warp == nullptr) return;
  const float* c = state.aberration;
  if (std::all_of(c, c + 6, [](float v) { return v == 0.0f; })) return;
  warp->plane_count = 3;
  // Green and blue are copied from plane 0 before the terms are added, as otherwise red's terms
  // would reach them too.
  for (int plane = 1; plane < 3; ++plane) {
    std::copy_n(warp->radial_coefficients[0], 4, warp->radial_coefficients[plane]);
    std::copy_n(warp->tangential_coefficients[0], 2, warp->tangential_coefficients[plane]);
  }
  for (int k = 0; k < 3; ++k) {
    // The constant term at index 0 stays shared. With a first radial term of 0.02, c[0] = 0.001
    // and c[3] = -0.001, red gets 0.021, green keeps 0.02 and blue gets 0.019.
    warp->radial_coefficients[0][k + 1] += c[k];
    warp->radial_coefficients[2][k + 1] += c[k + 3];
  }
}

// Right and bottom edges are inclusive: left 12 and width 4640 give 12 + 4640 - 1 = 4651. The crop
// fields are shifted in place, so a second run over the same values would add the margins again.
void settle_frames(_QVImageInfo* info, const ProcessingState& state) {
  const uint16_t left = state.frame_left, top = state.frame_top;
  info->olympus.olympus_full_frame_left = left;
  info->olympus.olympus_full_frame_top = top;
  info->olympus.olympus_full_frame_right = static_cast<uint16_t>(left + state.frame_width - 1);
  info->olympus.olympus_full_frame_bottom = static_cast<uint16_t>(top + state.frame_height - 1);
  // A zero right or bottom edge means that no crop frame was read, and the full frame is used for
  // it. Otherwise, with a left margin of 12, crop edges 8 and 4615 become 20 and 4627.
  if (info->olympus.olympus_crop_frame_right != 0 && info->olympus.olympus_crop_frame_bottom != 0) {
    info->olympus.olympus_crop_frame_left =
        static_cast<uint16_t>(info->olympus.olympus_crop_frame_left + left);
    info->olympus.olympus_crop_frame_right =
        static_cast<uint16_t>(info->olympus.olympus_crop_frame_right + left);
    info->olympus.olympus_crop_frame_top =
        static_cast<uint16_t>(info->olympus.olympus_crop_frame_top + top);
    info->olympus.olympus_crop_frame_bottom =
        static_cast<uint16_t>(info->olympus.olympus_crop_frame_bottom + top);
  } else {
    info->olympus.olympus_crop_frame_left = info->olympus.olympus_full_frame_left;
    info->olympus.olympus_crop_frame_right = info->olympus.olympus_full_frame_right;
    info->olympus.olympus_crop_frame_top = info->olympus.olympus_full_frame_top;
    info->olympus.olympus_crop_frame_bottom = info->olympus.olympus_full_frame_bottom;
  }
}

}  // namespace

void read_olympus_image_processing_ifd(const NoteView& note, uint32_t offset) {
  ProcessingState state;
  note.walk(note.base + offset,
            [&](const IfdEntry& entry) { handle_entry(note, entry, state); });
  // The warp pointer is fetched only now, since a distortion entry may have replaced the block
  // during the walk.
  add_chromatic_aberration(note.info->dng.dng_warp_data, state);
  settle_frames(note.info, state);
}
