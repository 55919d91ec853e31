#include "rawdecoder/loaders/lossless_jpeg_tree_header.h"

#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/huffman_tree.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/stream_reader.h"

namespace {

void read_frame(_LJPEG_Header* header, ByteReader data) {
  header->precision = data.u8();
  header->rows = data.u16();
  header->columns = data.u16();
  header->components = data.u8() + header->subsampled;
}

void read_trees(_LJPEG_Header* header, std::span<const uint8_t> data, _QVImageInfo* info) {
  uint64_t position = 0;
  while (position < data.size()) {
    const uint8_t id = data[position];
    if (id > 3) return;
    _DCRawDecode* root = info->free_decode;
    const int64_t used = make_decode_tree(data.subspan(position + 1), info);
    // A tree whose root could not be taken keeps the earlier root; a partly built one stays
    // walkable.
    if (root < info->free_decode) header->trees[id] = root;
    if (used < 0) return;
    position += 1 + uint64_t(used);
  }
}

}  // namespace

int ljpeg_read_header(_LJPEG_Header* header, _QVImageInfo* info) {
  *header = _LJPEG_Header{};
  if (!reset_decode_pool(info)) {
    info->error_code = kStatusOutOfMemory;
    return 0;
  }
  for (_DCRawDecode*& tree : header->trees) tree = info->free_decode;
  header->restart_interval = kNoRestartInterval;

  FILE* stream = info->ifp;
  if (!stream) return 0;
  read_u8(stream);
  if (read_u8(stream) != 0xD8) return 0;
  std::vector<uint8_t> data;
  uint16_t marker;
  do {
    marker = read_u16(stream, kByteOrderMotorola);
    const int length = read_u16(stream, kByteOrderMotorola);
    if (marker <= 0xFF00) return 0;
    data.assign(length > 2 ? length - 2 : 0, 0);
    read_bytes(stream, data.data(), data.size());
    ByteReader reader(data.data(), data.size(), kByteOrderMotorola);
    switch (marker) {
      case 0xFFC3:
      case 0xFFC0:
        if (marker == 0xFFC3) {
          header->subsampled = reader.seek(7) && reader.u8() == 0x21 ? 1 : 0;
          reader.seek(0);
        }
        read_frame(header, reader);
        // Older cameras write one filler byte after a one-component frame.
        if (data.size() == 9 && info->dng_version == 0) read_u8(stream);
        break;
      case 0xFFC4:
        read_trees(header, data, info);
        break;
      case 0xFFDA:
        reader.seek(1 + 2 * uint64_t(reader.u8()));
        header->predictor = reader.u8();
        break;
      case 0xFFDD:
        header->restart_interval = reader.u16();
        break;
      default:
        break;
    }
  } while (marker != 0xFFDA);

  if (header->subsampled == 1) {
    _DCRawDecode* luma = header->trees[0];
    _DCRawDecode* chroma = header->trees[1];
    header->trees[0] = header->trees[1] = luma;
    header->trees[2] = header->trees[3] = chroma;
  }
  const uint64_t samples = 2 * uint64_t(header->columns) * uint64_t(header->components);
  header->row_buffer = heap_array_zeroed<uint16_t>(samples);
  if (!header->row_buffer) {
    info->error_code = kLoaderDataError;
    return 0;
  }
  info->zero_after_ff = 1;
  return 1;
}
