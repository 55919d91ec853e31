#pragma once

#include <cstdint>

#include "rawdecoder/record/tiff_tag.h"

class IfdPass;
struct IfdEntry;

// EXIF values that TIFF/EP files and some makers put into image IFDs, lens and owner texts,
// Hasselblad/Imacon and Sinar private tags, a preview pointer and Kodak tags. Returns false for
// a tag of another family.
bool handle_exif_range_tag(IfdPass& pass, const IfdEntry& entry);

// A focal-plane resolution into `field`, the EXIF IFD's and image IFDs' alike; the resolution
// unit becomes inches when none was read.
void read_focal_plane_resolution(IfdPass& pass, const IfdEntry& entry, uint32_t (&field)[2]);

// Samsung's table of row offsets of its first compression; identification turns it into that
// loader.
inline constexpr TiffTag kSamsungStripOffsetTag = TiffTag{0xA010};
