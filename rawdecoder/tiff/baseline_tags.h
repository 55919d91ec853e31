#pragma once

#include <cstdint>

class IfdPass;
struct IccProfile;
struct IfdEntry;

// Tags every TIFF-based file may carry: image structure, strips and tiles (into the IFD's
// record), strings, the converter test of the Software tag, sub-IFDs, XMP, IPTC and ICC blocks,
// the EXIF and GPS pointers, EXIF values given in IFD0 and the CFA pattern. Returns false for a
// tag of another family.
bool handle_baseline_tag(IfdPass& pass, const IfdEntry& entry);

// Shared by the date and text tags of the EXIF range:
// A date text of at most count - 1 characters read at the offset (counts 2 to 20); marks in
// timestamp that a date was read.
void read_date_tag(IfdPass& pass, const IfdEntry& entry, char (&date)[20]);
// A heap block of the entry's count bytes (count 2 or more), in place when they fit, whose last
// byte is NUL; a block that cannot be allocated leaves the slot as it was.
void read_text_block(IfdPass& pass, const IfdEntry& entry, char*& slot);

// An embedded ICC profile into the record's first profile slot (or the given slot's bytes and
// profile), kept only when verification accepts it (a rejected profile leaves the slot empty).
void store_embedded_icc_profile(IfdPass& pass, const IfdEntry& entry);
void store_embedded_icc_profile(IfdPass& pass, const IfdEntry& entry, uint8_t*& data_slot,
                                IccProfile*& profile_slot);
