#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/imageio/heif_coded_size.h"
#include "platform/imageio/image_source.h"

// A HEIF primary item coded as JPEG ('jpeg') holds a JPEG stream: the header its 'jpgC'
// property stores, when it has one, then the item's data. libheif 1.15 has no decoder for it;
// the JPEG reader here reads it as it reads a JPEG file. Its picture is the primary image as
// coded when it has no property that turns, mirrors or crops it (those are named undecoded).
namespace image_source_formats {

struct HeifJpegItem {
  uint32_t id = 0;
  std::vector<uint8_t> stream;        // without the item's data when its extents run past the file
  std::optional<PictureSize> extent;  // what its 'ispe' declares
  std::vector<uint8_t> icc;           // its 'colr' profile, which the stream's gives way to
};

// The primary item's JPEG stream when the primary item is one read here; nullopt otherwise.
std::optional<HeifJpegItem> heif_jpeg_item(std::span<const uint8_t> file);

// As the JPEG reader's steps, for the file's JPEG-coded primary item: the properties are the
// HEIF file's, a frame its 'ispe' declares otherwise than the stream makes is marked, and a cut
// is the file's.
std::optional<ImageSourceProperties> heif_jpeg_item_properties(std::span<const uint8_t> file,
                                                               const HeifJpegItem& item,
                                                               ImageSourceProperties& seen);
std::optional<DecodedImage> heif_jpeg_item_decode(std::span<const uint8_t> file,
                                                  const HeifJpegItem& item,
                                                  ImageSourceProperties& seen,
                                                  uint32_t max_long_side);

}  // namespace image_source_formats
