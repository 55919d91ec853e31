#include "rawdecoder/load_raw_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include "platform/imaging/row_bands.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/memory_failure.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/file_bytes.h"
#include "rawdecoder/record/raw_status.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// The bytes the loader sees: the whole file, or an EIP package's raw member.
std::span<const uint8_t> load_window(std::span<const uint8_t> bytes, const _QVImageInfo* info) {
  if (info->phase_one.phase_one_eip_offset < 0) return bytes;
  const auto offset = static_cast<uint64_t>(info->phase_one.phase_one_eip_offset);
  if (offset > bytes.size()) return {};
  return bytes.subspan(offset, std::min<uint64_t>(info->phase_one.phase_one_eip_subfile_length,
                                                  bytes.size() - offset));
}

int open_sibling_file(std::span<const uint8_t> bytes, const char* path, _QVImageInfo* sibling) {
  return open_raw_image_on_bytes(bytes, path, sibling, 0, false, 0, 0, 0, 0);
}

void run_loader(const char* path, std::span<const uint8_t> bytes, _QVImageInfo* info) {
  if (!info->load_raw) {
    info->error_code = status_code(kStatusUnusableInput);
    return;
  }
  if (raw_pixels_refused(info)) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  info->file_path_weak_ptr = path;
  info->open_sibling = open_sibling_file;
  info->file_bytes = bytes.data();
  info->file_bytes_size = bytes.size();
  try {
    info->load_raw(info);
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(kStatusOutOfMemory);
  } catch (...) {
    info->error_code = status_code(kLoaderDataError);
  }
  info->file_path_weak_ptr = nullptr;
  info->open_sibling = nullptr;
  info->file_bytes = nullptr;
  info->file_bytes_size = 0;
}

// cfa_pix when it holds `rows` x `columns` samples (the area a fix-up step addresses).
uint16_t* cfa_area(const _QVImageInfo* info, int64_t rows, int64_t columns) {
  return buffer_holds(info->cfa_pix, info->cfa_pix_size, sample_count({rows, columns}))
             ? info->cfa_pix
             : nullptr;
}

uint32_t absolute_difference(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Dark X-Trans cells: in each 3 x 3 cell whose centre is below a threshold near black, a
// corner far brighter than the centre along both of its diagonals' gradients is a hot pixel
// and takes the centre's value.
// Both fix-ups address the samples as the loaders wrote them, height rows of width (the area
// the level shift scales), not the stored frame's size.
void repair_xtrans_cells(_QVImageInfo* info) {
  const int64_t rows = info->geometry.height, columns = info->geometry.width;
  uint16_t* pix = cfa_area(info, rows, columns);
  if (!pix) return;
  const uint16_t darkest = *std::min_element(info->fuji.fuji_blacks, info->fuji.fuji_blacks + 4);
  const uint32_t threshold = static_cast<uint16_t>(info->levels.maximum) / 12u + darkest;
  const int first = (info->xtrans[0][0] & ~2) == 0 ? 1 : 0;
  const int64_t top = (info->xtrans[first + 1][0] & ~2) == 1 ? first + 1 : first;
  for (int64_t r = top; r < rows - 2; r += 3) {
    for (int64_t c = 0; c < columns - 2; c += 3) {
      uint16_t* row0 = pix + r * columns + c;
      uint16_t* row1 = row0 + columns;
      uint16_t* row2 = row1 + columns;
      const uint32_t o = row1[1];
      if (o >= threshold) continue;
      const uint32_t tl = row0[0], tm = row0[1], tr = row0[2], ml = row1[0], mr = row1[2];
      const uint32_t bl = row2[0], bm = row2[1], br = row2[2];
      const uint32_t f1 = o + 8 * (absolute_difference(mr, tm) + absolute_difference(tr, o) +
                                   absolute_difference(bm, ml) + absolute_difference(bl, o));
      const uint32_t f2 = o + 8 * (absolute_difference(ml, tm) + absolute_difference(tl, o) +
                                   absolute_difference(bm, mr) + absolute_difference(br, o));
      if (f1 < tl) row0[0] = static_cast<uint16_t>(o);
      if (f2 < tr) row0[2] = static_cast<uint16_t>(o);
      if (f2 < bl) row2[0] = static_cast<uint16_t>(o);
      if (f1 < br) row2[2] = static_cast<uint16_t>(o);
    }
  }
}

uint16_t saturate_u16(int64_t value) {
  return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 0xFFFF));
}

int32_t saturate_i32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Which of fuji_blacks belongs to (even row, even column), (even, odd), (odd, even) and
// (odd, odd), by the colours of pixels (0, 0) and (0, 1).
constexpr int kFujiBlackIndex[6][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {1, 3, 0, 2},
                                       {3, 1, 2, 0}, {2, 0, 3, 1}, {2, 3, 0, 1}};

const int* fuji_black_positions(uint32_t filters) {
  const uint32_t first = filters & 3, second = (filters >> 2) & 3;
  switch (first) {
    case 0:
      return kFujiBlackIndex[0];
    case 1:
      return kFujiBlackIndex[second == 0 ? 1 : 2];
    case 2:
      return kFujiBlackIndex[3];
    default:
      return kFujiBlackIndex[second == 0 ? 4 : 5];
  }
}

