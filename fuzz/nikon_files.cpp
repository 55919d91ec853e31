// Nikon files on arbitrary bytes: identification (the NEF rules and the maker note) followed by
// the loader it chose; input that identifies as no Nikon file goes to the maker-note reader as
// a bare note and then straight to one Nikon loader (picked by its eighth byte) with a small
// frame, header and data positions taken from its first bytes. One load per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "fuzz/file_limits.h"
#include "fuzz/identify_and_load.h"
#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/makernotes/nikon_maker_note.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr LoadRawFn kNikonLoaders[] = {load_nikon_fixed_tree_raw, load_nikon_compressed_raw,
                                       load_nikon_yuv_raw, load_packed_12bit_raw,
                                       load_interleaved_rgb_raw};

bool nikon_loader(LoadRawFn loader) {
  return std::find(std::begin(kNikonLoaders), std::end(kNikonLoaders), loader) !=
         std::end(kNikonLoaders);
}

void read_note_and_load(const std::vector<uint8_t>& bytes) {
  _QVImageInfo info;
  clear_image_info(&info);
  std::snprintf(info.metadata.model, sizeof info.metadata.model, "%s",
                bytes[6] & 1 ? "NIKON D1" : "NIKON D850");
  read_nikon_maker_note(NoteBytes{bytes, 0}, 0, 0, bytes[5] & 1 ? 0x4949 : 0x4D4D, &info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  const uint8_t* b = bytes.data();
  info.geometry.raw_width = info.geometry.width = 2 + (b[0] % 64) * 2;
  info.geometry.raw_height = info.geometry.height = 2 + (b[1] % 16) * 2;
  info.geometry.left_margin = b[2] % 4;
  info.bits_per_sample = b[3] & 1 ? 14 : 12;
  info.order = b[5] & 1 ? 0x4949 : 0x4D4D;
  info.curve_offset = b[4] % 64;
  info.data_offset = 8 + b[4] % 64;
  info.data_length = static_cast<uint32_t>(bytes.size() - info.data_offset);
  info.tiff_data_compression = b[6] & 2 ? 34713 : 1;
  load_on_own_buffers(info, kNikonLoaders[b[7] % std::size(kNikonLoaders)]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_file_or_otherwise(data, size, 72, nikon_loader, read_note_and_load);
}
