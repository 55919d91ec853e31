#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/codec/jpeg_bit_reader.h"
#include "platform/codec/jpeg_markers.h"
#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/loaders/flat_huffman_table.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/memory_failure.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Tables are stored under their DHT class-and-number byte; classes with a bit of 0xEC set end
// a DHT segment, so the numbers in use stay below 20.
constexpr int kTableSlots = 20;
constexpr uint8_t kTableClassEnd = 0xEC;
// Below four components the row step of the placement would not advance; above six there is
// no such subsampling.
constexpr int kMinComponents = 4;
constexpr int kMaxComponents = 6;
constexpr int kSamplesPerPixel = 4;  // Y, Cb, Cr and an unused slot while decoding
constexpr int32_t kChromaOffset = 16384;
constexpr uint32_t kFirstNewHueId = 0x80000281;
constexpr uint32_t kFirmwareHueId = 0x80000218;
constexpr int64_t kNewHueFirmware = 1000006;  // 1.0.6, as (a * 1000 + b) * 1000 + c
constexpr uint32_t kFirstYOffsetFreeId = 0x80000218;
constexpr uint32_t kMatrixIds[] = {0x80000218, 0x80000250, 0x80000261, 0x80000281, 0x80000287};

struct SrawStream {
  int bits = 0;
  int wide = 0;  // samples per line in the frame header, MCUs per line after the start
  int clrs = 0;  // components, plus the extra lumas of subsampled frames
  int sraw = 0;  // 1 for 4:2:2, 3 for 4:2:0
  int predictor = 0;
  int64_t restart = std::numeric_limits<int32_t>::max();
  std::array<HeapArray<uint16_t>, kTableSlots> owned;
  std::array<const uint16_t*, kTableSlots> tables{};
  HeapArray<uint16_t> rows;  // two stream rows of wide x clrs samples
  std::array<uint32_t, kMaxComponents> column_predictors{};
};

uint16_t big_endian_at(const uint8_t* bytes) { return load_u16(bytes, kByteOrderMotorola); }

bool read_tables(std::span<const uint8_t> segment, SrawStream* stream) {
  size_t at = 0;
  while (at < segment.size()) {
    const uint8_t slot = segment[at++];
    if (slot & kTableClassEnd) break;
    const std::span<const uint8_t> table = segment.subspan(at);
    stream->owned[slot] = make_huffman_table(table);
    if (!stream->owned[slot]) return false;
    size_t codes = 0;
    for (size_t length = 0; length < 16 && length < table.size(); ++length) codes += table[length];
    at += 16 + codes;
  }
  return true;
}

enum class HeaderResult { kReady, kNotAStream, kNoMemory };

// The JPEG header up to the start of scan; `file` is left at the coded data.
HeaderResult read_header(_QVImageInfo* info, ByteReader& file, SrawStream* stream) {
  uint8_t start[2];
  file.read_bytes(start, 2);
  if (start[1] != kJpegSoi) return HeaderResult::kNotAStream;
  std::vector<uint8_t> data(0x10000);
  uint32_t marker = 0;
  do {
    marker = file.u16();
    const uint32_t length = file.u16();
    if (marker <= kJpegStuffedZeroWord || length < 2) return HeaderResult::kNotAStream;
    // Segments shorter than the fields read below leave those fields zero.
    std::fill_n(data.begin(), 1024, 0);
    file.read_bytes(data.data(), length - 2);
    switch (marker) {
      case jpeg_marker_word(kJpegSof3):
        stream->sraw = ((data[7] >> 4) * (data[7] & 15) - 1) & 3;
        [[fallthrough]];
      case jpeg_marker_word(kJpegSof0):
      case jpeg_marker_word(kJpegSof1):
        stream->bits = data[0];
        stream->wide = big_endian_at(&data[3]);
        stream->clrs = data[5] + stream->sraw;
        if (length == 11 && info->dng.dng_version == 0) file.u8();
        break;
      case jpeg_marker_word(kJpegDht):
        if (!read_tables(std::span(data).first(length - 2), stream)) return HeaderResult::kNoMemory;
        break;
      case jpeg_marker_word(kJpegSos): {
        const int components = data[0];
        stream->predictor = data[1 + 2 * components];
        stream->bits -= data[3 + 2 * components] & 15;
        break;
      }
      case jpeg_marker_word(kJpegDri):
        // A zero interval would restart before every row's division by it; it means none.
        if (const uint16_t interval = big_endian_at(&data[0]); interval != 0) {
          stream->restart = interval;
        }
        break;
      default:
        break;
    }
  } while (marker != jpeg_marker_word(kJpegSos));
  return HeaderResult::kReady;
}

