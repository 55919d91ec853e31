#pragma once

#include <span>

struct _TIFF_ImageData;

// Whether a TIFF walk's IFDs hold no raw data: no IFD stores CFA, linear-raw or other camera
// samples or a maker's raw compression, and the first IFD that stores an image (the page a
// standard image's reader opens) is coded as no camera codes its raw data (fax, LZW, Deflate and
// the like, or palette, ink or Lab colours). Such a file is a standard image whatever its make.
bool tiff_holds_no_raw_data(std::span<const _TIFF_ImageData* const> ifds);
