#include "rawdecoder/loaders/canon_loaders.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/lossless_jpeg_record_link.h"
#include "rawdecoder/loaders/memory_failure.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/record/curve_table.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Where a frame's decode ended. A skipped frame (too large for the buffer, or slices that do not
// make up the stored frame) still lets the CR2 loader apply its curve and load the second frame.
enum class FrameResult { kDecoded, kSkipped, kFailed, kCancelled };

// The stored frame in `target`, raw_width x raw_height samples, when `target` holds all of it.
std::optional<PlaneView> stored_frame(const _QVImageInfo* info, uint16_t* target) {
  if (info->geometry.raw_width <= 0 || info->geometry.raw_height <= 0) return std::nullopt;
  const auto width = uint64_t(info->geometry.raw_width);
  return plane_in(target, info->cfa_pix_size, width, uint64_t(info->geometry.raw_height), width);
}

// Slices must tile the stored width exactly and the stream must hold every row of them;
// anything else would scramble the frame or read past the decoded samples.
bool slices_fit(const _QVImageInfo* info, uint64_t decoded, const std::optional<PlaneView>& frame) {
  const uint16_t* s = info->canon.cr2_slice;
  return s[1] > 0 && uint64_t{s[0]} * s[1] + s[2] == uint64_t(info->geometry.raw_width) && frame &&
         frame->width() * frame->height() <= decoded;
}

// Slice after slice, each row by row: the stored frame's columns s * w to s * w + w_s - 1.
// The slices fit (slices_fit).
void unslice(const _QVImageInfo* info, std::span<const uint16_t> decoded, const PlaneView& frame) {
  const uint64_t slices = info->canon.cr2_slice[0], slice_width = info->canon.cr2_slice[1];
  for (uint64_t s = 0; s <= slices; ++s) {
    const PlaneView slice =
        frame.columns(s * slice_width, s < slices ? slice_width : info->canon.cr2_slice[2]);
    for (uint64_t row = 0; row < slice.height(); ++row) {
      const std::span<uint16_t> out = slice.row(row);
      std::copy_n(decoded.begin(), out.size(), out.begin());
      decoded = decoded.subspan(out.size());
    }
  }
}

int32_t open_code(LjpegOpenResult result) {
  switch (result) {
    case LjpegOpenResult::kReady:
      return 0;
    case LjpegOpenResult::kBadFrame:
      return kCanonFrameHeader;
    case LjpegOpenResult::kBadScan:
      return kCanonScanHeader;
    case LjpegOpenResult::kBadSetup:
      return kCanonDecoderSetup;
  }
  return kCanonDecoderSetup;
}

// Decodes the lossless-JPEG stream at the start of `stream` into `target` (cfa_pix_size bytes),
// through a work buffer when the frame is sliced. The decoder state is linked to the record
// (dcPtr) only while it runs.
FrameResult decode_canon_frame(_QVImageInfo* info, std::span<const uint8_t> stream,
                               uint16_t* target) {
  if (target == nullptr) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return FrameResult::kFailed;
  }
  DecompressInfo state;
  LjpegRecordLink link(info, &state);
  if (const int32_t code = open_code(ljpeg_open(&state, stream, false)); code != 0) {
    info->error_code = code;
    return FrameResult::kFailed;
  }
  const uint64_t capacity = info->cfa_pix_size / sizeof(uint16_t);
  const uint64_t decoded = ljpeg_row_samples(&state, false) * uint64_t(state.image_height);
  if (decoded > capacity) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return FrameResult::kSkipped;
  }
  const bool sliced = info->canon.cr2_slice[0] != 0;
  const std::optional<PlaneView> frame = stored_frame(info, target);
  if (sliced && !slices_fit(info, decoded, frame)) {
    info->error_code = status_code(kLoaderDataError);
    return FrameResult::kSkipped;
  }
  HeapArray<uint16_t> work;
  if (sliced) {
    work = heap_array_zeroed<uint16_t>(decoded);
    if (!work) {
      info->error_code = status_code(kNoMemoryShownAsOpenFailure);
      return FrameResult::kFailed;
    }
  }
  const std::span<uint16_t> out(sliced ? work.get() : target, sliced ? decoded : capacity);
  if (!ljpeg_set_output(&state, out, false)) {
    info->error_code = status_code(kLoaderDataError);
    return FrameResult::kSkipped;
  }
  state.ssss16_extra_bits = ljpeg_ssss16_extra_bits_for(info->dng.dng_version) ? 1 : 0;
  ljpeg_decode_rows(&state);
  if (loader_cancelled(info)) return FrameResult::kCancelled;
  if (state.status != 0) loader_data_error(info);
  if (sliced) unslice(info, {work.get(), decoded}, *frame);
  return FrameResult::kDecoded;
}

