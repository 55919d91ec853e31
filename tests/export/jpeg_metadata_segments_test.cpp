/*
 * Builds JPEG streams and Photoshop resource lists by hand and checks what the metadata scanner
 * finds in them. The helpers nest: resource() output goes behind the Photoshop signature,
 * append_segment() wraps that payload in a marker and length, and jpegMetadataBlocks() gets the
 * whole stream. The second test overwrites single length bytes by offset, so it depends on the
 * exact byte layout the helpers produce.
 */
#include "export/jpeg_metadata_segments.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

void append(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The length field counts its own two bytes but not the marker: a five-byte payload is stored as
// 00 07. With 16 bits for it, a payload can have at most 65533 bytes.
void append_segment(std::vector<uint8_t>& jpeg, uint8_t marker,
                    const std::vector<uint8_t>& payload) {
  const size_t length = payload.size() + 2;
  jpeg.insert(jpeg.end(),
              {0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  jpeg.insert(jpeg.end(), payload.begin(), payload.end());
}

// A Photoshop resource with a name, padded as Photoshop pads it.
std::vector<uint8_t> resource(uint16_t id, std::string_view name, std::vector<uint8_t> data) {
  std::vector<uint8_t> out;
  append(out, "8BIM");
  out.insert(out.end(), {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id),
                         static_cast<uint8_t>(name.size())});
  append(out, name);
  // The count byte and the name together fill an even number of bytes: "" gets one zero, and "ab"
  // takes 1 + 2 + 1 = 4.
  if (name.size() % 2 == 0) out.push_back(0);
  // Only the low byte of the four-byte size is filled, so data must stay below 256 bytes. The size
  // leaves out the pad byte.
  out.insert(out.end(), {0, 0, 0, static_cast<uint8_t>(data.size())});
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) out.push_back(0);
  return out;
}

TEST(JpegMetadataSegments, FindsTheExifStreamAndTheIptcResource) {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8};
  append_segment(jpeg, 0xE0, {'J', 'F', 'I', 'F', 0});
  std::vector<uint8_t> exif;
  // The explicit length keeps the embedded zeros, at which a plain C string would end.
  append(exif, std::string_view("Exif\0\0II*\0", 10));
  append_segment(jpeg, 0xE1, exif);
  std::vector<uint8_t> photoshop;
  append(photoshop, std::string_view("Photoshop 3.0\0", 14));
  // The odd-sized resource comes first, so the scan has to step over its pad byte to reach 0x0404.
  const std::vector<uint8_t> other = resource(0x0425, "", {1, 2, 3});
  const std::vector<uint8_t> iptc = resource(0x0404, "ab", {0x1C, 2, 0});
  photoshop.insert(photoshop.end(), other.begin(), other.end());
  photoshop.insert(photoshop.end(), iptc.begin(), iptc.end());
  jpeg.push_back(0xFF);  // a fill byte
  append_segment(jpeg, 0xED, photoshop);
  jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});

  const JpegMetadataBlocks blocks = jpegMetadataBlocks(jpeg);
  EXPECT_EQ(std::vector<uint8_t>(blocks.exif.begin(), blocks.exif.end()),
            (std::vector<uint8_t>{'I', 'I', '*', 0}));
  EXPECT_EQ(std::vector<uint8_t>(blocks.iptc.begin(), blocks.iptc.end()),
            (std::vector<uint8_t>{0x1C, 2, 0}));
}

TEST(JpegMetadataSegments, LyingLengthsFindNothing) {
  // The APP1 length claims 0xFFF0 = 65520 bytes, but only six follow.
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0};
  append(jpeg, std::string_view("Exif\0\0", 6));
  const JpegMetadataBlocks blocks = jpegMetadataBlocks(jpeg);
  EXPECT_TRUE(blocks.exif.empty());
  EXPECT_TRUE(jpegMetadataBlocks(std::vector<uint8_t>{0xFF}).exif.empty());

  std::vector<uint8_t> resources = resource(0x0404, "", {1, 2});
  // Two data bytes need no pad, so the third byte from the end is the low byte of the size.
  resources[resources.size() - 3] = 0xF0;  // its size claims 240 bytes
  EXPECT_TRUE(photoshopResource(resources, 0x0404).empty());
  std::vector<uint8_t> long_name = resource(0x0404, "", {1, 2});
  // Offset 6 is the name's count byte, behind four signature and two id bytes.
  long_name[6] = 200;  // the name claims 200 bytes
  EXPECT_TRUE(photoshopResource(long_name, 0x0404).empty());
}

}  // namespace
