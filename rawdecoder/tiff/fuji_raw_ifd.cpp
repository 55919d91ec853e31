/*
 * Reads the directory of a RAF file's raw section into the image record. Each entry's last four
 * bytes are kept as a plain number and also used as an offset from the section's base, and the tag
 * decides which of the two readings applies. Sizes, bit depth and data position take the number,
 * while black levels, white balance and lens tables are read at the offset. Lens tables pass
 * through one FujiLensFits object that lives for the whole directory, and its finish() runs once
 * the loop is over.
 */
#include "rawdecoder/tiff/fuji_raw_ifd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/fuji_lens_correction.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

constexpr uint16_t kRawIfdPointer = 0xF000;

enum class RawIfdTag : uint16_t {
  kRawWidth = 0xF001,
  kRawHeight = 0xF002,
  kBitsPerSample = 0xF003,
  kDataOffset = 0xF007,
  kDataLength = 0xF008,
  kBlackLevels = 0xF00A,
  kStandardWb = 0xF00C,
  kAutoWb = 0xF00D,
  kAsShotWb = 0xF00E,
  kDistortion = 0xF00B,
  kAberration = 0xF00F,
  kVignetting = 0xF010,
};

constexpr uint32_t kDefaultBits = 14;
constexpr uint32_t kBlackPositions = 4;
constexpr uint32_t kHighestUsableBlack = 16382;
constexpr uint32_t kNoBlackFound = 65535;
constexpr uint16_t kLightStandardA = 17;
constexpr uint16_t kLightD65 = 21;

struct RawIfdEntry {
  RawIfdTag tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
};

// Sums are 64-bit; a mean beyond the record's range is held at its top.
int32_t black_level(uint64_t mean) {
  return static_cast<int32_t>(std::min<uint64_t>(mean, std::numeric_limits<int32_t>::max()));
}

// Averages the nonzero levels, so 1024, 0, 1024, 1024 gives 3072 / 3 = 1024 and an unset position
// does not pull the result down.
void read_black_levels(const RawIfdEntry& entry, ByteReader values, _QVImageInfo* info) {
  if (entry.count == kBlackPositions) {
    std::array<uint32_t, kBlackPositions> b{};
    uint64_t nonzero = 0, sum = 0;
    for (uint32_t& v : b) {
      v = values.u32();
      if (v != 0) ++nonzero;
      sum += v;
    }
    info->levels.black = nonzero != 0 ? black_level(sum / nonzero) : 0;
    // The upper bound also guarantees that each level fits the 16-bit fields written below.
    const bool usable = std::all_of(b.begin(), b.end(),
                                    [](uint32_t v) { return v >= 1 && v <= kHighestUsableBlack; });
    // Levels that are equal in pairs need no correction per position: 1022, 1022, 1024, 1024 just
    // keeps the mean of 1023. For 1020, 1024, 1022, 1022 the four are stored and the common level
    // rises from the mean to the maximum, 1024.
    if (usable && !(b[0] == b[1] && b[2] == b[3])) {
      info->fuji.fuji_needs_black_fix = true;
      for (uint32_t k = 0; k < kBlackPositions; ++k) {
        info->fuji.fuji_blacks[k] = static_cast<uint16_t>(b[k]);
      }
      info->levels.black = static_cast<int32_t>(*std::max_element(b.begin(), b.end()));
    }
  } else if (entry.type == kTiffLong) {
    // The count comes from the file: only values the file holds are summed.
    const uint64_t count = std::min<uint64_t>(entry.count, values.remaining() / 4);
    uint64_t sum = 0, nonzero = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const uint32_t v = values.u32();
      sum += v;
      if (v != 0) ++nonzero;
    }
    // Without a nonzero value this form reports 65535, whereas the four-value form above reports
    // 0.
    info->levels.black = nonzero != 0 ? black_level(sum / nonzero) : int32_t{kNoBlackFound};
  } else {
    return;
  }
  // Comes last so that it copies the final level, including a maximum that replaced the mean.
  info->fuji.fuji_dr_black = static_cast<uint16_t>(info->levels.black);
}

// G1, R1, B1, L1, G2, R2, B2, L2: tungsten from the standard-A group, cloudy and the D65
// whites from the D65 group, daylight from both mixed. A zero green leaves its preset unset.
void read_standard_wb(ByteReader values, _QVImageInfo* info) {
  std::array<uint32_t, 8> v{};
  for (uint32_t& value : v) value = values.u32();
  const uint32_t g1 = v[0], r1 = v[1], b1 = v[2], l1 = v[3];
  const uint32_t g2 = v[4], r2 = v[5], b2 = v[6], l2 = v[7];
  const auto f = [](uint32_t raw) { return static_cast<float>(raw); };
  // Each group opens with green and ends with the code of its light source, so a group is used
  // only if that code is the expected one.
  if (l1 == kLightStandardA) {
    info->colour.tungsten_temperature = 2800.0f;
    // A green of exactly 1.0 already in the record blocks the ratios but not the temperature. The
    // cloudy and daylight presets apply the same test.
    if (info->colour.tungsten_green != 1.0f) {
      store_wb_ratios(info, WbPreset::kTungsten, f(r1), f(g1), f(b1), f(g1));
    }
  }
  if (l2 != kLightD65) return;
  if (info->colour.cloudy_green != 1.0f)
    store_wb_ratios(info, WbPreset::kCloudy, f(r2), f(g2), f(b2), f(g2));
  // Kept whether or not the cloudy preset was written, as 16-bit values.
  info->fuji.fuji_D65_whites[0] = static_cast<uint16_t>(r2);
  info->fuji.fuji_D65_whites[1] = static_cast<uint16_t>(g2);
  info->fuji.fuji_D65_whites[2] = static_cast<uint16_t>(b2);
  // Daylight needs both groups, so the D65 group alone ends here.
  if (l1 != kLightStandardA) return;
  info->colour.daylight_temperature = 5500.0f;
  if (info->colour.daylight_green == 1.0f) return;
  // A mix of two 32-bit values, scaled by at most 1, stays in 32 bits.
  const auto mix = [](uint32_t a, uint32_t b, double scale) {
    // With 405 from the first group and 600 from the second, red is 109.35 + 438 = 547.35, cut to
    // 547. Blue is scaled down as well: 900 and 500 give 608 x 0.8555 = 520.1, cut to 520.
    return static_cast<uint32_t>(std::trunc((0.27 * a + 0.73 * b) * scale));
  };
  const uint32_t r = mix(r1, r2, 1.0), g = mix(g1, g2, 1.0), b = mix(b1, b2, 0.8555);
  store_wb_ratios(info, WbPreset::kDaylight, f(r), f(g), f(b), f(g));
}

