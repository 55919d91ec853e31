#include "rawdecoder/loaders/lossless_jpeg_loaders.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/codec/jpeg_bit_reader.h"
#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/lossless_jpeg_tree_header.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/curve_table.h"
#include "rawdecoder/record/image_info.h"

namespace {

// The Canon camera with this stored width shifts its rows two columns to the left.
constexpr int32_t kShiftedRowsWidth = 3984;

// T.81 EXTEND: a value whose top bit is clear stands for a negative difference.
inline int32_t extend(uint32_t bits, int length) {
  if (length == 0) return 0;
  return (bits >> (length - 1)) & 1 ? int32_t(bits) : int32_t(bits) - ((1 << length) - 1);
}

inline int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Difference of one sample; a length above 16 cannot come from a valid stream.
int32_t tree_difference(_QVImageInfo* info, JpegBitReader& in, int32_t length) {
  if (length == 0) return 0;
  if (length > 16 || length < 0) {
    loader_data_error(info);
    return 0;
  }
  if (length == 16 && !ljpeg_ssss16_extra_bits_for(info->dng.dng_version)) return -32768;
  return extend(in.read(length), length);
}

// Where decoded samples go: the stored frame position (running, or from the Canon slices),
// written only inside the visible area of cfa_pix.
class CroppedPlacement {
 public:
  CroppedPlacement(const _QVImageInfo* info, const _LJPEG_Header& header)
      : raw_width_(info->geometry.raw_width),
        top_(info->geometry.top_margin),
        left_(info->geometry.left_margin),
        width_(info->geometry.width),
        height_(info->geometry.height),
        slices_(info->canon.cr2_slice[0]),
        slice_width_(info->canon.cr2_slice[1]),
        last_slice_width_(info->canon.cr2_slice[2]),
        slice_samples_(int64_t{info->canon.cr2_slice[1]} * header.rows),
        out_(info->cfa_pix) {}

  void put(int64_t coded_index, uint16_t value) {
    int64_t row = row_, column = column_;
    if (slices_) {
      int64_t slice = coded_index / slice_samples_;
      int64_t width = slice_width_;
      if (slice >= slices_) {
        slice = slices_;
        width = last_slice_width_;
      }
      const int64_t index = coded_index - slice * slice_samples_;
      row = index / width;
      column = index % width + slice * slice_width_;
    }
    if (raw_width_ == kShiftedRowsWidth && (column -= 2) < 0) {
      column += raw_width_;
      --row;
    }
    const int64_t r = row - top_, c = column - left_;
    if (r >= 0 && r < height_ && c >= 0 && c < width_) out_[r * width_ + c] = value;
    if (++column_ >= raw_width_) {
      column_ = 0;
      ++row_;
    }
  }

 private:
  int64_t raw_width_, top_, left_, width_, height_;
  int64_t slices_, slice_width_, last_slice_width_, slice_samples_;
  uint16_t* out_;
  int64_t row_ = 0, column_ = 0;
};

// The slices must tile the stored width exactly; anything else would scramble the frame.
bool slices_fit(const _QVImageInfo* info) {
  const uint16_t* s = info->canon.cr2_slice;
  if (s[0] == 0) return true;
  return s[1] > 0 && s[2] > 0 && int64_t{s[0]} * s[1] + s[2] == info->geometry.raw_width;
}

// A tree that is a bare leaf codes every difference in no bits at all: such a stream would
// decode any number of lines from no data.
bool header_decodable(const _LJPEG_Header& h) {
  if (h.precision < 1 || h.precision > 16 || h.rows <= 0 || h.columns <= 0 || h.components < 1 ||
      h.components > 4) {
    return false;
  }
  return std::all_of(h.trees, h.trees + h.components,
                     [&h](DecodeTreePool::Root root) { return h.pool.has_codes(root); });
}

void decode_tree_coded_lines(_QVImageInfo* info, _LJPEG_Header& header, JpegBitReader& in,
                             const uint16_t* curve) {
  const int64_t columns = header.columns;
  const int components = header.components;
  const int64_t line = columns * components;
  const uint32_t precision_limit = uint32_t{1} << header.precision;
  CroppedPlacement placement(info, header);
  for (int64_t jrow = 0; jrow < header.rows; ++jrow) {
    if (loader_cancelled(info)) return;
    if ((jrow * columns) % header.restart_interval == 0) {
      std::fill(std::begin(header.column0_predictors), std::end(header.column0_predictors),
                1 << (header.precision - 1));
      if (jrow > 0 && !in.restart()) loader_data_error(info);
    }
    uint16_t* current = header.row_buffer.get() + (jrow & 1) * line;
    const uint16_t* above = header.row_buffer.get() + ((jrow + 1) & 1) * line;
    for (int64_t x = 0; x < columns; ++x) {
      for (int c = 0; c < components; ++c) {
        const int64_t i = x * components + c;
        const int32_t d = tree_difference(info, in, header.pool.walk(header.trees[c], in));
        int32_t p;
        bool by_predictor = jrow > 0 && x > 0;
        if (components == 4 && c < 2 && (x > 0 || c > 0)) {
          // The luma pair predicts from the pair's sample decoded just before.
          p = current[c == 0 ? i - 3 : i - 1];
        } else if (x == 0) {
          p = header.column0_predictors[c];
          header.column0_predictors[c] = wrapping_add(p, d);
          by_predictor = false;
        } else {
          p = current[i - components];
        }
        if (by_predictor) p = ljpeg_predict(header.predictor, p, above[i], above[i - components]);
        const uint16_t sample = static_cast<uint16_t>(p + d);
        if (sample >= precision_limit) loader_data_error(info);
        current[i] = sample;
      }
    }
    for (int64_t i = 0; i < line; ++i) {
      const uint16_t v = current[i];
      placement.put(jrow * line + i, curve ? curve[std::min<int>(v, kCurveTableSize - 1)] : v);
    }
    // A frame that claims more lines than the file holds stops at the end of the data.
    if (in.past_end()) {
      loader_data_error(info);
      return;
    }
  }
}

// Both loaders write the visible area, width x height samples, into cfa_pix.
bool visible_area_fits(_QVImageInfo* info) {
  if (buffer_holds(info->cfa_pix, info->cfa_pix_size,
                   sample_count({info->geometry.width, info->geometry.height}))) {
    return true;
  }
  info->error_code = status_code(kLoaderOutputTooSmall);
  return false;
}

// The stream at data_offset and its header. A stream that is not lossless JPEG at all fails the
// load too, not only a broken one.
std::optional<std::span<const uint8_t>> read_stream_header(_LJPEG_Header* header,
                                                           _QVImageInfo* info) {
  const std::optional<std::span<const uint8_t>> stream = file_bytes_from(info, info->data_offset);
  if (stream && ljpeg_read_header(header, *stream, info))
    return stream->subspan(header->scan_offset);
  loader_data_error(info);
  return std::nullopt;
}

// Little-endian 32-bit words read most significant bit first; words past the end read as zero
// and mark the stream as overrun.
class WordBitReader {
 public:
  explicit WordBitReader(std::span<const uint8_t> bytes)
      : words_(bytes.data(), bytes.size(), kByteOrderIntel) {}

