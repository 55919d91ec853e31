#pragma once

#include <cstdint>

struct _QVImageInfo;

// The rules of Sony ARW, SRF and SR2 files without DNG data, run while the per-IFD records are
// listed: the model name of bodies that write a placeholder, the raw IFD, the private block
// (descrambled and read when it lies wholly inside the file), levels, each model's trims,
// loader and ISO exposure correction. Models no rule names leave identification_complete 0.
void apply_sony_rules(_QVImageInfo* info);

// The model name a placeholder-model body's identifier stands for; null for unknown ones.
const char* sony_model_name(uint16_t model_id);
