#pragma once

#include <cstdint>

#include "platform/foundation/status_code.h"

struct _QVImageInfo;

// Loaders that hand compressed raw variants the decoder does not read itself to LibRaw, and copy
// its unpacked 16-bit CFA frame into cfa_pix when LibRaw's frame has exactly the raw_width x
// raw_height that identification found. Each keeps one LibRaw handle for the process, used by
// one load at a time. Loads of EIP members hand LibRaw the member's bytes, not the package.
// A file whose raw data tables reach past the load's view is refused before LibRaw reads it
// (kLoaderDataError), and a data error LibRaw reports during the load fails it with the unpack
// code: LibRaw goes on decoding after one.

// Codes of the loaders, by family: Sony, Olympus and CR3 (A); Hasselblad and Panasonic (B).
enum class LibRawError : int32_t {
  kLibRawMissingInput = -9292,  // no cfa_pix, or no file path
  kLibRawInitFailedA = -2004,
  kLibRawOutOfMemoryA = -2003,
  kLibRawOpenFailedA = -2002,
  kLibRawUnpackFailedA = -2001,  // or LibRaw reported a data error
  kLibRawSizeMismatchA = -2000,
  kLibRawFailedB = -9110,  // every LibRaw failure of family B, data errors included
};
using enum LibRawError;
template <>
inline constexpr bool kStatusCodeFamily<LibRawError> = true;

void load_sony_libraw_raw(_QVImageInfo* info);
void load_olympus_libraw_raw(_QVImageInfo* info);
void load_hasselblad_libraw_raw(_QVImageInfo* info);
void load_hasselblad_libraw2_raw(_QVImageInfo* info);
void load_panasonic_libraw_raw(_QVImageInfo* info);
void load_canon_cr3_libraw_raw(_QVImageInfo* info);
