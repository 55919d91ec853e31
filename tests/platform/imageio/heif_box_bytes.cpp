/*
 * Assembles ISO base-media boxes as byte vectors and finds them again in finished bytes. Payloads
 * are built first and wrapped from the inside out, because the size that opens a box covers
 * everything in it.
 */
#include "tests/platform/imageio/heif_box_bytes.h"

#include <cstring>

#include "platform/imageio/big_endian_bytes.h"

namespace test_support {

using Bytes = std::vector<uint8_t>;

Bytes concatenated(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The size counts the 8 header bytes too, so a 12-byte payload gives 20. `type` has to be four
// characters long.
Bytes box(std::string_view type, const Bytes& payload) {
  BigEndianBytes out;
  out.u32(static_cast<uint32_t>(8 + payload.size()));
  out.text(type);
  out.append(payload);
  return out.bytes();
}

Bytes full_box(std::string_view type, uint8_t version, const Bytes& payload) {
  Bytes versioned = {version, 0, 0, 0};
  versioned.insert(versioned.end(), payload.begin(), payload.end());
  return box(type, versioned);
}

// Scans byte by byte instead of walking the box tree, so nested boxes are found as well. A match
// counts only if the size before it is at least 8 and fits in `bytes`.
Bytes find_box(const Bytes& bytes, std::string_view type) {
  for (size_t at = 4; at + 4 <= bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, type.data(), 4) != 0) continue;
    const size_t size = size_t{bytes[at - 4]} << 24 | size_t{bytes[at - 3]} << 16 |
                        size_t{bytes[at - 2]} << 8 | bytes[at - 1];
    if (size >= 8 && at - 4 + size <= bytes.size())
      return Bytes(bytes.begin() + static_cast<ptrdiff_t>(at - 4),
                   bytes.begin() + static_cast<ptrdiff_t>(at - 4 + size));
  }
  return {};
}

Bytes spatial_extent(uint32_t width, uint32_t height) {
  BigEndianBytes size;
  size.u32(width);
  size.u32(height);
  return full_box("ispe", 0, size.bytes());
}

Bytes item_entry(uint16_t id, std::string_view type) {
  BigEndianBytes entry;
  entry.u16(id);
  entry.u16(0);  // protection
  entry.text(type);
  entry.u8(0);  // an empty name
  return full_box("infe", 2, entry.bytes());
}

}  // namespace test_support
