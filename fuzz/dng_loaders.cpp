// The uncompressed DNG loaders and the lossless-JPEG tile loaders on small files described by a
// header of record fields (fuzz/dng_loaders_input.h), with the DNG level sequence after them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/dng_loaders_input.h"
#include "fuzz/file_limits.h"
#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// The order must match DngFuzzLoader, because an input names its loader by its index here.
constexpr LoadRawFn kLoaders[kDngFuzzLoaderCount] = {
    load_dng_rgb_raw,
    load_dng_rgb8_raw,
    load_dng_mono_raw,
    load_dng_cfa8_raw,
    load_dng_cfa_raw,
    load_lossless_jpeg_tiled_raw,
    load_lossless_jpeg_tile_grid_raw,
    load_sony_ycbcr_ljpeg_raw,
};

// Frames larger than this are not worth the fuzzer's time.
constexpr uint16_t kMaxSide = 512;

// Takes count values off the front of the input and moves data and size past them, so successive
// calls read successive arrays. When too few bytes are left it returns null and leaves both where
// they were.
template <class T>
HeapArray<T> read_array(const uint8_t*& data, size_t& size, size_t count) {
  HeapArray<T> block = heap_array_zeroed<T>(count);
  const size_t bytes = count * sizeof(T);
  if (!block || size < bytes) return nullptr;
  std::memcpy(block.get(), data, bytes);
  data += bytes;
  size -= bytes;
  return block;
}

// Turns one input into an image record and runs a single loader on it. Inputs that are too short
// or ask for too many samples are dropped before the record is set up.
void load(const uint8_t* data, size_t size) {
  DngLoadFuzzHeader h;
  if (size < sizeof h) return;
  std::memcpy(&h, data, sizeof h);
  data += sizeof h;
  size -= sizeof h;
  // Room for the stored frame at up to four samples a pixel, as a processor would attach it.
  const uint64_t frame = uint64_t(h.raw_width % kMaxSide) * uint64_t(h.raw_height % kMaxSide);
  const uint64_t spp = h.samples_per_pixel == 0 ? 1 : h.samples_per_pixel;
  // One sample a pixel still gets room for three, enough for RGB output: 10 x 8 pixels need 240
  // samples, and at four samples a pixel 320.
  uint64_t samples = frame * (spp > 1 ? spp : 3);
  if (samples > kFuzzMaxSamples) return;
  // The test for zero keeps the unsigned count from wrapping round. The sizes given to the loader
  // below use the reduced count, so it is told the true length.
  if ((h.flags & kDngFuzzShortBuffer) && samples > 0) --samples;
  // These two reads must keep this order, which is that of the input; whatever remains after them
  // is the file.
  HeapArray<uint32_t> offsets = read_array<uint32_t>(data, size, h.block_count);
  HeapArray<uint16_t> table = read_array<uint16_t>(data, size, h.table_length);
  HeapArray<uint16_t> cfa = heap_array_zeroed<uint16_t>(samples);
  HeapArray<uint16_t> rgb = heap_array_zeroed<uint16_t>(samples);
  if (!offsets || !table || !cfa || !rgb) return;

  _QVImageInfo info;
  clear_image_info(&info);
  std::vector<uint8_t> bytes(data, data + size);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  info.order = (h.flags & kDngFuzzBigEndian) ? kByteOrderMotorola : kByteOrderIntel;
  // The remainder keeps a side within 0 to 511, so a side of 512 becomes an empty frame. It must
  // agree with the one that sized the buffers.
  info.geometry.raw_width = info.geometry.width = h.raw_width % kMaxSide;
  info.geometry.raw_height = info.geometry.height = h.raw_height % kMaxSide;
  info.samples_per_pixel = h.samples_per_pixel;
  info.bits_per_sample = h.bits_per_sample;
  info.levels.black = h.black;
  info.levels.maximum = h.maximum;
  info.dng.dng_version = h.dng_version;
  info.leaf.leaf_alt_row_layout = (h.flags & kDngFuzzAlternateRows) ? 1 : 0;
  for (float& m : info.sony.sony_sraw_mul) m = 1.0f;

  HeapArray<int64_t> block_offsets = heap_array_zeroed<int64_t>(h.block_count);
  if (block_offsets) {
    for (size_t i = 0; i < h.block_count; ++i) block_offsets[i] = offsets[i];
    if (h.flags & kDngFuzzTiles) {
      info.tile_count = h.block_count;
      info.tile_width = h.block_width;
      info.tile_height = h.block_height;
      // release() hands the array over to the record, so the local handle no longer frees it.
      info.tile_offsets = block_offsets.release();
    } else {
      info.strip_count = h.block_count;
      // Strips have no width of their own, so block_width carries the rows per strip and
      // block_height goes unused.
      info.rows_per_strip = h.block_width;
      info.strip_offsets = block_offsets.release();
    }
  }
  // If there is no DNG data to write to, the table stays with its local handle and is freed with
  // it.
  if (_DNG_ImageData* dng = dng_image_data_for_writing(&info)) {
    dng->linearization_table_count = h.table_length;
    dng->linearization_table = table.release();
    if (h.flags & kDngFuzzWhiteLevels) {
      dng->white_level_count = 3;
      for (int c = 0; c < 3; ++c) dng->white_level[c] = h.white_levels[c];
    }
    if (h.flags & kDngFuzzActiveArea) {
      dng->active_area_top = h.active_area[0];
      dng->active_area_left = h.active_area[1];
      dng->active_area_bottom = h.active_area[2];
      dng->active_area_right = h.active_area[3];
    }
  }

  // The record only borrows both buffers, whose owners are cfa and rgb. The sizes are in bytes,
  // not samples.
  info.cfa_pix = cfa.get();
  info.cfa_pix_size = samples * sizeof(uint16_t);
  info.img_pix = rgb.get();
  info.img_pix_size = samples * sizeof(uint16_t);

  kLoaders[h.loader % kDngFuzzLoaderCount](&info);

  // Both pointers are cleared before the record is released, so that it cannot free buffers that
  // the local handles free on return.
  info.cfa_pix = nullptr;
  info.img_pix = nullptr;
  release_image_info(&info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_on_one_thread();
  load(data, size);
  return 0;
}
