#pragma once

#include <cstdint>

struct _QVImageInfo;
struct ProcessingParameters;

// The demosaic driver's Foveon step: the noise arguments from the processing parameters, then
// the monochrome path the record supports when monochrome development is asked for, else the
// colour path with the record's auto white balance, into `out` (the trimmed planes' size, three
// samples a pixel). The paths' own results: kFoveonPathDone, kFoveonPathFailed (nothing written),
// kFoveonPathCancelled, as their status_code.
int foveonDevelop(_QVImageInfo* info, uint16_t* out, const ProcessingParameters& p);
