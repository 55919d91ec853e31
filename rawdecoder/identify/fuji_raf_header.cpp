/*
 * Reads the fixed header of a RAF file and fills the image record from it. identify_fuji_raf is
 * the entry point: it takes the positions of the embedded JPEG, the tag directory and the raw
 * section, has the directory decoded, then walks the raw section's TIFF structure and finishes
 * with the JPEG's EXIF. The directory pass gathers the camera's crop in a local struct and turns
 * it into trims once the last entry is read. Order matters, because directory entries use sizes
 * stored by earlier ones and the TIFF walk replaces the record's byte order.
 */
#include "rawdecoder/identify/fuji_raf_header.h"

#include <array>
#include <cstring>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/identify/tiff_identification.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

// Fixed header positions.
constexpr int64_t kVersionAt = 16;
constexpr int64_t kJpegAt = 84;  // offset, then length
constexpr int64_t kDirectoryAt = 92;
constexpr int64_t kRawSectionAt = 100;  // offset, then length
constexpr int64_t kCompressionAt = 108;
constexpr int64_t kSecondFrameAt = 120;
constexpr uint32_t kSecondFrameMinJpegOffset = 121;
constexpr uint64_t kSecondFrameMinFileSize = 18000001;
// The embedded JPEG's TIFF header follows its SOI and APP1 marker, length and "Exif\0\0".
constexpr int64_t kJpegExifHeader = 12;

constexpr uint32_t kMaxDirectoryEntries = 255;
constexpr uint16_t kWidthMisreported = 4284;
constexpr uint16_t kWidthReal = 4287;

// The fixed underlying type lets any 16-bit value from the file be cast to this enum; tags not
// listed here fall through to the default cases.
enum class RafTag : uint16_t {
  kRawSize = 0x100,
  kCropOrigin = 0x110,
  kCropSize = 0x111,
  kFinalSize = 0x113,
  kAspect = 0x115,
  kTeleconverter = 0x117,
  kTeleconverterOrigin = 0x118,
  kTeleconverterSize = 0x119,
  kOutputSize = 0x121,
  kLayout = 0x130,
  kXTransPattern = 0x131,
  kWbAuto = 0x2000,
  kWbDaylight = 0x2100,
  kWbCloudy = 0x2200,
  kWbShade = 0x2300,
  kWbFluorescent = 0x2302,
  kWbTungsten = 0x2400,
  kWbAsShot = 0x2FF0,
  kExrExposure = 0x9650,
  kRawDataBlock = 0xC000,
};

// The camera's crop as the directory gives it.
struct CameraCrop {
  uint16_t top = 0;
  uint16_t left = 0;
  // 0xFFFF stands for no crop: a raw size from its 16-bit tag can't exceed it, so
  // apply_camera_crop returns early unless a crop size was read.
  uint16_t height = 0xFFFF;
  uint16_t width = 0xFFFF;
  float aspect = 0.0f;
};

// A mask for the value 8, not a bit index.
constexpr uint8_t kLayoutUnpackedBit = 8;
constexpr int kXTransCells = 36;

// Four words g1, r, g2, b into a preset: red r / g1, blue b / g2.
void read_wb_words(ByteReader value, WbPreset preset, _QVImageInfo* info) {
  // Declarators in one statement are evaluated left to right, so the words are read in file order.
  // Written as arguments of the call below, the reads would have no fixed order.
  const float g1 = value.u16(), red = value.u16(), g2 = value.u16(), blue = value.u16();
  store_wb_ratios(info, preset, red, g1, blue, g2);
}

// Raw-data block offsets (from its start) by the block's first value.
struct BlockOffsets {
  uint32_t first;
  uint32_t size_at;  // 0: none
  uint32_t wb_at;
};

