#include "platform/imageio/iso_boxes.h"

#include "platform/codec/byte_reader.h"

namespace image_source_formats {
namespace {

constexpr uint64_t kIsoBoxHeaderBytes = 8;
constexpr uint64_t kIsoLargeSizeBytes = 8;
constexpr uint32_t kIsoSizeToFileEnd = 0;
constexpr uint32_t kIsoSizeIsLarge = 1;

}  // namespace

uint64_t declared_boxes_end(std::span<const uint8_t> bytes, uint64_t start) {
  ByteReader in(bytes.data(), bytes.size());
  uint64_t at = start;
  while (at < bytes.size()) {
    if (bytes.size() - at < kIsoBoxHeaderBytes) return at + kIsoBoxHeaderBytes;
    in.seek(at);
    const uint32_t size = in.u32();
    in.skip(4);  // the type
    uint64_t header = kIsoBoxHeaderBytes;
    uint64_t length = size;
    if (size == kIsoSizeToFileEnd) return bytes.size();
    if (size == kIsoSizeIsLarge) {
      header += kIsoLargeSizeBytes;
      if (in.remaining() < kIsoLargeSizeBytes) return at + header;
      length = in.u64();
    }
    if (length < header) return at;
    if (length > UINT64_MAX - at) return UINT64_MAX;
    at += length;
  }
  return at;
}

}  // namespace image_source_formats
