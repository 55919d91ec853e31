#include "platform/imageio/jpeg_stream_loss.h"

#include <csetjmp>

#include "platform/codec/jpeg_session.h"
#include "platform/imageio/jpeg_span_source.h"
#include "platform/imageio/jpeg_stream_hearing.h"

namespace {

// Every coefficient is decoded at any scale; at 1/8 each block makes one pixel, which keeps the
// rows libjpeg makes small.
constexpr unsigned kSmallestScale = 8;
// libtiff's JPEG decoder refuses streams of more scans, which may each be a pass over the frame.
constexpr int kMostScans = 100;

void stop_past_most_scans(j_common_ptr object) {
  if (reinterpret_cast<j_decompress_ptr>(object)->input_scan_number > kMostScans)
    (*object->err->error_exit)(object);
}

std::optional<JpegStreamLoss> loss_at(const JpegStreamHearing& hearing,
                                      const jpeg_decompress_struct& info) {
  const std::optional<uint32_t> row = hearing.lost_in_row();
  if (!row) return std::nullopt;
  const uint64_t line = uint64_t{*row} * static_cast<uint64_t>(info.max_v_samp_factor) * DCTSIZE;
  if (line >= info.image_height) return JpegStreamLoss{};
  return JpegStreamLoss{static_cast<uint32_t>(line)};
}

}  // namespace

// libjpeg reports failure by jumping back here, so nothing in this function may own memory
// outside libjpeg's pools but the session.
std::optional<JpegStreamLoss> jpeg_stream_loss(std::span<const uint8_t> tables,
                                               std::span<const uint8_t> stream,
                                               uint32_t most_width, uint32_t most_height) {
  JpegSession<jpeg_decompress_struct> session;
  jpeg_decompress_struct& info = session.object();
  JpegSpanSource source;
  JpegStreamHearing hearing(source);
  jpeg_progress_mgr progress{};
  progress.progress_monitor = &stop_past_most_scans;
  if (setjmp(session.jump())) {
    hearing.lose(&info);
    return loss_at(hearing, info);
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  if (!tables.empty()) {
    source.attach(&info, tables);
    jpeg_read_header(&info, FALSE);
  }
  session.listen(hearing);
  source.attach(&info, stream);
  jpeg_read_header(&info, TRUE);
  if (info.image_width > most_width || info.image_height > most_height) return std::nullopt;
  // Samples as they are coded, whatever their colour space.
  info.jpeg_color_space = JCS_UNKNOWN;
  info.out_color_space = JCS_UNKNOWN;
  info.scale_num = 1;
  info.scale_denom = kSmallestScale;
  info.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&info);
  const auto row_samples = static_cast<JDIMENSION>(info.output_width * info.output_components);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             row_samples, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  // A second end marker past the end was taken as data.
  if (source.runs_past_end() > 1) hearing.lose(&info);
  return loss_at(hearing, info);
}

bool jpeg_tables_whole(std::span<const uint8_t> tables) {
  JpegSession<jpeg_decompress_struct> session;
  jpeg_decompress_struct& info = session.object();
  JpegSpanSource source;
  if (setjmp(session.jump())) return false;
  jpeg_create_decompress(&info);
  source.attach(&info, tables);
  // The end marker given past the end closes the tables when they are whole; inside a table's
  // segment it is read as the table's values, and more are asked for.
  return jpeg_read_header(&info, FALSE) == JPEG_HEADER_TABLES_ONLY && source.runs_past_end() <= 1;
}
