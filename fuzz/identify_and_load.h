#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/file_limits.h"
#include "rawdecoder/frame_data_check.h"
#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/record/image_info.h"

// The steps that follow a load on the develop road (re-centring, profiles from the maker
// note), run on the loaded record while its buffers are attached.
using AfterLoad = void (*)(_QVImageInfo* info);

// Identifies `bytes` as a whole file and, when identification chose a loader `wanted` accepts,
// the frame check of the opening lets the frame through and the frame is small enough to fuzz,
// runs it on the same byte view, then `after_load` when given. True when it was such a file.
template <typename Wanted>
bool identify_and_load(std::vector<uint8_t>& bytes, Wanted wanted, AfterLoad after_load = nullptr) {
  _QVImageInfo info;
  clear_image_info(&info);
  set_opening_defaults(&info);
  info.file_bytes = bytes.data();
  info.file_bytes_size = bytes.size();
  const bool chosen = identify_raw_format(&info) == kStatusSuccess && wanted(info.load_raw);
  if (chosen) refuse_frame_beyond_data(&info, bytes);
  if (chosen && !raw_pixels_refused(&info) &&
      fuzz_frame_fits(info.geometry.raw_width, info.geometry.raw_height) &&
      fuzz_frame_fits(info.geometry.width, info.geometry.height) &&
      prepare_load_buffers(&info) == kStatusSuccess) {
    info.error_code = 0;
    info.load_raw(&info);
    if (after_load) after_load(&info);
    release_load_buffers(&info);
  }
  release_image_info(&info);
  return chosen;
}

// The entry of a maker's file target: input shorter than `min_size` is skipped; input that
// identifies as a file whose loader `wanted` accepts is loaded as one, and anything else is
// handed to `otherwise` (the target's own way into its parsers and loaders).
template <typename Wanted, typename Otherwise>
int fuzz_file_or_otherwise(const uint8_t* data, size_t size, size_t min_size, Wanted wanted,
                           Otherwise otherwise, AfterLoad after_load = nullptr) {
  if (size < min_size) return 0;
  fuzz_on_one_thread();
  std::vector<uint8_t> bytes(data, data + size);
  if (!identify_and_load(bytes, wanted, after_load)) otherwise(bytes);
  return 0;
}

// Runs `loader` on `info` with buffers of its own for width x height pixels (a CFA plane and
// three samples a pixel), then `after_load` when given, then releases the record.
inline void load_on_own_buffers(_QVImageInfo& info, LoadRawFn loader, int64_t width, int64_t height,
                                AfterLoad after_load = nullptr) {
  const size_t samples = size_t(width) * size_t(height);
  std::vector<uint16_t> cfa(samples), rgb(samples * 3);
  info.cfa_pix = cfa.data();
  info.cfa_pix_size = cfa.size() * sizeof(uint16_t);
  info.img_pix = rgb.data();
  info.img_pix_size = rgb.size() * sizeof(uint16_t);
  loader(&info);
  if (after_load) after_load(&info);
  info.cfa_pix = info.img_pix = nullptr;
  release_image_info(&info);
}

// The same for the stored frame, raw_width x raw_height.
inline void load_on_own_buffers(_QVImageInfo& info, LoadRawFn loader,
                                AfterLoad after_load = nullptr) {
  load_on_own_buffers(info, loader, info.geometry.raw_width, info.geometry.raw_height, after_load);
}
