#include "rawdecoder/loaders/vc5_loader.h"

#include <optional>
#include <span>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/vc5_stream_decode.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint32_t kFiltersRggb = 0x94949494;
constexpr uint32_t kFiltersGbrg = 0x49494949;
constexpr int32_t k12BitTop = 4096;
constexpr int32_t k14BitTop = 16384;

std::optional<uint32_t> pixel_format(const _QVImageInfo* info) {
  if (info->filters == kFiltersGbrg)
    return info->levels.maximum < k12BitTop ? kVc5Gbrg12 : kVc5Gbrg14;
  if (info->filters == kFiltersRggb) {
    if (info->levels.maximum >= k14BitTop) return kVc5Rggb16;
    return info->levels.maximum >= k12BitTop ? kVc5Rggb14 : kVc5Rggb12;
  }
  return std::nullopt;
}

}  // namespace

void load_vc5_raw(_QVImageInfo* info) {
  const bool one_tile = info->tile_count == 1 && info->tile_offsets && info->tile_byte_counts;
  const bool one_strip = info->strip_count == 1 && info->strip_offsets && info->strip_byte_counts;
  if (info->cfa_pix == nullptr || (!one_tile && !one_strip)) {
    info->error_code = status_code(kDngMissingInput);
    return;
  }
  if (!buffer_holds(info->cfa_pix, info->cfa_pix_size,
                    sample_count({info->geometry.raw_width, info->geometry.raw_height}))) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return;
  }
  const int64_t offset = one_tile ? info->tile_offsets[0] : info->strip_offsets[0];
  const uint32_t length = one_tile ? info->tile_byte_counts[0] : info->strip_byte_counts[0];
  const std::optional<std::span<const uint8_t>> rest = file_bytes_from(info, offset);
  const std::optional<uint32_t> format = pixel_format(info);
  if (offset == 0 || length == 0 || !rest || rest->size() < length || !format) {
    info->error_code = status_code(kDngUnusableBlocks);
    return;
  }
  info->data_offset = offset;
  info->data_length = length;
  if (loader_cancelled(info)) return;
  const Vc5StreamDecode decode(rest->first(length), *format);
  // The mosaic fills cfa_pix whole, at a pitch of raw_width samples.
  if (decode.status() != kVc5Ok || decode.width() != info->geometry.raw_width ||
      decode.height() != info->geometry.raw_height ||
      decode.unpack(info->cfa_pix, 2 * uint64_t(decode.width()), info->cfa_pix_size) != kVc5Ok) {
    info->error_code = status_code(kDngUnusableBlocks);
    return;
  }
  if (loader_cancelled(info)) return;
  finish_dng_levels(info, DngLevelBuffer::kCfa, {.opcode_list1 = false});
}
