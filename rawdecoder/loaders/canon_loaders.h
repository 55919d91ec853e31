#pragma once

#include <cstdint>

struct _QVImageInfo;

// Loaders of Canon's lossless-JPEG raw data: the full CR2 frame with its vertical slices, the
// reduced-size (sRAW, mRAW) luma and chroma streams and the second frame of dual-pixel files.

// Codes of the Canon loaders besides the frame's; an unslicing buffer that cannot be had is
// kNoMemoryShownAsOpenFailure.
inline constexpr int32_t kCanonFrameHeader = -2004;    // frame header rejected
inline constexpr int32_t kCanonScanHeader = -2005;     // no scan, or its header rejected
inline constexpr int32_t kCanonDecoderSetup = -2006;   // a table missing or set-up failed
inline constexpr int32_t kCanonDualPixelSeek = -2033;  // the second frame cannot be reached

// The stream at data_offset into cfa_pix in the full layout, put back together from its slices
// (cr2_slice), with the black level measured in the masked left columns (canon_black_margin)
// and the tone curve applied when the file has one; then the dual-pixel frame when there is
// one.
void load_canon_cr2_raw(_QVImageInfo* info);

// The second frame of a dual-pixel file, at data_offset_canon_dual_pixel, into
// cfa_pix_canon_dual_pixel, unsliced like the main frame. No levels are measured.
void load_canon_dual_pixel_raw(_QVImageInfo* info);

// A reduced-size stream (4:2:2 or 4:2:0 luma and chroma) at the stream's position, converted to
// camera RGB with sraw_mul into img_pix, three samples a pixel.
void load_canon_sraw_raw(_QVImageInfo* info);

// Older PowerShots: 10-bit samples packed in little-endian 16-bit words, the whole stored
// frame read, its masked border averaged into black, dead (zero) photosites mended. A file
// shorter than its layout is a data error.
void load_canon_10bit_raw(_QVImageInfo* info);
