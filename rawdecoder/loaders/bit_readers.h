#pragma once

#include <cstdint>

#include "rawdecoder/image_info.h"

// The three bit readers whose state lives in the record. Each loader starts the one it uses
// before its first read; all read most significant bit first.

// ---- Record reader: getbits_buf, getbits_buf_pos, get_buffer, bits_left ----------------------
// Reads ifp in 131072-byte blocks and feeds a 64-bit accumulator a byte at a time. A short
// read at the end of the file zero-fills the rest of the block, so stale bytes of an earlier
// block are never decoded again.

inline constexpr int32_t kGetbitsBlockSize = 131072;
// Bytes of the previous block kept in front of the current one, so that the bytes still held
// in the accumulator (at most 8, each possibly followed by a skipped byte) can be given back.
inline constexpr int32_t kGetbitsLookback = 16;

// Whether the byte after every 0xFF is dropped (JPEG-coded data). The mode is the loader's
// choice and is stored in zero_after_ff when the reader starts.
enum class ByteStuffing : int32_t { kNone = 0, kSkipAfterFF = 1 };

// Starts the reader: allocates getbits_buf when it is null (false when that fails; the loader
// then stores kStatusOutOfMemory), discards buffered bytes and empties the accumulator.
// Reading continues from the stream's position, so a loader that restarts mid-data seeks first.
bool getbits_reset(_QVImageInfo* info, ByteStuffing stuffing);

// Reads the next block of ifp into getbits_buf (out of line; the hot path stays small).
void getbits_read_block(_QVImageInfo* info);

inline uint8_t getbits_next_byte(_QVImageInfo* info) {
  if (info->getbits_buf_pos >= kGetbitsBlockSize) getbits_read_block(info);
  const uint8_t byte =
      static_cast<uint8_t>(info->getbits_buf[kGetbitsLookback + info->getbits_buf_pos++]);
  if (byte == 0xFF && info->zero_after_ff) ++info->getbits_buf_pos;
  return byte;
}

// Tops the accumulator up to 57..64 bits.
inline void getbits_fill(_QVImageInfo* info) {
  while (info->bits_left <= 56) {
    info->get_buffer = info->get_buffer << 8 | getbits_next_byte(info);
    info->bits_left += 8;
  }
}

// The next n bits (1 to 32) without consuming them; fills first when fewer are held. Other
// counts give 0 and consume nothing.
inline uint32_t getbits_peek(_QVImageInfo* info, int n) {
  if (n <= 0 || n > 32) return 0;
  if (info->bits_left < n) getbits_fill(info);
  return static_cast<uint32_t>((info->get_buffer >> (info->bits_left - n)) &
                               ((uint64_t{1} << n) - 1));
}

inline uint32_t getbits_read(_QVImageInfo* info, int n) {
  const uint32_t value = getbits_peek(info, n);
  if (n > 0 && n <= 32) info->bits_left -= n;
  return value;
}

// Walks a decode tree one bit at a time to a leaf and returns its value.
int32_t getbits_walk_tree(_QVImageInfo* info, const _DCRawDecode* root);

// True when bits were taken from beyond the end of the data (the zero fill of a short block).
bool getbits_past_end(const _QVImageInfo* info);

// Restart handling of JPEG-coded data read with kSkipAfterFF: gives back the whole bytes still
// held in the accumulator (the partly used byte ends the interval), then searches the raw bytes
// for the next marker 0xFFD0 to 0xFFDF and leaves the reader, empty, just after it. False when
// the data end first.
bool getbits_restart_after_marker(_QVImageInfo* info);

// ---- Byte reader: dcraw_bitbuf, dcraw_vbits, dcraw_reset ------------------------------------
// A 32-bit accumulator fed by single-character reads of ifp. With JPEG marker handling 0xFF 0x00
// is a data 0xFF and 0xFF followed by anything else stops refilling for good (dcraw_reset).
// Once the reader has handed out more bits than it held, dcraw_vbits is negative and every
// later taking gives 0 until the next reset.

enum class MarkerHandling { kNone, kJpegMarkers };

void byte_reader_reset(_QVImageInfo* info);

// Takes n bits (1 to 25). Bits missing at the end of the data or at a marker read as 0.
uint32_t byte_reader_bits(_QVImageInfo* info, int n, MarkerHandling markers);

// Decodes one symbol with a table from make_huffman_table: entry 0 is the index width k, entry
// 1 + i holds (code length << 8) | symbol for every k-bit prefix i. A code that runs past the
// held bits stores kLoaderDataError in error_code and gives 0.
uint32_t byte_reader_huff(_QVImageInfo* info, const uint16_t* table, MarkerHandling markers);

// ---- Word reader: bitbuf, vbits ----------------------------------------------------------------
// A 64-bit accumulator fed by 32-bit words of ifp in the record's byte order; words past the
// end of the file are zero.

void word_reader_reset(_QVImageInfo* info);

// Takes n bits (0 to 32).
uint32_t word_reader_bits(_QVImageInfo* info, int n);

int32_t word_reader_walk_tree(_QVImageInfo* info, const _DCRawDecode* root);