// clang-format off
constexpr BlockOffsets kBlockOffsets[] = {
    {0x7D0, 0, 520},          {0xB20, 0, 5136},         {0x10D6, 6616, 6634},
    {0x1358, 4892, 5028},     {0x1BE6, 0, 520},         {0x4500, 4900, 5036},
    {0x1460000, 5108, 5136},  {0x1490000, 5108, 5136},  {0x14D0000, 4940, 5236},
    {0x14E0000, 4940, 5236},  {0x14F0000, 4952, 5248},  {0x1500000, 4952, 5140},
    {0x1510000, 4996, 5296},  {0x1520000, 5000, 5188},  {0x1530000, 5000, 5188},
    {0x1540000, 5880, 6180},  {0x1550000, 5880, 6068},  {0x2550000, 4660, 4956},
    {0x2580000, 4792, 5084},  {0x2590000, 4792, 4976},  {0x25A0000, 4864, 5156},
    {0x25B0000, 4792, 5084},  {0x25C0000, 4856, 5148},  {0x25D0000, 4956, 5248},
    {0x25E0000, 7920, 8212},  {0x25F0000, 8128, 8420},  {0x2600000, 8164, 8456},
    {0x2610000, 8232, 8524},  {0x2620000, 7920, 8652},  {0x2630000, 2580, 2880},
    {0x2640000, 2584, 2878},  {0x2650000, 2900, 3186},  {0x2660000, 2900, 3186},
    {0x3550000, 5908, 6208},  {0x3680000, 2972, 3258},  {0x3690000, 2980, 3162},
    {0x36A0000, 2984, 3274},  {0x36B0000, 3012, 3306},  {0x46D0000, 3028, 3322},
};
// clang-format on
constexpr uint32_t kBlockWithWideVariant = 0x26C0000;
constexpr uint32_t kWideVariantFullWidth = 7752;
constexpr BlockOffsets kWideVariant{kBlockWithWideVariant, 3028, 3322};
constexpr BlockOffsets kNarrowVariant{kBlockWithWideVariant, 3020, 3202};

// Returns a pointer into constant tables, or null for a first value that no row lists. One first
// value has two layouts, told apart by the full width, so fuji_full_width must be settled before
// the call.
const BlockOffsets* block_offsets(uint32_t first, const _QVImageInfo* info) {
  if (first == kBlockWithWideVariant) {
    return info->fuji.fuji_full_width == kWideVariantFullWidth ? &kWideVariant : &kNarrowVariant;
  }
  for (const BlockOffsets& row : kBlockOffsets) {
    if (row.first == first) return &row;
  }
  return nullptr;
}

// v when it lies in [limit / 2, limit), else limit.
uint32_t fit_size(uint32_t v, uint32_t limit) { return v >= limit / 2 && v < limit ? v : limit; }

constexpr uint16_t kBlockWbCheck = 302;
constexpr int kBlockWbWords = 18;
constexpr uint32_t kMinPortraitHeight = 2001;
constexpr uint32_t kNoSize = 99999;

// The words form groups of three, with the check value leading the groups at 0, 3, 6 and 15. If
// one of those four differs, nothing is stored and the earlier presets and temperatures stay.
void read_block_presets(ByteReader words, _QVImageInfo* info) {
  std::array<float, kBlockWbWords> w{};
  for (float& word : w) word = words.u16();
  if (w[0] != kBlockWbCheck || w[3] != kBlockWbCheck || w[6] != kBlockWbCheck ||
      w[15] != kBlockWbCheck) {
    return;
  }
  // The check value doubles as the green level: a red word of 604 gives 604 / 302 = 2.0.
  const float check = kBlockWbCheck;
  store_wb_ratios(info, WbPreset::kDaylight, w[1], check, w[2], check);
  store_wb_ratios(info, WbPreset::kShade, w[4], check, w[5], check);
  store_wb_ratios(info, WbPreset::kCloudy, w[7], check, w[8], check);
  // This group's leading word isn't compared with the check value, so it serves as its own
  // divisor.
  store_wb_ratios(info, WbPreset::kFluorescent, w[13], w[12], w[14], w[12]);
  store_wb_ratios(info, WbPreset::kTungsten, w[16], check, w[17], check);
  // Replaces the 5200 and 3200 defaults set by read_raf_header, only when the block's presets were
  // accepted.
  info->colour.daylight_temperature = 5500.0f;
  info->colour.tungsten_temperature = 2800.0f;
}