// Table numbers without a table of their own take the one before; subsampled frames decode
// every luma with table 0 and the chroma with table 1.
void assign_tables(SrawStream* stream) {
  stream->tables[0] = stream->owned[0].get();
  for (int c = 1; c < kTableSlots; ++c) {
    stream->tables[c] = stream->owned[c] ? stream->owned[c].get() : stream->tables[c - 1];
  }
  if (stream->sraw == 0) return;
  for (int c = 2; c <= 5; ++c) stream->tables[c] = stream->tables[1];
  for (int c = 1; c <= stream->sraw; ++c) stream->tables[c] = stream->tables[0];
}

// One symbol through a table from make_huffman_table; a code that runs past the data is a
// data error and gives 0.
uint32_t decode_symbol(_QVImageInfo* info, JpegBitReader& in, const uint16_t* table) {
  const int width = table[0];
  if (width > 16) return 0;
  const uint16_t entry = table[1 + in.peek(width)];
  in.read(entry >> 8);
  if (in.past_end()) {
    loader_data_error(info);
    return 0;
  }
  return entry & 0xFF;
}

int32_t decode_difference(_QVImageInfo* info, JpegBitReader& in, const uint16_t* table) {
  const uint32_t length = decode_symbol(info, in, table);
  if (length == 16 && !ljpeg_ssss16_extra_bits_for(info->dng.dng_version)) return -32768;
  if (length == 0) return 0;
  if (length > 16) {
    loader_data_error(info);
    return 0;
  }
  const uint32_t bits = in.read(static_cast<int>(length));
  if (in.past_end()) loader_data_error(info);
  const int32_t value = static_cast<int32_t>(bits);
  return (bits >> (length - 1)) & 1 ? value : value - ((1 << length) - 1);
}

const uint16_t* decode_stream_row(_QVImageInfo* info, JpegBitReader& in, SrawStream* s,
                                  int64_t jrow) {
  const int64_t clrs = s->clrs, line = int64_t{s->wide} * clrs;
  if ((int64_t{s->wide} * jrow) % s->restart == 0) {
    s->column_predictors.fill(uint32_t{1} << (s->bits - 1));
    if (jrow > 0) in.restart();
  }
  uint16_t* row = s->rows.get() + (jrow & 1) * line;
  const uint16_t* above = s->rows.get() + ((jrow + 1) & 1) * line;
  uint16_t last_luma = 0;
  for (int64_t col = 0; col < s->wide; ++col) {
    for (int64_t c = 0; c < clrs; ++c) {
      const int64_t i = col * clrs + c;
      const int32_t difference = decode_difference(info, in, s->tables[c]);
      int32_t prediction;
      if (s->sraw != 0 && c <= s->sraw && (col != 0 || c != 0)) {
        prediction = last_luma;
      } else if (col != 0) {
        prediction = row[i - clrs];
      } else {
        prediction = static_cast<int32_t>(s->column_predictors[c]);
        s->column_predictors[c] += static_cast<uint32_t>(difference);
      }
      if (jrow != 0 && col != 0) {
        prediction = ljpeg_predict(s->predictor, prediction, above[i], above[i - clrs]);
      }
      const auto sample = static_cast<uint16_t>(static_cast<uint32_t>(prediction) +
                                                static_cast<uint32_t>(difference));
      if (sample >> s->bits) loader_data_error(info);
      row[i] = sample;
      if (c <= s->sraw) last_luma = sample;
    }
  }
  return row;
}

// Decoded pixels of the image, four signed 16-bit samples each.
class PixelPlane {
 public:
  PixelPlane(uint16_t* samples, int64_t width, int64_t height)
      : samples_(samples), width_(width), height_(height) {}
  int64_t width() const { return width_; }
  int64_t height() const { return height_; }
  uint16_t* at(int64_t row, int64_t col) const {
    return samples_ + (row * width_ + col) * kSamplesPerPixel;
  }

