/*
 * Reads a run of typed blocks behind a header that starts with a zero byte and "MR", and fills in
 * the frame size, trims, as-shot balance and presets. read_mrw_blocks finds the byte order, steps
 * from block to block by their sizes and gives each known type to its handler; the TIFF block goes
 * to a reader the caller supplies. The balance and preset handlers choose their layout by the
 * model in the record, so it has to be known before those blocks come. The record's byte order is
 * put back after the walk.
 */
#include "rawdecoder/tiff/mrw_blocks.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/codec/byte_order.h"
#include "platform/codec/byte_reader.h"
#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/tiff/tiff_ifd_reader.h"

namespace {

// Four bytes of type or magic and four of size; the header of the whole run has the same length.
constexpr int64_t kMrwBlockHeaderBytes = 8;
constexpr uint64_t kMrwVersionBytes = 8;

// Block types: a zero byte and three letters, as a big-endian number.
constexpr uint32_t mrw_block_type(const char (&letters)[4]) {
  // "PRD" becomes 0x505244, the leading zero byte adding nothing.
  return uint32_t(uint8_t(letters[0])) << 16 | uint32_t(uint8_t(letters[1])) << 8 |
         uint8_t(letters[2]);
}
constexpr uint32_t kMrwRawParameters = mrw_block_type("PRD");
constexpr uint32_t kMrwBalanceGains = mrw_block_type("WBG");
constexpr uint32_t kMrwPresets = mrw_block_type("RIF");
constexpr uint32_t kMrwTiffBlock = mrw_block_type("TTW");

constexpr float kMinoltaTungstenTemperature = 2800.0f;
constexpr float kMinoltaDaylightTemperature = 5500.0f;
constexpr double kMrwPresetScale = 256.0;
constexpr float kMrwShadeFromCloudyRed = 1.1f;
constexpr float kMrwShadeFromCloudyBlue = 0.92f;
// A stored value is at most 65535, or 255.996 after scaling, so only those above 65280 pass this
// limit.
constexpr float kMrwShadeRedLimit = 255.0f;

void read_mrw_raw_parameters(_QVImageInfo* info, ByteReader& in) {
  // One byte longer than the field, so the text ends in a zero even when all eight are used.
  char version[kMrwVersionBytes + 1] = {};
  in.read_bytes(version, kMrwVersionBytes);
  replace_text(info->metadata.firmware, version);
  // Height comes before width, in this pair and in the next.
  info->geometry.raw_height = in.u16();
  info->geometry.raw_width = in.u16();
  const int32_t height = in.u16(), width = in.u16();
  // An image larger than the stored frame would give negative trims: none are taken.
  if (width > info->geometry.raw_width || height > info->geometry.raw_height) return;
  // A raw width of 3016 and an image width of 3000 give 8 on each side. With an odd difference the
  // spare pixel is not counted in either trim.
  info->geometry.left_trim = info->geometry.right_trim = (info->geometry.raw_width - width) / 2;
  info->geometry.top_trim = info->geometry.bottom_trim = (info->geometry.raw_height - height) / 2;
}

double mrw_scale_a(uint8_t k) {
  // An index outside the table gets the same scale as index 2, here and in mrw_scale_b.
  constexpr std::array<double, 5> kScales = {64, 128, 256, 512, 1024};
  return k < kScales.size() ? kScales[k] : 256;
}
double mrw_scale_b(uint8_t k) {
  constexpr std::array<double, 5> kScales = {128, 256, 512, 1024, 2048};
  return k < kScales.size() ? kScales[k] : 512;
}

// The as-shot balance; a zero green or blue level leaves it unknown.
void read_mrw_balance_gains(_QVImageInfo* info, ByteReader& in) {
  std::array<uint8_t, 4> k{};
  for (uint8_t& scale : k) scale = in.u8();
  std::array<double, 4> w{};
  for (double& level : w) level = in.u16();
  float red = 0.0f, blue = 0.0f;
  // This model stores green, red, blue, green and needs no scales; the others store red, green,
  // green, blue.
  if (std::strcmp(info->metadata.model, "DiMAGE A200") == 0) {
    if (w[0] == 0 || w[3] == 0) return;
    red = float(w[1] / w[0]);
    blue = float(w[2] / w[3]);
  } else {
    // Dividing the sum of two greens by a scale twice that of mrw_scale_a makes it their average.
    // With index 2 throughout, greens of 256 give 512 / 512 = 1, and a red of 512 gives 512 / 256
    // / 1 = 2.
    const float g = float((w[1] + w[2]) / mrw_scale_b(k[1]));
    if (g == 0.0f) return;
    red = float(w[0] / mrw_scale_a(k[0]) / g);
    blue = float(w[3] / mrw_scale_a(k[3]) / g);
  }
  info->colour.cam_mul[0] = red;
  info->colour.cam_mul[1] = 1.0f;
  info->colour.cam_mul[2] = blue;
  info->colour.camera_red = red;
  info->colour.camera_green = 1.0f;
  info->colour.camera_blue = blue;
}

void set_mrw_preset(ByteReader& in, float& red, float& green, float& blue) {
  // Red and blue are stored relative to green, 384 meaning 1.5. Each call takes four bytes, so
  // read_mrw_presets must call in the order of the block.
  red = float(in.u16() / kMrwPresetScale);
  blue = float(in.u16() / kMrwPresetScale);
  green = 1.0f;
}

void read_mrw_presets(_QVImageInfo* info, ByteReader& in) {
  const bool long_skip =
      starts_with(info->metadata.model, "DSLR") && !starts_with(info->metadata.model, "DSLR-A100");
  in.skip(long_skip ? 10 : 8);
  set_mrw_preset(in, info->colour.tungsten_red, info->colour.tungsten_green,
                 info->colour.tungsten_blue);
  set_mrw_preset(in, info->colour.daylight_red, info->colour.daylight_green,
                 info->colour.daylight_blue);
  set_mrw_preset(in, info->colour.cloudy_red, info->colour.cloudy_green, info->colour.cloudy_blue);
  set_mrw_preset(in, info->colour.flourescent_red, info->colour.flourescent_green,
                 info->colour.flourescent_blue);
  set_mrw_preset(in, info->colour.flash_red, info->colour.flash_green, info->colour.flash_blue);
  set_mrw_preset(in, info->colour.shade_red, info->colour.shade_green, info->colour.shade_blue);
  // An unlikely shade preset is replaced by one worked out from cloudy, which must be read by now:
  // cloudy red 2.0 and blue 1.5 give 2.2 and 1.38. Green stays 1.
  if (info->colour.shade_red > kMrwShadeRedLimit ||
      info->colour.shade_red < info->colour.cloudy_red) {
    info->colour.shade_red = info->colour.cloudy_red * kMrwShadeFromCloudyRed;
    info->colour.shade_blue = info->colour.cloudy_blue * kMrwShadeFromCloudyBlue;
  }
}

}  // namespace