// Moves each CFA position's own black level onto the common one, saturating at the ends.
void even_out_fuji_blacks(_QVImageInfo* info) {
  const int64_t rows = info->geometry.height, columns = info->geometry.width;
  uint16_t* pix = cfa_area(info, rows, columns);
  if (!pix) return;
  const int* positions = fuji_black_positions(info->filters);
  int64_t offsets[4];
  for (int k = 0; k < 4; ++k)
    offsets[k] = int64_t{info->levels.black} - info->fuji.fuji_blacks[positions[k]];
  for (int64_t r = 0; r < rows; ++r) {
    uint16_t* row = pix + r * columns;
    for (int64_t c = 0; c < columns; ++c) {
      row[c] = saturate_u16(row[c] + offsets[(r & 1) * 2 + (c & 1)]);
    }
  }
}

// Bits that move a white level into the upper part of the 16-bit range.
int level_shift(int32_t maximum) {
  if (maximum < 256) return 7;
  if (maximum < 1024) return 5;
  if (maximum < 4096) return 3;
  if (maximum <= 32766) return 1;
  return 0;
}

// Shifts the samples of `rows` rows of `columns` left, saturating, so values above the white
// level cannot wrap to dark ones.
void shift_samples(uint16_t* samples, int64_t rows, int64_t columns, int shift) {
  for_each_row_band(rows, [&](int64_t begin, int64_t end) {
    uint16_t* const last = samples + end * columns;
    for (uint16_t* sample = samples + begin * columns; sample < last; ++sample) {
      const uint32_t shifted = uint32_t{*sample} << shift;
      *sample = static_cast<uint16_t>(std::min<uint32_t>(shifted, 0xFFFF));
    }
  });
}

void normalise_levels(_QVImageInfo* info) {
  info->levels.final_maximum = info->levels.maximum;
  info->levels.final_black = info->levels.black;
  if (loading_cancelled(info) || info->sigma.is_foveon || info->fuji.has_fuji_secondary ||
      info->colors != 3 || !info->cfa_pix || info->levels.maximum > 32766) {
    return;
  }
  if (info->fuji.fuji_needs_black_fix) even_out_fuji_blacks(info);
  const std::optional<uint64_t> count = sample_count({info->geometry.height, info->geometry.width});
  if (!buffer_holds(info->cfa_pix, info->cfa_pix_size, count)) return;
  const int shift = level_shift(info->levels.maximum);
  info->levels.final_maximum = saturate_i32(int64_t{info->levels.maximum} << shift);
  info->levels.final_black = saturate_i32(int64_t{info->levels.black} << shift);
  const int64_t rows = info->geometry.height, columns = info->geometry.width;
  shift_samples(info->cfa_pix, rows, columns, shift);
  if (info->canon.data_length_canon_dual_pixel != 0 && info->cfa_pix_canon_dual_pixel) {
    shift_samples(info->cfa_pix_canon_dual_pixel, rows, columns, shift);
  }
}

// The loader and its fix-ups on the file's bytes, once the record is ready to load.
int32_t load_from_bytes(std::span<const uint8_t> bytes, const char* path, _QVImageInfo* info) {
  const std::span<const uint8_t> window = load_window(bytes, info);
  if (info->data_offset < 0 || static_cast<uint64_t>(info->data_offset) > window.size()) {
    info->error_code = status_code(kStatusSeekFailed);
    return load_result_code(info->error_code);
  }
  run_loader(path, window, info);
  // A failed load has no picture to mend, and its buffers may hold pages it never filled.
  if (info->error_code == kStatusSuccess) {
    if (info->fuji.is_fuji_xtrans) repair_xtrans_cells(info);
    normalise_levels(info);
  }
  return loading_cancelled(info) ? status_code(kLoaderCancelled)
                                 : load_result_code(info->error_code);
}

// Readies the record for a load; false for a null path or record.
bool start_load(const char* path, _QVImageInfo* info) {
  if (!info) return false;
  clear_cancel_loading(info);
  if (!path) return false;
  info->error_code = status_code(kStatusSuccess);
  // A record an earlier load ran on (an open document keeps it) holds the levels that load
  // derived; the loaders read the stream by the ones it started from.
  if (info->levels.original_levels_kept) start_from_original_levels(info);
  return true;
}

}  // namespace

bool raw_pixels_refused(const _QVImageInfo* info) {
  // The opening found the pixels missing: whatever the loader made of the bytes would be invented.
  // A develop refused for memory is the processor's own, weighed again on every try.
  return !info->is_standard_image && info->refusal.reason != RefusalReason::kNone &&
         info->refusal.reason != RefusalReason::kOutOfMemory;
}

int32_t load_result_code(int32_t error_code) {
  return error_code == kStatusSeekFailed ? status_code(kLoadStepFailed)
                                         : shown_failure_number(error_code);
}

int32_t load_raw_image(const char* path, _QVImageInfo* info) {
  if (!start_load(path, info)) return status_code(kStatusUnusableInput);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // the bulk read runs front to back
  const FileBytes file(fd);
  if (fd >= 0) close(fd);
  if (file.status() == FileBytes::Status::kOutOfMemory) {
    info->error_code = status_code(kStatusOutOfMemory);
    return status_code(kStatusOutOfMemory);
  }
  if (fd < 0 || file.status() != FileBytes::Status::kRead) {
    info->error_code = status_code(kStatusCannotOpenFile);
    return status_code(kStatusCannotOpenFile);
  }
  return load_from_bytes(file.bytes(), path, info);
}

int32_t load_raw_image_on_bytes(std::span<const uint8_t> bytes, const char* path,
                                _QVImageInfo* info) {
  if (!start_load(path, info)) return status_code(kStatusUnusableInput);
  return load_from_bytes(bytes, path, info);
}
