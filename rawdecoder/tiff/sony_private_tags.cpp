/*
 * Decodes Sony directory entries into the image record, both from the file's own IFDs and from a
 * private block already held in memory. The two routes differ in where their bytes and byte order
 * come from, so each wraps these in a SonyValues and then shares one tag switch. Tags that make
 * sense only in a file IFD are tried first, and the rest fall through to that switch. Lens state
 * gathers in a SonyLensPass while entries are visited, so the closing step of either route has to
 * run after its last entry. The crop conversion belongs to the file route alone.
 */
#include "rawdecoder/tiff/sony_private_tags.h"

#include <array>
#include <optional>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/ifd/positioned_reader.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/tiff_image_data.h"
#include "rawdecoder/tiff/sony_tag.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

constexpr uint16_t kFirstSonyTag = 0x7000;
constexpr uint16_t kLastSonyTag = 0x7982;
constexpr uint32_t kLevelCount = 4;
constexpr uint32_t kPresetLevels = 3;
// A level of 1024 becomes the multiplier 1.0.
constexpr float kAutoLevelUnit = 1024.0f;
constexpr double kCurveStep = 0.25;
constexpr uint16_t kCurveTop = 4095;
constexpr int32_t kMinCropSide = 1025;
constexpr int32_t kMinCropSize = 513;

// The bytes a Sony directory's offsets point into and how to read them.
struct SonyValues {
  // Held by reference, so the reader must outlive this struct; both users build it as a local
  // beside a live reader.
  const PositionedReader& bytes;
  int64_t base;  // added to an entry's offset
  int16_t order;
  // Selects how the automatic balance is checked and stored; the other shared tags ignore it.
  bool private_block;

  // `count` 16-bit values at the entry's offset; none unless all of them are there.
  std::optional<std::vector<uint16_t>> shorts(const IfdEntry& entry, uint32_t count) const {
    // The entry's value is always taken as an offset, never as inline data. That holds because
    // callers ask for three or more values, at least 6 bytes, which cannot fit a TIFF entry's
    // 4-byte value field.
    const int64_t position = base + entry.value_reader(order).u32();
    ByteReader in = bytes.reader(position, uint64_t(count) * 2, order);
    // A short reader means the range runs past the end of the bytes; rejecting it here keeps
    // partial tables out of the record.
    if (in.size() < uint64_t(count) * 2) return std::nullopt;
    std::vector<uint16_t> values(count);
    for (uint16_t& v : values) v = in.u16();
    return values;
  }
  std::optional<std::vector<int16_t>> signed_shorts(const IfdEntry& entry, uint32_t count) const {
    const auto values = shorts(entry, count);
    if (!values) return std::nullopt;
    // The conversion keeps the bit pattern, so 0xFFFF becomes -1.
    return std::vector<int16_t>(values->begin(), values->end());
  }
};

// An empty result sends the tag on to the switch in handle_shared_tag. Both flash tags map to one
// preset, which is why read_preset has to settle which of them counts.
std::optional<WbPreset> preset_of(SonyTag tag) {
  switch (tag) {
    case SonyTag::kDaylight:
      return WbPreset::kDaylight;
    case SonyTag::kCloudy:
      return WbPreset::kCloudy;
    case SonyTag::kTungsten:
      return WbPreset::kTungsten;
    case SonyTag::kFlash:
    case SonyTag::kFlashAlternative:
      return WbPreset::kFlash;
    case SonyTag::kShade:
      return WbPreset::kShade;
    case SonyTag::kFluorescent:
      return WbPreset::kFluorescent;
    default:
      return std::nullopt;
  }
}

void read_preset(const SonyValues& in, const IfdEntry& entry, WbPreset preset, _QVImageInfo* info) {
  // Of the two flash tags the first one met wins: it leaves flash green at 1.
  if (preset == WbPreset::kFlash && info->colour.flash_green == 1.0f) return;
  const auto rgb = in.signed_shorts(entry, kPresetLevels);
  if (!rgb) return;
  // These presets hold red, one green and blue, so the same green is passed for both green
  // positions.
  const float g = (*rgb)[1];
  store_wb_ratios(info, preset, (*rgb)[0], g, (*rgb)[2], g);
}

void read_auto_balance(const SonyValues& in, const IfdEntry& entry, _QVImageInfo* info) {
  // The private block's entry is taken as it comes; an IFD's must say what it holds.
  if (!in.private_block && (entry.type != kTiffSignedShort || entry.count != kLevelCount)) return;
  const auto l = in.signed_shorts(entry, kLevelCount);
  if (!l) return;
  if (in.private_block) {
    // Stored order is red, green, green, blue, while store_wb_ratios takes blue third and the
    // second green last; hence index 3 before 2.
    store_wb_ratios(info, WbPreset::kAuto, (*l)[0], (*l)[1], (*l)[3], (*l)[2]);
    return;
  }
  info->colour.auto_red = (*l)[0] / kAutoLevelUnit;
  // The two greens are averaged and scaled in one division: 1024 and 1024 give 2048 / 2048 = 1.0.
  info->colour.auto_green = (float((*l)[1]) + float((*l)[2])) / (2 * kAutoLevelUnit);
  info->colour.auto_blue = (*l)[3] / kAutoLevelUnit;
}

