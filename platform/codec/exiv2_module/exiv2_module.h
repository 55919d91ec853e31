#pragma once

#include <cstddef>
#include <cstdint>

// The Exiv2 module's entry point. Exiv2's interface is C++ and its start-up (tag tables, its own
// XMP toolkit) costs every start of the program, so the EXIF and IPTC reader over it is a module
// of its own, opened by the first standard image whose metadata is read (exiv2_library.h); only
// plain structs cross its boundary.

extern "C" {

// The value types the reader tells apart by number; Exiv2 numbers types as EXIF does.
enum Exiv2ValueType : int32_t { kExiv2UnsignedByte = 1, kExiv2Ascii = 2 };

// One EXIF datum or IPTC data set as Exiv2 holds it; pointers live for the sink's call only.
struct Exiv2Datum {
  const char* key;    // Exiv2's key, "Exif.Photo.FNumber"
  const char* group;  // Exiv2's group name, "GPSInfo"
  uint16_t tag;       // the EXIF tag or IPTC data set number
  uint16_t record;    // the IPTC record; 0 for EXIF
  int32_t type;       // Exiv2's type number
  // For integer and rational types, `count` values: the integers, or numerators over
  // denominators; otherwise none.
  int64_t count;
  const int64_t* numerators;
  const int64_t* denominators;
  const char* text;  // the value as Exiv2 prints it (ASCII values, IPTC data sets)
  size_t text_size;
  int32_t is_comment;  // an EXIF text under its character code, decoded into `comment`
  const char* comment;
  size_t comment_size;
};

// Receives each datum; EXIF first, then IPTC.
using Exiv2DatumSink = void (*)(void* context, const Exiv2Datum* datum);

// Reads the metadata of a JPEG, TIFF, PNG, Photoshop or ISO base-media (HEIF, JPEG XL) file in
// memory; zero when the bytes are another kind or Exiv2 cannot read them.
int32_t quillmark_exiv2_read_metadata(const uint8_t* bytes, size_t size, Exiv2DatumSink sink,
                                      void* context);
}
