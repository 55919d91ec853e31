#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>

#include "platform/codec/bit_reader.h"
#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/dng_block_layout.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record_heap.h"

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
  if (!inside) info->error_code = kDngUnusableBlocks;
  return inside;
}

uint16_t saturate(uint32_t value) {
  return static_cast<uint16_t>(std::min<uint32_t>(value, 65535));
}

// Reads one stored block row of `samples` samples as host values; samples above 16 bits
// saturate.
class BlockRowReader {
 public:
  BlockRowReader(_QVImageInfo* info, SampleFormat format) : info_(info), format_(format) {}

  bool allocate(uint64_t samples) {
    row_ = heap_array_zeroed<uint16_t>(samples);
    if (format_.coding == Coding::kBytes || format_.coding == Coding::kLongs) {
      bytes_ = heap_array_zeroed<uint8_t>(samples * (format_.bits / 8));
      return row_ && bytes_;
    }
    return row_ != nullptr;
  }

  // Moves to a block's first row; a bit stream starts afresh in every block. Returns 0 or the
  // failure's code.
  int32_t start_block(int64_t offset) {
    const std::optional<std::span<const uint8_t>> block = file_bytes_from(info_, offset);
    if (!block) return kDngUnusableBlocks;
    bytes_in_ = ByteReader(block->data(), block->size());
    bits_in_ = BitReader(*block);
    return 0;
  }

  const uint16_t* read(uint64_t samples) {
    uint16_t* row = row_.get();
    switch (format_.coding) {
      case Coding::kBytes:
        bytes_in_.read_bytes(bytes_.get(), samples);
        std::copy(bytes_.get(), bytes_.get() + samples, row);
        break;
      case Coding::kWords:
        bytes_in_.read_bytes(row, samples * 2);
        if (format_.swap) {
          for (uint64_t i = 0; i < samples; ++i) row[i] = __builtin_bswap16(row[i]);
        }
        break;
      case Coding::kLongs:
        bytes_in_.read_bytes(bytes_.get(), samples * 4);
        for (uint64_t i = 0; i < samples; ++i) {
          uint32_t value;
          std::memcpy(&value, bytes_.get() + 4 * i, 4);
          row[i] = saturate(format_.swap ? __builtin_bswap32(value) : value);
        }
        break;
      case Coding::kBits:
        for (uint64_t i = 0; i < samples; ++i) {
          row[i] = saturate(bits_in_.read(static_cast<int>(format_.bits)));
        }
        break;
    }
    return row;
  }

 private:
  _QVImageInfo* info_;
  SampleFormat format_;
  HeapArray<uint16_t> row_;
  HeapArray<uint8_t> bytes_;
  ByteReader bytes_in_{nullptr, 0};
  BitReader bits_in_{std::span<const uint8_t>{}};
};

struct Destination {
  uint16_t* samples;
  uint64_t row_samples;  // samples of one image row as stored (the block walk's columns)
  Output output;
};

void store_row(const Destination& to, uint64_t row, uint64_t left, const uint16_t* values,
               uint64_t count) {
  if (to.output != Output::kMonoToRgb) {
    std::memcpy(to.samples + row * to.row_samples + left, values, count * sizeof(uint16_t));
    return;
  }
  uint16_t* pixel = to.samples + (row * to.row_samples + left) * 3;
  for (uint64_t c = 0; c < count; ++c, pixel += 3) pixel[0] = pixel[1] = pixel[2] = values[c];
}

// The output buffer for `output`, when it holds the whole stored frame.
bool output_buffer(_QVImageInfo* info, Output output, Destination* to) {
  const bool cfa = output == Output::kCfa;
  uint16_t* buffer = cfa ? info->cfa_pix : info->img_pix;
  const uint64_t size = cfa ? info->cfa_pix_size : info->img_pix_size;
  const uint64_t pixels = uint64_t(info->raw_width) * uint64_t(info->raw_height);
  if (!buffer_holds(buffer, size, pixels * (cfa ? 1 : 3))) {
    info->error_code = kLoaderOutputTooSmall;
    return false;
  }
  to->samples = buffer;
  to->output = output;
  return true;
}

void load_dng_uncompressed(_QVImageInfo* info, Output output, uint32_t bits,
                           DngLevelSteps steps = {}) {
  const bool cfa = output == Output::kCfa;
  if ((cfa ? info->cfa_pix : info->img_pix) == nullptr ||
      (info->strip_count == 0 && info->tile_count == 0)) {
    info->error_code = kDngMissingInput;
    return;
  }
  // Full-colour data has three samples a pixel; CFA and monochrome data one.
  const uint64_t samples_per_pixel = raw_samples_per_pixel(info);
  DngBlockLayout layout;
  if (samples_per_pixel != (output == Output::kRgb ? 3u : 1u) ||
      !read_dng_block_layout(info, samples_per_pixel, &layout)) {
    info->error_code = kDngUnusableBlocks;
    return;
  }
  if (output == Output::kMonoToRgb && !layout.single_block()) {
    info->error_code = kLoaderDataError;
    return;
  }
  Destination to;
  if (!output_buffer(info, output, &to)) return;
  to.row_samples = layout.row_samples;
  if (bits == 0 || bits > 32) {
    info->error_code = kDngUnusableBlocks;
    return;
  }
  const SampleFormat format = sample_format(info, bits);
  if (!blocks_in_file(info, layout, format)) return;
  BlockRowReader reader(info, format);
  if (!reader.allocate(layout.block_samples)) {
    info->error_code = kStatusOutOfMemory;
    return;
  }

  bool failed = false;
  for_each_dng_block(layout, [&](const DngBlock& block) {
    if (block.left == 0 && loader_cancelled(info)) return false;
    if (const int32_t status = reader.start_block(layout.offsets[block.index]); status != 0) {
      info->error_code = status;
      failed = true;
      return false;
    }
    for (uint64_t r = 0; r < block.rows; ++r) {
      store_row(to, block.top + r, block.left, reader.read(layout.block_samples), block.samples);
    }
    return true;
  });
  if (failed) return;
  finish_dng_levels(info, cfa ? DngLevelBuffer::kCfa : DngLevelBuffer::kRgb, steps);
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
