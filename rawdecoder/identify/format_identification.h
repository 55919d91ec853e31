#pragma once

struct _QVImageInfo;

// Identifies the file whose bytes the record lends (file_view.h): sets the identification defaults,
// reads the head, runs the container reader it names, normalises maker and model and checks that
// the result can be loaded. Returns kStatusSuccess when the file was identified and has a loader in
// load_raw, kStatusNotIdentified otherwise. Nothing is loaded.
int identify_raw_format(_QVImageInfo* info);

// The final checks of identification (loader, size, CFA code) and the as-shot white balance
// derived from the white patch or the camera multipliers. Returns the identification result.
int finish_identification(_QVImageInfo* info);
