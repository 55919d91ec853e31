/*
 * Turns the preview that the record locates in a raw file into a block in thumb_data.
 * extract_embedded_thumbnail picks one route: a companion JPEG when no length is recorded, one of
 * three decoders by kodak_thumb_type, the 5-6-5 decoder for Rollei, and otherwise a copy of the
 * stored bytes. The routes that read the raw file check the declared size against a limit and
 * against the bytes left in the file before they allocate, and hand over their buffer only once it
 * is filled. The two decoders with 16-bit output share start_rgb16_preview, which also rewrites
 * the thumbnail's layout fields.
 */
#include "rawdecoder/embedded_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/curve_table.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/kodak_difference_block.h"
#include "rawdecoder/record/stream_reader.h"

namespace {

// Previews are small; anything larger than this is not taken (it would only be a damaged size).
constexpr uint64_t kMaxThumbnailBytes = uint64_t{1} << 28;

// The preview's pixel count when it is positive and its decoded form of `bytes_per_pixel`
// stays within the limit.
std::optional<uint64_t> preview_pixels(const _QVImageInfo* info, uint64_t bytes_per_pixel) {
  if (info->thumbnail.thumb_width <= 0 || info->thumbnail.thumb_height <= 0) return std::nullopt;
  const uint64_t pixels =
      uint64_t(info->thumbnail.thumb_width) * uint64_t(info->thumbnail.thumb_height);
  // Dividing the limit instead of multiplying the pixels rules out overflow. At 6 bytes a pixel,
  // 268435456 bytes allow 44739242 pixels.
  if (pixels > kMaxThumbnailBytes / bytes_per_pixel) return std::nullopt;
  return pixels;
}

// The file's bytes from the preview's offset on, in `order`.
ByteReader preview_reader(const _QVImageInfo* info, int16_t order) {
  return file_reader_at(info, info->thumbnail.thumb_offset, order);
}

// Bytes the file holds from the preview's offset on.
uint64_t bytes_at_thumb_offset(const _QVImageInfo* info) {
  return preview_reader(info, info->order).size();
}

// Clears block and length together, so that a refused preview never leaves a length without bytes
// behind it.
void drop_thumbnail(_QVImageInfo* info) {
  release_block(info->thumbnail.thumb_data);
  info->thumbnail.thumb_length = 0;
}

// The index counts samples, not bytes, and samples lie in the machine's own byte order, whatever
// the file's order is.
void store_u16(uint8_t* buffer, uint64_t index, uint16_t value) {
  std::memcpy(buffer + 2 * index, &value, sizeof value);
}
uint16_t load_native_u16(const uint8_t* buffer, uint64_t index) {
  uint16_t value;
  std::memcpy(&value, buffer + 2 * index, sizeof value);
  return value;
}

// Allocates the 16-bit RGB form of the Kodak difference-coded kinds. Each value of a block takes
// at least half a byte of length codes, which bounds the pixels a file can hold.
HeapArray<uint8_t> start_rgb16_preview(_QVImageInfo* info) {
  const std::optional<uint64_t> pixels = preview_pixels(info, 6);
  // A 160 x 120 preview has 19200 pixels, so its 57600 values need at least 28800 bytes in the
  // file, while the decoded form takes 115200.
  if (!pixels || *pixels * 3 / 2 > bytes_at_thumb_offset(info)) return nullptr;
  info->thumbnail.thumb_bps = 16;
  info->thumbnail.thumb_spp = 3;
  info->thumbnail.thumb_row_bytes = info->thumbnail.thumb_width * 6;
  info->thumbnail.thumb_length = static_cast<uint32_t>(*pixels * 6);
  return heap_array_zeroed<uint8_t>(*pixels * 6);
}

// Each pixel holds three differences, one a channel, against the pixel to its left. The sums
// restart at 0 with each block of up to 256 pixels, so a row 600 wide is read as blocks of 256,
// 256 and 88.
void decode_difference_rgb(_QVImageInfo* info) {
  HeapArray<uint8_t> rgb = start_rgb16_preview(info);
  if (!rgb) return drop_thumbnail(info);
  // One reader runs through all the blocks in order, as no block has a recorded offset of its own.
  ByteReader in = preview_reader(info, info->order);
  const int width = info->thumbnail.thumb_width;
  int16_t values[kKodakBlockMaxValues];
  for (int row = 0; row < info->thumbnail.thumb_height; ++row) {
    for (int col = 0; col < width; col += 256) {
      const int run = std::min(256, width - col);
      decode_kodak_difference_block(values, run * 3, in);
      uint16_t accumulator[3] = {};
      for (int i = 0; i < run; ++i) {
        const uint64_t pixel = uint64_t(row) * width + col + i;
        for (int c = 0; c < 3; ++c) {
          accumulator[c] = static_cast<uint16_t>(accumulator[c] + values[3 * i + c]);
          // The shift spreads a 12-bit sum over 16 bits: 4095 becomes 65520, and bits above the
          // twelfth are lost.
          store_u16(rgb.get(), pixel * 3 + c, static_cast<uint16_t>(accumulator[c] << 4));
        }
      }
    }
  }
  replace_block(info->thumbnail.thumb_data, std::move(rgb));
}

// Grey-world balance and a 0.45 gamma over the decoded luminance/chroma preview.
void balance_grey_world(uint8_t* rgb, uint64_t pixels, const uint16_t* curve) {
  if (pixels == 0) return;
  int64_t running[3];
  for (int c = 0; c < 3; ++c) running[c] = load_native_u16(rgb, c);
  // The mean is a running one, halved at each pixel, so later pixels weigh more: 100, 200 and 50
  // give 150 and then 100.
  for (uint64_t p = 1; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) running[c] = (running[c] + load_native_u16(rgb, p * 3 + c)) / 2;
  }
  const float white = curve[kCurveTableSize - 1];
  const float green = static_cast<float>(running[1]);
  // Gains are relative to green: with running values of 200 for red and 100 for green, red is
  // scaled to 32767.5 and green to 65535. A running value of 0 gives an infinity or a NaN here,
  // which the loop below has to absorb.
  const float gain[3] = {green / static_cast<float>(running[0]) * 65535.0f,
                         green / green * 65535.0f,
                         green / static_cast<float>(running[2]) * 65535.0f};
  for (uint64_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) {
      const float value = std::pow(load_native_u16(rgb, p * 3 + c) / white, 0.45f) * gain[c];
      // Converting a NaN or an out-of-range float to uint16_t is undefined, hence the test and the
      // clamp before the cast.
      const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 65535.0f);
      store_u16(rgb, p * 3 + c, static_cast<uint16_t>(clamped));
    }
  }
}

