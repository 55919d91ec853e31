#pragma once

class IfdPass;
struct IfdEntry;

// The private tags of Panasonic RW2 IFDs (sensor size and borders, bit depth, levels, white
// balance, the raw format and data position, the embedded JPEG's EXIF block, the distortion
// table). Returns false for a tag of another family. Most tags only note values in the pass's
// Panasonic state; finish_panasonic_rw2_tags turns them into record fields at the IFD's end.
bool handle_panasonic_rw2_tag(IfdPass& pass, const IfdEntry& entry);
void finish_panasonic_rw2_tags(IfdPass& pass);
