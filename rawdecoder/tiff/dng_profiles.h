#pragma once

#include <cstdint>
#include <span>

class IfdPass;
struct IfdEntry;

// AsShotICCProfile into the record's second profile slot (CurrentICCProfile, read like the ICC
// profile tag, fills the first); a profile that does not verify leaves the slot empty.
void read_as_shot_icc_profile(IfdPass& pass, const IfdEntry& entry);

// AsShotPreProfileMatrix / CurrentPreProfileMatrix: nine SRATIONALs into a 3 x 3 float matrix,
// row by row. Other types and counts, and matrices with a zero denominator, are passed over.
void read_pre_profile_matrix(IfdPass& pass, const IfdEntry& entry, float*& slot);

// DNGPrivateData: in a DNG, the source raw file's maker note or Leaf metadata; in a Sony raw
// (no DNG tag record), the private IFD or, for the DSLR-A100, its block header.
void read_dng_private_data(IfdPass& pass, const IfdEntry& entry);

// Where a DNG's private data leads. `head` holds the first bytes of the data (20 are looked at)
// found at file position `position`; `entry_offset` is the entry's stored offset.
enum class PrivateDataKind {
  kNone,
  kPentaxMakerNote,         // a PENTAX or RICOH maker note as the data itself
  kLeafMetadata,            // "Adobe" "Leaf": Leaf metadata in its own byte order, base 0
  kCanonMakerNote,          // "Adobe" "MakN" of a Canon file
  kPentaxSamsungMakerNote,  // "Adobe" "MakN" of a PENTAX, SAMSUNG, AOC or Asahi file
};
struct PrivateDataTarget {
  PrivateDataKind kind = PrivateDataKind::kNone;
  int64_t base = 0;
  int64_t offset = 0;
  int16_t order = 0;
};
PrivateDataTarget locate_dng_private_data(std::span<const uint8_t> head, int64_t position,
                                          int64_t ifd_base, uint32_t entry_offset,
                                          int16_t file_order, const char* make);
