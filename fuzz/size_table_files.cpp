// Older cameras' files on arbitrary bytes: Rollei text-header and Sinar IA files go through
// identification and the loader it chose; other input either becomes a headerless file of a
// size-table size (its bytes first, zeros after) run through identification, the older-camera
// rules and their probes, or goes straight to one of the older cameras' loaders with a small
// frame and data position taken from its first bytes. One load per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/identify/raw_file_size_table.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/casio_loaders.h"
#include "rawdecoder/loaders/minolta_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/loaders/rollei_loaders.h"
#include "rawdecoder/loaders/sinar_loaders.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr LoadRawFn kOlderLoaders[] = {
    load_minolta_rd175_raw,          load_casio_qv5700_raw,   load_rollei_raw,
    load_sinar_ia_8bit_raw,          load_sinar_ia_16bit_raw, load_packed_10bit_interlaced_raw,
    load_nikon_e2100_raw,            load_half_interleaved_16bit_raw, load_banded_rgb_16bit_raw,
    load_canon_10bit_raw};

bool any_loader(LoadRawFn) { return true; }

void identify_as_size_table_file(const std::vector<uint8_t>& input) {
  const auto sizes = raw_file_sizes();
  const RawFileSize& row = sizes[input[1] % sizes.size()];
  std::vector<uint8_t> file(row.file_size, 0);
  std::copy_n(input.begin() + 2, std::min<size_t>(input.size() - 2, file.size()), file.begin());
  identify_and_load(file, any_loader);
}

void load_bare(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  const uint8_t* b = bytes.data();
  const LoadRawFn loader = kOlderLoaders[b[1] % std::size(kOlderLoaders)];
  info.geometry.raw_width = 1 + b[2] % 64;
  info.geometry.raw_height = 1 + b[3] % 48;
  info.geometry.width = std::min<int32_t>(info.geometry.raw_width, 1 + b[4] % 64);
  info.geometry.height = std::min<int32_t>(info.geometry.raw_height, 1 + b[5] % 48);
  info.geometry.top_margin = b[6] % 4;
  info.geometry.left_margin = b[6] / 4 % 4;
  info.order = b[7] & 1 ? 0x4949 : 0x4D4D;
  info.data_offset = 8 + b[7] / 2 % 32;
  info.data_length = static_cast<uint32_t>(bytes.size());
  // The Minolta RD175 writes a frame of its own size whatever the record says.
  if (loader == load_minolta_rd175_raw) {
    info.geometry.width = 1534;
    info.geometry.height = 986;
    load_on_own_buffers(info, loader, 1534, 986);
    return;
  }
  std::vector<uint16_t> image(size_t(info.geometry.width) * size_t(info.geometry.height) * 4);
  info.image = reinterpret_cast<uint16_t(*)[4]>(image.data());
  load_on_own_buffers(info, loader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  fuzz_on_one_thread();
  std::vector<uint8_t> bytes(data, data + size);
  if (std::memcmp(data, "DSC-Image", 9) == 0 || std::memcmp(data, "PWAD", 4) == 0) {
    identify_and_load(bytes, any_loader);
  } else if (data[0] & 1) {
    identify_as_size_table_file(bytes);
  } else {
    load_bare(bytes);
  }
  return 0;
}