// Each 2 x 2 block of pixels is stored as six differences: two luminances of the upper row, two of
// the lower, then one for cb and one for cr. A run covers up to 128 columns of two rows, and the
// predictors restart at 0 in each run.
void decode_luminance_chroma(_QVImageInfo* info) {
  HeapArray<uint8_t> rgb = start_rgb16_preview(info);
  if (!rgb) return drop_thumbnail(info);
  uint16_t curve[kCurveTableSize];
  read_curve_table(curve, info);
  ByteReader in = preview_reader(info, info->order);
  const int width = info->thumbnail.thumb_width, height = info->thumbnail.thumb_height;
  // Odd sizes: the 2 x 2 blocks reaching past the preview are dropped.
  auto put = [&](int row, int col, int luma, const int offset[3]) {
    if (row >= height || col >= width) return;
    const uint64_t pixel = uint64_t(row) * width + col;
    for (int c = 0; c < 3; ++c) {
      store_u16(rgb.get(), pixel * 3 + c,
                curve[std::clamp(luma + offset[c], 0, kCurveTableSize - 1)]);
    }
  };
  int16_t values[kKodakBlockMaxValues];
  for (int row = 0; row < height; row += 2) {
    for (int col = 0; col < width; col += 128) {
      const int run = std::min(128, width - col);
      // With an odd run the last block reads more values than were decoded: 5 columns decode 15,
      // but three blocks read 18. The zeros keep values of the previous run out of that gap.
      std::fill(values, values + kKodakBlockMaxValues, 0);
      decode_kodak_difference_block(values, run * 3, in);
      int cb = 0, cr = 0, y01 = 0, y11 = 0;
      for (int x = col, k = 0; x < col + run; x += 2, k += 6) {
        const int16_t* d = values + k;
        cb += d[4];
        cr += d[5];
        const int c = (cb + cr + 2) >> 2;
        // Green is the luminance less a quarter of the chroma sum; red and blue add cr and cb to
        // green. With cb 8 and cr 4, c is 3 and the offsets are 1, -3 and 5.
        const int offset[3] = {cr - c, -c, cb - c};
        // Luminance is predicted along each row separately: y01 and y11 carry the last value of
        // the upper and the lower row into the next block.
        const int y00 = y01 + d[0];
        y01 = y00 + d[1];
        const int y10 = y11 + d[2];
        y11 = y10 + d[3];
        put(row, x, y00, offset);
        put(row, x + 1, y01, offset);
        put(row + 1, x, y10, offset);
        put(row + 1, x + 1, y11, offset);
      }
    }
  }
  // The balance needs running means over the whole picture, so it has to wait for the last block.
  balance_grey_world(rgb.get(), uint64_t(width) * height, curve);
  replace_block(info->thumbnail.thumb_data, std::move(rgb));
}