 private:
  uint16_t* samples_;
  int64_t width_, height_;
};

// Puts the stream back together from its slices: each pair of columns takes its lumas and one
// chroma pair. False when the load was cancelled.
bool place_slices(_QVImageInfo* info, JpegBitReader& in, SrawStream* s, const PixelPlane& plane) {
  const int64_t clrs = s->clrs, line = int64_t{s->wide} * clrs;
  const int64_t even_width = plane.width() & ~int64_t{1};
  const int64_t row_step = (clrs >> 1) - 1;
  const uint16_t* stream_row = nullptr;
  int64_t end_col = 0, jcol = 0, jrow = 0;
  for (int64_t slice = 0; slice <= info->canon.cr2_slice[0]; ++slice) {
    const int64_t start_col = end_col;
    if (info->canon.cr2_slice[0] == 0) {
      end_col = even_width;
    } else {
      end_col = start_col + int64_t{info->canon.cr2_slice[1]} * 2 / clrs;
      if (end_col >= plane.width()) end_col = even_width;
    }
    if (end_col <= start_col) continue;
    for (int64_t row = 0; row < plane.height(); row += row_step) {
      if (loader_cancelled(info)) return false;
      for (int64_t col = start_col; col < end_col; col += 2, jcol += clrs) {
        jcol %= line;
        if (jcol == 0) stream_row = decode_stream_row(info, in, s, jrow++);
        if (col >= plane.width()) continue;
        for (int64_t c = 0; c < clrs - 2; ++c) {
          const int64_t y_row = row + (c >> 1), y_col = col + (c & 1);
          if (y_row < plane.height()) plane.at(y_row, y_col)[0] = stream_row[jcol + c];
        }
        uint16_t* pixel = plane.at(row, col);
        pixel[1] = static_cast<uint16_t>(stream_row[jcol + clrs - 2] - kChromaOffset);
        pixel[2] = static_cast<uint16_t>(stream_row[jcol + clrs - 1] - kChromaOffset);
      }
    }
  }
  return true;
}

int32_t chroma(const uint16_t* pixel, int c) { return static_cast<int16_t>(pixel[c]); }

int32_t rounded_mean(const uint16_t* a, const uint16_t* b, int c) {
  return (chroma(a, c) + chroma(b, c) + 1) >> 1;
}

// 4:2:0 rows without chroma take it from the rows above and below, then every odd column from
// its neighbours.
void interpolate_chroma(const PixelPlane& plane, int sraw) {
  const int64_t width = plane.width(), height = plane.height();
  for (int64_t row = 0; row < height; ++row) {
    if (row & (sraw >> 1)) {
      for (int64_t col = 0; col < width; col += 2) {
        uint16_t* pixel = plane.at(row, col);
        const uint16_t* up = plane.at(row - 1, col);
        for (int c = 1; c < 3; ++c) {
          pixel[c] = static_cast<uint16_t>(
              row == height - 1 ? up[c] : rounded_mean(up, plane.at(row + 1, col), c));
        }
      }
    }
    for (int64_t col = 1; col < width; col += 2) {
      uint16_t* pixel = plane.at(row, col);
      const uint16_t* left = plane.at(row, col - 1);
      for (int c = 1; c < 3; ++c) {
        pixel[c] = static_cast<uint16_t>(
            col == width - 1 ? left[c] : rounded_mean(left, plane.at(row, col + 1), c));
      }
    }
  }
}

int64_t firmware_number(const char* firmware) {
  while (*firmware != '\0' && (*firmware < '0' || *firmware > '9')) ++firmware;
  int parts[3] = {0, 0, 0};
  std::sscanf(firmware, "%9d.%9d.%9d", &parts[0], &parts[1], &parts[2]);
  return (int64_t{parts[0]} * 1000 + parts[1]) * 1000 + parts[2];
}

int16_t chroma_hue(const _QVImageInfo* info, int sraw) {
  const uint32_t id = info->canon.canon_model_id;
  const bool new_hue =
      id >= kFirstNewHueId || (id == kFirmwareHueId && info->metadata.firmware != nullptr &&
                               firmware_number(info->metadata.firmware) > kNewHueFirmware);
  return static_cast<int16_t>(new_hue ? sraw * 2 : (sraw + 1) * 4);
}

