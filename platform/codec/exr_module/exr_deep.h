#pragma once

#include <ImfMultiPartInputFile.h>

#include <cstdint>
#include <string>

#include "platform/codec/exr_module/exr_module.h"

// A deep part made flat: each pixel's samples composited front to back (nearest first by their
// Z, in stored order without one) with the "over" operator, each sample's colour already
// multiplied by its alpha (a sample without alpha is opaque).

// Sends the first part's rows, top first, to `sink` as RGB floats of `layer`'s channels, read a
// band of lines or a row of tiles at a time. kOutOfMemory when a band's samples would take more
// than `most_sample_bytes`. OpenEXR's failures are thrown.
ExrRowsRead read_deep_rgb_rows(Imf::MultiPartInputFile& file, const std::string& layer,
                               uint64_t most_sample_bytes, ExrRowSink sink, void* context);