void decode_rgb16_samples(_QVImageInfo* info) {
  // Taken before thumb_spp is overwritten with 3, since it still sets how many samples are read
  // for a pixel. A negative count becomes 0.
  const int stored_spp = std::max(info->thumbnail.thumb_spp, 0);
  // The limit is applied to the larger of the decoded and the stored pixel, which also keeps the
  // product in the next test from overflowing.
  const std::optional<uint64_t> pixels =
      preview_pixels(info, std::max<uint64_t>(3, uint64_t(stored_spp) * 2));
  if (!pixels || *pixels * uint64_t(stored_spp) * 2 > bytes_at_thumb_offset(info))
    return drop_thumbnail(info);
  info->thumbnail.thumb_bps = 8;
  info->thumbnail.thumb_spp = 3;
  info->thumbnail.thumb_row_bytes = info->thumbnail.thumb_width * 3;
  info->thumbnail.thumb_length = static_cast<uint32_t>(*pixels * 3);
  HeapArray<uint8_t> rgb = heap_array_zeroed<uint8_t>(*pixels * 3);
  if (!rgb) return;
  ByteReader in = preview_reader(info, info->order);
  for (uint64_t p = 0; p < *pixels; ++p) {
    // Samples a pixel does not store stay 0; samples past the third are read and dropped.
    for (int s = 0; s < stored_spp; ++s) {
      const uint16_t value = in.u16();
      // Eleven bits become eight, so 1600 gives 200; of a larger sample only the low eight bits of
      // the shifted value stay.
      if (s < 3) rgb[p * 3 + s] = static_cast<uint8_t>(value >> 3);
    }
  }
  replace_block(info->thumbnail.thumb_data, std::move(rgb));
}

// 0 .. 1 to a byte through a 0.55 gamma; above 1 is white.
uint8_t rollei_byte(float value) {
  // The negated test also sends a NaN to 0. Between the two limits, 0.5 gives 174.
  if (!(value > 0.0f)) return 0;
  if (value > 1.0f) return 255;
  return static_cast<uint8_t>(std::pow(value, 0.55f) * 255.0f);
}

void decode_rollei(_QVImageInfo* info) {
  const std::optional<uint64_t> pixels = preview_pixels(info, 3);
  if (!pixels || *pixels * 2 > bytes_at_thumb_offset(info)) return drop_thumbnail(info);
  HeapArray<uint8_t> rgb = heap_array_zeroed<uint8_t>(*pixels * 3);
  if (!rgb) return;
  ByteReader in = preview_reader(info, kByteOrderMotorola);  // whatever the file's order
  // A multiplier of 0 counts as not recorded and takes a fixed default.
  const float red = info->colour.camera_red != 0.0f ? info->colour.camera_red : 1.8f;
  const float green = info->colour.camera_green != 0.0f ? info->colour.camera_green : 1.0f;
  const float blue = info->colour.camera_blue != 0.0f ? info->colour.camera_blue : 1.3f;
  for (uint64_t p = 0; p < *pixels; ++p) {
    const uint16_t v = in.u16();
    // Red lies in the low five bits, green in the middle six and blue in the top five, so 0xF800
    // is pure blue.
    rgb[p * 3] = rollei_byte((v & 31) / 31.0f * red);
    rgb[p * 3 + 1] = rollei_byte(((v >> 5) & 63) / 63.0f * green);
    rgb[p * 3 + 2] = rollei_byte(std::min(1.0f, (v >> 11) / 31.0f * blue));
  }
  replace_block(info->thumbnail.thumb_data, std::move(rgb));
}

