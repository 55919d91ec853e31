#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/imageio/heif_coded_size.h"
#include "platform/imageio/image_source.h"

// A HEIF primary item of uncompressed samples ('unci'), which libheif 1.15 does not decode. Its
// 'uncC' property lays the samples out and its 'cmpd' property says what each component is. The
// plain layouts are read here: one grey component, or red, green and blue (and alpha), of 8 or
// 16 unsigned bits each, pixel-interleaved or in planes, one tile, no padding, subsampling or
// compression of their data, and no property that turns, mirrors or crops the picture.
namespace image_source_formats {

struct HeifUncompressedItem {
  uint32_t id = 0;
  PictureSize extent;
  uint32_t components = 0;
  uint32_t bits = 0;
  bool planar = false;
  ImageColorModel color_model = ImageColorModel::kRGB;
  std::vector<uint8_t> icc;   // its 'colr' profile
  std::vector<uint8_t> data;  // at most the samples its layout needs
  bool data_in_another_item = false;  // its extents lie in another item's data, not read here
};

// The primary item when it is an uncompressed one of a plain layout (with what data it has);
// nullopt otherwise.
std::optional<HeifUncompressedItem> heif_uncompressed_item(std::span<const uint8_t> file);

// The item's properties, as the HEIF file's; nullopt, marked as damage, for a frame of no
// pixels, and marked by its form for data in another item's. Samples short of its frame are a
// cut where the file's boxes or the item's extents run past its end, a frame beyond its data
// otherwise.
std::optional<ImageSourceProperties> heif_uncompressed_item_properties(
    std::span<const uint8_t> file, const HeifUncompressedItem& item, ImageSourceProperties& seen);
std::optional<DecodedImage> heif_uncompressed_item_decode(std::span<const uint8_t> file,
                                                          const HeifUncompressedItem& item,
                                                          ImageSourceProperties& seen,
                                                          uint32_t max_long_side);

}  // namespace image_source_formats
