#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/bit_reader.h"
#include "platform/codec/byte_order.h"
#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "rawdecoder/loaders/dng_block_layout.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

// Where the samples go: one per cfa_pix element, three per img_pix pixel, or one sample per
// pixel copied to the three samples of an img_pix pixel.
enum class Output { kCfa, kRgb, kMonoToRgb };

// How the samples are stored: whole bytes, 16- or 32-bit words in the record's byte order, or
// one continuous most-significant-bit-first stream per block.
enum class Coding { kBytes, kWords, kLongs, kBits };

struct SampleFormat {
  Coding coding;
  uint32_t bits;
  bool swap;  // words whose byte order differs from the host's
};

SampleFormat sample_format(const _QVImageInfo* info, uint32_t bits) {
  const bool file_big_endian = !is_little_endian_order(info->order);
  const bool swap = file_big_endian != (std::endian::native == std::endian::big);
  switch (bits) {
    case 8:
      return {Coding::kBytes, bits, false};
    case 16:
      return {Coding::kWords, bits, swap};
    case 32:
      return {Coding::kLongs, bits, swap};
    default:
      return {Coding::kBits, bits, false};
  }
}

uint64_t block_bytes(const SampleFormat& format, uint64_t rows, uint64_t samples) {
  return format.coding == Coding::kBits ? packed_bytes(rows * samples, format.bits)
                                        : rows * samples * (format.bits / 8);
}

// Every block the image needs lies inside the file.
bool blocks_in_file(_QVImageInfo* info, const DngBlockLayout& layout, const SampleFormat& format) {
  const int64_t size = info->file_bytes ? static_cast<int64_t>(info->file_bytes_size) : -1;
  const bool inside = for_each_dng_block(layout, [&](const DngBlock& block) {
    const int64_t offset = layout.offsets[block.index];
    const uint64_t bytes = block_bytes(format, block.rows, layout.block_samples);
    return offset >= 0 && offset <= size && static_cast<uint64_t>(size - offset) >= bytes;
  });
  if (!inside) info->error_code = status_code(kDngUnusableBlocks);
  return inside;
}

// Bands of image rows, one or more rows each; a band may start inside a block.
constexpr dispatch::BandRule kRowBandRule{.min_divisor = 1, .multiple = 1, .min_rows = 1};

// Rows of a block between which a reader may start afresh: in a bit stream, every row that
// begins on a whole byte, so that one tall strip decodes in pieces side by side too.
uint64_t aligned_row_step(const SampleFormat& format, uint64_t stored) {
  if (format.coding != Coding::kBits) return 1;
  return 8 / std::gcd(stored * format.bits % 8, uint64_t{8});
}

// The row at or above `row` where a reader may start in its block.
uint64_t aligned_row(const DngBlockLayout& layout, uint64_t step, uint64_t row) {
  const uint64_t top = row / layout.block_rows * layout.block_rows;
  return top + (row - top) / step * step;
}

uint16_t saturate(uint32_t value) {
  return static_cast<uint16_t>(std::min<uint32_t>(value, 65535));
}

// Decodes the stored rows of one block at a time straight into the output, each row of
// `stored` samples of which the first `kept` lie inside the image; samples above 16 bits
// saturate.
class BlockRowReader {
 public:
  BlockRowReader(SampleFormat format, uint64_t stored) : format_(format), stored_(stored) {}

  // Moves to row `first_row` of a block; a bit stream starts afresh in every block. `block`
  // holds every row of the block (blocks_in_file), and `first_row` starts on a whole byte
  // (aligned_row_step).
  void start_block(std::span<const uint8_t> block, uint64_t first_row) {
    block_ = block;
    row_start_ = block_bytes(format_, first_row, stored_);
    bits_in_ = BitReader(block.subspan(static_cast<size_t>(row_start_)));
  }

