#include "rawdecoder/loaders/bit_readers.h"

#include <cstring>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/stream_reader.h"

namespace {

// getbits_buf: the look-back bytes, the block, then the count of the block's bytes that came
// from the file.
constexpr uint64_t kGetbitsAllocation = kGetbitsLookback + kGetbitsBlockSize + sizeof(int32_t);

void set_valid_bytes(_QVImageInfo* info, int32_t count) {
  std::memcpy(info->getbits_buf + kGetbitsLookback + kGetbitsBlockSize, &count, sizeof count);
}

int32_t valid_bytes(const _QVImageInfo* info) {
  int32_t count;
  std::memcpy(&count, info->getbits_buf + kGetbitsLookback + kGetbitsBlockSize, sizeof count);
  return count;
}

// Position of the first whole byte still held in the accumulator; a held 0xFF also accounts
// for the byte skipped after it.
int32_t first_held_position(const _QVImageInfo* info) {
  int32_t position = info->getbits_buf_pos;
  const int held_bytes = info->bits_left > 0 ? info->bits_left / 8 : 0;
  for (int i = 0; i < held_bytes; ++i) {
    const uint8_t byte = static_cast<uint8_t>(info->get_buffer >> (8 * i));
    position -= (byte == 0xFF && info->zero_after_ff) ? 2 : 1;
  }
  return position;
}

}  // namespace

bool getbits_reset(_QVImageInfo* info, ByteStuffing stuffing) {
  if (!info->getbits_buf) {
    HeapArray<char> block = heap_array_zeroed<char>(kGetbitsAllocation);
    if (!block) return false;
    info->getbits_buf = block.release();
  }
  set_valid_bytes(info, kGetbitsBlockSize);
  info->zero_after_ff = static_cast<int32_t>(stuffing);
  info->getbits_buf_pos = kGetbitsBlockSize;
  info->get_buffer = 0;
  info->bits_left = 0;
  return true;
}

void getbits_read_block(_QVImageInfo* info) {
  char* block = info->getbits_buf + kGetbitsLookback;
  std::memcpy(info->getbits_buf, block + kGetbitsBlockSize - kGetbitsLookback, kGetbitsLookback);
  uint64_t got = 0;
  if (info->ifp) {
    got = read_bytes(info->ifp, block, kGetbitsBlockSize);
  } else {
    std::memset(block, 0, kGetbitsBlockSize);
  }
  set_valid_bytes(info, static_cast<int32_t>(got));
  info->getbits_buf_pos -= kGetbitsBlockSize;
}

namespace {

// Follows one bit per level to a leaf; a half-built inner node (second branch missing) ends the
// walk instead of leading to null.
template <class NextBit>
int32_t walk_tree(const _DCRawDecode* node, NextBit next_bit) {
  if (!node) return 0;
  while (node->branch[0]) {
    const _DCRawDecode* next = node->branch[next_bit()];
    if (!next) break;
    node = next;
  }
  return node->leaf;
}

}  // namespace

int32_t getbits_walk_tree(_QVImageInfo* info, const _DCRawDecode* node) {
  return walk_tree(node, [info] { return getbits_read(info, 1); });
}

namespace {

bool stream_ended(FILE* stream) { return !stream || std::feof(stream) || std::ferror(stream); }

}  // namespace

bool getbits_past_end(const _QVImageInfo* info) {
  return info->getbits_buf && first_held_position(info) > valid_bytes(info);
}

bool getbits_restart_after_marker(_QVImageInfo* info) {
  info->getbits_buf_pos = first_held_position(info);
  info->get_buffer = 0;
  info->bits_left = 0;

  uint32_t mark = 0;
  for (;;) {
    if (info->getbits_buf_pos >= kGetbitsBlockSize) {
      if (stream_ended(info->ifp)) return false;
      getbits_read_block(info);
    }
    const uint8_t byte =
        static_cast<uint8_t>(info->getbits_buf[kGetbitsLookback + info->getbits_buf_pos++]);
    mark = (mark << 8 | byte) & 0xFFFF;
    if ((mark >> 4) == 0xFFD) return true;
  }
}

void byte_reader_reset(_QVImageInfo* info) {
  info->dcraw_bitbuf = 0;
  info->dcraw_vbits = 0;
  info->dcraw_reset = 0;
}

namespace {

void byte_reader_refill(_QVImageInfo* info, int n, MarkerHandling markers) {
  if (!info->ifp) return;
  while (!info->dcraw_reset && info->dcraw_vbits < n) {
    const int c = std::fgetc(info->ifp);
    if (c == EOF) return;
    if (markers == MarkerHandling::kJpegMarkers && c == 0xFF && std::fgetc(info->ifp) != 0) {
      info->dcraw_reset = 1;
      return;
    }
    info->dcraw_bitbuf = info->dcraw_bitbuf << 8 | static_cast<uint32_t>(c);
    info->dcraw_vbits += 8;
  }
}

// The n bits below the highest held bit; bits the reader does not hold read as 0.
uint32_t byte_reader_window(const _QVImageInfo* info, int n) {
  const int held = info->dcraw_vbits;
  if (n <= 0 || held <= 0) return 0;
  const uint64_t bits = info->dcraw_bitbuf & ((uint64_t{1} << held) - 1);
  return static_cast<uint32_t>((bits << n) >> held);
}

}  // namespace

uint32_t byte_reader_bits(_QVImageInfo* info, int n, MarkerHandling markers) {
  if (n <= 0 || n > 25 || info->dcraw_vbits < 0) return 0;
  byte_reader_refill(info, n, markers);
  const uint32_t value = byte_reader_window(info, n);
  info->dcraw_vbits -= n;
  return value;
}

uint32_t byte_reader_huff(_QVImageInfo* info, const uint16_t* table, MarkerHandling markers) {
  const int width = table[0];
  if (width > 16 || info->dcraw_vbits < 0) return 0;
  byte_reader_refill(info, width, markers);
  const uint16_t entry = table[1 + byte_reader_window(info, width)];
  info->dcraw_vbits -= entry >> 8;
  if (info->dcraw_vbits < 0) {
    loader_data_error(info);
    return 0;
  }
  return entry & 0xFF;
}

void word_reader_reset(_QVImageInfo* info) {
  info->bitbuf = 0;
  info->vbits = 0;
}

uint32_t word_reader_bits(_QVImageInfo* info, int n) {
  if (n <= 0 || n > 32) return 0;
  if (info->vbits < n) {
    const uint32_t word = info->ifp ? read_u32(info->ifp, info->order) : 0;
    info->bitbuf = info->bitbuf << 32 | word;
    info->vbits += 32;
  }
  const uint32_t value = static_cast<uint32_t>((info->bitbuf << (64 - info->vbits)) >> (64 - n));
  info->vbits -= n;
  return value;
}

int32_t word_reader_walk_tree(_QVImageInfo* info, const _DCRawDecode* node) {
  return walk_tree(node, [info] { return word_reader_bits(info, 1); });
}
