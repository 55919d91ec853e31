#pragma once

#include <cstdint>
#include <cstdio>

// The raw member of an EIP (zip) package seen as a file of its own: a read-only stdio stream
// over `length` bytes at `offset` of an open descriptor. Positions count from the member's
// first byte, its end is the member's end, and reads never go past it.

// The stream owns `fd` (closed with the stream, or at once when no stream can be made). Null
// when the window is unusable or the stream cannot be made.
FILE* open_eip_window_stream(int fd, int64_t offset, uint32_t length);