  // The next stored row into `out`, one sample per element.
  void read(std::span<uint16_t> out) {
    if (format_.coding == Coding::kWords) {
      std::memcpy(out.data(), block_.data() + row_start_, out.size_bytes());
      if (format_.swap) {
        for (uint16_t& sample : out) sample = __builtin_bswap16(sample);
      }
      row_start_ += stored_ * sizeof(uint16_t);
      return;
    }
    read_each(out.size(), [out](uint64_t i, uint16_t value) { out[i] = value; });
  }

  // The next stored row into `out`, each sample in three elements (a monochrome row shown as
  // grey pixels).
  void read_grey(std::span<uint16_t> out) {
    read_each(out.size() / 3, [out](uint64_t i, uint16_t value) {
      out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = value;
    });
  }

 private:
  template <class Put>
  void read_each(uint64_t kept, Put put) {
    const uint8_t* row = block_.data() + row_start_;
    switch (format_.coding) {
      case Coding::kBytes:
        for (uint64_t i = 0; i < kept; ++i) put(i, row[i]);
        row_start_ += stored_;
        break;
      case Coding::kWords:
        for (uint64_t i = 0; i < kept; ++i) {
          uint16_t value;
          std::memcpy(&value, row + 2 * i, sizeof value);
          put(i, format_.swap ? __builtin_bswap16(value) : value);
        }
        row_start_ += stored_ * sizeof(uint16_t);
        break;
      case Coding::kLongs:
        for (uint64_t i = 0; i < kept; ++i) {
          uint32_t value;
          std::memcpy(&value, row + 4 * i, sizeof value);
          put(i, saturate(format_.swap ? __builtin_bswap32(value) : value));
        }
        row_start_ += stored_ * sizeof(uint32_t);
        break;
      case Coding::kBits: {
        const int bits = static_cast<int>(format_.bits);
        for (uint64_t i = 0; i < kept; ++i) put(i, saturate(bits_in_.read(bits)));
        for (uint64_t i = kept; i < stored_; ++i) bits_in_.read(bits);
        break;
      }
    }
  }

  SampleFormat format_;
  uint64_t stored_;
  std::span<const uint8_t> block_;
  uint64_t row_start_ = 0;
  BitReader bits_in_{std::span<const uint8_t>{}};
};

// Where a load writes: cfa_pix, img_pix, or a plane of the caller's.
struct Target {
  uint16_t* buffer;
  uint64_t size_bytes;
};

Target record_target(const _QVImageInfo* info, Output output) {
  return output == Output::kCfa ? Target{info->cfa_pix, info->cfa_pix_size}
                                : Target{info->img_pix, info->img_pix_size};
}

// The output plane for `output`, when it holds the whole stored frame: one row per image row,
// of row_samples samples (three elements each for grey pixels).
std::optional<PlaneView> output_plane(_QVImageInfo* info, Output output, Target target,
                                      const DngBlockLayout& layout) {
  const bool cfa = output == Output::kCfa;
  uint16_t* buffer = target.buffer;
  const uint64_t size = target.size_bytes;
  const uint64_t pixels = uint64_t(info->geometry.raw_width) * uint64_t(info->geometry.raw_height);
  const uint64_t row = layout.row_samples * (output == Output::kMonoToRgb ? 3 : 1);
  std::optional<PlaneView> plane;
  if (buffer_holds(buffer, size, pixels * (cfa ? 1 : 3))) {
    plane = plane_in(buffer, size, row, layout.image_rows, row);
  }
  if (!plane) info->error_code = status_code(kLoaderOutputTooSmall);
  return plane;
}

