#pragma once

struct _QVImageInfo;

// Kodak's TIFF rules, run by the TIFF walk for files whose make is Kodak or Eastman: the
// EasyShare and P-series names, the raw IFD (position, size, compression and photometric code)
// and the preview kind.
void apply_kodak_tiff_rules(_QVImageInfo* info);

// The Kodak camera rules, run once the names are settled, for a Kodak file that has no loader
// yet: CFA pattern and black level by model, the loader by the raw IFD's compression, then the
// DC-series geometry (DC20 to DC25, DC40, DC50, DC120).
void apply_kodak_camera_rules(_QVImageInfo* info);
