// Pentax and Samsung files on arbitrary bytes: identification (the PEF and SRW rules, the
// maker note, and Pentax DNG multi-shot sets) followed by the loader it chose; input that
// identifies as no such file goes to the maker-note reader as a bare note and then straight to one
// of the loaders (picked by its eighth byte) with a small frame and data position taken from its
// first bytes. Both end with the develop road's steps after a load. One load per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <span>
#include <vector>

#include "color/maker_matrix_profiles.h"
#include "demosaic/pixel_shift_finishing.h"
#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "rawdecoder/loaders/samsung_loaders.h"
#include "rawdecoder/makernotes/pentax_maker_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr LoadRawFn kLoaders[] = {load_pentax_compressed_raw,
                                  load_pentax_multi_shot_first_frame_raw,
                                  load_pentax_pixel_shift_raw,
                                  load_pentax_hdr_raw,
                                  load_pentax_pixel_shift_ljpeg_raw,
                                  load_pentax_hdr_ljpeg_raw,
                                  load_samsung_v1_raw,
                                  load_samsung_v2_raw,
                                  load_samsung_v3_raw};

// The develop road's steps after a load: the pixel-shift re-centring and the Samsung profiles.
void finish(_QVImageInfo* info) {
  finish_pixel_shift(info);
  buildMakerMatrixProfiles(info);
}

bool pentax_samsung_loader(LoadRawFn loader) {
  return std::find(std::begin(kLoaders), std::end(kLoaders), loader) != std::end(kLoaders);
}

void read_note_and_load(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  const uint8_t* b = bytes.data();
  std::snprintf(info.metadata.make, sizeof info.metadata.make, "%s",
                b[6] & 1 ? "SAMSUNG" : "PENTAX");
  std::snprintf(info.metadata.model, sizeof info.metadata.model, "%s",
                b[6] & 2 ? "PENTAX K-3" : "NX10");
  info.order = b[5] & 1 ? 0x4949 : 0x4D4D;
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  read_pentax_samsung_maker_note(0, 0, info.order, &info);
  info.geometry.raw_width = info.geometry.width = 2 + (b[0] % 64) * 2;
  info.geometry.raw_height = info.geometry.height = 2 + (b[1] % 16) * 2;
  info.bits_per_sample = b[3] & 1 ? 14 : 12;
  info.filters = 0x94949494;
  info.data_offset = 8 + b[4] % 64;
  info.data_length = static_cast<uint32_t>(bytes.size() - info.data_offset);
  for (int i = 0; i < 4; ++i) info.pentax.pentax_multi_shot_data_offsets[i] = 8 + b[2 + i % 3] % 64;
  const int64_t row_table = 8 + b[2] % 64;  // Samsung v1
  if (replace_padded_copy(info.strip_offsets, std::span<const int64_t>(&row_table, 1))) {
    info.strip_count = 1;
  }
  load_on_own_buffers(info, kLoaders[b[7] % std::size(kLoaders)], finish);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 72, pentax_samsung_loader, read_note_and_load, finish);
}
