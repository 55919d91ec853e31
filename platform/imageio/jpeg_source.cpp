#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "platform/codec/jpeg_markers.h"
#include "platform/codec/jpeg_session.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/jpeg_coded_data.h"

namespace image_source_formats {
namespace {

constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr unsigned kMaxMarkerBytes = 0xFFFF;
constexpr int kDensityDotsPerInch = 1;
constexpr int kDensityDotsPerCentimetre = 2;
// The scaled DCT decodes at n/8 of the size, n from 1 to 8.
constexpr unsigned kScaleDenominator = 8;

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

// Whether a Huffman-coded frame's blocks can be made of the file's bytes. Every block of at least
// one component is coded (a sequential frame's first scan, a progressive frame's DC scans), so
// the component of fewest blocks bounds it. Arithmetic coding takes a small part of a bit for a
// likely symbol: it has no bound.
bool coded_blocks_fit(const jpeg_decompress_struct& info, uint64_t file_bytes) {
  if (info.arith_code || info.num_components <= 0) return true;
  uint64_t blocks = UINT64_MAX;
  for (int c = 0; c < info.num_components; ++c)
    blocks = std::min(blocks, uint64_t{info.comp_info[c].width_in_blocks} *
                                  info.comp_info[c].height_in_blocks);
  return coding_can_make(blocks, file_bytes,
                         info.progressive_mode ? kJpegProgressiveBlocksPerCodedByte
                                               : kJpegHuffmanBlocksPerCodedByte);
}

// The strongest reduction the scaled DCT offers that leaves at least `end` pixels each way.
void choose_scale(jpeg_decompress_struct& info, ImageSize end) {
  info.scale_denom = kScaleDenominator;
  for (info.scale_num = 1; info.scale_num < kScaleDenominator; ++info.scale_num) {
    jpeg_calc_output_dimensions(&info);
    if (info.output_width >= end.width && info.output_height >= end.height) return;
  }
  jpeg_calc_output_dimensions(&info);
}

// Data that ended before the frame's last row are a file cut short when its bytes ran out, or when
// its markers show a scan too short for the frame; in a file whose markers are whole, coded data
// that break off at one of them are damage.
void see_early_end(const JpegSession<jpeg_decompress_struct>& session,
                   std::span<const uint8_t> bytes, ImageSourceProperties& properties) {
  if (!session.data_ended_early()) return;
  if (session.bytes_ran_out() || jpeg_data_stop_short(bytes))
    properties.truncated = true;
  else
    properties.defect = ImageSourceDefect::kCodedDataEndEarly;
}

// A valid JPEG of a precision or process the decoder here does not read is named for its form:
// libjpeg here decodes 8-bit samples of the sequential and progressive processes. A precision
// no process allows is damage.
void see_undecoded_form(const jpeg_decompress_struct& info, std::span<const uint8_t> bytes,
                        ImageSourceProperties& properties) {
  constexpr int kTwelveBits = 12;
  switch (info.err->msg_code) {
    case JERR_BAD_PRECISION:
      // Baseline frames are 8-bit only, and no other process has a precision but 8 and 12.
      if (info.data_precision == kTwelveBits && jpeg_first_frame_marker(bytes) != kJpegSof0)
        refuse_undecoded_form(properties, "a JPEG file of 12-bit samples");
      else
        properties.defect = ImageSourceDefect::kHeaderOutOfRange;
      break;
    case JERR_SOF_UNSUPPORTED:
      switch (info.err->msg_parm.i[0]) {
        case kJpegSof3:
        case kJpegSof11:
          refuse_undecoded_form(properties, "a lossless JPEG file");
          break;
        case kJpegSof5:
        case kJpegSof6:
        case kJpegSof7:
        case kJpegSof13:
        case kJpegSof14:
        case kJpegSof15:
          refuse_undecoded_form(properties, "a hierarchical JPEG file");
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

// The bytes with the height a number-of-lines marker gives written into the frame header,
// which libjpeg reads no other way; the bytes themselves for a frame that declares its height.
std::span<const uint8_t> with_declared_height(std::span<const uint8_t> bytes,
                                              std::vector<uint8_t>& copy) {
  const auto lines = jpeg_lines_from_marker(bytes);
  if (!lines) return bytes;
  copy.assign(bytes.begin(), bytes.end());
  copy[lines->height_at] = static_cast<uint8_t>(lines->lines >> 8);
  copy[lines->height_at + 1] = static_cast<uint8_t>(lines->lines);
  return copy;
}

}  // namespace

// The header's properties and, with `image`, the pixels. libjpeg reports failure by jumping
// back, so the only memory held across a jump is the caller's objects and the session. Data that
// end before the frame's last row, or before the end marker, fail as a file cut short or as
// damage (see_early_end); without `image` the markers tell a cut.
bool read_jpeg(std::span<const uint8_t> file_bytes, ImageSourceProperties& properties,
               DecodedRows* rows) {
  std::vector<uint8_t> copy;
  const std::span<const uint8_t> bytes = with_declared_height(file_bytes, copy);
  JpegSession<jpeg_decompress_struct> session;
  jpeg_decompress_struct& info = session.object();
  if (setjmp(session.jump())) {
    see_early_end(session, bytes, properties);
    see_undecoded_form(info, bytes, properties);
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
  if (rows == nullptr) {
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
  if (rows->reduces()) choose_scale(info, rows->end_size(info.image_width, info.image_height));
  jpeg_start_decompress(&info);
  if (!rows->allocate_delivered(info.image_width, info.image_height,
                                static_cast<uint32_t>(info.output_components), 8, false,
                                RowsStart::kWrittenByDecoder,
                                {info.output_width, info.output_height}))
    return false;
  // Adobe's CMYK JPEGs store inverted inks.
  const bool inverted = cmyk && info.saw_Adobe_marker;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    JSAMPROW row = rows->row(y);
    if (jpeg_read_scanlines(&info, &row, 1) != 1 || session.data_ended_early()) {
      see_early_end(session, bytes, properties);
      return false;
    }
    if (inverted && rows->keeps(y))
      for (uint64_t i = 0; i < rows->row_bytes(); ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
  }
  jpeg_finish_decompress(&info);
  see_early_end(session, bytes, properties);
  return !session.data_ended_early();
}

}  // namespace image_source_formats
