#pragma once

#include <cstdint>
#include <span>

// The smallest JPEG the toolkit's JPEG handler accepts (start and end of image): writing XMP
// into it makes the handler add the EXIF segment and the IPTC block it derives from the XMP.
inline constexpr uint8_t kMetadataCarrierJpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};

// The metadata blocks in a JPEG's header segments: the TIFF stream of its APP1 "Exif"
// segment and the IPTC-IIM block of its APP13 Photoshop resource 0x0404 (the first resource
// of that number in the first such segment); empty when absent. Every marker length and
// resource size is checked against the bytes.
struct JpegMetadataBlocks {
  std::span<const uint8_t> exif;
  std::span<const uint8_t> iptc;
};
JpegMetadataBlocks jpegMetadataBlocks(std::span<const uint8_t> jpeg);

// The data of resource `id` in a Photoshop image-resource block ("8BIM" records); empty when
// absent or when the block is malformed before it.
std::span<const uint8_t> photoshopResource(std::span<const uint8_t> block, uint16_t id);