// A wrong type or count, or values outside the bytes, yields an empty table, which callers still
// hand to the lens functions. The first of the values is the sample count, so 17 values leave room
// for 16 samples.
std::vector<int16_t> lens_table(const SonyValues& in, const IfdEntry& entry, uint32_t count) {
  if (entry.type != kTiffSignedShort || entry.count != count) return {};
  return in.signed_shorts(entry, count).value_or(std::vector<int16_t>{});
}

// The tags both kinds of directory hold; false for the others. The distortion table is framed
// with `frame_width` x `frame_height`.
bool handle_shared_tag(const SonyValues& in, const IfdEntry& entry, SonyLensPass& lens,
                       int32_t frame_width, int32_t frame_height, _QVImageInfo* info) {
  const auto tag = static_cast<SonyTag>(entry.tag);
  // True is returned even when the values were rejected, because the tag is still Sony's and must
  // not be offered to the handlers that follow in the dispatch.
  if (const std::optional<WbPreset> preset = preset_of(tag)) {
    read_preset(in, entry, *preset, info);
    return true;
  }
  switch (tag) {
    case SonyTag::kBalanceGrbg:
      if (const auto l = in.signed_shorts(entry, kLevelCount)) {
        // Here the stored order is green, red, blue, green, so red comes from index 1.
        store_wb_ratios(info, WbPreset::kAsShot, (*l)[1], (*l)[0], (*l)[2], (*l)[3]);
      }
      return true;
    case SonyTag::kBalanceRggb:
      if (const auto l = in.signed_shorts(entry, kLevelCount)) {
        store_wb_ratios(info, WbPreset::kAsShot, (*l)[0], (*l)[1], (*l)[3], (*l)[2]);
      }
      return true;
    case SonyTag::kAutoBalanceRggb:
      read_auto_balance(in, entry, info);
      return true;
    case SonyTag::kBlackLevels:
      if (entry.type != kTiffShort || entry.count != kLevelCount) return true;
      if (const auto l = in.shorts(entry, kLevelCount)) {
        // Summed in 32 bits, since four 16-bit levels can exceed 65535. The average drops its
        // fraction: 512, 512, 513, 513 sum to 2050 and give 512.
        const uint32_t sum = uint32_t((*l)[0]) + (*l)[1] + (*l)[2] + (*l)[3];
        info->sony.sony_black = static_cast<uint16_t>(sum / kLevelCount);
      }
      return true;
    case SonyTag::kWhiteLevel:
      if (entry.type == kTiffShort && entry.count == 1) {
        const uint16_t white = entry.value_reader(in.order).u16();
        // The largest level met is kept, so the order of the directories does not matter.
        if (white > info->sony.sony_white) info->sony.sony_white = white;
      }
      return true;
    case SonyTag::kVignetting:
      fit_sony_vignette(lens_table(in, entry, kSonyVignetteValues), info);
      return true;
    case SonyTag::kChromaticAberration:
      // Only collected here: in ascending tag order this table (0x7980) arrives before the
      // distortion table (0x7982) its fit depends on.
      take_sony_aberration_lists(lens_table(in, entry, kSonyAberrationValues), lens);
      return true;
    case SonyTag::kDistortion:
      fit_sony_distortion(lens_table(in, entry, kSonyDistortionValues), frame_width, frame_height,
                          lens, info);
      return true;
    default:
      return false;
  }
}

void read_tone_curve(const SonyValues& in, const IfdEntry& entry, _QVImageInfo* info) {
  uint16_t* curve = info->sony.sony_curve;
  // Set before the read, so when the knots are missing the curve is left with zeros and its top
  // value rather than an earlier directory's knots.
  std::fill(curve, curve + 5, uint16_t{0});
  curve[5] = kCurveTop;
  const auto knots = in.shorts(entry, kLevelCount);
  if (!knots) return;
  for (uint32_t k = 0; k < kLevelCount; ++k) {
    // Scales to a quarter and rounds to nearest: 8002 * 0.25 + 0.5 = 2001. The largest input,
    // 65535, gives 16384, so the cast cannot overflow.
    curve[k + 1] = static_cast<uint16_t>((*knots)[k] * kCurveStep + 0.5);
  }
}

