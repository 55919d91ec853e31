#pragma once

struct _QVImageInfo;

// The naming, white-balance and trim rules of Phase One, Leaf Credo and older Phase One backs,
// run after the IIQ header has been read.

// make "Phase One" (or "Leaf" for a Credo); spaced and unnamed models become their short names.
void name_phase_one_back(_QVImageInfo* info);

// The back's built-in white-balance presets; achromatic backs get none and are marked so.
void set_phase_one_wb_presets(_QVImageInfo* info);

// Trims for the back; the IQ and newer P backs also widen their margins by two pixels.
void set_phase_one_trims(_QVImageInfo* info);