// Green, red and blue gains as signed 32-bit values.
void read_gains(ByteReader values, WbPreset preset, _QVImageInfo* info) {
  const float g = static_cast<float>(values.s32());
  const float r = static_cast<float>(values.s32());
  const float b = static_cast<float>(values.s32());
  store_wb_ratios(info, preset, r, g, b, g);
}

void read_raw_ifd_entry(const RawIfdEntry& entry, ByteReader values, FujiLensFits& lens,
                        _QVImageInfo* info) {
  switch (entry.tag) {
    case RawIfdTag::kRawWidth:
      info->geometry.raw_width = static_cast<int32_t>(entry.value);
      return;
    case RawIfdTag::kRawHeight:
      info->geometry.raw_height = static_cast<int32_t>(entry.value);
      return;
    case RawIfdTag::kBitsPerSample:
      if (entry.type == kTiffLong && entry.count == 1)
        info->fuji.fuji_bits_per_sample = entry.value;
      return;
    case RawIfdTag::kDataOffset:
      info->fuji.RAF_raw_data_offset = entry.value;
      // Added to what the record already holds, so the entry's offset counts from there and not
      // from the start of the file.
      info->data_offset += entry.value;
      return;
    case RawIfdTag::kDataLength:
      // Prefers everything from the data offset to the end of the section: size 1000000 and offset
      // 2048 give 997952. The entry's own number serves when the offset is zero or not inside the
      // section. The offset entry has to come first, which holds in a directory sorted by tag as
      // TIFF requires.
      info->data_length =
          info->fuji.RAF_raw_data_offset > 0 &&
                  info->fuji.RAF_raw_data_offset < info->fuji.RAF_raw_ifd_size
              ? static_cast<uint32_t>(info->fuji.RAF_raw_ifd_size - info->fuji.RAF_raw_data_offset)
              : entry.value;
      return;
    case RawIfdTag::kBlackLevels:
      if (entry.count == kBlackPositions || entry.type == kTiffLong) {
        read_black_levels(entry, values, info);
      }
      return;
    case RawIfdTag::kStandardWb:
      if (entry.type == kTiffLong && entry.count == 8) read_standard_wb(values, info);
      return;
    case RawIfdTag::kAutoWb:
      if (entry.count == 3) read_gains(values, WbPreset::kAuto, info);
      return;
    case RawIfdTag::kAsShotWb:
      if (entry.count == 3) read_gains(values, WbPreset::kAsShot, info);
      return;
    case RawIfdTag::kDistortion:
      // Type and count are not tested here because the lens methods turn down layouts they do not
      // know.
      lens.distortion(values, entry.type, entry.count);
      return;
    case RawIfdTag::kAberration:
      lens.aberration_lists(values, entry.type, entry.count);
      return;
    case RawIfdTag::kVignetting:
      lens.vignette(values, entry.type, entry.count);
      return;
  }
}

}  // namespace

// The base must match as well as the tag, so the same number in another directory is left to other
// readers. True means the pointer was recognised, even if its directory is then rejected for its
// count.
bool read_fuji_raw_ifd_entry(IfdPass& pass, const IfdEntry& entry) {
  _QVImageInfo* info = pass.info;
  if (entry.tag != kRawIfdPointer || info->fuji.RAF_raw_ifd_offset <= 0 ||
      pass.base != info->fuji.RAF_raw_ifd_offset) {
    return false;
  }
  read_raf_raw_ifd(pass.base, pass.long_value(entry), info);
  return true;
}

void read_raf_raw_ifd(int64_t base, uint32_t offset, _QVImageInfo* info) {
  // Set before anything can return early, so 14 bits holds unless the directory names another
  // depth.
  info->fuji.fuji_bits_per_sample = kDefaultBits;
  const int64_t start = base + offset;
  const uint32_t count = file_reader_at(info, start, info->order).u16();
  if (count == 0 || count > kMaxIfdEntries) return;
  FujiLensFits lens(info);
  for (uint32_t i = 0; i < count; ++i) {
    // A fresh reader per entry keeps the walk independent of how much an entry's handler reads.
    ByteReader fields = file_reader_at(info, start + 2 + kIfdEntrySize * i, info->order);
    RawIfdEntry entry{};
    // The enum has a fixed underlying type, so an unlisted tag is still a valid value; it matches
    // no case in the switch and is ignored.
    entry.tag = static_cast<RawIfdTag>(fields.u16());
    entry.type = fields.u16();
    entry.count = fields.u32();
    entry.value = fields.u32();
    read_raw_ifd_entry(entry, file_reader_at(info, base + entry.value, info->order), lens, info);
  }
  // The aberration fit needs the final distortion points, which are known only after the last
  // entry.
  lens.finish();
}
