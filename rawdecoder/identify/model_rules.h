#pragma once

#include <cstdint>

#include "rawdecoder/identify/container_detection.h"

struct _QVImageInfo;

// The per-model rules of cameras whose files carry too little to be decoded from their
// container alone (headerless files named by their size, CIFF and early TIFF files, Coolpix
// and industrial cameras): the Canon and Nikon loader preludes, then the first rule whose
// test holds sets geometry, pattern, levels, balance hints and the loader.
void apply_model_rules(_QVImageInfo* info, const uint8_t head[kHeadSize]);

// The chain's parts, in order; each answers true when one of its rules applied (the chain
// then ends).
bool apply_canon_model_rules(_QVImageInfo* info);
bool apply_nikon_model_rules(_QVImageInfo* info);
bool apply_named_model_rules(_QVImageInfo* info, const uint8_t head[kHeadSize]);