// The maker's raw-data block: output and full sizes, the aspect ratio and presets, read
// little-endian whatever the record's order.
void read_raw_data_block(int64_t start, _QVImageInfo* info) {
  ByteReader block = file_reader_at(info, start, kByteOrderIntel);
  // The raw size bounds all the checks below, so the raw size entry has to come before this block
  // in the directory.
  const auto raw_width = static_cast<uint32_t>(info->geometry.raw_width);
  const auto raw_height = static_cast<uint32_t>(info->geometry.raw_height);
  const uint32_t first = block.u32();
  uint32_t m = first, n = 0;
  // A first value no larger than the raw width is itself the width. A larger one is an identifier,
  // and the width is then the first of up to three following words that fits, with the height
  // right after it.
  if (m > raw_width) {
    // If none of the three words fits, this oversized pair makes fit_size fall back to the raw
    // size.
    m = n = kNoSize;
    for (int k = 0; k < 3; ++k) {
      const uint32_t candidate = block.u32();
      if (candidate <= raw_width) {
        m = candidate;
        n = block.u32();
        break;
      }
    }
  } else {
    n = block.u32();
  }
  const uint32_t w4 = fit_size(m, raw_width), h4 = fit_size(n, raw_height);
  info->geometry.width = static_cast<int32_t>(w4);
  info->geometry.height = static_cast<int32_t>(h4);
  // These continue from wherever the search above stopped, so their place in the block varies.
  const uint32_t a = block.u32(), b = block.u32(), c = block.u32();
  // Three falling values with the last at least 2001 mean the size is the second and third word;
  // otherwise it is the first and second. For example 9000, 5900, 3900 gives 5900 x 3900.
  const bool portrait = a > b && b > c && c >= kMinPortraitHeight;
  const uint32_t w = portrait ? b : a, h = portrait ? c : b;
  // The second pair counts only when the first told nothing beyond the raw size. With a raw size
  // of 6000 x 4000, 5900 x 3900 is accepted, while a width of 2900 is under half and becomes 6000.
  if (w4 == raw_width && h4 == raw_height) {
    info->geometry.width = static_cast<int32_t>(fit_size(w, w4));
    info->geometry.height = static_cast<int32_t>(fit_size(h, h4));
  }
  // The full size only grows, and only when both sides are larger. This has to precede
  // block_offsets, which reads the full width.
  if (w4 < kNoSize && w4 > info->fuji.fuji_full_width && h4 > info->fuji.fuji_full_height) {
    info->fuji.fuji_full_width = w4;
    info->fuji.fuji_full_height = h4;
  }
  const BlockOffsets* offsets = block_offsets(first, info);
  if (!offsets) return;
  if (offsets->size_at != 0) {
    ByteReader size = file_reader_at(info, start + offsets->size_at, kByteOrderIntel);
    const uint32_t p = size.u32(), q = size.u32();
    if (p != 0 && p <= static_cast<uint32_t>(info->geometry.height) && q != 0 &&
        q <= static_cast<uint32_t>(info->geometry.width)) {
      // The ratio is kept in tenths and truncated: 6000 x 4000 gives 15, 4000 x 3000 gives 13.
      info->fuji.fuji_aspect_ratio =
          static_cast<int32_t>(static_cast<float>(q) / static_cast<float>(p) * 10.0f);
    }
  }
  read_block_presets(file_reader_at(info, start + offsets->wb_at, kByteOrderIntel), info);
}

void read_exr_exposure(ByteReader value, _QVImageInfo* info) {
  const int16_t base = value.s16(), divisor = value.s16();
  // Stored even when the checks below reject it for the exposure value.
  info->fuji.fuji_exr_base_exp = base;
  constexpr int16_t kLowestBase = -4999;
  if (divisor != 0 && base >= kLowestBase) {
    // With base -200 and divisor 100 the quotient is -2, so the result is -0.57 + 2 = 1.43.
    const float quotient = static_cast<float>(static_cast<double>(base) / divisor);
    info->levels.camera_edr_exp = static_cast<float>(-0.57 - static_cast<double>(quotient));
  } else {
    info->levels.camera_edr_exp = 0.0f;
  }
}

