#pragma once

#include <cstdint>
#include <vector>

#include "platform/xmp/xmp_meta.h"

// Conversions between an XMP metadata object and the legacy blocks a file carries: an IPTC-IIM
// block, and an EXIF block (a little-endian TIFF stream with the primary, EXIF and GPS
// directories). The toolkit's own mappings do the work: its TIFF handler imports an IPTC block
// carried by a scratch TIFF, and its JPEG handler, writing XMP into a scratch JPEG, derives the
// EXIF segment and IPTC block that are taken from it. Every failure is caught here: the import
// keeps what arrived, the exports leave `block` as it was.

// Imports the IIM data sets of `bytes` into `meta`; properties the object already holds keep
// their values. Bytes that do not begin with a data set import nothing.
void ImportIPTCToXMP(const XmpMeta& meta, const uint8_t* bytes, int32_t length);

// Replaces `block` with the IPTC-IIM block of `meta` (empty when the metadata maps to no data
// set). `meta` itself is not changed.
void ExportXMPToIPTC(const XmpMeta& meta, std::vector<uint8_t>* block);

// Replaces `block` with the EXIF block of `meta` (empty when the metadata maps to no tag).
// `meta` itself is not changed.
void ExportXMPToExif(const XmpMeta& meta, std::vector<uint8_t>* block);
