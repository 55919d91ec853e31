/*
 * Compares the frame a header declares with what the file can hold, and records a refusal when the
 * two do not fit. refuse_frame_beyond_data asks for the coding of the chosen loader, turns its
 * floor into a least byte count, checks the block tables where the coding walks them, and lets the
 * recorded end of the raw data decide between a cut file and a damaged one.
 */
#include "rawdecoder/frame_data_check.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "rawdecoder/loaders/coding_floors.h"
#include "rawdecoder/loaders/dng_block_layout.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/raw_data_extent.h"

namespace {

constexpr uint64_t kBitsPerByte = 8;

// The frame the load buffers are sized by: the larger of the stored and the image size each way.
uint64_t frame_pixels(const _QVImageInfo& info) {
  const int64_t rows = std::max(info.geometry.height, info.geometry.raw_height);
  const int64_t columns = std::max(info.geometry.width, info.geometry.raw_width);
  if (rows <= 0 || columns <= 0) return 0;
  return uint64_t(rows) * uint64_t(columns);  // both below 2^31
}

// Saturates because a wrapped product could come out small and let an impossible frame pass.
uint64_t saturated_product(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
    return std::numeric_limits<uint64_t>::max();
  return a * b;
}

// The least bytes `pixels` take at `floor`, rounded down so that no valid file falls short.
uint64_t least_bytes(uint64_t pixels, const CodingFloor& floor) {
  if (floor.pixels == 0) return 0;
  // A floor of 1 bit for 8 pixels turns 6000000 pixels into 750000 bits, or 93750 bytes.
  return saturated_product(pixels / floor.pixels, floor.bits) / kBitsPerByte;
}

}  // namespace

void refuse_frame_beyond_data(_QVImageInfo* info, std::span<const uint8_t> file) {
  if (info->refusal.reason != RefusalReason::kNone || info->is_standard_image) return;
  const std::optional<LoaderCoding> coding = loader_coding(*info, file);
  if (!coding) return;
  const uint64_t needed = coding->floor ? least_bytes(frame_pixels(*info), *coding->floor) : 0;
  const bool covered =
      !coding->walks_block_tables || dng_blocks_cover_frame(info, raw_samples_per_pixel(info));
  if (needed <= file.size() && covered) return;
  // Asked before the size is looked at again, so a file both cut off and too small counts as cut
  // off.
  const std::optional<RawDataEnd> end = recorded_raw_data_end(*info);
  if (end && end->end > file.size()) {
    info->refusal = {RefusalReason::kTruncated, coding->format, "whose raw data is cut off",
                     end->end};
  } else if (needed > file.size()) {
    info->refusal = {RefusalReason::kDamaged, coding->format,
                     "whose data is too small for the frame its header declares", needed};
  } else {
    info->refusal = {RefusalReason::kDamaged, coding->format,
                     "whose strips or tiles cover only part of the frame its header declares", 0};
  }
}
