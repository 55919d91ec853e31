/*
 * Finds the EXIF and IPTC blocks of a JPEG by walking its header segments, without decoding the
 * image. jpegMetadataBlocks steps from marker to marker and hands the content of a Photoshop
 * segment to photoshopResource, which walks the records inside it. Both return views into the
 * caller's bytes, which must outlive the result. Malformed input ends the walk, and what was found
 * before it is kept.
 */
#include "export/jpeg_metadata_segments.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kApp13 = 0xED;
constexpr uint16_t kIptcResource = 0x0404;
constexpr std::string_view kExifHeader("Exif\0\0", 6);
constexpr std::string_view kPhotoshopHeader("Photoshop 3.0\0", 14);

bool startsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool standaloneMarker(uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

uint32_t load32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::span<const uint8_t> photoshopResource(std::span<const uint8_t> block, uint16_t id) {
  uint64_t at = 0;
  // `at` stays within the block, so the unsigned subtraction cannot wrap; 8 bytes cover the
  // signature, the number and the shortest name field.
  while (block.size() - at >= 8 && startsWith(block.subspan(at), "8BIM")) {
    const uint16_t resource = static_cast<uint16_t>(block[at + 4] << 8 | block[at + 5]);
    at += 6;
    // A Pascal name padded to an even length, its length byte included.
    const uint64_t name = (uint64_t{block[at]} + 2) & ~uint64_t{1};
    // A name of 3 characters takes 4 bytes, one of 4 takes 6; the other 4 are the size field read
    // next.
    if (name + 4 > block.size() - at) break;
    at += name;
    const uint64_t size = load32(&block[at]);
    at += 4;
    if (size > block.size() - at) break;
    if (resource == id) return block.subspan(at, size);
    at += size + (size & 1);
    // Data of odd size at the very end may lack its pad byte, which puts `at` one past the block.
    if (at > block.size()) break;
  }
  return {};
}

JpegMetadataBlocks jpegMetadataBlocks(std::span<const uint8_t> jpeg) {
  JpegMetadataBlocks blocks;
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return blocks;
  uint64_t at = 2;
  while (jpeg.size() - at >= 2) {
    if (jpeg[at] != 0xFF) break;
    const uint8_t marker = jpeg[at + 1];
    at += 2;
    if (marker == 0xFF) {  // a fill byte before the marker
      // Net step of one byte: the second 0xFF is read again as a possible marker start.
      --at;
      continue;
    }
    if (marker == kStartOfScan || marker == kEndOfImage) break;
    if (standaloneMarker(marker)) continue;
    if (jpeg.size() - at < 2) break;
    const uint64_t length = uint64_t{jpeg[at]} << 8 | jpeg[at + 1];
    // The length counts its own two bytes: 2 is an empty payload, and less would make length - 2
    // wrap.
    if (length < 2 || length > jpeg.size() - at) break;
    const std::span<const uint8_t> payload = jpeg.subspan(at + 2, length - 2);
    if (marker == kApp1 && blocks.exif.empty() && startsWith(payload, kExifHeader)) {
      blocks.exif = payload.subspan(kExifHeader.size());
    } else if (marker == kApp13 && blocks.iptc.empty() && startsWith(payload, kPhotoshopHeader)) {
      blocks.iptc = photoshopResource(payload.subspan(kPhotoshopHeader.size()), kIptcResource);
    }
    at += length;
  }
  return blocks;
}