uint16_t scaled(int64_t value, uint16_t multiplier) {
  return static_cast<uint16_t>(std::clamp<int64_t>((value * multiplier) >> 10, 0, 0xFFFF));
}

// Luma and chroma to camera RGB with the white-balance multipliers, packed three samples a
// pixel from the start of the buffer (each pixel is read before the packing reaches it).
void convert_to_rgb(_QVImageInfo* info, uint16_t* samples, uint64_t pixels, int sraw) {
  const uint32_t id = info->canon.canon_model_id;
  const bool matrix =
      std::find(std::begin(kMatrixIds), std::end(kMatrixIds), id) != std::end(kMatrixIds);
  const int16_t hue = chroma_hue(info, sraw);
  for (uint64_t p = 0; p < pixels; ++p) {
    const uint16_t* in = samples + p * kSamplesPerPixel;
    int32_t y = static_cast<int16_t>(in[0]);
    int32_t cb = static_cast<int16_t>(in[1]), cr = static_cast<int16_t>(in[2]);
    int32_t rgb[3];
    if (matrix) {
      cb = static_cast<int16_t>(cb * 4 + hue);
      cr = static_cast<int16_t>(cr * 4 + hue);
      rgb[0] = y + ((50 * cb + 22929 * cr) >> 14);
      rgb[1] = y + ((-5640 * cb - 11751 * cr) >> 14);
      rgb[2] = y + ((29040 * cb - 101 * cr) >> 14);
    } else {
      if (id < kFirstYOffsetFreeId) y = static_cast<int16_t>(y - 512);
      rgb[0] = y + cr;
      rgb[1] = y + ((-778 * cb - 2048 * cr) >> 12);
      rgb[2] = y + cb;
    }
    uint16_t* out = samples + p * 3;
    for (int c = 0; c < 3; ++c) out[c] = scaled(rgb[c], info->canon.sraw_mul[c]);
  }
}

// The stream's shape must make a placement that advances and samples that fit in 16 bits.
bool stream_decodable(const SrawStream& s) {
  return s.clrs >= kMinComponents && s.clrs <= kMaxComponents && s.owned[0] && s.bits >= 1 &&
         s.bits <= 16 && s.wide >= 2;
}

void decode_sraw(_QVImageInfo* info) {
  const std::optional<uint64_t> pixels =
      sample_count({info->geometry.width, info->geometry.height});
  if (!pixels || *pixels == 0 ||
      !buffer_holds(
          info->img_pix, info->img_pix_size,
          sample_count({info->geometry.width, info->geometry.height, kSamplesPerPixel}))) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return;
  }
  const std::optional<std::span<const uint8_t>> bytes = file_bytes_from(info, info->data_offset);
  if (!bytes) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  ByteReader file(bytes->data(), bytes->size(), kByteOrderMotorola);
  SrawStream stream;
  switch (read_header(info, file, &stream)) {
    case HeaderResult::kReady:
      break;
    case HeaderResult::kNotAStream:
      info->error_code = status_code(kLoaderDataError);
      return;
    case HeaderResult::kNoMemory:
      info->error_code = status_code(kStatusOutOfMemory);
      return;
  }
  if (!stream_decodable(stream)) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  assign_tables(&stream);
  stream.rows = heap_array_zeroed<uint16_t>(uint64_t(stream.wide) * uint64_t(stream.clrs) * 2);
  if (!stream.rows) {
    info->error_code = status_code(kNoMemoryShownAsDataError);
    return;
  }
  stream.wide /= 2;
  const PixelPlane plane(info->img_pix, info->geometry.width, info->geometry.height);
  JpegBitReader in(bytes->subspan(file.position()));
  if (!place_slices(info, in, &stream, plane)) return;
  interpolate_chroma(plane, stream.sraw);
  convert_to_rgb(info, info->img_pix, *pixels, stream.sraw);
  info->levels.black = 0;
  info->levels.maximum = 16383;
}

}  // namespace

void load_canon_sraw_raw(_QVImageInfo* info) {
  try {
    decode_sraw(info);
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(kStatusOutOfMemory);
  }
}
