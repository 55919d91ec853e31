/*
 * Reads raw bytes and numbers from a stdio stream and tolerates short files. The multi-byte
 * integer readers fill a small buffer through read_bytes and let load_u16, load_u32 or load_u64
 * apply the byte order; the float readers reinterpret the bits of those integers. The position
 * helpers rest on stream_size, which moves the stream to its end and back.
 */
#include "rawdecoder/record/stream_reader.h"

#include <cstring>

uint64_t read_bytes(FILE* stream, void* out, uint64_t count) {
  size_t got = std::fread(out, 1, count, stream);
  // Clearing the tail keeps a cut value defined: if two of four bytes arrive, the other two are 0.
  if (got < count) std::memset(static_cast<uint8_t*>(out) + got, 0, count - got);
  return got;
}

uint8_t read_u8(FILE* stream) {
  int c = std::fgetc(stream);
  return c == EOF ? 0 : static_cast<uint8_t>(c);
}

uint16_t read_u16(FILE* stream, int16_t order) {
  uint8_t b[2];
  read_bytes(stream, b, sizeof b);
  return load_u16(b, order);
}

uint32_t read_u32(FILE* stream, int16_t order) {
  uint8_t b[4];
  read_bytes(stream, b, sizeof b);
  return load_u32(b, order);
}

uint64_t read_u64(FILE* stream, int16_t order) {
  uint8_t b[8];
  read_bytes(stream, b, sizeof b);
  return load_u64(b, order);
}

float read_f32(FILE* stream, int16_t order) {
  uint32_t bits = read_u32(stream, order);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double read_f64(FILE* stream, int16_t order) {
  uint64_t bits = read_u64(stream, order);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int64_t stream_tell(FILE* stream) { return ftello(stream); }

int64_t stream_size(FILE* stream) {
  off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(stream);
  fseeko(stream, here, SEEK_SET);
  return end;
}

int64_t stream_remaining(FILE* stream) {
  int64_t here = stream_tell(stream), size = stream_size(stream);
  if (here < 0 || size < 0 || here >= size) return 0;
  return size - here;
}

bool stream_seek(FILE* stream, int64_t offset) {
  if (offset < 0) return false;
  int64_t size = stream_size(stream);
  // An offset equal to the size is accepted: in a 100-byte file 100 can be sought and 101 is
  // refused.
  if (size < 0 || offset > size) return false;
  return fseeko(stream, offset, SEEK_SET) == 0;
}
