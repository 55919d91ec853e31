#pragma once

#include <cstdint>

struct _QVImageInfo;

// pentax_raw_type of the multi-shot sets, as the maker note gives it.
inline constexpr int32_t kPentaxHdrSet = 6;
inline constexpr int32_t kPentaxPixelShiftSet = 7;
inline constexpr int32_t kPentaxPixelShiftFirstFrameSet = 8;

// True when the walk found the first `count` frames of a multi-shot set.
bool pentax_frames_known(const _QVImageInfo* info, int count);

// The rules of Pentax, Ricoh and Samsung files without DNG data, run while the per-IFD records
// are listed: the raw and preview IFDs, the loader (Pentax compression, the multi-shot sets,
// Samsung's codings, packed and unpacked data), each model's CFA code, trims, levels and
// exposure corrections, and the lens centre. Models no rule names leave
// identification_complete 0.
void apply_pentax_samsung_rules(_QVImageInfo* info);
