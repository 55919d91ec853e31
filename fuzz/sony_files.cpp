// Sony files on arbitrary bytes: identification (the Sony rules, the private block and its
// directory, the maker note, the lens fits) followed by the loader it chose; input that
// identifies as no Sony file is read as a private block and as a bare maker note, then goes
// straight to one Sony loader (picked by its eighth byte) with a small frame and data position
// taken from its first bytes. Both end with the pixel-shift finishing. One load per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <span>
#include <vector>

#include "demosaic/pixel_shift_finishing.h"
#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "rawdecoder/makernotes/sony_maker_note.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/sony_private_tags.h"

namespace {

constexpr LoadRawFn kSonyLoaders[] = {load_sony_arw2_raw, load_sony_arw1_raw, load_sony_srf_raw,
                                      load_sony_arq_raw};

void finish(_QVImageInfo* info) { finish_pixel_shift(info); }

bool sony_loader(LoadRawFn loader) {
  return std::find(std::begin(kSonyLoaders), std::end(kSonyLoaders), loader) !=
         std::end(kSonyLoaders);
}

void read_blocks_and_load(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  set_identification_defaults(&info);
  const uint8_t* b = bytes.data();
  std::snprintf(info.metadata.model, sizeof info.metadata.model, "%s",
                b[6] & 1 ? "DSC-RX10M5" : "ILCE-7RM4");
  info.order = b[5] & 1 ? 0x4949 : 0x4D4D;
  info.geometry.raw_width = info.geometry.width = 2 + (b[0] % 64) * 2;
  info.geometry.raw_height = info.geometry.height = 2 + (b[1] % 16) * 2;
  read_memory_ifd(-int64_t(b[3]), &info, std::span(bytes).subspan(8));
  read_sony_maker_note(bytes, 0, b[4] % 64, info.order, &info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  info.geometry.left_margin = b[2] % 12;
  info.data_offset = 8 + b[4] % 64;
  load_on_own_buffers(info, kSonyLoaders[b[7] % std::size(kSonyLoaders)], finish);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 72, sony_loader, read_blocks_and_load, finish);
}
