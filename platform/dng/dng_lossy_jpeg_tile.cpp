#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/codec/jpeg_session.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tile_decoders.h"

namespace {

// libjpeg reports failure by jumping back here, so nothing in this function may own memory
// outside libjpeg's pools but the session.
bool decode_jpeg(const uint8_t* data, unsigned long size, const dng_tile_spec& spec,
                 dng_pixel_buffer& out) {
  JpegSession<jpeg_decompress_struct> session;
  jpeg_decompress_struct& cinfo = session.object();
  if (setjmp(session.jump())) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = spec.planes == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != static_cast<int>(spec.planes) || cinfo.output_width < spec.cols ||
      cinfo.output_height < spec.rows)
    return false;
  // Every row is decoded, so that damage anywhere in the tile is seen, but only the part
  // inside `out` is kept. Rows that fit `out` exactly are decoded straight into it; the others
  // through a line.
  const uint32_t kept_rows = std::min<uint32_t>(spec.rows, out.fArea.H());
  const uint32_t kept_cols = std::min<uint32_t>(spec.cols, out.fArea.W());
  const bool in_place = cinfo.output_width == kept_cols && out.fPixelSize == 1 &&
                        out.fColStep == static_cast<int32_t>(spec.planes) && out.fPlaneStep == 1;
  const JDIMENSION row_bytes = cinfo.output_width * cinfo.output_components;
  JSAMPARRAY line =
      (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, row_bytes, 1);
  for (uint32_t r = 0; r < spec.rows; ++r) {
    JSAMPLE* target = r < kept_rows
                          ? static_cast<JSAMPLE*>(out.DirtyPixel(
                                out.fArea.t + static_cast<int32_t>(r), out.fArea.l, out.fPlane))
                          : nullptr;
    JSAMPROW row = in_place && target ? target : line[0];
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
    if (target && row != target) std::memcpy(target, line[0], size_t{kept_cols} * spec.planes);
  }
  // Data that ran out or were damaged only make libjpeg warn; a tile like that is refused.
  return session.warnings() == 0;
}

}  // namespace

void DecodeLossyJpegTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                         dng_pixel_buffer& out) {
  if (data.empty() || data.size() > std::numeric_limits<unsigned long>::max()) {
    ThrowBadFormat("Lossy JPEG tile size");
  }
  if (!decode_jpeg(data.data(), static_cast<unsigned long>(data.size()), spec, out)) {
    ThrowBadFormat("Lossy JPEG data");
  }
}