void read_layout(ByteReader value, _QVImageInfo* info) {
  // Only the top bit of the first byte counts. When set, read_raf_header later reshapes the output
  // size; the second byte picks the loader.
  info->fuji.fuji_layout = value.u8() >> 7;
  info->load_raw =
      (value.u8() & kLayoutUnpackedBit) != 0 ? load_unpacked_16bit_raw : load_fuji_rotated_raw;
}

void read_xtrans_pattern(ByteReader value, _QVImageInfo* info) {
  info->filters = kFiltersXTrans;
  int8_t* cells = &info->xtrans[0][0];
  for (int i = 0; i < kXTransCells; ++i) {
    // The file holds the pattern backwards: the first byte goes to cell 35 and the last to cell 0.
    // The mask keeps the colour index within 0 to 3.
    cells[kXTransCells - 1 - i] = static_cast<int8_t>(value.u8() & 3);
  }
}

// One directory entry; entries whose length the table fixes are read only with that length.
void read_directory_entry(RafTag tag, uint16_t length, int64_t value_at, CameraCrop& crop,
                          _QVImageInfo* info) {
  constexpr uint16_t kPair = 4, kFourWords = 16;
  ByteReader value = file_reader_at(info, value_at, info->order);
  // Tags in this first switch are handled whatever their length says.
  switch (tag) {
    case RafTag::kRawSize:
      info->geometry.raw_height = value.u16();
      info->geometry.raw_width = value.u16();
      return;
    case RafTag::kOutputSize:
      info->geometry.height = value.u16();
      info->geometry.width = value.u16();
      // One specific width is replaced by the real one; other widths pass unchanged.
      if (info->geometry.width == kWidthMisreported) info->geometry.width = kWidthReal;
      return;
    case RafTag::kLayout:
      read_layout(value, info);
      return;
    case RafTag::kXTransPattern:
      read_xtrans_pattern(value, info);
      return;
    case RafTag::kWbAsShot:
      read_wb_words(value, WbPreset::kAsShot, info);
      return;
    case RafTag::kRawDataBlock:
      read_raw_data_block(value_at, info);
      return;
    default:
      break;
  }
  if (length == kFourWords) {
    switch (tag) {
      case RafTag::kWbAuto:
        read_wb_words(value, WbPreset::kAuto, info);
        return;
      case RafTag::kWbDaylight:
        read_wb_words(value, WbPreset::kDaylight, info);
        return;
      case RafTag::kWbCloudy:
        read_wb_words(value, WbPreset::kCloudy, info);
        // Flash shares the cloudy ratios, so the copy has to follow the read.
        copy_wb_preset(info, WbPreset::kCloudy, WbPreset::kFlash);
        return;
      case RafTag::kWbShade:
        read_wb_words(value, WbPreset::kShade, info);
        return;
      case RafTag::kWbFluorescent:
        read_wb_words(value, WbPreset::kFluorescent, info);
        return;
      case RafTag::kWbTungsten:
        read_wb_words(value, WbPreset::kTungsten, info);
        return;
      default:
        return;
    }
  }
  if (length != kPair) return;
  switch (tag) {
    case RafTag::kCropOrigin:
      crop.top = value.u16();
      crop.left = value.u16();
      return;
    case RafTag::kCropSize:
      crop.height = value.u16();
      crop.width = value.u16();
      // The crop also seeds the full size, which the raw-data block may later enlarge and uses to
      // choose its offsets.
      info->fuji.fuji_full_height = crop.height;
      info->fuji.fuji_full_width = crop.width;
      return;
    case RafTag::kFinalSize:
      info->fuji.fuji_final_img_height = value.u16();
      info->fuji.fuji_final_img_width = value.u16();
      return;
    case RafTag::kAspect: {
      const float first = value.u16();
      // Second word over first, giving width over height: 2 and 3 yield 1.5. A zero first word
      // yields 0, which apply_camera_crop takes as no aspect.
      crop.aspect = first != 0.0f ? static_cast<float>(value.u16()) / first : 0.0f;
      return;
    }
    case RafTag::kTeleconverter:
      info->fuji.fuji_digi_tc_active = value.u32() == 1;
      return;
    case RafTag::kTeleconverterOrigin:
      info->fuji.fuji_digi_tc_crop_top = value.u16();
      info->fuji.fuji_digi_tc_crop_left = value.u16();
      return;
    case RafTag::kTeleconverterSize:
      info->fuji.fuji_digi_tc_crop_height = value.u16();
      info->fuji.fuji_digi_tc_crop_width = value.u16();
      return;
    case RafTag::kExrExposure:
      read_exr_exposure(value, info);
      return;
    default:
      return;
  }
}

