#pragma once

#include <libraw/libraw.h>

// LibRaw's entry points the loaders call, with the types of the header built against.
struct LibRawLibrary {
  decltype(&libraw_init) init;
  decltype(&libraw_close) close;
  decltype(&libraw_open_file) open_file;
  decltype(&libraw_open_buffer) open_buffer;
  decltype(&libraw_unpack) unpack;
  decltype(&libraw_recycle) recycle;
  decltype(&libraw_recycle_datastream) recycle_datastream;
  decltype(&libraw_set_progress_handler) set_progress_handler;
  decltype(&libraw_set_dataerror_handler) set_dataerror_handler;
};

// LibRaw, loaded by the first load that needs it rather than at the program's start (LibRaw and
// its OpenMP runtime cost every start, and only a few formats go to it). Null when the library
// of the header's version is not installed or lacks an entry point.
const LibRawLibrary* libraw_library();
