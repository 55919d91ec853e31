#pragma once

#include <cstdint>

struct _QVImageInfo;

// Leaf and Mamiya backs' MOS metadata at file position base + offset, in the record's byte order:
// a run of named entries (and lists nested in entries whose names end in "profile", "setup" and
// the like) giving the back's model, its sensor rectangles, rotations, neutrals, colour matrix,
// ICC profile, mosaic pattern and tone curve. Each list ends by setting the orientation, the
// trims the rectangles give and the back's white-balance presets. Entries whose data run past
// the file end the list; nesting and the entries walked are bounded, and so is the tone curve's
// point count by the bytes of its entry.
void read_leaf_mos_metadata(int64_t base, int64_t offset, _QVImageInfo* info);
