/*
 * Reads single box headers and walks a file's top-level boxes by their declared sizes alone,
 * without looking into payloads.
 */
#include "platform/imageio/iso_boxes.h"

namespace image_source_formats {
namespace {

constexpr uint32_t kIsoSizeToFileEnd = 0;
constexpr uint32_t kIsoSizeIsLarge = 1;

}  // namespace

std::optional<IsoBoxHeader> read_iso_box_header(ByteReader& in) {
  const uint64_t start = in.position();
  IsoBoxHeader header;
  const uint32_t size = in.u32();
  header.type = in.u32();
  header.size = size;
  if (size == kIsoSizeIsLarge) header.size = in.u64();
  if (in.overrun()) return std::nullopt;
  header.header_bytes = in.position() - start;
  // Counted from the box's start, so the size includes the header as in the other forms.
  if (size == kIsoSizeToFileEnd) header.size = in.size() - start;
  return header;
}

uint64_t declared_boxes_end(std::span<const uint8_t> bytes, uint64_t start) {
  ByteReader in(bytes.data(), bytes.size());
  uint64_t at = start;
  while (at < bytes.size()) {
    if (bytes.size() - at < kIsoBoxHeaderBytes) return at + kIsoBoxHeaderBytes;
    in.seek(at);
    const std::optional<IsoBoxHeader> header = read_iso_box_header(in);
    // The first 8 bytes were present, so it is the 64-bit size that is cut.
    if (!header) return at + kIsoLargeBoxHeaderBytes;
    if (header->size < header->header_bytes) return at;
    // Adding such a size would wrap round and send the walk backwards.
    if (header->size > UINT64_MAX - at) return UINT64_MAX;
    at += header->size;
  }
  return at;
}

}  // namespace image_source_formats
