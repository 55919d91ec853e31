#pragma once

struct _QVImageInfo;

// The rules of Fuji RAF files, run once the RAF header, the raw IFD and the embedded JPEG's
// EXIF and maker note are read: final geometry, levels, colour-filter layout (X-Trans or
// Bayer), loader, white-balance presets and exposure corrections for the X and GFX bodies, the
// EXR compacts and the SuperCCD FinePix models. A model no rule names leaves
// identification_complete 0.
void apply_fuji_rules(_QVImageInfo* info);