// The masked columns m/2 to m-1 of the rows between the trims give the black level; a margin
// without rows or wider than the frame leaves it as identified.
void measure_margin_black(_QVImageInfo* info) {
  const int64_t margin = info->canon.canon_black_margin;
  const std::optional<PlaneView> frame = stored_frame(info, info->cfa_pix);
  if (margin <= 0 || margin > info->geometry.raw_width || !frame) return;
  const int64_t top = std::max(0, info->geometry.top_trim);
  const int64_t end = int64_t{info->geometry.raw_height} - std::max(0, info->geometry.bottom_trim);
  if (end <= top) return;
  const int64_t first_column = margin / 2;
  uint64_t sum = 0;
  for (int64_t row = top; row < end; ++row) {
    const std::span<const uint16_t> samples = frame->row(uint64_t(row));
    for (int64_t column = first_column; column < margin; ++column) sum += samples[column];
  }
  info->levels.black = static_cast<int32_t>(sum / uint64_t((end - top) * (margin - first_column)));
}

// The file's tone curve over the stored frame (as much of it as cfa_pix holds); its entry 200 is
// the black level and its last entry the white level.
void apply_tone_curve(_QVImageInfo* info) {
  if (info->curve_length == 0 || info->curve_offset == 0) return;
  std::vector<uint16_t> curve(kCurveTableSize);
  read_curve_table(curve.data(), info);
  const uint32_t length = std::min<uint32_t>(info->curve_length, kCurveTableSize);
  const uint16_t last = curve[length - 1];
  if (info->cfa_pix != nullptr && info->geometry.raw_width > 0 && info->geometry.raw_height > 0) {
    const uint64_t samples =
        std::min(uint64_t(info->geometry.raw_width) * uint64_t(info->geometry.raw_height),
                 info->cfa_pix_size / sizeof(uint16_t));
    for (uint16_t& v : std::span(info->cfa_pix, samples)) v = v < length ? curve[v] : last;
  }
  info->levels.black = curve[200];
  info->levels.maximum = last;
}

}  // namespace

void load_canon_cr2_raw(_QVImageInfo* info) {
  try {
    const std::optional<std::span<const uint8_t>> stream = file_bytes_from(info, info->data_offset);
    if (!stream) {
      info->error_code = status_code(kStatusSeekFailed);
      return;
    }
    switch (decode_canon_frame(info, *stream, info->cfa_pix)) {
      case FrameResult::kFailed:
      case FrameResult::kCancelled:
        return;
      case FrameResult::kDecoded:
        measure_margin_black(info);
        break;
      case FrameResult::kSkipped:
        break;
    }
    apply_tone_curve(info);
    if (info->canon.data_length_canon_dual_pixel != 0) load_canon_dual_pixel_raw(info);
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(kStatusOutOfMemory);
  }
}

void load_canon_dual_pixel_raw(_QVImageInfo* info) {
  try {
    const std::optional<std::span<const uint8_t>> stream =
        file_bytes_from(info, info->canon.data_offset_canon_dual_pixel);
    if (!stream) {
      info->error_code = kCanonDualPixelSeek;
      return;
    }
    decode_canon_frame(info, *stream, info->cfa_pix_canon_dual_pixel);
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(kStatusOutOfMemory);
  }
}
