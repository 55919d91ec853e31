#include "rawdecoder/loaders/lossless_jpeg_tree_header.h"

#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/codec/jpeg_markers.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/memory_failure.h"

namespace {

constexpr uint8_t kLastTableNumber = 3;

void read_frame(_LJPEG_Header* header, ByteReader data) {
  header->precision = data.u8();
  header->rows = data.u16();
  header->columns = data.u16();
  header->components = data.u8() + header->subsampled;
}

void read_trees(_LJPEG_Header* header, std::span<const uint8_t> data) {
  uint64_t position = 0;
  while (position < data.size()) {
    const uint8_t id = data[position];
    if (id > kLastTableNumber) return;
    const int64_t used = header->pool.build(data.subspan(position + 1), &header->trees[id]);
    if (used < 0) return;
    position += 1 + uint64_t(used);
  }
}

}  // namespace

int ljpeg_read_header(_LJPEG_Header* header, std::span<const uint8_t> stream, _QVImageInfo* info) {
  *header = _LJPEG_Header{};
  for (DecodeTreePool::Root& tree : header->trees) tree = DecodeTreePool::kFirstNode;
  header->restart_interval = kNoRestartInterval;

  ByteReader in(stream.data(), stream.size(), kByteOrderMotorola);
  in.u8();
  if (in.u8() != kJpegSoi) return 0;
  std::vector<uint8_t> data;
  uint16_t marker;
  do {
    marker = in.u16();
    const int length = in.u16();
    if (marker <= kJpegStuffedZeroWord) return 0;
    data.assign(length > 2 ? length - 2 : 0, 0);
    in.read_bytes(data.data(), data.size());
    ByteReader reader(data.data(), data.size(), kByteOrderMotorola);
    switch (marker) {
      case jpeg_marker_word(kJpegSof3):
      case jpeg_marker_word(kJpegSof0):
        if (marker == jpeg_marker_word(kJpegSof3)) {
          header->subsampled = reader.seek(7) && reader.u8() == 0x21 ? 1 : 0;
          reader.seek(0);
        }
        read_frame(header, reader);
        // Older cameras write one filler byte after a one-component frame.
        if (data.size() == 9 && info->dng.dng_version == 0) in.u8();
        break;
      case jpeg_marker_word(kJpegDht):
        read_trees(header, data);
        if (header->pool.exhausted()) info->error_code = status_code(kStatusDecodePoolExhausted);
        break;
      case jpeg_marker_word(kJpegSos):
        reader.seek(1 + 2 * uint64_t(reader.u8()));
        header->predictor = reader.u8();
        break;
      case jpeg_marker_word(kJpegDri):
        header->restart_interval = reader.u16();
        break;
      default:
        break;
    }
  } while (marker != jpeg_marker_word(kJpegSos));

  if (header->subsampled == 1) {
    const DecodeTreePool::Root luma = header->trees[0];
    const DecodeTreePool::Root chroma = header->trees[1];
    header->trees[0] = header->trees[1] = luma;
    header->trees[2] = header->trees[3] = chroma;
  }
  const uint64_t samples = 2 * uint64_t(header->columns) * uint64_t(header->components);
  header->row_buffer = heap_array_zeroed<uint16_t>(samples);
  if (!header->row_buffer) {
    info->error_code = status_code(kNoMemoryShownAsDataError);
    return 0;
  }
  header->scan_offset = in.position();
  return 1;
}
