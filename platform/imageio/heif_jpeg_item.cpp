/*
 * Takes the JPEG stream of a HEIF file's primary item out of its boxes, has read_jpeg read it, and
 * retells the outcome as the HEIF file's. heif_jpeg_item comes first and gathers the stream, the
 * extent and the profile; the properties and decode calls then both go through read_item, which
 * decodes only when it is given rows.
 */
#include "platform/imageio/heif_jpeg_item.h"

#include "platform/imageio/heif_frame_check.h"
#include "platform/imageio/heif_meta_boxes.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

// read_jpeg's pass over the item's stream, told as the HEIF file's.
bool read_item(std::span<const uint8_t> file, const HeifJpegItem& item, ImageSourceProperties& seen,
               DecodedRows* rows) {
  // The result is tested only after the type, the profile and the needed bytes are set, so a
  // stream whose header fails still leaves the file's cut in `seen`.
  const bool header_read = read_jpeg(item.stream, seen, nullptr);
  seen.type = ImageSourceType::kHEIF;
  if (!item.icc.empty()) seen.icc = item.icc;
  // A cut inside the stream is the file's where its boxes or the item's extents run past its end;
  // the stream's own offsets say nothing of the file's.
  const uint64_t needed = heif_needed_bytes(file, item.id).bytes;
  if (needed > file.size()) {
    seen.truncated = true;
    seen.needed_bytes = needed;
  } else {
    seen.needed_bytes = 0;
    seen.needed_at_least = false;
  }
  if (!header_read) return false;
  if (item.extent && seen.defect == ImageSourceDefect::kNone)
    seen.defect = heif_picture_defect(*item.extent, PictureSize{seen.width, seen.height});
  if (rows == nullptr) return true;
  // `seen` keeps the cut or the defect that stopped the decode, for the caller to tell.
  if (seen.truncated || seen.defect != ImageSourceDefect::kNone) return false;
  // The second pass writes into the same `seen`, so the profile chosen above is kept aside and put
  // back after it.
  const std::vector<uint8_t> icc = seen.icc;
  const bool decoded = read_jpeg(item.stream, seen, rows);
  seen.type = ImageSourceType::kHEIF;
  seen.icc = icc;
  if (!decoded) seen.needed_bytes = 0;
  return decoded;
}

}  // namespace

std::optional<HeifJpegItem> heif_jpeg_item(std::span<const uint8_t> file) {
  const std::optional<UntransformedPrimary> primary = untransformed_primary(file, fourcc("jpeg"));
  if (!primary) return std::nullopt;
  std::optional<std::vector<uint8_t>> data = item_data(primary->meta, file, primary->id);
  // An item whose extents run past the file's end is read as far as it goes, to tell the cut.
  if (!data && item_extents_end(primary->meta, file, primary->id) <= file.size())
    return std::nullopt;
  HeifJpegItem item;
  item.id = primary->id;
  // The first 'ispe' that can be read and the first 'jpgC' and 'colr' that give any bytes are
  // taken; later ones are passed over.
  for (const Box& property : primary->properties) {
    if (property.type == fourcc("ispe") && !item.extent)
      item.extent = declared_extent(property);
    else if (property.type == fourcc("jpgC") && item.stream.empty())
      item.stream.assign(property.payload.data(),
                         property.payload.data() + property.payload.size());
    else if (property.type == fourcc("colr") && item.icc.empty())
      item.icc = colour_profile(property);
  }
  // The item's data go after the 'jpgC' bytes, which are the stream's beginning. For a cut item
  // the stream is those bytes alone.
  if (data) item.stream.insert(item.stream.end(), data->begin(), data->end());
  return item;
}

std::optional<ImageSourceProperties> heif_jpeg_item_properties(std::span<const uint8_t> file,
                                                               const HeifJpegItem& item,
                                                               ImageSourceProperties& seen) {
  if (!read_item(file, item, seen, nullptr)) return std::nullopt;
  return seen;
}

std::optional<DecodedImage> heif_jpeg_item_decode(std::span<const uint8_t> file,
                                                  const HeifJpegItem& item,
                                                  ImageSourceProperties& seen,
                                                  uint32_t max_long_side) {
  DecodedImage image;
  DecodedRows rows(image, max_long_side);
  if (!read_item(file, item, seen, &rows)) return std::nullopt;
  rows.finish();
  image.color_model = seen.color_model;
  image.icc = seen.icc;
  return image;
}

}  // namespace image_source_formats
