#pragma once

struct _QVImageInfo;

// The rules of Olympus and OM System ORF files (the raw image in the first IFD): the loader per
// model, levels scaled to the loader's depth, border and camera-crop trims (from the maker
// note's sensor frames where it gave them), exposure corrections, missing presets and the
// lens-correction centre. Models no rule names leave identification_complete 0.
void apply_olympus_rules(_QVImageInfo* info);

// Seiko Epson files: the largest main IFD is the raw image; the R-D1 gets its loader, trims and
// presets, other models stay unidentified.
void apply_epson_rules(_QVImageInfo* info);
