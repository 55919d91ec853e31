#pragma once

struct _QVImageInfo;

// The rules of Panasonic RW2/RAW files and the Leica bodies built on them: trims from the
// sensor borders the RW2 tags gave, the CFA layout, levels, the loader for the file's raw
// format, exposure corrections, presets, and for the DMC-L10 a built input profile. Formats
// and widths no rule covers leave no loader.
void apply_panasonic_rules(_QVImageInfo* info);
