#pragma once

struct _QVImageInfo;

// The rules of Pentax, Ricoh and Samsung files without DNG data, run while the per-IFD records
// are listed: the raw and preview IFDs, the loader (Pentax compression, the multi-shot sets,
// Samsung's codings, packed and unpacked data), each model's CFA code, trims, levels and
// exposure corrections, and the lens centre. Models no rule names leave
// identification_complete 0.
void apply_pentax_samsung_rules(_QVImageInfo* info);