// The border trims from the camera's crop, widened on the long side to the aspect ratio.
void apply_camera_crop(const CameraCrop& crop, _QVImageInfo* info) {
  // The crop must be non-empty and strictly smaller than the raw size on both sides, otherwise no
  // trim is touched.
  if (info->geometry.raw_width <= 0 || info->geometry.raw_height <= 0 || crop.height == 0 ||
      crop.width == 0 || info->geometry.raw_width <= crop.width ||
      info->geometry.raw_height <= crop.height) {
    return;
  }
  info->geometry.camera_crop_top_trim = crop.top;
  info->geometry.camera_crop_left_trim = crop.left;
  info->geometry.camera_crop_bottom_trim = info->geometry.raw_height - crop.top - crop.height;
  info->geometry.camera_crop_right_trim = info->geometry.raw_width - crop.left - crop.width;
  // Without an aspect only the camera_crop trims are set; the plain trims keep their values.
  if (!(crop.aspect > 0.0f)) return;
  const float ratio = static_cast<float>(crop.width) / static_cast<float>(crop.height);
  constexpr uint32_t kEvenHalf = 0x7FFE;
  // Compared in whole hundredths, so 1.503 and 1.5 count as equal and the crop is used as it is.
  if (static_cast<int32_t>(ratio * 100.0f) == static_cast<int32_t>(crop.aspect * 100.0f)) {
    info->geometry.left_trim = info->geometry.camera_crop_left_trim;
    info->geometry.right_trim = info->geometry.camera_crop_right_trim;
    info->geometry.top_trim = info->geometry.camera_crop_top_trim;
    info->geometry.bottom_trim = info->geometry.camera_crop_bottom_trim;
  } else if (ratio > crop.aspect) {
    const auto excess = static_cast<uint32_t>(
        crop.width - static_cast<int32_t>(crop.aspect * static_cast<float>(crop.height)));
    // Half the excess goes to each side, rounded down to even so the crop origin keeps its parity.
    // A 6000 x 4000 crop at aspect 1.0 has an excess of 2000, so left and right each gain 1000.
    const auto t = static_cast<int32_t>((excess >> 1) & kEvenHalf);
    info->geometry.left_trim = crop.left + t;
    info->geometry.right_trim = info->geometry.camera_crop_right_trim + t;
    info->geometry.top_trim = crop.top;
    info->geometry.bottom_trim = info->geometry.camera_crop_bottom_trim;
  } else {
    const auto excess = static_cast<uint32_t>(
        crop.height - static_cast<int32_t>(static_cast<float>(crop.width) / crop.aspect));
    // The same for a crop that is too tall: 6000 x 4000 at aspect 2.0 leaves 1000 rows over, 500
    // for top and 500 for bottom.
    const auto t = static_cast<int32_t>((excess >> 1) & kEvenHalf);
    info->geometry.left_trim = crop.left;
    info->geometry.right_trim = info->geometry.camera_crop_right_trim;
    info->geometry.top_trim = crop.top + t;
    info->geometry.bottom_trim = info->geometry.camera_crop_bottom_trim + t;
  }
}

// Walks the raw section's TIFF structure at `offset`, in the byte order its header names.
void read_tiff_at_offset(int64_t offset, _QVImageInfo* info) {
  ByteReader header = file_reader_at(info, offset, kByteOrderMotorola);
  // Both bytes of a TIFF order mark are the same letter, so it reads alike in either order. The
  // result stays in info->order, so fields in the RAF header's own order must be read before this.
  info->order = static_cast<int16_t>(header.u16());
  header.set_order(info->order);
  header.skip(2);
  read_tiff_ifd_chain(offset, header.u32(), info);
}