void read_small_raw_multipliers(const IfdPass& pass, const IfdEntry& entry) {
  if (entry.type != kTiffRational || entry.count != 3) return;
  uint32_t words[6];
  pass.read_longs(entry, words);
  // Each multiplier takes two consecutive words, numerator then denominator, both read as signed:
  // 1536 and 1024 give 1.5.
  for (int i = 0; i < 3; ++i) {
    const auto numerator = static_cast<int32_t>(words[2 * i]);
    const auto denominator = static_cast<int32_t>(words[2 * i + 1]);
    // An undefined multiplier is left as it was.
    if (denominator != 0) pass.info->sony.sony_sraw_mul[i] = float(numerator) / float(denominator);
  }
}

}  // namespace

bool handle_sony_tag(IfdPass& pass, SonyLensPass& lens, const IfdEntry& entry) {
  if (entry.tag < kFirstSonyTag || entry.tag > kLastSonyTag) return false;
  _QVImageInfo* info = pass.info;
  const SonyValues in{pass.file, pass.base, pass.order(), false};
  switch (static_cast<SonyTag>(entry.tag)) {
    case SonyTag::kMark:
      if (entry.type == kTiffShort && entry.count == 1) pass.sony_7000_mark = true;
      return true;
    case SonyTag::kToneCurve:
      read_tone_curve(in, entry, info);
      return true;
    case SonyTag::kRawValidSize:
      if (entry.type == kTiffLong && entry.count == 2) {
        uint32_t size[2];
        pass.read_longs(entry, size);
        info->sony.sony_raw_valid_width = size[0];
        info->sony.sony_raw_valid_height = size[1];
      }
      return true;
    case SonyTag::kSmallRawMultipliers:
      read_small_raw_multipliers(pass, entry);
      return true;
    case SonyTag::kPrivateOffset:
      // This and the next two tags only record where the private block lies and its key; the block
      // itself is not read here.
      info->sony.sony_offset = pass.long_value(entry);
      return true;
    case SonyTag::kPrivateLength:
      info->sony.sony_length = pass.long_value(entry);
      return true;
    case SonyTag::kPrivateKey:
      info->sony.sony_key = pass.long_value(entry);
      return true;
    default:
      break;
  }
  // File IFDs frame the distortion table with the raw size, whereas the private block uses the
  // image size.
  return handle_shared_tag(in, entry, lens, info->geometry.raw_width, info->geometry.raw_height,
                           info);
}

void finish_sony_ifd(IfdPass& pass, const SonyLensPass& lens) {
  _QVImageInfo* info = pass.info;
  // Comes before the mark test because the aberration fit applies to directories without the mark
  // too.
  fit_sony_chromatic_aberration(lens, info);
  if (!pass.sony_7000_mark) return;
  if (info->geometry.raw_width >= kMinCropSide && info->geometry.raw_height >= kMinCropSide &&
      info->geometry.camera_crop_right_trim >= kMinCropSize &&
      info->geometry.camera_crop_bottom_trim >= kMinCropSize) {
    // Until this point the two trim fields hold the crop's width and height. With a raw width of
    // 6048, a left trim of 12 and a crop width of 6000, the right trim becomes 36. All four
    // minimums must hold, otherwise neither field changes.
    info->geometry.camera_crop_right_trim = info->geometry.raw_width -
                                            info->geometry.camera_crop_left_trim -
                                            info->geometry.camera_crop_right_trim;
    info->geometry.camera_crop_bottom_trim = info->geometry.raw_height -
                                             info->geometry.camera_crop_top_trim -
                                             info->geometry.camera_crop_bottom_trim;
  }
}

void read_memory_ifd(int64_t base, _QVImageInfo* info, std::span<const uint8_t> block) {
  // Big-endian only when the record says so.
  const int16_t order = info->order == kByteOrderMotorola ? kByteOrderMotorola : kByteOrderIntel;
  const PositionedReader bytes(block);
  const uint32_t entries = bytes.reader(0, 2, order).u16();
  if (entries == 0 || entries > kMaxIfdEntries) return;
  ByteReader directory = bytes.reader(2, kIfdEntrySize * entries, order);
  // The whole directory must fit in the block; a truncated one is dropped before any entry is
  // used.
  if (directory.size() < uint64_t(kIfdEntrySize) * entries) return;
  SonyLensPass lens;
  // With the block at file position 5000, base is -5000 and an entry offset of 5200 reads from
  // block position 200.
  const SonyValues in{bytes, base, order, true};
  for (uint32_t i = 0; i < entries; ++i) {
    const IfdEntry entry = read_ifd_entry(directory, 2 + kIfdEntrySize * i);
    // The result is ignored, since no other handler follows: tags outside the shared set, such as
    // the mark or the tone curve, have no effect in this block.
    handle_shared_tag(in, entry, lens, info->geometry.width, info->geometry.height, info);
  }
  fit_sony_chromatic_aberration(lens, info);
}
