#pragma once

struct _QVImageInfo;

// The rules of TIFF-based Canon files without DNG data (CR2 and older TIFF raws), run while the
// per-IFD records are listed: the camera is recognised by the model identifier the maker note
// left in canon_model_id, which chooses the raw and preview IFDs, the CFA code, the white level,
// the ISO exposure correction, the settings name and the sRAW and dual-pixel variants. Unknown
// identifiers fall back to a few model names, else leave identification_complete 0 for the
// general camera rules.
void apply_canon_rules(_QVImageInfo* info);