void read_mrw_blocks(_QVImageInfo* info, int64_t offset, MrwTiffBlockReader read_tiff_block) {
  // Kept because the TIFF block's reader is given the record and may change its order.
  const int16_t entry_order = info->order;
  // Set before the magic is checked, so both temperatures stand even when no block follows.
  info->colour.tungsten_temperature = kMinoltaTungstenTemperature;
  info->colour.daylight_temperature = kMinoltaDaylightTemperature;
  ByteReader head = file_reader_at(info, offset, kByteOrderMotorola);
  uint8_t magic[4];
  head.read_bytes(magic, sizeof magic);
  if (magic[0] != 0 || magic[1] != 'M' || magic[2] != 'R') return;
  // The blocks keep the header's order whatever the TIFF block says; each block moves the
  // walk on by at least its header, so the walk ends.
  const auto header_order = static_cast<int16_t>(magic[3] * 257);
  // The magic is plain bytes, but the size after it follows the order its fourth byte names: 'M'
  // times 257 is 0x4D4D, 'I' gives 0x4949.
  head.set_order(header_order);
  const int64_t end = offset + kMrwBlockHeaderBytes + head.u32();
  int64_t block = offset + kMrwBlockHeaderBytes;
  // The declared end may lie beyond the file, so the file size bounds the walk as well.
  while (block < end && uint64_t(block) < info->file_bytes_size) {
    ByteReader header = file_reader_at(info, block, header_order);
    // Types are compared as big-endian numbers whatever the header's order, hence a reader of its
    // own; the size below does follow the header's order.
    const uint32_t type = file_reader_at(info, block, kByteOrderMotorola).u32();
    header.skip(4);
    const int64_t size = header.u32();
    const int64_t content = block + kMrwBlockHeaderBytes;
    // A separate reader for the content, so how much a handler consumes does not affect where the
    // next block is found.
    ByteReader in = file_reader_at(info, content, header_order);
    switch (type) {
      case kMrwRawParameters:
        read_mrw_raw_parameters(info, in);
        break;
      case kMrwBalanceGains:
        read_mrw_balance_gains(info, in);
        break;
      case kMrwPresets:
        read_mrw_presets(info, in);
        break;
      case kMrwTiffBlock:
        read_tiff_block(content, info);
        // Set after the TIFF reader returns, so it replaces any offset stored there: the image
        // data start where the blocks end.
        info->data_offset = end;
        break;
      default:
        break;
    }
    block = content + size;
  }
  info->order = entry_order;
}

void read_mrw_blocks_in_ifd(IfdPass& pass, int64_t position) {
  if (pass.mrw_header_read) return;
  // Set before the read, so that a call with the same pass made while the blocks are being read
  // returns at once.
  pass.mrw_header_read = true;
  read_mrw_blocks(pass.info, position, read_tiff_file);
}

// A second such tag in the same pass is still reported as handled, though its blocks are not read
// again.
bool handle_mrw_block_tag(IfdPass& pass, const IfdEntry& entry) {
  if (entry.tiff_tag() != TiffTag::kMinoltaBlock) return false;
  read_mrw_blocks_in_ifd(pass, pass.data_position(entry));
  return true;
}
