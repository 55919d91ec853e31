#include "rawdecoder/loaders/pentax_loaders.h"

#include <array>
#include <optional>
#include <vector>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/pentax_frame_decoder.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr int kPixelShiftFrames = 4;
// Where a frame's sample lands: its position plus this (row, column) shift.
constexpr std::array<std::array<int64_t, 2>, kPixelShiftFrames> kFrameShifts = {
    {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}}};
constexpr uint32_t kCfaRed = 0, kCfaBlue = 2;
constexpr int kGreenSample = 1;

// A decoder of the frame at `offset`: `length` bytes there (to the file's end when 0).
std::optional<PentaxFrameDecoder> frame_at(_QVImageInfo* info, int64_t offset, uint64_t length,
                                           uint64_t coded) {
  if (info->pentax.first_decode == nullptr) {
    info->error_code = status_code(kLoaderDataError);
    return std::nullopt;
  }
  std::optional<std::span<const uint8_t>> data = data_in_view(info, offset, length);
  if (!data) return std::nullopt;
  if (length != 0) data = data->first(length);
  return PentaxFrameDecoder(info->pentax.first_decode, *data, coded);
}

void load_rows(_QVImageInfo* info, int64_t offset, uint64_t length) {
  RowFrame f;
  if (!read_cropped_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  std::optional<PentaxFrameDecoder> frame = frame_at(info, offset, length, f.raw_width);
  if (!frame) return;
  for (uint64_t r = 0; r < plane->height(); ++r) {
    if (loader_cancelled(info)) return;
    if (!frame->next_row(plane->row(r))) return loader_data_error(info);
  }
}

// The CFA colour of a frame's sample: 0 red, 2 blue, 1 or 3 green.
uint32_t cfa_colour(uint32_t filters, uint64_t row, uint64_t column) {
  return (filters >> ((((row * 2) & 14) | (column & 1)) * 2)) & 3;
}

// Puts the sample frame `i` recorded at (r, c) into the pixel its shift makes it see, when that
// pixel lies in the picture: red and blue as they are, green from one frame of each pair.
void place_shifted_sample(_QVImageInfo* info, uint64_t width, int i, uint64_t r, uint64_t c,
                          uint16_t value) {
  const auto [row_shift, column_shift] = kFrameShifts[size_t(i)];
  const int64_t y = int64_t(r) + row_shift, x = int64_t(c) + column_shift;
  if (y < 0 || x < 0) return;
  uint16_t* pixel = info->img_pix + (uint64_t(y) * width + uint64_t(x)) * kRgbColours;
  const uint32_t colour = cfa_colour(info->filters, r, c);
  if (colour == kCfaRed || colour == kCfaBlue) {
    pixel[colour] = value;
  } else if (i < 2) {
    pixel[kGreenSample] = value;
  } else {
    pixel[kGreenSample] = static_cast<uint16_t>((pixel[kGreenSample] + value) >> 1);
  }
}

}  // namespace

void load_pentax_compressed_raw(_QVImageInfo* info) {
  load_rows(info, info->data_offset, info->data_length);
}

void load_pentax_multi_shot_first_frame_raw(_QVImageInfo* info) {
  load_rows(info, info->pentax.pentax_multi_shot_data_offsets[0], 0);
}

void load_pentax_pixel_shift_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_full_pixel_frame(info, &f)) return;
  std::vector<uint16_t> row(f.raw_width);
  for (int i = 0; i < kPixelShiftFrames; ++i) {
    std::optional<PentaxFrameDecoder> frame =
        frame_at(info, info->pentax.pentax_multi_shot_data_offsets[i], 0, f.raw_width);
    if (!frame) return;
    for (uint64_t r = 0; r < f.raw_height; ++r) {
      if (loader_cancelled(info)) return;
      if (!frame->next_row(row)) return loader_data_error(info);
      for (uint64_t c = 0; c < f.raw_width; ++c)
        place_shifted_sample(info, f.raw_width, i, r, c, row[c]);
    }
  }
  info->pixel_shift_recentring = PixelShiftRecentring::kPentax;
}

void load_pentax_pixel_shift_ljpeg_raw(_QVImageInfo* info) {
  if (info->tile_count == 0 && info->strip_count == 0) {
    info->error_code = status_code(kDngMissingInput);
    return;
  }
  RowFrame f;
  if (!read_full_pixel_frame(info, &f)) return;
  const bool single_blocks = ljpeg_frames_are_single_blocks(info);
  std::vector<uint16_t> frame(f.raw_width * f.raw_height);
  for (int i = 0; i < kPixelShiftFrames; ++i) {
    if (loader_cancelled(info)) return;
    // A frame the tables do not describe as one block is not decoded; the load fails, but the
    // buffer still gives what it holds.
    if (!single_blocks) {
      info->error_code = status_code(kDngMissingInput);
    } else if (const int32_t status =
                   decode_ljpeg_frame(info, info->pentax.pentax_multi_shot_data_offsets[i], frame);
               status != 0) {
      info->error_code = status;
      return;
    }
    // The frame's border rows and columns are left out.
    for (uint64_t r = 1; r + 1 < f.raw_height; ++r) {
      for (uint64_t c = 1; c + 1 < f.raw_width; ++c) {
        place_shifted_sample(info, f.raw_width, i, r, c, frame[r * f.raw_width + c]);
      }
    }
  }
  info->pixel_shift_recentring = PixelShiftRecentring::kPentax;
}
