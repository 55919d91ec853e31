#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct _QVImageInfo;
struct _TIFF_ImageData;

// Identifies the TIFF structure whose header stands at file position `base`: walks the IFD
// chain into the record's per-IFD list, moves a lone second embedded profile into the first
// slot, lets the DNG or maker rules (or the default rules for other makes) choose the raw and
// preview images, and releases the per-IFD list. Failures stay in the record.
void identify_tiff_raw(int64_t base, _QVImageInfo* info);

// Chooses the loader a tag of the IFDs just read named (loader_tag) and clears the mark, so that
// a later walk chooses again only if it meets such a tag itself.
void choose_tag_named_loader(_QVImageInfo* info);

// Which identification rules a TIFF-based file's make and model call for, in the order the
// make tests run (the first match wins).
enum class MakerRules {
  kCanon,
  kNikon,
  kSony,
  kOlympus,
  kFuji,
  kEpson,
  kPentaxSamsung,
  kPhaseOne,
  kMamiyaZd,
  kLeafMamiya,
  kHasselblad,
  kKodak,
  kSinar,
  kPanasonicLeica,
  kKonicaMinolta,  // no rules of their own
  kDefault,
};
MakerRules choose_maker_rules(const char* make, const char* model);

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

// The first strip's offset and byte count of an IFD, or its first tile's when it has no strips;
// 0 where the IFD stores none.
int64_t first_piece_offset(const _TIFF_ImageData& ifd);
uint32_t first_piece_length(const _TIFF_ImageData& ifd);
// The IFD's first strip or tile as the raw data, and its size as the raw size.
void take_raw_piece(_QVImageInfo* info, const _TIFF_ImageData& ifd);
