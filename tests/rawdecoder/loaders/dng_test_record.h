#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace loader_tests {

// Blocks (strips or tiles) of an image as a DNG stores them: rows of block_samples samples,
// numbered left to right, then down. Tile samples beyond the image get `pad`; the last strip
// holds only the rows left.
struct BlockGrid {
  uint64_t rows = 0;
  uint64_t row_samples = 0;
  uint64_t block_rows = 0;
  uint64_t block_samples = 0;
  bool strips = false;
};

inline std::vector<std::vector<uint16_t>> split_blocks(std::span<const uint16_t> image,
                                                       const BlockGrid& g, uint16_t pad) {
  std::vector<std::vector<uint16_t>> blocks;
  for (uint64_t top = 0; top < g.rows; top += g.block_rows) {
    for (uint64_t left = 0; left < g.row_samples; left += g.block_samples) {
      const uint64_t rows = g.strips ? std::min(g.block_rows, g.rows - top) : g.block_rows;
      std::vector<uint16_t> block(rows * g.block_samples, pad);
      for (uint64_t r = 0; r < rows && top + r < g.rows; ++r) {
        for (uint64_t c = 0; c < g.block_samples && left + c < g.row_samples; ++c) {
          block[r * g.block_samples + c] = image[(top + r) * g.row_samples + left + c];
        }
      }
      blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

// The blocks laid into one file after a 16-byte lead, last block first, so that a loader has to
// follow the offset table.
struct BlockFile {
  std::vector<uint8_t> bytes;
  std::vector<int64_t> offsets;
};

inline BlockFile place_blocks(const std::vector<std::vector<uint8_t>>& blocks) {
  BlockFile file;
  file.bytes.assign(16, 0x5A);
  file.offsets.resize(blocks.size());
  for (size_t i = blocks.size(); i-- > 0;) {
    file.offsets[i] = static_cast<int64_t>(file.bytes.size());
    file.bytes.insert(file.bytes.end(), blocks[i].begin(), blocks[i].end());
  }
  return file;
}

// A record over a file with DNG raw-data fields; owns the output buffers it attaches and hands
// the tables and DNG blocks to the record, which frees them.
class DngRecord {
 public:
  explicit DngRecord(std::vector<uint8_t> bytes) : record_(std::move(bytes)) {}

  _QVImageInfo* get() { return record_.get(); }
  _QVImageInfo* operator->() { return record_.get(); }

  void set_frame(int32_t raw_width, int32_t raw_height, uint16_t samples_per_pixel, uint16_t bits) {
    _QVImageInfo* info = get();
    info->geometry.raw_width = info->geometry.width = raw_width;
    info->geometry.raw_height = info->geometry.height = raw_height;
    info->samples_per_pixel = samples_per_pixel;
    info->bits_per_sample = bits;
  }

  // Output buffers of `samples` samples (default: the frame's), filled with kUntouchedSample.
  std::vector<uint16_t>& use_cfa(int64_t samples = -1) {
    return attach(cfa_, get()->cfa_pix, get()->cfa_pix_size, samples, 1);
  }
  std::vector<uint16_t>& use_rgb(int64_t samples = -1) {
    return attach(rgb_, get()->img_pix, get()->img_pix_size, samples, 3);
  }

  void set_strips(const std::vector<int64_t>& offsets, int32_t rows_per_strip) {
    get()->strip_count = static_cast<int32_t>(offsets.size());
    replace_block(get()->strip_offsets, copy_block(offsets));
    get()->rows_per_strip = rows_per_strip;
  }
  void set_tiles(const std::vector<int64_t>& offsets, int32_t tile_width, int32_t tile_height) {
    get()->tile_count = static_cast<int32_t>(offsets.size());
    replace_block(get()->tile_offsets, copy_block(offsets));
    get()->tile_width = tile_width;
    get()->tile_height = tile_height;
  }

  _DNG_ImageData* dng() { return dng_image_data_for_writing(get()); }
  void set_linearization(const std::vector<uint16_t>& table) {
    dng()->linearization_table_count = static_cast<uint32_t>(table.size());
    replace_block(dng()->linearization_table, copy_block(table));
  }
  void set_opcode_list(int number, const std::vector<uint8_t>& bytes) {
    const auto length = static_cast<uint32_t>(bytes.size());
    _QVImageInfo* info = get();
    replace_block(number == 1   ? info->dng.dng_opcode_list1
                  : number == 2 ? info->dng.dng_opcode_list2
                                : info->dng.dng_opcode_list3,
                  copy_block(bytes));
    (number == 1   ? info->dng.dng_opcode_list1_length
     : number == 2 ? info->dng.dng_opcode_list2_length
                   : info->dng.dng_opcode_list3_length) = length;
  }

  const std::vector<uint16_t>& cfa() const { return cfa_; }
  const std::vector<uint16_t>& rgb() const { return rgb_; }

 private:
  template <class T>
  static HeapArray<T> copy_block(const std::vector<T>& values) {
    HeapArray<T> block = heap_array_zeroed<T>(values.size());
    std::copy(values.begin(), values.end(), block.get());
    return block;
  }

  std::vector<uint16_t>& attach(std::vector<uint16_t>& buffer, uint16_t*& slot, uint64_t& size,
                                int64_t samples, uint64_t per_pixel) {
    const uint64_t frame =
        uint64_t(get()->geometry.raw_width) * uint64_t(get()->geometry.raw_height) * per_pixel;
    buffer.assign(samples >= 0 ? uint64_t(samples) : frame, kUntouchedSample);
    slot = buffer.data();
    size = buffer.size() * sizeof(uint16_t);
    return buffer;
  }

  LoaderRecord record_;
  std::vector<uint16_t> cfa_;
  std::vector<uint16_t> rgb_;
};

}  // namespace loader_tests
