#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/codec/byte_order.h"

// Reads through the decoder's stdio stream in a file's byte order. A value read past the end
// of the file is zero, so parsers go on quietly; anything that sizes an allocation or a loop
// from file data checks it against stream_remaining() first.

uint8_t read_u8(FILE* stream);
uint16_t read_u16(FILE* stream, int16_t order);
uint32_t read_u32(FILE* stream, int16_t order);
uint64_t read_u64(FILE* stream, int16_t order);
float read_f32(FILE* stream, int16_t order);
double read_f64(FILE* stream, int16_t order);

// Reads up to `count` bytes; the rest of `out` is zero-filled. Returns the bytes really read.
uint64_t read_bytes(FILE* stream, void* out, uint64_t count);

int64_t stream_tell(FILE* stream);
// Total size of the stream in bytes; the position is left unchanged. -1 when unknown.
int64_t stream_size(FILE* stream);
// Bytes from the current position to the end (0 when at or past the end, or unknown).
int64_t stream_remaining(FILE* stream);
// Seeks to an absolute offset; refuses negative offsets and offsets past the end.
bool stream_seek(FILE* stream, int64_t offset);
