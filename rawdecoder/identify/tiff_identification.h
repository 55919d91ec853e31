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
