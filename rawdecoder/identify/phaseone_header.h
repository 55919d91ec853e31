#pragma once

#include <cstdint>

struct _QVImageInfo;

// Reads the private "Raw" header of a Phase One IIQ file whose "IIII" or "MMMM" marker stands at
// file position `base`: geometry, margins, sensor format, the positions of the raw data, the
// calibration block and the black tables, the as-shot balance and the model. Then chooses the
// loader, names the back, sets its white-balance presets and its trims. A header that names no
// pixel data, or no frame once the trims are set, records the refusal (the latter also drops the
// loader). A header without its magic is not read; the trims are set all the same.
void read_phase_one_header(_QVImageInfo* info, int64_t base);
