// Fuji files on arbitrary bytes: identification (RAF header, raw IFD, maker note and the Fuji
// rules) followed by the loader it chose; input that identifies as no Fuji file goes to the
// maker-note and raw-IFD readers as bare directories and then straight to one Fuji loader
// (picked by its eighth byte) with a small frame and layout taken from its first bytes. One
// load per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/makernotes/fuji_maker_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/fuji_raw_ifd.h"

namespace {

constexpr LoadRawFn kFujiLoaders[] = {load_fuji_s2_raw,          load_fuji_rotated_clip_raw,
                                      load_fuji_rotated_raw,     load_fuji_rotated_secondary_raw,
                                      load_fuji_exr_halves_raw,  load_fuji_exr_average_raw,
                                      load_fuji_exr_dr_raw,      load_fuji_exr_unpacked_raw,
                                      load_fuji_exr_dr_merge_raw};

// The loaders Fuji files choose that read the file themselves (the LibRaw hand-off does not).
constexpr LoadRawFn kSharedLoaders[] = {
    load_unpacked_16bit_raw, load_packed_12bit_24le_swapped_raw, load_packed_14bit_dword_le_raw,
    load_packed_12bit_dword_le_raw, load_packed_12bit_dword_le_raw_raw};

bool fuji_file_loader(LoadRawFn loader) {
  return std::find(std::begin(kFujiLoaders), std::end(kFujiLoaders), loader) !=
             std::end(kFujiLoaders) ||
         std::find(std::begin(kSharedLoaders), std::end(kSharedLoaders), loader) !=
             std::end(kSharedLoaders);
}

void read_directories_and_load(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  const uint8_t* b = bytes.data();
  info.order = b[5] & 1 ? 0x4949 : 0x4D4D;
  info.fuji.fuji_exr_base_exp = b[6] & 1 ? -9999 : -100;
  read_fuji_maker_note(bytes, b[4] % 64, &info);
  info.fuji.RAF_raw_ifd_size = static_cast<uint32_t>(bytes.size());
  read_raf_raw_ifd(0, b[3] % 64, &info);
  info.geometry.raw_width = 2 + (b[0] % 64) * 2;
  info.geometry.raw_height = 2 + (b[1] % 16) * 2;
  info.fuji.fuji_layout = b[2] & 1;
  info.fuji.fuji_width = b[2] >> 1;
  info.geometry.width = info.fuji.fuji_width + (info.geometry.raw_height >> info.fuji.fuji_layout);
  info.geometry.height = std::max(info.geometry.width - 1, info.geometry.raw_height);
  info.geometry.width = std::max(info.geometry.width, info.geometry.raw_width);
  info.geometry.top_margin = b[6] % 8;
  info.data_offset = 8 + b[4] % 64;
  load_on_own_buffers(info, kFujiLoaders[b[7] % std::size(kFujiLoaders)], info.geometry.width,
                      info.geometry.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 72, fuji_file_loader, read_directories_and_load);
}
