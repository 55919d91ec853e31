#pragma once

class IfdPass;
struct IfdEntry;

// EXIF values that TIFF/EP files and some makers put into image IFDs, lens and owner texts,
// Hasselblad/Imacon and Sinar private tags, a preview pointer and Kodak tags. Returns false for
// a tag of another family.
bool handle_exif_range_tag(IfdPass& pass, const IfdEntry& entry);