// Reads the stored frame into `target`; false with the code stored when it cannot.
bool read_dng_uncompressed(_QVImageInfo* info, Output output, Target target, uint32_t bits) {
  if (target.buffer == nullptr || (info->strip_count == 0 && info->tile_count == 0)) {
    info->error_code = status_code(kDngMissingInput);
    return false;
  }
  // Full-colour data has three samples a pixel; CFA and monochrome data one.
  const uint64_t samples_per_pixel = raw_samples_per_pixel(info);
  DngBlockLayout layout;
  if (samples_per_pixel != (output == Output::kRgb ? 3u : 1u) ||
      !read_dng_block_layout(info, samples_per_pixel, &layout)) {
    info->error_code = status_code(kDngUnusableBlocks);
    return false;
  }
  if (output == Output::kMonoToRgb && !layout.single_block()) {
    info->error_code = status_code(kLoaderDataError);
    return false;
  }
  const std::optional<PlaneView> plane = output_plane(info, output, target, layout);
  if (!plane) return false;
  if (bits == 0 || bits > 32) {
    info->error_code = status_code(kDngUnusableBlocks);
    return false;
  }
  const SampleFormat format = sample_format(info, bits);
  if (!blocks_in_file(info, layout, format)) return false;
  const uint64_t fan = output == Output::kMonoToRgb ? 3 : 1;
  const uint64_t step = aligned_row_step(format, layout.block_samples);
  // Every band writes its own rows only, so the bands decode side by side.
  const std::vector<dispatch::RowBand> bands = dispatch::plan_bands(
      0, static_cast<int64_t>(layout.image_rows), dispatch::active_cpu_count(), kRowBandRule);
  dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t band) {
    const dispatch::RowBand& range = bands[static_cast<size_t>(band)];
    const uint64_t first = aligned_row(layout, step, static_cast<uint64_t>(range.begin));
    const auto band_end = static_cast<uint64_t>(range.end);
    const uint64_t end =
        band_end >= layout.image_rows ? layout.image_rows : aligned_row(layout, step, band_end);
    if (first >= end) return;
    BlockRowReader reader(format, layout.block_samples);
    for_each_dng_block_in_bands(
        layout, first / layout.block_rows, (end - 1) / layout.block_rows + 1,
        [&](const DngBlock& block) {
          if (block.left == 0 && loading_cancelled(info)) return false;
          const uint64_t top = std::max(first, block.top);
          const uint64_t bottom = std::min(end, block.top + block.rows);
          // blocks_in_file has found every block inside the view.
          reader.start_block(*file_bytes_from(info, layout.offsets[block.index]), top - block.top);
          const PlaneView area = plane->columns(block.left * fan, block.samples * fan);
          for (uint64_t r = top; r < bottom; ++r) {
            if (fan == 1) {
              reader.read(area.row(r));
            } else {
              reader.read_grey(area.row(r));
            }
          }
          return true;
        });
  });
  // A cancelled load still maps the levels of the bands it read.
  loader_cancelled(info);
  return true;
}

void load_dng_uncompressed(_QVImageInfo* info, Output output, uint32_t bits,
                           DngLevelSteps steps = {}) {
  if (!read_dng_uncompressed(info, output, record_target(info, output), bits)) return;
  finish_dng_levels(info, output == Output::kCfa ? DngLevelBuffer::kCfa : DngLevelBuffer::kRgb,
                    steps);
}

}  // namespace

void load_dng_rgb_raw(_QVImageInfo* info) {
  load_dng_uncompressed(info, Output::kRgb, info->bits_per_sample,
                        DngLevelSteps{.white_level_equalisation = true});
}

void load_dng_rgb8_raw(_QVImageInfo* info) { load_dng_uncompressed(info, Output::kRgb, 8); }

void load_dng_mono_raw(_QVImageInfo* info) {
  load_dng_uncompressed(info, Output::kMonoToRgb, info->bits_per_sample);
}

void load_dng_cfa8_raw(_QVImageInfo* info) { load_dng_uncompressed(info, Output::kCfa, 8); }

void load_dng_cfa_raw(_QVImageInfo* info) {
  load_dng_uncompressed(info, Output::kCfa, info->bits_per_sample);
}

bool read_dng_cfa_samples(_QVImageInfo* info, std::span<uint16_t> plane) {
  return read_dng_uncompressed(info, Output::kCfa, {plane.data(), plane.size_bytes()},
                               info->bits_per_sample);
}
