#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/imageio/image_source_formats.h"

// libjpeg's headers need FILE and size_t declared first.
#include <jpeglib.h>

#include <jerror.h>  // extends jpeglib.h

namespace image_source_formats {
namespace {

constexpr int kIccMarker = JPEG_APP0 + 2;
constexpr unsigned kMaxMarkerBytes = 0xFFFF;
constexpr int kDensityDotsPerInch = 1;
constexpr int kDensityDotsPerCentimetre = 2;

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  bool cut_short = false;
};

[[noreturn]] void jump_out(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void stay_quiet(j_common_ptr) {}

// libjpeg pads a file that ends early with grey and only warns; here that is a failure.
void note_cut_short(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0 && errors->base.msg_code == JWRN_JPEG_EOF) errors->cut_short = true;
}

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

}  // namespace

// The header's properties and, with `image`, the pixels. libjpeg reports failure by jumping
// back, so the only memory held across a jump is the caller's objects.
bool read_jpeg(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                 DecodedImage* image) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = jump_out;
  errors.base.output_message = stay_quiet;
  errors.base.emit_message = note_cut_short;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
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
  if (image == nullptr || properties.color_model == ImageColorModel::kUnsupported) {
    jpeg_destroy_decompress(&info);
    return image == nullptr;
  }
  const bool cmyk = properties.color_model == ImageColorModel::kCMYK;
  info.out_color_space = cmyk ? JCS_CMYK : properties.color_model == ImageColorModel::kGray
                                               ? JCS_GRAYSCALE
                                               : JCS_RGB;
  jpeg_start_decompress(&info);
  if (!allocate_decoded_image(*image, info.output_width, info.output_height,
                              static_cast<uint32_t>(info.output_components), 8, false,
                              bytes.size())) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->pixels.data() + info.output_scanline * image->row_bytes;
    if (jpeg_read_scanlines(&info, &row, 1) != 1 || errors.cut_short) {
      jpeg_destroy_decompress(&info);
      return false;
    }
  }
  // Adobe's CMYK JPEGs store inverted inks.
  if (cmyk && info.saw_Adobe_marker)
    for (uint8_t& sample : image->pixels) sample = static_cast<uint8_t>(255 - sample);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace image_source_formats
