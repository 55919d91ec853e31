#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/codec/jpeg_session.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/jpeg_coded_data.h"

namespace image_source_formats {
namespace {

constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr unsigned kMaxMarkerBytes = 0xFFFF;
constexpr int kDensityDotsPerInch = 1;
constexpr int kDensityDotsPerCentimetre = 2;

ImageColorModel color_model(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return ImageColorModel::kGray;
    case JCS_CMYK:
    case JCS_YCCK:
      return ImageColorModel::kCMYK;
    case JCS_RGB:
    case JCS_YCbCr:
      return ImageColorModel::kRGB;
    default:
      return ImageColorModel::kUnsupported;
  }
}

// Whether a Huffman-coded sequential frame's blocks can be made of the file's bytes. Its first
// scan codes every block of at least one component, so the component of fewest blocks bounds
// it. Progressive scans skip runs of blocks with one code, and arithmetic coding takes a small
// part of a bit for a likely symbol: those have no bound.
bool coded_blocks_fit(const jpeg_decompress_struct& info, uint64_t file_bytes) {
  if (info.progressive_mode || info.arith_code || info.num_components <= 0) return true;
  uint64_t blocks = UINT64_MAX;
  for (int c = 0; c < info.num_components; ++c)
    blocks = std::min(blocks, uint64_t{info.comp_info[c].width_in_blocks} *
                                  info.comp_info[c].height_in_blocks);
  return coding_can_make(blocks, file_bytes, kJpegHuffmanBlocksPerCodedByte);
}

}  // namespace

// The header's properties and, with `image`, the pixels. libjpeg reports failure by jumping
// back, so the only memory held across a jump is the caller's objects and the session. Data that
// end before the frame's last row, or before the end marker, fail as a file cut short; without
// `image` the markers tell it.
bool read_jpeg(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
               DecodedImage* image) {
  JpegSession<jpeg_decompress_struct> session;
  jpeg_decompress_struct& info = session.object();
  if (setjmp(session.jump())) {
    properties.truncated = session.data_ended_early();
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&info, kIccMarker, kMaxMarkerBytes);
  jpeg_read_header(&info, TRUE);
  properties.type = ImageSourceType::kJPEG;
  properties.width = info.image_width;
  properties.height = info.image_height;
  properties.depth = static_cast<uint32_t>(info.data_precision);
  properties.color_model = color_model(info.jpeg_color_space);
  if (info.saw_JFIF_marker && info.density_unit == kDensityDotsPerInch) {
    properties.dpi_x = info.X_density;
    properties.dpi_y = info.Y_density;
  } else if (info.saw_JFIF_marker && info.density_unit == kDensityDotsPerCentimetre) {
    properties.dpi_x = info.X_density * 2.54;
    properties.dpi_y = info.Y_density * 2.54;
  }
  JOCTET* icc = nullptr;
  unsigned icc_length = 0;
  if (jpeg_read_icc_profile(&info, &icc, &icc_length)) {
    std::unique_ptr<JOCTET, decltype(&std::free)> owned(icc, &std::free);
    properties.icc.assign(icc, icc + icc_length);
  }
  if (!coded_blocks_fit(info, bytes.size()))
    properties.defect = ImageSourceDefect::kFrameBeyondItsData;
  if (image == nullptr) {
    if (frame_pixels_read(properties.width, properties.height))
      properties.truncated = jpeg_data_stop_short(bytes);
    return true;
  }
  if (properties.color_model == ImageColorModel::kUnsupported ||
      properties.defect != ImageSourceDefect::kNone)
    return false;
  const bool cmyk = properties.color_model == ImageColorModel::kCMYK;
  info.out_color_space = cmyk ? JCS_CMYK : properties.color_model == ImageColorModel::kGray
                                               ? JCS_GRAYSCALE
                                               : JCS_RGB;
  jpeg_start_decompress(&info);
  if (!allocate_decoded_image(*image, info.output_width, info.output_height,
                              static_cast<uint32_t>(info.output_components), 8, false,
                              DecodedRows::kWrittenByDecoder))
    return false;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->pixels.data() + info.output_scanline * image->row_bytes;
    if (jpeg_read_scanlines(&info, &row, 1) != 1 || session.data_ended_early()) {
      properties.truncated = session.data_ended_early();
      return false;
    }
  }
  // Adobe's CMYK JPEGs store inverted inks.
  if (cmyk && info.saw_Adobe_marker)
    for (uint8_t& sample : image->pixels) sample = static_cast<uint8_t>(255 - sample);
  jpeg_finish_decompress(&info);
  properties.truncated = session.data_ended_early();
  return !properties.truncated;
}

}  // namespace image_source_formats
