#include "rawdecoder/loaders/sony_pixel_shift_merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <optional>
#include <span>
#include <string>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/file_bytes.h"

namespace {

constexpr int kFrames = 4;
// Where frame i's sample at (row, column) lands: (row + shift[0], column + shift[1]).
constexpr std::array<std::array<uint64_t, 2>, kFrames> kFrameShifts = {
    {{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
constexpr size_t kNumberWindow = 15;  // the frame number lies in the name's last characters
constexpr size_t kSamples = 3;
constexpr uint16_t kUnplaced = 0xFFFF;
constexpr int kRedChannel = 0, kGreenChannel = 1, kBlueChannel = 2;

// The last run of digits within the path's last characters (not reaching its first one).
struct FrameNumber {
  size_t at = 0, length = 0;
  uint64_t value = 0;
};

std::optional<FrameNumber> frame_number(const std::string& path) {
  if (path.size() < 2) return std::nullopt;
  const size_t first = path.size() - std::min(kNumberWindow, path.size() - 1);
  size_t end = path.size();
  while (end > first && !std::isdigit(static_cast<unsigned char>(path[end - 1]))) --end;
  size_t start = end;
  while (start > first && std::isdigit(static_cast<unsigned char>(path[start - 1]))) --start;
  if (start == end || start == first) return std::nullopt;
  FrameNumber number{start, end - start, 0};
  for (size_t i = start; i < end; ++i) number.value = number.value * 10 + uint64_t(path[i] - '0');
  return number;
}

// The path with `value` in place of the number, zero-padded to its length; none when the value
// needs more digits.
std::optional<std::string> sibling_path(const std::string& path, const FrameNumber& number,
                                        uint64_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() > number.length) return std::nullopt;
  digits.insert(0, number.length - digits.size(), '0');
  std::string sibling = path;
  sibling.replace(number.at, number.length, digits);
  return sibling;
}

// Places one frame's samples (rows of raw_width 16-bit samples at `offset` of `bytes`, in the
// loading file's byte order); false when the bytes do not hold the whole frame.
bool place_frame(_QVImageInfo* info, const RowFrame& f, std::span<const uint8_t> bytes,
                 int64_t offset, int frame) {
  const uint64_t frame_bytes = f.raw_width * f.raw_height * 2;
  if (offset < 0 || uint64_t(offset) > bytes.size() ||
      bytes.size() - uint64_t(offset) < frame_bytes)
    return false;
  const int16_t order = info->order == kByteOrderMotorola ? kByteOrderMotorola : kByteOrderIntel;
  const auto [row_shift, column_shift] = kFrameShifts[size_t(frame)];
  for (uint64_t r = 0; r + 1 < f.raw_height; ++r) {
    if (loader_cancelled(info)) return true;
    const uint8_t* row = bytes.data() + offset + r * f.raw_width * 2;
    for (uint64_t c = 0; c + 1 < f.raw_width; ++c) {
      const uint16_t sample = load_u16(row + 2 * c, order);
      uint16_t* pixel =
          info->img_pix + ((r + row_shift) * f.raw_width + c + column_shift) * kSamples;
      const uint32_t colour = (info->filters >> ((((r << 1) & 14) | (c & 1)) << 1)) & 3;
      if (colour == kRedChannel || colour == kBlueChannel) {
        pixel[colour] = sample;
      } else {
        pixel[kGreenChannel] =
            pixel[kGreenChannel] == kUnplaced
                ? sample
                : static_cast<uint16_t>((uint32_t{pixel[kGreenChannel]} + sample) >> 1);
      }
    }
  }
  return true;
}

// The sibling at `path` when it is frame `frame` of the same multi-shot set, placed.
bool place_sibling(_QVImageInfo* info, const RowFrame& f, const std::string& path, int frame) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const FileBytes file(fd);
  close(fd);
  if (file.status() != FileBytes::Status::kRead) return false;
  _QVImageInfo sibling;
  clear_image_info(&sibling);
  const bool same_set =
      info->open_sibling != nullptr &&
      info->open_sibling(file.bytes(), path.c_str(), &sibling) == kStatusSuccess &&
      sibling.sony.sony_is_multi_shot && int(sibling.sony.sony_multi_shot_image_num & 3) == frame &&
      sibling.geometry.raw_width == info->geometry.raw_width &&
      sibling.geometry.raw_height == info->geometry.raw_height &&
      sibling.data_length == f.raw_width * f.raw_height * 2;
  const bool placed = same_set && place_frame(info, f, file.bytes(), sibling.data_offset, frame);
  release_image_info(&sibling);
  return placed;
}

// 0, kSonyPixelShiftSetIncomplete, or kLoaderDataError when the opened file's own frame is cut.
int32_t merge(_QVImageInfo* info, const RowFrame& f) {
  const std::string path = info->file_path_weak_ptr ? info->file_path_weak_ptr : "";
  const std::optional<FrameNumber> number = frame_number(path);
  std::fill_n(info->img_pix, f.raw_width * f.raw_height * kSamples, kUnplaced);
  const uint32_t count = info->sony.sony_multi_shot_image_count;
  if (!number || (count != 4 && count != 16)) return kSonyPixelShiftSetIncomplete;
  const uint64_t own = info->sony.sony_multi_shot_image_num & 3;
  if (number->value < own) return kSonyPixelShiftSetIncomplete;
  const std::optional<std::span<const uint8_t>> bytes = file_bytes_from(info, 0);
  for (int i = 0; i < kFrames && !loading_cancelled(info); ++i) {
    if (uint64_t(i) == own) {
      if (!bytes || !place_frame(info, f, *bytes, info->data_offset, i))
        return status_code(kLoaderDataError);
      continue;
    }
    const std::optional<std::string> sibling =
        sibling_path(path, *number, number->value - own + uint64_t(i));
    if (!sibling || !place_sibling(info, f, *sibling, i)) return kSonyPixelShiftSetIncomplete;
  }
  return status_code(kStatusSuccess);
}

}  // namespace

void load_sony_pixel_shift_merge_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_full_pixel_frame(info, &f)) return;
  const int32_t status = merge(info, f);
  if (status != kStatusSuccess) {
    info->error_code = status;
    return;
  }
  if (loader_cancelled(info)) return;
  info->pixel_shift_recentring = PixelShiftRecentring::kSony;
}
