#pragma once

#include "rawdecoder/record/image_info.h"

// Fills the tungsten, daylight, cloudy, fluorescent, flash and shade white-balance presets
// (and the tungsten and daylight temperatures) from built-in per-model tables, chosen by the
// record's make and model. Only the fields a table row gives are written; a camera no row
// names keeps what the container and maker-note readers stored. Identification calls it for
// Nikon raws and for DNG files; a DNG that failed clears make and model first, so nothing
// matches.
void set_camera_wb_presets(_QVImageInfo* info);

// The as-shot balance becomes the analog balance (the camera applied it to the data) and the
// presets become relative to it; the as-shot balance is then neutral. Without a positive,
// finite as-shot balance nothing moves: dividing by it would leave infinite presets.
void move_as_shot_balance_to_analog(_QVImageInfo* info);
