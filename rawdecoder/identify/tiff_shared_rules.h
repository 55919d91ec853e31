#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;
struct _TIFF_ImageData;

// The per-IFD records the walk left in the record.
std::span<_TIFF_ImageData* const> tiff_ifd_records(const _QVImageInfo* info);
// Releases every per-IFD record and empties the list.
void release_tiff_ifd_records(_QVImageInfo* info);

// The preview rules the maker rules share. The JPEG-preview rule takes the IFD's embedded JPEG
// (only when it has both offset and length); the stored-preview rule its first strip or tile.
void apply_jpeg_preview_rule(_QVImageInfo* info, const _TIFF_ImageData& ifd);
void apply_stored_preview_rule(_QVImageInfo* info, const _TIFF_ImageData& ifd);
// The stored-preview rule with its variants: the IFD's orientation (1 when it has none and no
// preview orientation is set), a JPEG stream for compression 7, YCbCr samples (thumb_spp 99)
// for photometric 6.
void apply_stored_preview_variants(_QVImageInfo* info, const _TIFF_ImageData& ifd);
// A reduced-resolution IFD as the preview: its JPEG pair (with its orientation) replaces any
// earlier preview; else its single strip or tile, when no preview is chosen yet.
void take_dng_preview(_QVImageInfo* info, const _TIFF_ImageData& ifd);

// The first strip's offset and byte count of an IFD, or its first tile's when it has no strips;
// 0 where the IFD stores none.
int64_t first_piece_offset(const _TIFF_ImageData& ifd);
uint32_t first_piece_length(const _TIFF_ImageData& ifd);
// The bytes an image's strips (or tiles) cover, from the first piece's start to the furthest end
// of the pieces at or after it: the loaders read an image stored in several pieces as one run,
// and the size rules need the whole of it. Ends are reckoned in 64 bits; a span that does not fit
// the record's 32 bits is cut there, past any file this program reads. A span reaching beyond the
// file's end is kept as the file declares it: the loaders' bounded reads then report the cut.
uint32_t raw_data_span(const _TIFF_ImageData& ifd);
// The IFD's first strip or tile as the start of the raw data, the span of its pieces as the raw
// data's length, and its size as the raw size.
void take_raw_piece(_QVImageInfo* info, const _TIFF_ImageData& ifd);