void copy_stored_preview(_QVImageInfo* info) {
  const uint64_t length = info->thumbnail.thumb_length;
  if (length > kMaxThumbnailBytes || length > bytes_at_thumb_offset(info)) {
    return drop_thumbnail(info);
  }
  HeapArray<uint8_t> bytes = heap_array_zeroed<uint8_t>(length);
  if (!bytes) return drop_thumbnail(info);
  preview_reader(info, info->order).read_bytes(bytes.get(), length);
  // A JPEG stream starts with 0xFF; for these two makes that byte is put in place whatever the
  // file holds there.
  if (length > 0 && (starts_with_any_case(info->metadata.make, "minolta") ||
                     starts_with_any_case(info->metadata.make, "konica"))) {
    bytes[0] = 0xFF;
  }
  const uint64_t third = length / 3;
  if (info->thumbnail.thumb_layers != 0 && third > 0) {
    // Three colour planes become R, G, B triplets; bytes past the third plane stay at the end.
    HeapArray<uint8_t> interleaved = heap_array_zeroed<uint8_t>(length);
    if (!interleaved) return drop_thumbnail(info);
    // With 12 bytes a plane has 4, so byte 5, the second sample of the second plane, goes to 1 * 3
    // + 1 = 4.
    for (uint64_t k = 0; k < third * 3; ++k) interleaved[(k % third) * 3 + k / third] = bytes[k];
    std::copy(bytes.get() + third * 3, bytes.get() + length, interleaved.get() + third * 3);
    bytes = std::move(interleaved);
  }
  if (starts_with_any_case(info->metadata.model, "MAMIYA ZD") && !info->dng.is_dng) {
    for (uint64_t k = 0; k < length; ++k) {
      // The gamma brightens the dark values: 64 becomes 136, while 0 and 255 stay.
      bytes[k] = static_cast<uint8_t>(std::pow(bytes[k] / 255.0, 0.4545) * 255.0);
    }
  }
  replace_block(info->thumbnail.thumb_data, std::move(bytes));
}

// The companion JPEG of a raw file without embedded preview.
void read_companion_jpeg(_QVImageInfo* info, const char* raw_path) {
  release_block(info->thumbnail.thumb_data);
  const std::string path(raw_path);
  // On a shorter path the size() - 3 below would wrap round.
  if (path.size() < 3) return;
  for (const char* extension : {"JPG", "jpg"}) {
    const std::string candidate = path.substr(0, path.size() - 3) + extension;
    // A raw path that already ends in this extension must not be taken as its own companion.
    if (candidate == path) continue;
    FILE* file = std::fopen(candidate.c_str(), "rb");
    if (file == nullptr) continue;
    const int64_t size = stream_size(file);
    if (size > 0 && uint64_t(size) <= kMaxThumbnailBytes) {
      HeapArray<uint8_t> bytes = heap_array_zeroed<uint8_t>(uint64_t(size));
      if (bytes && read_bytes(file, bytes.get(), uint64_t(size)) == uint64_t(size)) {
        info->thumbnail.thumb_length = static_cast<uint32_t>(size);
        replace_block(info->thumbnail.thumb_data, std::move(bytes));
      }
    }
    std::fclose(file);
    // The first candidate that opens ends the search, even when it is empty, too large or not
    // readable in full; thumb_data then stays null.
    return;
  }
}

}  // namespace

void extract_embedded_thumbnail(_QVImageInfo* info, const char* raw_path) {
  if (info->thumbnail.thumb_length == 0) {
    if (raw_path != nullptr) read_companion_jpeg(info, raw_path);
    return;
  }
  // The recorded kind is tested before the make, so kinds 1 to 3 never reach the Rollei decoder.
  switch (info->kodak.kodak_thumb_type) {
    case 3:
      return decode_difference_rgb(info);
    case 2:
      return decode_luminance_chroma(info);
    case 1:
      return decode_rgb16_samples(info);
    default:
      break;
  }
  if (std::strcmp(info->metadata.make, "Rollei") == 0) return decode_rollei(info);
  copy_stored_preview(info);
}
