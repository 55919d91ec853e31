/*
 * Holds the pixels a decoder produces, either as the full image or, when reducing, as just the
 * source rows the smaller picture samples. A decoder allocates first, writes through row(),
 * skipping rows that keeps() declines if it can, and calls finish() last. Allocation and finish()
 * choose rows with the same nearest_source_index mapping, so the rows sampled at the end are the
 * ones that were kept.
 */
#include "platform/imageio/decoded_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/imageio/image_source_formats.h"

// The scale is capped at 1, so a picture is never enlarged. With a limit of 1000, 4000 x 3000
// becomes 1000 x 750, while 5000 x 2 becomes 1000 x 1 because a side may not round to zero.
ImageSize reduced_image_size(uint64_t width, uint64_t height, uint32_t max_long_side) {
  const uint64_t longer = std::max(width, height);
  const double scale = std::min(1.0, double(max_long_side) / double(longer));
  const auto side = [scale](uint64_t length) {
    return static_cast<uint32_t>(std::clamp<uint64_t>(
        static_cast<uint64_t>(std::lround(double(length) * scale)), 1, UINT32_MAX));
  };
  return {side(width), side(height)};
}

// Takes the source position under the centre of each reduced cell: 3 cells over 10 positions give
// 10/6, 30/6 and 50/6, so 1, 5 and 8. Neither count may be zero.
uint64_t nearest_source_index(uint64_t index, uint64_t reduced, uint64_t source) {
  return std::min<uint64_t>(source - 1, (index * 2 + 1) * source / (reduced * 2));
}

namespace image_source_formats {

ImageSize DecodedRows::end_size(uint64_t width, uint64_t height) const {
  if (!reduces())
    return {static_cast<uint32_t>(std::min<uint64_t>(width, UINT32_MAX)),
            static_cast<uint32_t>(std::min<uint64_t>(height, UINT32_MAX))};
  return reduced_image_size(width, height, max_long_side_);
}

bool DecodedRows::allocate(uint64_t width, uint64_t height, uint32_t components,
                           uint32_t bits_per_component, bool floating, RowsStart start) {
  // ImageSize holds 32-bit sides, so larger values would be cut by the casts below.
  if (width > UINT32_MAX || height > UINT32_MAX) return false;
  return allocate_delivered(width, height, components, bits_per_component, floating, start,
                            {static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
}

bool DecodedRows::allocate_delivered(uint64_t width, uint64_t height, uint32_t components,
                                     uint32_t bits_per_component, bool floating,
                                     RowsStart start, ImageSize delivered) {
  // Without reduction `delivered` is ignored and the image takes the full size.
  if (!reduces()) {
    if (!allocate_decoded_image(image_, width, height, components, bits_per_component, floating,
                                start))
      return false;
    delivered_ = {image_.width, image_.height};
    delivered_row_bytes_ = image_.row_bytes;
    return true;
  }
  // The full-size limit applies even though less is allocated. An empty delivered frame would make
  // the row mapping and the division in fill() meaningless.
  if (!decoded_image_fits(width, height, components, bits_per_component) ||
      delivered.width == 0 || delivered.height == 0)
    return false;
  const ImageSize end = end_size(width, height);
  // The reduced picture is small, and every pixel of it is set from the kept rows.
  if (!allocate_decoded_image(image_, end.width, end.height, components, bits_per_component,
                              floating, RowsStart::kZeroed))
    return false;
  delivered_ = delivered;
  pixel_bytes_ = uint64_t{components} * (bits_per_component / 8);
  delivered_row_bytes_ = delivered.width * pixel_bytes_;
  kept_rows_.clear();
  for (uint64_t y = 0; y < end.height; ++y) {
    const uint64_t source = nearest_source_index(y, end.height, delivered.height);
    // Sources never decrease with y, so comparing with the last one removes duplicates: 4 end rows
    // over 2 delivered rows give 0, 0, 1, 1 and keep 0 and 1. The list stays sorted for the binary
    // search in kept_index().
    if (kept_rows_.empty() || kept_rows_.back() != source) kept_rows_.push_back(source);
  }
  kept_.assign(kept_rows_.size() * delivered_row_bytes_, 0);
  scratch_.assign(delivered_row_bytes_, 0);
  return true;
}

// Returns the number of kept rows when `y` is not among them.
uint64_t DecodedRows::kept_index(uint64_t y) const {
  const auto at = std::lower_bound(kept_rows_.begin(), kept_rows_.end(), y);
  return at != kept_rows_.end() && *at == y ? static_cast<uint64_t>(at - kept_rows_.begin())
                                            : kept_rows_.size();
}

bool DecodedRows::keeps(uint64_t y) const {
  return !reduces() || kept_index(y) < kept_rows_.size();
}

uint8_t* DecodedRows::row(uint64_t y) {
  if (!reduces()) return image_.pixels.data() + y * image_.row_bytes;
  const uint64_t index = kept_index(y);
  // Rows that are not kept share one scratch row, so a decoder may write them but cannot read them
  // back later.
  return index < kept_rows_.size() ? kept_.data() + index * delivered_row_bytes_
                                   : scratch_.data();
}

void DecodedRows::fill(const uint8_t* pixel) {
  uint8_t* pixels = reduces() ? kept_.data() : image_.pixels.data();
  const uint64_t total = reduces() ? kept_.size() : image_.pixels.size();
  // Needs a successful allocation first, as the width is the divisor.
  const uint64_t pixel_bytes = delivered_row_bytes_ / delivered_.width;
  if (total < pixel_bytes) return;
  std::memcpy(pixels, pixel, pixel_bytes);
  // Doubling copies keep this fast for the widest frame a few coded bytes may declare.
  for (uint64_t done = pixel_bytes; done < total;) {
    // For 3-byte pixels the filled part grows 3, 6, 12, 24 and so on; the last copy is cut to what
    // remains. The count never exceeds `done`, so source and target do not overlap.
    const uint64_t count = std::min(done, total - done);
    std::memcpy(pixels + done, pixels, count);
    done += count;
  }
}

// Call it after the last row is written. When reducing, it frees the row buffers, so row() must
// not be used afterwards; a second call does nothing.
void DecodedRows::finish() {
  if (!reduces() || kept_rows_.empty()) return;
  for (uint64_t y = 0; y < image_.height; ++y) {
    const uint8_t* source =
        kept_.data() +
        kept_index(nearest_source_index(y, image_.height, delivered_.height)) * delivered_row_bytes_;
    uint8_t* out = image_.pixels.data() + y * image_.row_bytes;
    for (uint64_t x = 0; x < image_.width; ++x)
      std::memcpy(out + x * pixel_bytes_,
                  source + nearest_source_index(x, image_.width, delivered_.width) * pixel_bytes_,
                  pixel_bytes_);
  }
  kept_rows_.clear();
  // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
  std::vector<uint8_t>().swap(kept_);
  std::vector<uint8_t>().swap(scratch_);
}

// Brings an already decoded image under the same reduction, and calls finish() itself.
bool put_whole_image(const DecodedImage& image, DecodedRows& rows) {
  if (!rows.allocate(image.width, image.height, image.components, image.bits_per_component,
                     image.floating, RowsStart::kWrittenByDecoder))
    return false;
  for (uint64_t y = 0; y < image.height; ++y)
    if (rows.keeps(y))
      std::memcpy(rows.row(y), image.pixels.data() + y * image.row_bytes, image.row_bytes);
  rows.finish();
  return true;
}

}  // namespace image_source_formats
