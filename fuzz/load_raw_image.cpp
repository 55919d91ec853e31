// The load entry on small files. An input that the open entry identifies is loaded as the
// program would load it; any other input is a header of record fields (the loader, geometry,
// levels, CFA and window settings) followed by the file. One load per input; buffers and
// records are released afterwards, so leaks and out-of-bounds accesses show up.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/file_limits.h"
#include "fuzz/load_raw_image_input.h"
#include "fuzz/memory_backed_file.h"
#include "fuzz/row_loader_lists.h"
#include "platform/codec/byte_order.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"

namespace {

static_assert(kRowLoaderCount == kLoadFuzzLoaderCount);

bool buffers_small(const _QVImageInfo& info) {
  return fuzz_frame_fits(std::max<int64_t>({info.geometry.width, info.geometry.raw_width, 1}),
                         std::max<int64_t>({info.geometry.height, info.geometry.raw_height, 1}));
}

void load_and_release(const char* path, _QVImageInfo* info, bool attach_buffers) {
  if (attach_buffers) prepare_load_buffers(info);
  load_raw_image(path, info);
  release_load_buffers(info);
}

void load_described(const uint8_t* data, size_t size) {
  LoadFuzzHeader h;
  if (size < sizeof h) return;
  std::memcpy(&h, data, sizeof h);
  MemoryBackedFile file(data + sizeof h, size - sizeof h);
  if (!file.ok()) return;

  auto* info = static_cast<_QVImageInfo*>(std::calloc(1, sizeof(_QVImageInfo)));
  if (!info) return;
  set_opening_defaults(info);
  set_identification_defaults(info);
  info->load_raw = row_loader_at(h.loader % kLoadFuzzLoaderCount);
  info->order = (h.flags & kFuzzBigEndian) ? kByteOrderMotorola : kByteOrderIntel;
  info->geometry.raw_width = h.raw_width;
  info->geometry.raw_height = h.raw_height;
  info->geometry.width = h.width;
  info->geometry.height = h.height;
  info->geometry.top_margin = h.top_margin;
  info->geometry.left_margin = h.left_margin;
  info->bits_per_sample = h.bits_per_sample;
  info->data_length = h.data_length;
  info->data_offset = h.data_offset;
  info->levels.maximum = h.maximum;
  info->levels.black = h.black;
  info->filters = h.filters;
  info->colors = h.colors % 5;
  std::copy(h.fuji_blacks, h.fuji_blacks + 4, info->fuji.fuji_blacks);
  info->fuji.is_fuji_xtrans = (h.flags & kFuzzXTrans) != 0;
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c)
      info->xtrans[r][c] = static_cast<int8_t>((h.xtrans_seed >> ((r + c) % 4 * 2)) & 3);
  }
  info->fuji.fuji_needs_black_fix = (h.flags & kFuzzFujiBlackFix) != 0;
  if (h.flags & kFuzzEipWindow) {
    info->phase_one.phase_one_eip_offset = h.eip_offset;
    info->phase_one.phase_one_eip_subfile_length = h.eip_length;
  }
  info->canon.data_length_canon_dual_pixel = (h.flags & kFuzzDualPixel) ? 1 : 0;
  info->use_bag_interpolation = (h.flags & kFuzzBagInterpolation) ? 1 : 0;
  info->sigma.is_foveon = (h.flags & kFuzzFoveon) ? 1 : 0;
  if (buffers_small(*info)) load_and_release(file.path(), info, !(h.flags & kFuzzNoBuffers));
  release_image_info(info);
  std::free(info);
}

// True when the open entry identified the input (which was then loaded if small enough).
bool open_then_load(const uint8_t* data, size_t size) {
  MemoryBackedFile file(data, size);
  if (!file.ok()) return false;
  auto* info = static_cast<_QVImageInfo*>(std::calloc(1, sizeof(_QVImageInfo)));
  if (!info) return false;
  const bool identified =
      open_raw_image(file.path(), info, 0, false, 0, 0, 0, 0) == kStatusSuccess && info->load_raw;
  // As the processor does, nothing is allocated for a frame the opening refused.
  if (identified && !raw_pixels_refused(info) && buffers_small(*info))
    load_and_release(file.path(), info, true);
  release_image_info(info);
  std::free(info);
  return identified;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_on_one_thread();
  if (!open_then_load(data, size)) load_described(data, size);
  return 0;
}
