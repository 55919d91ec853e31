/*
 * Walks the IFDs of a Sinar back's TIFF once, in file order. A main image supplies the raw data,
 * levels, margins, model and ISO exposure; a reduced image supplies the preview. Both kinds write
 * to the same record, and the orientation choice reads the thumbnail size held there when the main
 * image is reached, so the order of the IFDs matters.
 */
#include "rawdecoder/identify/sinar_identification.h"

#include <array>
#include <optional>
#include <string_view>

#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_image_data.h"

namespace {

constexpr int32_t kMaximum = 16383;
constexpr int32_t kBlack = 32;
constexpr int32_t kMargin = 20;
constexpr uint16_t kOrientationNone = 0;
constexpr uint16_t kOrientationRotated270 = 8;

// ISO speeds whose exposure is 1, 2 and 3 stops.
using IsoSteps = std::optional<std::array<uint32_t, 3>>;

// A back without ISO steps leaves camera_iso_exp unchanged.
struct SinarBack {
  int32_t raw_width;
  std::string_view model;
  IsoSteps iso;
};

constexpr SinarBack kBacks[] = {
    {4992, "eMotion 75", std::array<uint32_t, 3>{100, 200, 400}},
    {2672, "Sinarback 43", std::nullopt},
    {4008, "eMotion 22", std::array<uint32_t, 3>{50, 100, 200}},
    {4080, "eMotion 54", std::array<uint32_t, 3>{100, 200, 400}},
};
constexpr int32_t kWidestSinarback = 4080;
constexpr SinarBack kSinarback = {0, "Sinarback", std::nullopt};
constexpr SinarBack kESpirit = {0, "eSpirit 65", std::array<uint32_t, 3>{200, 400, 800}};

// An exact width wins. Otherwise 4080 divides the two general names: 4000 gives "Sinarback" and
// 5000 gives "eSpirit 65".
const SinarBack& back_for(int32_t raw_width) {
  for (const SinarBack& back : kBacks)
    if (back.raw_width == raw_width) return back;
  return raw_width <= kWidestSinarback ? kSinarback : kESpirit;
}

void take_raw_image(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  take_raw_piece(info, ifd);
  info->levels.maximum = kMaximum;
  info->levels.black = kBlack;
  info->load_raw = load_unpacked_16bit_raw;
  info->geometry.left_trim = info->geometry.right_trim = info->geometry.top_trim =
      info->geometry.bottom_trim = kMargin;
  // The width is taken from the record rather than from the IFD, so this lookup stays after
  // take_raw_piece.
  const SinarBack& back = back_for(info->geometry.raw_width);
  copy_text(info->metadata.model, back.model);
  if (!back.iso) return;
  // The position in the list is the exposure: ISO 200 on an eMotion 22 is the third step and gives
  // 3.0. Unlisted speeds change nothing.
  for (size_t step = 0; step < back.iso->size(); ++step)
    if (info->metadata.iso_speed[0] == (*back.iso)[step])
      info->levels.camera_iso_exp = float(step + 1);
}

}  // namespace

void apply_sinar_back_rules(_QVImageInfo* info) {
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    const bool sized = ifd->width != 0 && ifd->height != 0;
    if (ifd->subfile_type == kTiffSubfileMainImage) {
      if (sized) take_raw_image(info, *ifd);
      // The preview inherits the file's orientation, so this copy must come before the next
      // statement replaces it.
      info->thumbnail.thumb_orientation = info->metadata.orientation;
      // A 60 x 80 thumbnail gives 0; an 80 x 60 or square one gives 8.
      info->metadata.orientation = info->thumbnail.thumb_width < info->thumbnail.thumb_height
                                       ? kOrientationNone
                                       : kOrientationRotated270;
    } else if (ifd->subfile_type == kTiffSubfileReducedImage && sized &&
               info->thumbnail.thumb_offset == 0) {
      // Reached only while no thumbnail offset is set, so a preview found earlier is kept.
      apply_stored_preview_rule(info, *ifd);
    }
  }
}
