#pragma once

struct _QVImageInfo;

// The rules of Nikon NEF and TIFF files without DNG data, run while the per-IFD records are
// listed: the raw and preview IFDs, the loader (from the maker note's compression kind and the
// bytes per sample the raw strip holds), the white-balance presets, the film-scanner case and
// each model's trims, CFA code, levels and exposure corrections. Models no rule names leave
// identification_complete 0 for the general camera rules.
void apply_nikon_rules(_QVImageInfo* info);

// True when the raw data are Nikon-compressed (TIFF compression 34713), except for the D100,
// whose uncompressed files carry that code too: its data are compressed only when a byte at
// positions 15, 31, ..., 255 of the data is non-zero.
bool nikon_data_compressed(_QVImageInfo* info);
