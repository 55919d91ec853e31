#pragma once

#include <cstdint>

struct _QVImageInfo;

// Reads the block header of a Minolta MRW file at `offset`: the raw frame and trims (PRD), the
// as-shot balance (WBG), the camera presets (RIF) and the embedded TIFF structure (TTW), after
// which the raw data start. A header that is not one changes nothing; `order` is left as it
// was.
void read_minolta_mrw_header(_QVImageInfo* info, int64_t offset);
