#pragma once

#include <cstdint>
#include <cstdio>

#include "rawdecoder/stream_reader.h"

// Positions the stream at `offset`. An offset outside the stream (negative, or past its end)
// leaves it at the end, so the reads that follow yield zeroes as they would past the end of a
// file; memory streams refuse such seeks outright, which would leave the old position.
inline void seek_or_end(FILE* stream, int64_t offset) {
  if (!stream_seek(stream, offset)) fseeko(stream, 0, SEEK_END);
}