// Compression codes of version "0201" headers, by the stored code; others mean kOtherCompression.
constexpr int32_t kOtherCompression = 100;
constexpr std::array<int32_t, 4> kCompressionCodes = {0, kOtherCompression, 9, 10};

}  // namespace

// Expects info->order to be set by the caller. The resets come first, so a directory that is
// rejected or lacks a tag still leaves defined defaults.
void read_raf_header(int64_t offset, _QVImageInfo* info) {
  info->fuji.fuji_full_width = 0;
  info->fuji.fuji_full_height = 0;
  info->fuji.fuji_layout = 0;
  info->fuji.fuji_exr_base_exp = -9999;
  info->colour.tungsten_temperature = 3200.0f;
  info->colour.daylight_temperature = 5200.0f;
  ByteReader directory = file_reader_at(info, offset, info->order);
  const uint32_t count = directory.u32();
  if (count > kMaxDirectoryEntries) return;
  CameraCrop crop;
  // The overrun test ends the walk on a truncated directory, whatever the count claims.
  for (uint32_t i = 0; i < count && !directory.overrun(); ++i) {
    const auto tag = static_cast<RafTag>(directory.u16());
    const uint16_t length = directory.u16();
    const uint64_t start = directory.position();
    // Each value gets its own reader at its absolute position, so however much of it is decoded,
    // the skip below still lands on the next entry.
    read_directory_entry(tag, length, offset + static_cast<int64_t>(start), crop, info);
    directory.skip(length);
  }
  // With this layout 4000 x 1500 becomes 2000 x 3000, and the camera's crop is not applied.
  if (info->fuji.fuji_layout != 0) {
    info->geometry.height *= 2;
    info->geometry.width /= 2;
    return;
  }
  apply_camera_crop(crop, info);
}

void identify_fuji_raf(_QVImageInfo* info) {
  info->order = kByteOrderMotorola;
  ByteReader header = file_reader_at(info, kVersionAt, info->order);
  char version[4];
  header.read_bytes(version, sizeof version);
  header = file_reader_at(info, kJpegAt, info->order);
  const uint32_t jpeg_offset = header.u32(), jpeg_length = header.u32();
  info->fuji.fuji_raw_compression = 0;
  // Compares exactly four bytes, since version has no terminator. Other versions keep compression
  // 0.
  if (std::memcmp(version, "0201", sizeof version) == 0) {
    const uint32_t code = file_reader_at(info, kCompressionAt, info->order).u32();
    // Stored code 2 becomes 9 and 3 becomes 10; a code past the table, such as 7, becomes 100.
    info->fuji.fuji_raw_compression =
        code < kCompressionCodes.size() ? kCompressionCodes[code] : kOtherCompression;
  }
  read_raf_header(file_reader_at(info, kDirectoryAt, info->order).u32(), info);
  // The word at 120 is consulted only if the JPEG starts beyond that position; a second frame also
  // needs a file of more than 18,000,000 bytes.
  if (jpeg_offset >= kSecondFrameMinJpegOffset) {
    const uint32_t second = file_reader_at(info, kSecondFrameAt, info->order).u32();
    info->fuji.has_fuji_secondary = second != 0 && info->file_bytes_size >= kSecondFrameMinFileSize;
  }
  ByteReader raw_section = file_reader_at(info, kRawSectionAt, info->order);
  info->data_offset = info->fuji.RAF_raw_ifd_offset = raw_section.u32();
  info->fuji.RAF_raw_ifd_size = raw_section.u32();
  info->thumbnail.thumb_offset = jpeg_offset;
  info->thumbnail.thumb_length = jpeg_length;
  // Runs after the header fields are read, because it switches info->order to that of the raw
  // section.
  read_tiff_at_offset(info->data_offset, info);
  // Widened to 64 bits before adding, so a JPEG offset near the 32-bit limit doesn't wrap.
  identify_tiff_raw(int64_t{jpeg_offset} + kJpegExifHeader, info);
}