  // The next n bits (0 to 32).
  uint32_t read(int n) {
    if (n <= 0 || n > 32) return 0;
    if (held_ < n) {
      accumulator_ = accumulator_ << 32 | words_.u32();
      held_ += 32;
    }
    const uint32_t value = static_cast<uint32_t>((accumulator_ << (64 - held_)) >> (64 - n));
    held_ -= n;
    return value;
  }

  bool overrun() const { return words_.overrun(); }

 private:
  ByteReader words_;
  uint64_t accumulator_ = 0;
  int held_ = 0;
};

}  // namespace

void load_lossless_jpeg_raw(_QVImageInfo* info) {
  try {
    _LJPEG_Header header;
    const std::optional<std::span<const uint8_t>> scan = read_stream_header(&header, info);
    if (!scan) return;
    if (!header_decodable(header) || !slices_fit(info) || info->geometry.raw_width <= 0) {
      info->error_code = status_code(kLoaderDataError);
      return;
    }
    if (!visible_area_fits(info)) return;
    if (header.restart_interval <= 0) header.restart_interval = kNoRestartInterval;
    std::vector<uint16_t> curve;
    if (header.precision <= 12) {
      curve.assign(kCurveTableSize, 0);
      read_curve_table(curve.data(), info);
    }
    JpegBitReader in(*scan);
    decode_tree_coded_lines(info, header, in, curve.empty() ? nullptr : curve.data());
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(kStatusOutOfMemory);
  }
}

void load_hasselblad_compressed_raw(_QVImageInfo* info) {
  try {
    _LJPEG_Header header;
    const std::optional<std::span<const uint8_t>> scan = read_stream_header(&header, info);
    if (!scan) return;
    header.row_buffer.reset();
    if (!header.pool.has_codes(header.trees[0])) {
      info->error_code = status_code(kLoaderDataError);
      return;
    }
    const std::optional<PlaneView> plane =
        cfa_plane(info, info->geometry.height, info->geometry.width, info->geometry.width);
    if (!plane) return;
    WordBitReader in(*scan);
    const int64_t width = info->geometry.width;
    // The word reader only reads a word when it needs its bits: reaching the end of the file
    // means the stream is shorter than the frame.
    for (int64_t r = 0; r < info->geometry.height && !loader_cancelled(info); ++r) {
      if (in.overrun()) {
        loader_data_error(info);
        break;
      }
      int32_t predictors[2] = {0x8000, 0x8000};
      const std::span<uint16_t> row = plane->row(static_cast<uint64_t>(r));
      for (int64_t x = 0; x < width; x += 2) {
        int32_t lengths[2];
        for (int32_t& length : lengths) length = header.pool.walk(header.trees[0], in);
        for (int k = 0; k < 2; ++k) {
          int32_t d = 0;
          if (lengths[k] > 16 || lengths[k] < 0) {
            loader_data_error(info);
          } else {
            d = extend(in.read(lengths[k]), lengths[k]);
            if (d == 65535) d = -32768;
          }
          predictors[k] = wrapping_add(predictors[k], d);
          // An odd width leaves the last pair's second sample outside the row.
          if (x + k < width) row[x + k] = static_cast<uint16_t>(predictors[k]);
        }
      }
    }
    if (in.overrun()) loader_data_error(info);
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(kStatusOutOfMemory);
  }
}
